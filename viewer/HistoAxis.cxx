// The viewer's axis widgets: a line along the plot with the range's two
// ends written at its ends. A horizontal axis sits below the plot, a
// vertical one to its left.
#include "host/HistoAxis.h"

#include <math.h>
#include <stdio.h>

#include <FL/fl_draw.H>

HistoAxis::HistoAxis(int X, int Y, int W, int H, const char* label)
    : Fl_Widget(X, Y, W, H, label), minimum(NAN), maximum(NAN) {}

void HistoAxis::draw() {
  draw_box();
  // NaN until the first compute: there is no range to show yet.
  if (!isfinite(minimum) || !isfinite(maximum)) return;
  char low[32], high[32];
  snprintf(low, sizeof low, "%g", minimum);
  snprintf(high, sizeof high, "%g", maximum);
  fl_color(FL_FOREGROUND_COLOR);
  fl_font(FL_HELVETICA, 12);
  if (w() >= h()) {
    fl_line(x() + 2, y() + 3, x() + w() - 3, y() + 3);
    fl_draw(low, x() + 2, y() + 6, w() / 2, h() - 6, FL_ALIGN_TOP_LEFT);
    fl_draw(high, x() + w() / 2, y() + 6, w() / 2 - 3, h() - 6, FL_ALIGN_TOP_RIGHT);
  } else {
    int right = x() + w() - 4;
    fl_line(right, y() + 2, right, y() + h() - 3);
    fl_draw(high, x(), y() + 2, w() - 8, 20, FL_ALIGN_TOP_RIGHT);
    fl_draw(low, x(), y() + h() - 22, w() - 8, 20, FL_ALIGN_BOTTOM_RIGHT);
  }
}
