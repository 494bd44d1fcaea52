/*
 * Works out the marks' statistics and shows them in a table, with further figures on tabs below
 * one refresh. A refresh weighs the memory, updates the statistics held in the viewer's marks,
 * fills the table and then works out the figures of the tab in front only. Threshold and plot
 * options are also passed to the overlay, which draws from its own copy of them. Where memory runs
 * short or an input is missing, a note takes the place of the numbers. The window must be set
 * before a refresh, which asks it whether it is shown.
 */
#include "viewer/windows/statisticsPanel.h"

#include <math.h>

#include <algorithm>
#include <new>
#include <string>

#include <stdlib.h>

#include <FL/Fl_Box.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Tabs.H>
#include <FL/Fl_Window.H>

#include "viewer/store/memoryBudget.h"
#include "viewer/store/viewerIO.h"
#include "viewer/store/classSignatures.h"
#include "viewer/store/colocalization.h"
#include "viewer/windows/gridTable.h"
#include "viewer/windows/plotFigures.h"
#include "viewer/windows/statisticsTable.h"

// The pointers start null because some parts are optional: without the colocalization table the
// figures are skipped, and without an overlay the plot options are.
statisticsPanel::statisticsPanel(viewerIO* source)
    : io(source), window(0), table(0), noteBox(0), usualNote(0), figureTabs(0),
      colocalizationTab(0), signaturesTab(0), colocalizationNote(0),
      typedButton(0), thresholdXInput(0), thresholdYInput(0), colocalization(0), lineButton(0), histogramsButton(0),
      ellipsesButton(0), levelChoice(0), overlay(0),
      signatureNote(0), signatures(0), separations(0),
      classesTab(0), confusionNote(0), confusion(0) {}

void statisticsPanel::refresh() {
  if (!window->shown()) return;
  // Weighed first: a stack of many pages takes gigabytes of sums, and
  // under a cgroup's limit the viewer would be killed filling them.
  std::string shortfall;
  if (!memoryFits(io->marks.statistics.updateBytes(io->image, io->marks.valueCount), shortfall)) {
    showShortfall("The statistics are not worked out: they need " + shortfall + ".");
    return;
  }
  try {
    io->marks.statistics.update(io->image, io->marks.overlay.data(), io->marks.valueCount);
  } catch (const std::bad_alloc&) {
    // Halfway: worked out afresh at the next read.
    io->marks.statistics.forget();
    showShortfall("The statistics are not worked out: there is not enough memory for them.");
    return;
  }
  // Puts back the note that a shortfall may have replaced. FLTK's label() keeps the pointer and
  // not the text, so usualNote must stay valid as long as the box shows it.
  noteBox->label(usualNote);
  table->showStatistics(io->marks.statistics, io->image);
  showFigures();
}

// The overlay follows even while the window is hidden. While a typed threshold is not yet a
// number, it keeps the last settings that were.
void statisticsPanel::thresholdsChanged() {
  if (window->shown()) showFigures();
  colocalizationSettings settings;
  if (overlay && thresholdChoice(settings)) {
    overlay->settings = settings;
    overlay->changed();
  }
}

void statisticsPanel::plotOptionsChanged() {
  if (!overlay) return;
  static const double levels[3] = {0.90, 0.95, 0.99};
  overlay->line = lineButton->value();
  overlay->ellipses = ellipsesButton->value();
  if (histogramsButton) overlay->histograms = histogramsButton->value();
  // Fl_Choice gives -1 when nothing is chosen, which the clamp turns into the first level, 0.90;
  // without it the index would leave the table.
  overlay->level = levels[std::max(0, std::min(2, levelChoice->value()))];
  overlay->changed();
}

void statisticsPanel::showFigures() {
  if (!colocalization) return;  // a window built without them
  // The labels as built are read once, before any of the tabs writes over its note; read later,
  // they could hold a message instead.
  if (usualColocalizationNote.empty()) {
    usualColocalizationNote = colocalizationNote->label();
    usualSignatureNote = signatureNote->label();
    usualConfusionNote = confusionNote->label();
  }
  if (!window->shown()) return;
  // Only the front tab is worked out, which spares the cost of the others; any tab but the two
  // named here counts as colocalization.
  if (figureTabs->value() == signaturesTab) showSignatures();
  else if (figureTabs->value() == classesTab) showConfusion();
  else showColocalization();
}

namespace {

// A typed threshold: a number, all of the text.
bool typedNumber(const Fl_Input* input, double& value) {
  // "12.5 " is taken; "", "12a", "nan" and "1e999" are refused, the last because it overflows to
  // infinity. The value is written even when the text is refused, so callers must heed the result.
  const char* text = input->value();
  char* end;
  value = strtod(text, &end);
  while (*end == ' ') end++;
  return end != text && *end == 0 && isfinite(value);
}

}  // namespace

