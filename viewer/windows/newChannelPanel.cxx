/*
 * Makes a channel from a typed expression and reports the result in the same window. The widget
 * pointers start null and must be set before showImage, say or add is called, since none of these
 * checks them.
 */
#include "viewer/windows/newChannelPanel.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Window.H>

#include "viewer/store/channelFormula.h"
#include "viewer/store/viewerIO.h"
#include "viewer/windows/labelText.h"

newChannelPanel::newChannelPanel(viewerIO* source)
    : io(source), window(0), expressionInput(0), channelsBox(0), messageBox(0) {}

void newChannelPanel::showImage() {
  channelsBox->copy_label(asLabel(channelsOffered(io->image) +
                                  " Operators + - * / ^, comparisons and a ? b : c; functions"
                                  " such as sqrt, ln, log10, exp, abs, min and max.")
                              .c_str());
  say("");
}

void newChannelPanel::say(const std::string& text) {
  messageBox->copy_label(asLabel(text).c_str());
  window->redraw();
}

bool newChannelPanel::add() {
  channelFormula formula;
  std::string refusal;
  formulaCounts counts;
  if (!addFormulaChannel(*io, expressionInput->value(), readMemorySources(), formula, refusal,
                         counts)) {
    messageBox->labelcolor(FL_RED);
    // On this path showImage is not called, so the list of names stays as it was.
    say(refusal);
    // The insertion point at the fault, and the text it names selected.
    if (formula.errorAt >= 0)
      expressionInput->position(formula.errorAt, formula.errorAt + formula.errorLength);
    expressionInput->take_focus();
    return false;
  }
  // The new channel is the last one: an image that had 3 channels now counts 4, and this is 3.
  const int channel = io->image.channelCount() - 1;
  const std::string report = formulaReport(channel, io->image.channelName(channel), counts);
  // Comes before say(report), because it ends by clearing the message.
  showImage();
  messageBox->labelcolor(FL_FOREGROUND_COLOR);
  say(report);
  if (added) added(report.c_str());
  return true;
}

void addchannelbutton_cb(Fl_Return_Button*, newChannelPanel* panel) { panel->add(); }
