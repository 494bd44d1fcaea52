// The dialog's window. A window that hides while a button is held on the
// plot (Escape, the window manager's close, Dismiss) never passes on the
// release, and the stroke it began would stay unfinished: hiding ends it as
// the release would have.
#ifndef BIVHIST_VIEWER_DIALOGWINDOW_H
#define BIVHIST_VIEWER_DIALOGWINDOW_H

#include <FL/Fl_Window.H>

class dialogWindow : public Fl_Window {
public:
  dialogWindow(int W, int H, const char* label = 0) : Fl_Window(W, H, label) {}
  dialogWindow(int X, int Y, int W, int H, const char* label = 0)
      : Fl_Window(X, Y, W, H, label) {}
  void hide();
};

#endif
