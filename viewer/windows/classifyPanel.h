// The object behind the Classify window: the rule, the channels and the
// reject level chosen, it classifies the image from its marks into the
// class layer, and sets how the layer shows.
#ifndef BIVHIST_VIEWER_CLASSIFYPANEL_H
#define BIVHIST_VIEWER_CLASSIFYPANEL_H

#include <functional>
#include <string>

class Fl_Box;
class Fl_Check_Browser;
class Fl_Choice;
class Fl_Value_Slider;
class Fl_Window;
class viewerIO;

class classifyPanel {
public:
  viewerIO* io;
  Fl_Window* window;
  Fl_Choice* ruleChoice;
  Fl_Check_Browser* channelList;
  Fl_Choice* rejectChoice;
  Fl_Value_Slider* transparencySlider;
  Fl_Box* messageBox;
  // Told when the layer, or how it shows, has changed; may be null.
  std::function<void()> changed;

  explicit classifyPanel(viewerIO* source);
  // The channels of the image now open, all ticked.
  void showImage();
  // The layer made anew; false, with the reason in the window and the
  // layer as it was, when the marks cannot train the classes.
  bool classify();
  void transparencyChanged();
  void say(const std::string& text);
};

#endif
