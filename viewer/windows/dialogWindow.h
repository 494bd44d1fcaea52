// The dialog's window. A window that hides while a button is held on the
// plot (Escape, the window manager's close, Dismiss) never passes on the
// release, and the stroke it began would stay unfinished: hiding ends it as
// the release would have. The axes are drawn again whenever the plot has
// moved or changed size in its viewport (a zoom, a scroll), and when the
// viewport's scrollbars come or go, since they label the part of it that
// shows. The colour bar is drawn again whenever the plot is, after it,
// since it tells the counts that the plot's draw found.
//
// The painting happens here, so the image window's menu shortcuts work
// here too: a key that no widget of the dialog takes is offered to that
// window's menu bar. A text field keeps the keys it edits with: Ctrl+Z
// undoes its typing, and passes on to undo a stroke only from a field with
// nothing to undo. A press on the plot gives the keys to the plot, as a
// compute does, so that a key after a stroke undoes the stroke rather than
// the typing in the field last clicked.
#ifndef BIVHIST_VIEWER_DIALOGWINDOW_H
#define BIVHIST_VIEWER_DIALOGWINDOW_H

#include <FL/Fl_Window.H>

class Fl_Menu_;
class bivhist;
class densityBar;

class dialogWindow : public Fl_Window {
public:
  bivhist* dialog;  // whose plot and axes the window holds; may be null
  int plotX, plotY, plotW, plotH;  // where the axes last saw the plot
  densityBar* densityLegend;  // may be null
  Fl_Menu_* menus;  // whose shortcuts the window also takes; may be null

  dialogWindow(int W, int H, const char* label = 0)
      : Fl_Window(W, H, label), dialog(0), plotX(0), plotY(0), plotW(0), plotH(0),
        densityLegend(0), menus(0) {}
  dialogWindow(int X, int Y, int W, int H, const char* label = 0)
      : Fl_Window(X, Y, W, H, label), dialog(0), plotX(0), plotY(0), plotW(0), plotH(0),
        densityLegend(0), menus(0) {}
  void hide();
  void flush();
  int handle(int event);

private:
  int scrollbarsShown() const;  // 1 the vertical, 2 the horizontal, 3 both
};

#endif
