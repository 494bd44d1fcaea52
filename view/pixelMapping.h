// The view's data-to-pixel mapping, shared by the point draw, the density
// shading and the brush's redraw, so that all three put a value at the
// same pixel.
#ifndef BIVHIST_VIEW_PIXELMAPPING_H
#define BIVHIST_VIEW_PIXELMAPPING_H

#include <limits.h>
#include <math.h>

#include <algorithm>

#include "view/BHPoint.h"
#include "view/bivHistBox.h"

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
inline double rangeScale(double minimum, double maximum) { return isinf(maximum - minimum) ? 0.5 : 1; }

// log10 of a value, and minus infinity for one at or below zero: a log
// axis keeps the values' order, and puts those it leaves out before all
// the others, off the axis. A NaN stays NaN.
inline double logAlong(double v) { return v > 0 ? log10(v) : v <= 0 ? -HUGE_VAL : v; }

// The view's data-to-pixel mapping and its viewport, read once: the draw
// loop then calls nothing the compiler must assume changes them.
struct pixelMapping {
  double spanX, spanY;  // W - xCorrection, H - yCorrection
  double X, Y, xCorrection, yCorrection;
  // The ends and widths at that scale; on a log axis, in log10 of the values.
  double scaleX, scaleY, minX, minY, rangeX, rangeY;
  bool logX, logY;
  // The general path, which only ranges that overflow and log axes take:
  // either scale is a half, or either axis is logarithmic.
  bool halved;
  int clipLeft, clipTop, clipRight, clipBottom;

  explicit pixelMapping(const bivHistBox& v)
      : spanX(v.w() - v.xCorrection), spanY(v.h() - v.yCorrection),
        X(v.x()), Y(v.y()), xCorrection(v.xCorrection), yCorrection(v.yCorrection),
        scaleX(v.logX ? 1 : rangeScale(v.minX, v.maxX)), scaleY(v.logY ? 1 : rangeScale(v.minY, v.maxY)),
        minX(v.logX ? v.logMinX : v.minX * scaleX), minY(v.logY ? v.logMinY : v.minY * scaleY),
        rangeX(v.logX ? v.logMaxX - v.logMinX : v.maxX * scaleX - minX),
        rangeY(v.logY ? v.logMaxY - v.logMinY : v.maxY * scaleY - minY),
        logX(v.logX), logY(v.logY),
        halved(scaleX != 1 || scaleY != 1 || logX || logY),
        clipLeft(v.clipX), clipTop(v.clipY),
        clipRight(v.clipX + v.clipW), clipBottom(v.clipY + v.clipH) {}

  // A value along each axis in the units the mapping spaces evenly.
  double alongX(double x) const { return logX ? logAlong(x) : x * scaleX; }
  double alongY(double y) const { return logY ? logAlong(y) : y * scaleY; }

  // Where a value's cell starts, before the jitter and the truncation.
  template <bool halves>
  double column(double x) const {
    double u = ((halves ? alongX(x) : x) - minX) / rangeX;
    return spanX * u + X;
  }
  template <bool halves>
  double row(double y) const {
    double v = ((halves ? alongY(y) : y) - minY) / rangeY;
    return spanY * (1 - v) + Y;
  }
  // Whether row() never rises as y does and is a number wherever y is one:
  // a range and a span that are positive and finite.
  bool rowsFallAsYRises() const {
    return rangeY > 0 && rangeY < HUGE_VAL && spanY > 0 && spanY < HUGE_VAL &&
           yCorrection >= 0 && yCorrection < HUGE_VAL && isfinite(minY) && isfinite(Y);
  }
  double columnOf(double x) const { return halved ? column<true>(x) : column<false>(x); }
  double rowOf(double y) const { return halved ? row<true>(y) : row<false>(y); }

  // The jitter is added last on both axes; false when the pixel is not in
  // the viewport, or not a pixel at all. Only ranges that overflow pay for
  // the halving.
  template <bool halves>
  bool visible(double x, double y, double jx, double jy, int& px, int& py) const {
    return visibleAt(column<halves>(x), row<halves>(y), jx, jy, px, py);
  }
  bool visibleAt(double cellColumn, double cellRow, double jx, double jy, int& px, int& py) const {
    if (!toPixel(cellColumn + jx, px)) return false;
    if (!toPixel(cellRow + jy, py)) return false;
    return px >= clipLeft && px < clipRight && py >= clipTop && py < clipBottom;
  }
  bool visiblePixel(double x, double y, double jx, double jy, int& px, int& py) const {
    return halved ? visible<true>(x, y, jx, jy, px, py) : visible<false>(x, y, jx, jy, px, py);
  }
};

// The stretch of the points whose rows can reach the rectangle drawn. The
// points rise in y, those with a NaN coordinate behind them, and where the
// mapping is a proper one a row falls as y rises; the jitter only moves a
// point down, by up to yCorrection. So the points before the stretch lie
// below the rectangle whatever their jitter, and those after it above. A
// pixel either side covers any difference in rounding from the points' own
// test. A point with a NaN coordinate is at no pixel at all.
template <bool halves>
void rowsThatCanShow(const pixelMapping& mapping, const BHPoint* begin, const BHPoint* end,
                     const BHPoint*& first, const BHPoint*& last) {
  first = begin;
  last = std::partition_point(begin, end, [](const BHPoint& p) { return !hasNaNCoordinate(p); });
  if (mapping.clipLeft >= mapping.clipRight || mapping.clipTop >= mapping.clipBottom) {
    last = begin;
    return;
  }
  if (!mapping.rowsFallAsYRises()) return;
  const double below = mapping.clipBottom + 1.0;
  const double above = mapping.clipTop - 2.0 - mapping.yCorrection;
  first = std::partition_point(
      begin, last, [&](const BHPoint& p) { return mapping.row<halves>(p.y) >= below; });
  last = std::partition_point(
      first, last, [&](const BHPoint& p) { return !(mapping.row<halves>(p.y) < above); });
}

}  // namespace

#endif
