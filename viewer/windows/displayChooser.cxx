/*
 * Keeps the display panel's widgets and the picture's displayed choice in step. A callback finds
 * the row its widget belongs to; the pick or type method behind it copies `io->picture.displayed`,
 * changes the copy and hands it to choose(), which stores it, shows the image again and fills the
 * widgets from what was stored. Input that is refused never reaches the picture: the widgets are
 * filled again from the stored choice, and the note says why. showImage() must run for each newly
 * opened image, since the menus and the number of channels come from it.
 */
#include "viewer/windows/displayChooser.h"

#include <errno.h>
#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <charconv>

#include <FL/Fl_Box.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Float_Input.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Window.H>

#include "host/host.h"
#include "viewer/store/viewerIO.h"

namespace {

// FLTK takes '&' in a menu item for the underline of its shortcut, and '@'
// for a symbol: a channel's name from the file is doubled where it has them.
std::string asItemLabel(const std::string& text) {
  std::string label;
  for (char c : text) label += c == '&' ? "&&" : c == '@' ? "@@" : std::string(1, c);
  return label;
}

const char* const rowNames[3] = {"Red", "Green", "Blue"};
const char* rowName(const displayChoice& c, int row) { return c.grey ? "Grey" : rowNames[row]; }

// A value too long for its field shows its start, where its sign and first
// digits are, rather than the end that FLTK puts the cursor at.
void showValue(Fl_Input* field, double v) {
  field->value(rangeText(v).c_str());
  field->position(0, 0);
}

}  // namespace

