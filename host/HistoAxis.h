// The axis widgets beside the plot. The host draws them; the dialog only
// writes the range and relies on the window's redraw to show it.
#ifndef BIVHIST_HOST_HISTOAXIS_H
#define BIVHIST_HOST_HISTOAXIS_H

#include <FL/Fl_Widget.H>

class HistoAxis : public Fl_Widget {
public:
  double minimum;
  double maximum;

  HistoAxis(int X, int Y, int W, int H, const char* label = 0);
  void draw();
};

#endif
