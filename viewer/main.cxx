// bivhist-viewer: shows an image with its overlay of marks and opens the
// bivariate-histogram dialog on it.
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <new>

#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Preferences.H>
#include <FL/Fl_Shared_Image.H>
#include <FL/x.H>

#include "dialog/bivhist.h"
#include "host/host.h"
#include "viewer/commandLine.h"
#include "viewer/endingSignals.h"
#include "viewer/files/imageFiles.h"
#include "viewer/windows/imageView.h"
#include "viewer/store/memoryBudget.h"
#include "viewer/windows/keptChoices.h"
#include "subdatasetWindow.h"
#include "viewer/store/viewerIO.h"
#include "viewer/windows/viewerWindow.h"

namespace {

void ended_cb(int signal, void* window) { ((viewerWindow*)window)->endBySignal(signal); }

// Standard error that is not a terminal, as for a program the desktop
// started, is read by nobody: the message shows in a window as well, where
// there is a display to show one on. Returns `status`, to exit with.
int failure(int status, const std::string& message) {
  fprintf(stderr, "bivhist-viewer: %s\n", message.c_str());
  if (isatty(STDERR_FILENO)) return status;
  // FLTK ends the program when it cannot open the display itself.
  Display* display = XOpenDisplay(0);
  if (!display) return status;
  fl_open_display(display);
  alertUser(message.c_str());
  return status;
}

// A program the desktop started can be given no -s: where a file holds
// several subdatasets, the list is shown to choose from, as File > Open
// shows it. From a terminal the refusal names them for -s instead, and no
// window opens. The short name chosen; "" when cancelled; null when there
// is nothing to choose.
std::unique_ptr<std::string> subdatasetChosenAtStart(const char* path) {
  if (isatty(STDERR_FILENO)) return nullptr;
  const std::vector<subdatasetEntry> offered = subdatasetsToChoose(path);
  if (offered.empty()) return nullptr;
  Display* display = XOpenDisplay(0);
  if (!display) return nullptr;
  fl_open_display(display);
  std::unique_ptr<std::string> chosen(new std::string);
  std::unique_ptr<subdatasetChooser> chooser(make_subdataset_chooser());
  chooser->chosen = [](const char*, const char* name, void* data) { *(std::string*)data = name; };
  chooser->chosenData = chosen.get();
  chooser->offer(path, offered);
  while (chooser->window->shown()) Fl::wait();
  delete chooser->window;
  return chosen;
}

}  // namespace

int main(int argc, char** argv) {
  fewerHeapArenasUnderAnAddressLimit();
  const commandLine line = readCommandLine(argc, argv);
  switch (line.what) {
    case commandLine::help:
      fputs(helpText, stdout);
      return 0;
    case commandLine::version:
      printf("bivhist-viewer %s\n", BIVHIST_VERSION);
      return 0;
    case commandLine::mistake:
      return failure(2, line.mistakeText + "\nTry 'bivhist-viewer --help' for more.");
    case commandLine::run:
      break;
  }
  const char* path = line.image;
  const char* marksPath = line.marks;
  fl_register_images();

  channelImage image;
  const char* subdataset = line.subdataset;
  std::unique_ptr<std::string> chosen;
  const std::vector<std::string> paths(line.images.begin(), line.images.end());
  if (paths.size() > 1) {
    std::string error;
    if (!loadBandFiles(paths, image, error))
      return failure(1, "cannot open " + std::to_string(paths.size()) +
                            " files as one image: " + error);
  } else if (path) {
    std::string error;
    if (!subdataset && (chosen = subdatasetChosenAtStart(path))) {
      if (chosen->empty()) {
        fprintf(stderr, "bivhist-viewer: '%s': no subdataset chosen\n", path);
        return 1;
      }
      subdataset = chosen->c_str();
    }
    if (!loadImageFile(path, image, error, subdataset)) {
      return failure(1, "cannot open '" + std::string(path) + "': " + error);
    }
  } else {
    makeDemoImage(image);
  }
  for (int axis = 0; axis < 2; axis++) {
    const int channel = axis ? line.yChannel : line.xChannel;
    if (channel >= image.channelCount()) {
      return failure(2, std::string(axis ? "-y " : "-x ") + std::to_string(channel) +
                            ": the image has channels 0 to " +
                            std::to_string(image.channelCount() - 1));
    }
  }

  // The user's own choices of the last run.
  std::unique_ptr<Fl_Preferences> userPreferences(openUserPreferences());
  keptChoices kept;
  if (userPreferences) kept.read(*userPreferences);
  viewerIO io;
  kept.giveTo(io);
  try {
    io.setImage(image);
  } catch (const std::bad_alloc&) {
    return failure(1, "cannot open '" + std::string(path ? path : "the demo image") +
                          "': there is not enough memory for the image");
  }
  std::string marksNote;
  if (marksPath) {
    std::string error;
    if (!io.marks.openMarks(marksPath, marksNote, error)) {
      return failure(1, "cannot open the marks '" + std::string(marksPath) + "': " + error);
    }
  }
  preferences prefs;
  prefs.transparency = 0.3;
  IOBlackBox = &io;
  fileprefs = &prefs;

  // The brush's overlay writes are made at each event's end, all at once.
  Fl::event_dispatch(queuedMarks::dispatch);
  viewerWindow window(&io, &prefs, path ? path : "demo image");
  if (paths.size() > 1) window.copy_label(("bivhist-viewer: " + bandFilesName(paths)).c_str());
  if (subdataset) window.copy_label(("bivhist-viewer: " + std::string(path) + ": " + subdataset).c_str());
  catchEndingSignals(ended_cb, &window);
  mainViewer = window.view;
  window.greet();
  // The display kept from the last run, where this image lacks its channels.
  if (!io.picture.displayNote.empty()) window.setStatus(io.picture.displayNote.c_str());
  io.applyImageParameters(0, 0, 0, true);
  window.show();
  window.openDialog();
  kept.giveTo(*window.dialog);
  if (line.xChannel >= 0 || line.yChannel >= 0) window.computePlot(line.xChannel, line.yChannel);
  // After the plot, whose count would take its place: what the marks file
  // said of itself (pixels read as unmarked) is for the user to see.
  if (marksPath)
    window.setStatus(("Marks opened from " + std::string(marksPath) + "." +
                      (marksNote.empty() ? "" : " " + marksNote))
                         .c_str());
  window.offerRecoveredMarks();
  int exitStatus = window.run();
  if (userPreferences) {
    kept.takeFrom(io, *window.dialog);
    kept.write(*userPreferences);
    userPreferences->flush();
  }
  delete window.dialog->window;
  delete window.dialog;
  return exitStatus;
}