std::string rangeText(double v) {
  char text[32];
  // Without a precision, to_chars writes the shortest digits that read back as the same double, at
  // most 24 characters, so 32 always suffice and the error code needs no look. It writes no
  // closing null, hence the string made from the two pointers.
  return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

// The widget pointers start null, and the methods use them without a test: whoever builds the
// panel sets them all before the first showImage().
displayChooser::displayChooser(viewerIO* source)
    : io(source), window(0), modeChoice(0), noteBox(0) {
  for (int row = 0; row < 3; row++) {
    channelChoice[row] = 0, lowInput[row] = highInput[row] = 0;
    channelInput[row] = 0, channelNameBox[row] = 0;
  }
}

bool displayChooser::channelsInMenus() const {
  return io->image.channelCount() <= mostChannelsInAMenu;
}

void displayChooser::showImage() {
  const channelImage& image = io->image;
  const bool menus = channelsInMenus();
  channelLabels.clear();
  // With too many channels for a menu no label is made, and the menus, hidden below, hold just the
  // closing item.
  for (int c = 0; menus && c < image.channelCount(); c++) {
    std::string name = image.channelName(c);
    channelLabels.push_back(asItemLabel(std::to_string(c) + (name.empty() ? "" : ": " + name)));
  }
  // Filled once the labels no longer move.
  channelItems.assign(channelLabels.size() + 1, Fl_Menu_Item());
  // The items point at the text of `channelLabels` rather than copy it, so the labels must stay as
  // they are while the menus are in use. The one item more than there are labels keeps its null
  // label, which ends an FLTK menu.
  for (size_t c = 0; c < channelLabels.size(); c++) channelItems[c].label(channelLabels[c].c_str());
  for (int row = 0; row < 3; row++) {
    // The three choices share the one array, which assign() may have moved: each is given its
    // address again.
    channelChoice[row]->menu(channelItems.data());
    menus ? channelChoice[row]->show() : channelChoice[row]->hide();
    for (Fl_Widget* w : {(Fl_Widget*)channelInput[row], (Fl_Widget*)channelNameBox[row]})
      menus ? w->hide() : w->show();
  }
  showChoice();
  say(io->picture.displayNote);
}

int displayChooser::rowChannel(int row, std::string& refusal) const {
  const int count = io->image.channelCount();
  // A menu with nothing picked has the value -1, which is returned with `refusal` left empty;
  // pickChannel() then puts the row back without a message.
  if (channelsInMenus()) return channelChoice[row]->value() < count ? channelChoice[row]->value() : -1;
  const std::string text = channelInput[row]->value();
  char* end;
  errno = 0;
  // strtol reports a number too large for a long only through errno, so that is cleared first. In
  // an image of 3000 channels "12 " gives 12, while "", "12a" and "3000" are refused, the range
  // being told as 0 to 2999.
  const long channel = strtol(text.c_str(), &end, 10);
  while (*end == ' ') end++;
  if (end != text.c_str() && !*end && errno == 0 && channel >= 0 && channel < count)
    return (int)channel;
  refusal = "\"" + text + "\" is not a channel of this image: 0 to " + std::to_string(count - 1);
  return -1;
}

void displayChooser::showChoice() {
  const displayChoice& c = io->picture.displayed;
  modeChoice->value(c.grey ? 1 : 0);
  channelChoice[0]->label(rowName(c, 0));
  channelInput[0]->label(rowName(c, 0));
  for (int row = 0; row < 3; row++) {
    // A row out of use loses its range texts but keeps its channel in the menu or field, where
    // pickMode() finds it when the row is used again.
    const bool used = row < c.shownCount() && c.fits(io->image);
    if (used) {
      channelChoice[row]->value(channelsInMenus() ? c.channels[row] : -1);
      channelInput[row]->value(std::to_string(c.channels[row]).c_str());
      channelNameBox[row]->copy_label(asItemLabel(io->image.channelName(c.channels[row])).c_str());
      showValue(lowInput[row], c.low[row]);
      showValue(highInput[row], c.high[row]);
    } else {
      lowInput[row]->value("");
      highInput[row]->value("");
    }
    for (Fl_Widget* w : {(Fl_Widget*)channelChoice[row], (Fl_Widget*)channelInput[row],
                         (Fl_Widget*)channelNameBox[row], (Fl_Widget*)lowInput[row],
                         (Fl_Widget*)highInput[row]})
      used ? w->activate() : w->deactivate();
  }
  window->redraw();
}

void displayChooser::say(const std::string& text) {
  const displayChoice& c = io->picture.displayed;
  std::string shown = "Shown: " + c.describe() +
                      (c.stretch ? ", stretched from low to high." : ", values as they are.");
  // `shown` ends with this call, so the label has to be a copy.
  noteBox->copy_label(text.empty() ? shown.c_str() : text.c_str());
}

// The choice is stored first, because showChoice() and say() both read it back from the picture.
// The empty text replaces an earlier refusal with the line on what is shown.
void displayChooser::choose(const displayChoice& choice) {
  io->picture.setDisplay(choice);
  if (mainViewer) mainViewer->displayCurrentImage();
  showChoice();
  say("");
}

void displayChooser::pickMode() {
  displayChoice c = io->picture.displayed;
  const bool grey = modeChoice->value() == 1;
  if (grey == c.grey) return;
  c.grey = grey;
  // The rows that come into use take the channels their menus show.
  for (int row = 1; row < c.shownCount(); row++) {
    std::string refusal;
    // A row without a valid channel takes channel 0, and its refusal is dropped, since the user
    // typed nothing just now.
    c.channels[row] = std::max(rowChannel(row, refusal), 0);
    c.setRange(io->image, row);
  }
  choose(c);
}

void displayChooser::pickChannel(int row) {
  displayChoice c = io->picture.displayed;
  std::string refusal;
  const int channel = rowChannel(row, refusal);
  if (channel < 0) {
    showChoice();
    if (!refusal.empty())
      say(std::string(rowName(c, row)) + ": " + refusal + "; it stays " +
          std::to_string(c.channels[row]) + ".");
    return;
  }
  // The same number entered again leaves a typed range alone, while the same item picked from a
  // menu sets the range anew.
  if (channel == c.channels[row] && !channelsInMenus()) return;
  c.channels[row] = channel;
  c.setRange(io->image, row);
  choose(c);
}

void displayChooser::typeRange(int row) {
  displayChoice c = io->picture.displayed;
  double typed[2];
  // Both fields are read whichever was edited, since the two values are checked as a pair.
  Fl_Input* fields[2] = {lowInput[row], highInput[row]};
  for (int i = 0; i < 2; i++) {
    const std::string text = fields[i]->value();
    char* end;
    typed[i] = strtod(text.c_str(), &end);
    while (*end == ' ') end++;
    // strtod also accepts "inf" and "nan", and gives infinity for a number too large, such as
    // "1e999": isfinite refuses them all.
    if (end == text.c_str() || *end || !isfinite(typed[i])) {
      showChoice();
      say(std::string(rowName(c, row)) + ": \"" + text + "\" is not a number; the " +
          (i ? "high" : "low") + " value stays " + rangeText(i ? c.high[row] : c.low[row]) + ".");
      return;
    }
  }
  if (!(typed[0] < typed[1])) {
    showChoice();
    say(std::string(rowName(c, row)) +
        ": the low value must be below the high value; the stretch stays " +
        rangeText(c.low[row]) + " to " + rangeText(c.high[row]) + ".");
    return;
  }
  // The fields' text reads back as the exact values, so a callback without an edit ends here and
  // does not turn the stretch on.
  if (typed[0] == c.low[row] && typed[1] == c.high[row]) return;
  c.low[row] = typed[0], c.high[row] = typed[1];
  c.stretch = true;
  choose(c);
}

// Both buttons set the ranges of the channels anew, so typed values are not kept.
void displayChooser::setStretch(bool stretch) {
  displayChoice c = io->picture.displayed;
  c.stretch = stretch;
  c.setRanges(io->image);
  choose(c);
}

void modechoice_cb(Fl_Choice*, displayChooser* chooser) { chooser->pickMode(); }

// One callback serves all three rows, and the widget's address tells which one called.
void channelchoice_cb(Fl_Choice* choice, displayChooser* chooser) {
  for (int row = 0; row < 3; row++)
    if (chooser->channelChoice[row] == choice) chooser->pickChannel(row);
}

void channelinput_cb(Fl_Int_Input* input, displayChooser* chooser) {
  for (int row = 0; row < 3; row++)
    if (chooser->channelInput[row] == input) chooser->pickChannel(row);
}

void rangeinput_cb(Fl_Float_Input* input, displayChooser* chooser) {
  for (int row = 0; row < 3; row++)
    if (chooser->lowInput[row] == input || chooser->highInput[row] == input)
      chooser->typeRange(row);
}

void resetstretchbutton_cb(Fl_Button*, displayChooser* chooser) { chooser->setStretch(true); }
void nostretchbutton_cb(Fl_Button*, displayChooser* chooser) { chooser->setStretch(false); }
