// The colour bar under the X axis while the plot is shaded: the greys of
// the module's scale from one point at a pixel to the most that the plot's
// last draw found, labelled at the powers of ten and at that maximum.
#ifndef BIVHIST_VIEWER_DENSITYBAR_H
#define BIVHIST_VIEWER_DENSITYBAR_H

#include <FL/Fl_Widget.H>

class bivhist;

class densityBar : public Fl_Widget {
public:
  const bivhist* dialog;  // whose plot the bar describes; may be null

  densityBar(int X, int Y, int W, int H, const char* label = 0);
  void draw();
};

#endif
