// The object behind the Classify window: the rule, the channels and the
// reject level chosen, it classifies the image from its marks into the
// class layer, saves the classes it learns as a signatures file, sets how
// the layer shows, and says when the marks have changed since.
#ifndef BIVHIST_VIEWER_CLASSIFYPANEL_H
#define BIVHIST_VIEWER_CLASSIFYPANEL_H

#include <functional>
#include <string>

#include "viewer/store/marksListener.h"
#include "viewer/store/pixelClassifier.h"

class Fl_Box;
class Fl_Check_Browser;
class Fl_Choice;
class Fl_Value_Slider;
class Fl_Window;
class viewerIO;

class classifyPanel : public marksListener {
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
  // Where Save signatures writes: a path asked of the user, "" for none;
  // may be empty, and then nothing is saved.
  std::function<std::string()> signaturesPath;

  explicit classifyPanel(viewerIO* source);
  ~classifyPanel();
  // The channels of the image now open, all ticked.
  void showImage();
  // What the window's choices ask for.
  classifyOptions options();
  // The layer made anew; false, with the reason in the window and the
  // layer as it was, when the marks cannot train the classes.
  bool classify();
  // The classes learnt from the marks as classify() learns them, written
  // to `path`; false, with the reason in the window.
  bool saveSignatures(const char* path);
  void saveSignaturesAs();
  void transparencyChanged();
  void say(const std::string& text);
  // The marks changed: a layer made from them before is out of date.
  void marksChanged(const marksChange& change) override;
};

#endif
