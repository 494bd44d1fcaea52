// Data to pixels and back, and the plot itself: one fl_point a point, each
// integer value spread at random over its screen cell.
#include <limits.h>
#include <stdlib.h>

#include <FL/Fl_Scroll.H>
#include <FL/fl_draw.H>

#include "dialog/bivhist.h"
#include "view/bivHistBox.h"
#include "view/randomStream.h"

// Recomputed at every draw, so that the cells follow a zoom.
void bivHistBox::workoutCorrection() {
  if (isInteger) {
    xCorrection = w() / (maxX - minX);
    yCorrection = h() / (maxY - minY);
  } else {
    xCorrection = 1.0;
    yCorrection = 1.0;
  }
}

// Truncates toward zero, refusing what an int cannot hold: an empty range
// gives NaN here, and a zoomed view can map far outside the window.
static inline bool toPixel(double position, int& pixel) {
  if (!(position > INT_MIN - 1.0 && position < INT_MAX + 1.0)) return false;
  pixel = (int)position;
  return true;
}

// Both random values are drawn before this, whether or not the point is then
// drawn, so that the random sequence depends only on the number of points.
inline void bivHistBox::plotPoint(double x, double y, BHPColour colour, double jx, double jy) {
  double u = (x - minX) / (maxX - minX);
  double v = (y - minY) / (maxY - minY);
  int px, py;
  if (!toPixel((w() - xCorrection) * u + this->x() + jx, px)) return;
  if (!toPixel((h() - yCorrection) * (1 - v) + this->y() + jy, py)) return;
  if (px < clipX || px >= clipX + clipW || py < clipY || py >= clipY + clipH) return;
  fl_color(colour);
  fl_point(px, py);
}

void bivHistBox::drawPointWithJitter(double x, double y, BHPColour colour) {
  double jx = random() / 2147483647.0 * xCorrection;
  double jy = random() / 2147483647.0 * yCorrection;
  plotPoint(x, y, colour, jx, jy);
}

// A cell's value is at its left and bottom edges, hence H - (ey - Y) rather
// than H - yCorrection - (ey - Y).
void bivHistBox::dataFromPointer(int ex, int ey, double& x, double& y) const {
  x = minX + (ex - this->x()) * (maxX - minX) / (w() - xCorrection);
  y = minY + (h() - (ey - this->y())) * (maxY - minY) / (h() - yCorrection);
}

void bivHistBox::draw() {
  draw_box();
  draw_label();
  // The brush draws between redraws and relies on this rectangle.
  Fl_Scroll* viewport = owner->scroll;
  clipX = viewport->x();
  clipY = viewport->y();
  clipW = viewport->w();
  clipH = viewport->h();
  fl_push_clip(clipX, clipY, clipW, clipH);
  workoutCorrection();
  randomStream jitter;  // random(), at the speed of the loop below
  for (size_t i = 0; i < points.size(); i++) {
    const BHPoint& p = points[i];
    double jx = jitter.next() / 2147483647.0 * xCorrection;
    double jy = jitter.next() / 2147483647.0 * yCorrection;
    plotPoint(p.x, p.y, p.colour, jx, jy);
  }
  fl_pop_clip();
}
