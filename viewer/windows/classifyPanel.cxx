/*
 * Turns the choices in a window's widgets into classifyOptions and hands them, with the image and
 * its marks, to the classifier or the signatures writer. The widget pointers start null and must
 * be set before the methods that use them are called. The panel listens to the marks from
 * construction to destruction, so `io` has to outlive it. Results and failures are told through
 * say(), and `changed` is called when the layer or its look changes.
 */
#include "viewer/windows/classifyPanel.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Check_Browser.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Value_Slider.H>
#include <FL/Fl_Window.H>

#include <new>

#include "viewer/files/signatureFile.h"
#include "viewer/store/viewerIO.h"

namespace {
// The reject choice's items, in order: none, then these levels.
const double rejectLevels[] = {0, 0.90, 0.95, 0.99};
}  // namespace

classifyPanel::classifyPanel(viewerIO* source)
    : io(source), window(0), ruleChoice(0), channelList(0), rejectChoice(0),
      transparencySlider(0), messageBox(0) {
  io->marks.addListener(this);
}

classifyPanel::~classifyPanel() { io->marks.removeListener(this); }

void classifyPanel::showImage() {
  channelList->clear();
  for (int c = 0; c < io->image.channelCount(); c++) {
    const std::string name = io->image.channelName(c);
    // Channel 0 named "DAPI" reads "c0  DAPI"; without a name it is just "c0".
    const std::string item = "c" + std::to_string(c) + (name.empty() ? "" : "  " + name);
    channelList->add(item.c_str(), 1);
  }
  transparencySlider->value(io->layer.transparency);
}

classifyOptions classifyPanel::options() {
  // A count that differs means the list belongs to another image; refilling it ticks every channel
  // again.
  if (channelList->nitems() != io->image.channelCount()) showImage();
  classifyOptions options;
  // The choice's items must stand in the order of classifyRule's values. The browser below counts
  // its items from 1, the channels from 0.
  options.rule = (classifyRule)ruleChoice->value();
  for (int c = 0; c < channelList->nitems(); c++)
    if (channelList->checked(c + 1)) options.channels.push_back(c);
  const int reject = rejectChoice->value();
  // A choice with nothing picked gives -1, which counts as no reject level.
  options.rejectLevel = reject >= 0 && reject < 4 ? rejectLevels[reject] : 0;
  options.threads = io->threads;
  return options;
}

bool classifyPanel::classify() {
  const classifyOptions chosen = options();
  std::string error;
  if (!classifyFromMarks(io->image, io->marks.overlay, chosen, io->layer, error)) {
    say("Not classified: " + error + ".");
    return false;
  }
  io->layer.shown = true;
  io->layer.outOfDate = false;
  const confusionMatrix& m = io->layer.confusion;
  // Rounded to a tenth of a percent, then cut to five characters: 0.98765 becomes 988, then 98.8,
  // and reads "98.80"; 1 reads "100.0".
  say("Classified into " + std::to_string(m.values.size()) + " classes; training pixels " +
      std::to_string((int)(m.accuracy * 1000 + 0.5) / 10.0).substr(0, 5) + " % right.");
  if (changed) changed();
  return true;
}

bool classifyPanel::saveSignatures(const char* path) {
  const classifyOptions chosen = options();
  std::string error;
  std::vector<trainedClass> trained;
  bool saved = false;
  try {
    // Trains afresh from the present marks, whatever the layer holds. The file is written only if
    // training succeeds, and `error` comes from whichever of the two failed.
    saved = trainFromMarks(io->image, io->marks.overlay.data(), chosen.channels, chosen.threads,
                           trained, error) &&
            saveSignaturesFile(path, signaturesOf(trained, chosen, io->image), error);
  } catch (const std::bad_alloc&) {
    error = "there is not enough memory to learn the classes";
  }
  if (!saved) {
    say("Signatures not saved: " + error + ".");
    return false;
  }
  say("The signatures of " + std::to_string(trained.size()) + " classes over " +
      std::to_string(chosen.channels.size()) + " channels saved to " + path + ".");
  return true;
}

void classifyPanel::saveSignaturesAs() {
  const std::string path = signaturesPath ? signaturesPath() : "";
  if (!path.empty()) saveSignatures(path.c_str());
}

void classifyPanel::transparencyChanged() {
  io->layer.transparency = transparencySlider->value();
  if (changed) changed();
}

void classifyPanel::say(const std::string& text) {
  // The label is copied because callers pass temporary strings.
  messageBox->copy_label(text.c_str());
  window->redraw();
}

void classifyPanel::marksChanged(const marksChange&) {
  // Only the first change after a classification is reported; later ones stop here until
  // classify() clears the flag.
  if (io->layer.classes.empty() || io->layer.outOfDate) return;
  io->layer.outOfDate = true;
  say("The class layer is out of date: the marks have changed since it was made. Classify "
      "again to make it anew.");
  if (changed) changed();
}
