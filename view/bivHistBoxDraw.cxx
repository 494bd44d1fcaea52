// Data to pixels and back, and the plot itself: one fl_point a point, each
// integer value spread at random over its screen cell.
#include <limits.h>
#include <math.h>
#include <stdlib.h>

#include <FL/Fl_Scroll.H>
#include <FL/fl_draw.H>

#include "dialog/bivhist.h"
#include "view/bivHistBox.h"
#include "view/randomStream.h"

// Recomputed at every draw, so that the cells follow a zoom. Integer data
// of range R hold R + 1 values, each given a cell of its own: the cells
// then tile the view, minX's starting at its left edge and maxX's ending
// at its right edge.
void bivHistBox::workoutCorrection() {
  if (isInteger) {
    xCorrection = w() / (maxX - minX + 1);
    yCorrection = h() / (maxY - minY + 1);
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

namespace {

// 1, or a half where the range's width overflows a double (data near
// +-DBL_MAX): values, ends and width are then all taken at half their size,
// which leaves their ratios as they were.
double rangeScale(double minimum, double maximum) { return isinf(maximum - minimum) ? 0.5 : 1; }

// The view's data-to-pixel mapping and its viewport, read once: the draw
// loop then calls nothing the compiler must assume changes them.
struct pixelMapping {
  double spanX, spanY;  // W - xCorrection, H - yCorrection
  double X, Y, xCorrection, yCorrection;
  double scaleX, scaleY, minX, minY, rangeX, rangeY;  // the ends and widths at that scale
  bool halved;  // either scale is a half
  int clipLeft, clipTop, clipRight, clipBottom;

  explicit pixelMapping(const bivHistBox& v)
      : spanX(v.w() - v.xCorrection), spanY(v.h() - v.yCorrection),
        X(v.x()), Y(v.y()), xCorrection(v.xCorrection), yCorrection(v.yCorrection),
        scaleX(rangeScale(v.minX, v.maxX)), scaleY(rangeScale(v.minY, v.maxY)),
        minX(v.minX * scaleX), minY(v.minY * scaleY),
        rangeX(v.maxX * scaleX - minX), rangeY(v.maxY * scaleY - minY),
        halved(scaleX != 1 || scaleY != 1),
        clipLeft(v.clipX), clipTop(v.clipY),
        clipRight(v.clipX + v.clipW), clipBottom(v.clipY + v.clipH) {}

  // The jitter is added last on both axes; false when the pixel is not in
  // the viewport, or not a pixel at all. Only ranges that overflow pay for
  // the halving.
  template <bool halves>
  bool visible(double x, double y, double jx, double jy, int& px, int& py) const {
    double u = ((halves ? x * scaleX : x) - minX) / rangeX;
    double v = ((halves ? y * scaleY : y) - minY) / rangeY;
    if (!toPixel(spanX * u + X + jx, px)) return false;
    if (!toPixel(spanY * (1 - v) + Y + jy, py)) return false;
    return px >= clipLeft && px < clipRight && py >= clipTop && py < clipBottom;
  }
  bool visiblePixel(double x, double y, double jx, double jy, int& px, int& py) const {
    return halved ? visible<true>(x, y, jx, jy, px, py) : visible<false>(x, y, jx, jy, px, py);
  }
};

// drawPointWithJitter for every point, with random() at the loop's speed.
template <bool halves>
void drawPoints(const pixelMapping& mapping, const std::vector<BHPoint>& points) {
  randomStream jitter;
  const BHPoint* p = points.data();
  const BHPoint* end = p + points.size();
  for (; p != end; ++p) {
    double jx = jitter.next() / 2147483647.0 * mapping.xCorrection;
    double jy = jitter.next() / 2147483647.0 * mapping.yCorrection;
    int px, py;
    if (!mapping.visible<halves>(p->x, p->y, jx, jy, px, py)) continue;
    fl_color(p->colour);
    fl_point(px, py);
  }
}

}  // namespace

// Both random values are drawn, X first, whether or not the point is then
// drawn, so that the random sequence depends only on the number of points.
void bivHistBox::drawPointWithJitter(double x, double y, BHPColour colour) {
  double jx = random() / 2147483647.0 * xCorrection;
  double jy = random() / 2147483647.0 * yCorrection;
  int px, py;
  if (!pixelMapping(*this).visiblePixel(x, y, jx, jy, px, py)) return;
  fl_color(colour);
  fl_point(px, py);
}

// minimum + offset x (maximum - minimum) / span. Where the width or the
// product overflows a double, the same in long double, whose exponent
// holds them; only a value beyond the doubles is then infinite.
static double alongRange(double minimum, double maximum, double offset, double span) {
  double value = minimum + offset * (maximum - minimum) / span;
  if (isfinite(value) || !isfinite(minimum) || !isfinite(maximum)) return value;
  return (double)(minimum + offset * ((long double)maximum - minimum) / span);
}

// A cell's value is at its left and bottom edges, hence H - (ey - Y) rather
// than H - yCorrection - (ey - Y).
void bivHistBox::dataFromPointer(int ex, int ey, double& x, double& y) const {
  x = alongRange(minX, maxX, ex - this->x(), w() - xCorrection);
  y = alongRange(minY, maxY, h() - (ey - this->y()), h() - yCorrection);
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
  const pixelMapping mapping(*this);
  if (mapping.halved) drawPoints<true>(mapping, points);
  else drawPoints<false>(mapping, points);
  fl_pop_clip();
}
