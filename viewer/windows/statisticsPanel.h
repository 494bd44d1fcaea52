// The object behind the statistics window: it shows the table of each
// class's statistics as the marks stand, and follows them while shown.
#ifndef BIVHIST_VIEWER_STATISTICSPANEL_H
#define BIVHIST_VIEWER_STATISTICSPANEL_H

class Fl_Box;
class Fl_Window;
class statisticsTable;
class viewerIO;

class statisticsPanel {
public:
  viewerIO* io;
  Fl_Window* window;
  statisticsTable* table;
  Fl_Box* noteBox;  // what the numbers are over

  explicit statisticsPanel(viewerIO* source);
  // The table as the marks now stand; nothing while the window is hidden,
  // which shows them when it opens.
  void refresh();
};

#endif
