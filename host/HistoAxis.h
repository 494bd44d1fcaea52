// The axis widgets beside the plot. The host draws them; the dialog only
// writes the range and relies on the window's redraw to show it.
#ifndef BIVHIST_HOST_HISTOAXIS_H
#define BIVHIST_HOST_HISTOAXIS_H

#include <FL/Fl_Widget.H>

class bivhist;

class HistoAxis : public Fl_Widget {
public:
  double minimum;
  double maximum;
  // The dialog whose plot the axis labels, when the host links it: the
  // plot, not the ends of the range, knows whether its data are integer.
  const bivhist* dialog;

  HistoAxis(int X, int Y, int W, int H, const char* label = 0);
  void draw();
};

#endif
