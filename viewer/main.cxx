// bivhist-viewer: shows an image with its overlay of marks and opens the
// bivariate-histogram dialog on it.
#include <stdio.h>
#include <string.h>

#include <new>

#include <string>

#include <FL/Fl.H>
#include <FL/Fl_Shared_Image.H>

#include "dialog/bivhist.h"
#include "host/host.h"
#include "viewer/commandLine.h"
#include "viewer/endingSignals.h"
#include "viewer/files/imageFiles.h"
#include "viewer/windows/imageView.h"
#include "viewer/store/memoryBudget.h"
#include "viewer/store/viewerIO.h"
#include "viewer/windows/viewerWindow.h"

namespace {

void ended_cb(int signal, void* window) { ((viewerWindow*)window)->endBySignal(signal); }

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
      fprintf(stderr, "bivhist-viewer: %s\nTry 'bivhist-viewer --help' for more.\n",
              line.mistakeText.c_str());
      return 2;
    case commandLine::run:
      break;
  }
  const char* path = line.image;
  const char* marksPath = line.marks;
  fl_register_images();

  channelImage image;
  if (path) {
    std::string error;
    if (!loadImageFile(path, image, error)) {
      fprintf(stderr, "bivhist-viewer: cannot open '%s': %s\n", path, error.c_str());
      return 1;
    }
  } else {
    makeDemoImage(image);
  }
  for (int axis = 0; axis < 2; axis++) {
    const int channel = axis ? line.yChannel : line.xChannel;
    if (channel >= image.channelCount()) {
      fprintf(stderr, "bivhist-viewer: %s %d: the image has channels 0 to %d\n",
              axis ? "-y" : "-x", channel, image.channelCount() - 1);
      return 2;
    }
  }

  viewerIO io;
  try {
    io.setImage(image);
  } catch (const std::bad_alloc&) {
    fprintf(stderr, "bivhist-viewer: cannot open '%s': there is not enough memory for the image\n",
            path ? path : "the demo image");
    return 1;
  }
  std::string marksNote;
  if (marksPath) {
    std::string error;
    if (!io.openMarks(marksPath, marksNote, error)) {
      fprintf(stderr, "bivhist-viewer: cannot open the marks '%s': %s\n", marksPath,
              error.c_str());
      return 1;
    }
  }
  preferences prefs;
  prefs.transparency = 0.3;
  IOBlackBox = &io;
  fileprefs = &prefs;

  viewerWindow window(&io, &prefs, path ? path : "demo image");
  catchEndingSignals(ended_cb, &window);
  mainViewer = window.view;
  window.greet();
  io.applyImageParameters(0, 0, 0, true);
  window.show();
  window.openDialog();
  if (line.xChannel >= 0 || line.yChannel >= 0) window.computePlot(line.xChannel, line.yChannel);
  // After the plot, whose count would take its place: what the marks file
  // said of itself (pixels read as unmarked) is for the user to see.
  if (marksPath)
    window.setStatus(("Marks opened from " + std::string(marksPath) + "." +
                      (marksNote.empty() ? "" : " " + marksNote))
                         .c_str());
  window.offerRecoveredMarks();
  int exitStatus = window.run();
  delete window.dialog->window;
  delete window.dialog;
  return exitStatus;
}