// True with the settings' own thresholds when typing is off. On false the settings may be half
// filled, and both callers drop them.
bool statisticsPanel::thresholdChoice(colocalizationSettings& settings) const {
  settings.threads = io->threads;
  if (!typedButton || !typedButton->value()) return true;
  settings.typedThresholds = true;
  return typedNumber(thresholdXInput, settings.thresholdX) &&
         typedNumber(thresholdYInput, settings.thresholdY);
}

// Both x and y must be channels the image has, as they index it unchecked. The result points into
// the viewer's image and overlay, so it is good only while those stay in place.
colocalizationInput channelPair(const viewerIO& io, int x, int y) {
  const channelImage& image = io.image;
  colocalizationInput in;
  in.x = &image.channels[x], in.y = &image.channels[y];
  if (image.hasNoData(x)) in.noDataX = *image.noData[x];
  if (image.hasNoData(y)) in.noDataY = *image.noData[y];
  in.overlay = io.marks.overlay.data();
  return in;
}

colocalizationInput plottedPair(const viewerIO& io) { return channelPair(io, io.plottedX, io.plottedY); }

void statisticsPanel::showColocalization() {
  // The note and the grid are reset first, so that each early return below leaves no numbers from
  // an earlier pair. The notes are built from temporary strings, hence copy_label().
  colocalizationNote->copy_label(usualColocalizationNote.c_str());
  colocalization->showGrid(textGrid());
  if (!io->hasChannel(io->plottedX) || !io->hasChannel(io->plottedY)) {
    colocalizationNote->copy_label((usualColocalizationNote + ": compute a plot first").c_str());
    return;
  }
  colocalizationSettings settings;
  if (!thresholdChoice(settings)) {
    colocalizationNote->copy_label((usualColocalizationNote + ": type a number for each threshold").c_str());
    return;
  }
  const channelImage& image = io->image;
  // Taken only after both channels were checked above.
  const colocalizationInput in = plottedPair(*io);
  std::string shortfall;
  const double needed = colocalizationBytes(*in.x, *in.y, image.pixelCount(),
                                            markStatistics::classesCounted(io->marks.valueCount), io->threads);
  if (!memoryFits(needed, shortfall)) {
    colocalizationNote->copy_label((usualColocalizationNote + ": not worked out, it needs " + shortfall).c_str());
    return;
  }
  // The estimate can pass and an allocation still fail, so that is caught as well; the grid is
  // already empty then.
  try {
    const colocalizationResult r = computeColocalization(in, settings);
    colocalization->showGrid(colocalizationGrid(r, shownNumbers));
    colocalizationNote->copy_label(("X " + statisticsChannelLabel(image, io->plottedX) + ", Y " +
                                    statisticsChannelLabel(image, io->plottedY)).c_str());
  } catch (const std::bad_alloc&) {
    colocalizationNote->copy_label((usualColocalizationNote + ": not worked out, there is not enough memory").c_str());
  }
}

void statisticsPanel::showSignatures() {
  signatureNote->copy_label(usualSignatureNote.c_str());
  signatures->showGrid(textGrid());
  separations->showGrid(textGrid());
  // Checked before any work, with both grids already emptied, so the note stands alone.
  if (io->image.channelCount() > mostSignatureChannels) {
    signatureNote->copy_label(("Class signatures are worked out over " + std::to_string(mostSignatureChannels) +
                               " channels at most; the image has " + std::to_string(io->image.channelCount()))
                                  .c_str());
    return;
  }
  try {
    const classSignatures s =
        computeSignatures(io->image, io->marks.overlay.data(), io->plottedX, io->plottedY, io->threads);
    signatures->showGrid(signatureGrid(s, io->image, shownNumbers));
    separations->showGrid(separationGrid(s, shownNumbers));
  } catch (const std::bad_alloc&) {
    signatureNote->copy_label("Class signatures not worked out: there is not enough memory for them");
  }
}

// The table is emptied so that old numbers do not stand beside a note that says there are none.
// The message is copied because callers pass a temporary.
void statisticsPanel::showShortfall(const std::string& message) {
  table->rows(0);
  table->cols(0);
  noteBox->copy_label(message.c_str());
  window->redraw();
}

// Shows what the layer already holds and computes nothing. With no values the grid is still handed
// over, so an earlier one is replaced, and the note says what to do.
void statisticsPanel::showConfusion() {
  confusion->showGrid(confusionGrid(io->layer.confusion, shownNumbers));
  if (io->layer.confusion.values.empty()) confusionNote->copy_label("Classify the image to see how its training pixels were taken");
  else confusionNote->copy_label(usualConfusionNote.c_str());
}
