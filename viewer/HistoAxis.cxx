// The viewer's axis widgets: ticks at round values (1, 2 or 5 times a power
// of ten) with their labels, placed where the plot draws those values. A
// horizontal axis sits below the plot, a vertical one to its left; each
// spans the viewport, and the plot lies 2 pixels inside it.
#include "host/HistoAxis.h"

#include <math.h>
#include <stdio.h>

#include <FL/fl_draw.H>

HistoAxis::HistoAxis(int X, int Y, int W, int H, const char* label)
    : Fl_Widget(X, Y, W, H, label), minimum(NAN), maximum(NAN) {}

namespace {

// The round step that gives at most `most` ticks over `range`.
double roundStep(double range, int most) {
  double raw = range / (most > 1 ? most : 1);
  double power = pow(10, floor(log10(raw)));
  const double factors[] = {1, 2, 5, 10};
  for (double f : factors)
    if (f * power >= raw) return f * power;
  return 10 * power;
}

}  // namespace

void HistoAxis::draw() {
  draw_box();
  // NaN until the first compute: there is no range to show yet.
  if (!isfinite(minimum) || !isfinite(maximum)) return;
  const bool horizontal = w() >= h();
  const int length = (horizontal ? w() : h()) - 4;  // the plot's extent
  const double range = maximum - minimum;
  // Integer ranges are drawn in cells a data unit wide (or tall), one for
  // each of the range + 1 values; a tick marks the middle of its value's cell.
  const bool integer = floor(minimum) == minimum && floor(maximum) == maximum && range >= 1;
  const double cell = integer ? length / (range + 1) : 1;
  fl_color(FL_FOREGROUND_COLOR);
  fl_font(FL_HELVETICA, 11);
  const int edge = horizontal ? y() + 3 : x() + w() - 4;
  if (horizontal) fl_line(x() + 2, edge, x() + w() - 3, edge);
  else fl_line(edge, y() + 2, edge, y() + h() - 3);

  double step = range > 0 ? roundStep(range, length / (horizontal ? 70 : 35)) : 1;
  if (integer && step < 1) step = 1;
  double first = range > 0 ? ceil(minimum / step) * step : minimum;
  for (int i = 0; i < 1000; i++) {
    double v = first + i * step;
    if (v > maximum + step * 1e-9) break;
    double fraction = range > 0 ? (v - minimum) / range : 0.5;
    double along = (length - cell) * fraction + cell / 2;
    char text[32];
    snprintf(text, sizeof text, "%g", fabs(v) < step * 1e-9 ? 0.0 : v);
    if (horizontal) {
      int px = x() + 2 + (int)along;
      fl_line(px, edge, px, edge + 4);
      fl_draw(text, px - 40, edge + 5, 80, 14, FL_ALIGN_CENTER | FL_ALIGN_TOP);
    } else {
      // The plot's y grows downwards: the cell's middle is `along` above its bottom.
      int py = y() + 2 + (int)(length - along);
      fl_line(edge - 4, py, edge, py);
      fl_draw(text, x(), py - 7, w() - 9, 14, FL_ALIGN_RIGHT);
    }
  }
}
