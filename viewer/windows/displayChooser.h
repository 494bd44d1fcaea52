// The object behind the display panel: which channels the image shows as
// red, green and blue or in grey, and the low and high value of each one's
// stretch. What it sets is the viewer's own: the marks compose over it.
#ifndef BIVHIST_VIEWER_DISPLAYCHOOSER_H
#define BIVHIST_VIEWER_DISPLAYCHOOSER_H

#include <string>
#include <vector>

#include <FL/Fl_Menu_Item.H>

#include "viewer/store/displayChoice.h"

class Fl_Box;
class Fl_Button;
class Fl_Choice;
class Fl_Float_Input;
class Fl_Input;
class Fl_Int_Input;
class Fl_Window;
class viewerIO;

class displayChooser {
public:
  viewerIO* io;
  Fl_Window* window;
  Fl_Choice* modeChoice;        // red, green and blue, or grey
  Fl_Choice* channelChoice[3];  // the channel of each colour
  // In place of the menus, for an image of more channels than a menu can
  // hold: the channel's number, and its name beside it.
  Fl_Int_Input* channelInput[3];
  Fl_Box* channelNameBox[3];
  Fl_Input* lowInput[3];
  Fl_Input* highInput[3];
  Fl_Box* noteBox;              // what is shown, or what was refused

  explicit displayChooser(viewerIO* source);
  // The channels of the image now open, and how it is shown.
  void showImage();
  // The widgets as `io->picture.displayed` has it.
  void showChoice();
  // Shows the image as `choice` says, and tells the main view.
  void choose(const displayChoice& choice);
  void pickMode();
  void pickChannel(int row);
  // The channels a menu offers at most: FLTK draws a menu of 100,000 items
  // garbled, one of 2,500 as it should.
  static const int mostChannelsInAMenu = 2500;
  bool channelsInMenus() const;
  // Takes what was typed in a row's low or high field, or says why not.
  void typeRange(int row);
  void setStretch(bool stretch);
  void say(const std::string& text);

private:
  // The channel a row's menu or field shows, or -1 with `refusal` saying why.
  int rowChannel(int row, std::string& refusal) const;
  std::vector<std::string> channelLabels;
  std::vector<Fl_Menu_Item> channelItems;  // the menu of all three choices
};

void modechoice_cb(Fl_Choice* choice, displayChooser* chooser);
void channelchoice_cb(Fl_Choice* choice, displayChooser* chooser);
void channelinput_cb(Fl_Int_Input* input, displayChooser* chooser);
void rangeinput_cb(Fl_Float_Input* input, displayChooser* chooser);
void resetstretchbutton_cb(Fl_Button* button, displayChooser* chooser);
void nostretchbutton_cb(Fl_Button* button, displayChooser* chooser);

// Shortest text that reads back as the same value: "4010", "0.25".
std::string rangeText(double v);

#endif
