// The object behind the New channel window: it takes an expression over
// the image's channels and adds the channel it makes, or says in the
// window why not, pointing at the place in what was typed.
#ifndef BIVHIST_VIEWER_NEWCHANNELPANEL_H
#define BIVHIST_VIEWER_NEWCHANNELPANEL_H

#include <functional>
#include <string>

class Fl_Box;
class Fl_Return_Button;
class Fl_Input;
class Fl_Window;
class viewerIO;

class newChannelPanel {
public:
  viewerIO* io;
  Fl_Window* window;
  Fl_Input* expressionInput;
  Fl_Box* channelsBox;  // the names an expression may use
  Fl_Box* messageBox;   // why the last expression was refused
  // Told once a channel is added, with what it holds; may be null.
  std::function<void(const char* report)> added;

  explicit newChannelPanel(viewerIO* source);
  // The names the image now open offers.
  void showImage();
  // Adds the channel of the expression typed; false, with the reason in
  // the window and the image unchanged, when it is refused.
  bool add();
  void say(const std::string& text);
};

void addchannelbutton_cb(Fl_Return_Button* button, newChannelPanel* panel);

#endif
