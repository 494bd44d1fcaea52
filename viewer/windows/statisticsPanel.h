// The object behind the statistics window: it shows the table of each
// class's statistics as the marks stand, and follows them while shown.
#ifndef BIVHIST_VIEWER_STATISTICSPANEL_H
#define BIVHIST_VIEWER_STATISTICSPANEL_H

#include <functional>
#include <string>

class Fl_Box;
class Fl_Check_Button;
class Fl_Choice;
class Fl_Group;
class Fl_Tabs;
class Fl_Input;
class Fl_Window;
class gridTable;
class plotFigures;
class statisticsTable;
class viewerIO;
struct colocalizationInput;
struct colocalizationSettings;

class statisticsPanel {
public:
  viewerIO* io;
  Fl_Window* window;
  statisticsTable* table;
  Fl_Box* noteBox;  // what the numbers are over, or why there are none
  const char* usualNote;  // the first, as the window's design gives it
  // The colocalization of the plot's pair, over the whole image and each
  // class, with the thresholds Costes' method finds or those typed; the
  // class signatures and their separations.
  // Only the tab shown is worked out, again as it is shown: on a large
  // image each takes a second.
  Fl_Tabs* figureTabs;
  Fl_Group* colocalizationTab;
  Fl_Group* signaturesTab;
  Fl_Box* colocalizationNote;
  Fl_Check_Button* typedButton;
  Fl_Input* thresholdXInput;
  Fl_Input* thresholdYInput;
  gridTable* colocalization;
  // What the plot shows of the figures: the line and thresholds, the
  // ellipses at a level; the viewer's, which they are written to.
  Fl_Check_Button* lineButton;
  Fl_Check_Button* histogramsButton;
  Fl_Check_Button* ellipsesButton;
  Fl_Choice* levelChoice;
  plotFigures* overlay;  // may be null
  Fl_Box* signatureNote;
  gridTable* signatures;
  gridTable* separations;
  // How the last classify took the training pixels.
  Fl_Group* classesTab;
  Fl_Box* confusionNote;
  gridTable* confusion;
  std::function<void()> classify;  // the Classify button's; may be empty

  explicit statisticsPanel(viewerIO* source);
  // The table as the marks now stand; nothing while the window is hidden,
  // which shows them when it opens. Where the memory does not hold them,
  // an empty table and the note says so.
  void refresh();
  // The typed thresholds or their toggle changed: the figures again.
  void thresholdsChanged();
  void plotOptionsChanged();
  // The figures of the tab shown, as the marks now stand.
  void showFigures();
  // The thresholds the window chose: Costes' method, or those typed;
  // false when a typed one is not a number.
  bool thresholdChoice(colocalizationSettings& settings) const;

private:
  void showShortfall(const std::string& message);
  void showColocalization();
  void showSignatures();
  void showConfusion();
  std::string usualColocalizationNote, usualSignatureNote, usualConfusionNote;
};

// The channels x and y of `io`'s image, under its marks; both must exist.
colocalizationInput channelPair(const viewerIO& io, int x, int y);
// The pair of the plot computed last.
colocalizationInput plottedPair(const viewerIO& io);

#endif
