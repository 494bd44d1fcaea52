// The brush's shapes in data units and which points they hold: the disc of
// the plain brush, and the capsule that the round brush and a drag without
// gaps sweep. The plot paints with them, and a saved selection marks the
// pixels of any image by the very same tests.
#ifndef BIVHIST_VIEW_BRUSHSHAPES_H
#define BIVHIST_VIEW_BRUSHSHAPES_H

#include <math.h>

#include <algorithm>

#include "view/BHPoint.h"

// Whether a point lies within the brush. The square of a distance
// overflows a double beyond about 1e154 and vanishes below 1e-154, and the
// radius itself overflows where a range is nearly as wide as the doubles
// go: a radius outside [2^-500, 2^500] is therefore tested in long double,
// whose exponent holds the square of any double, and so are the distances.
struct brushDisc {
  double mx, my, radius;
  bool wide;
  long double wideRadius;

  brushDisc(double x, double y, double r, long double rX, long double rY)
      : mx(x), my(y), radius(r), wide(!(r >= 0x1p-500 && r <= 0x1p500)),
        wideRadius(rX < rY ? rX : rY) {
    if (wide) radius = (double)wideRadius;  // infinite only beyond the doubles
  }
  bool holds(const BHPoint& p) const {
    if (!wide) {
      double dx = p.x - mx, dy = p.y - my;
      return sqrt(dx * dx + dy * dy) <= radius;  // a point on the rim is painted
    }
    long double dx = (long double)p.x - mx, dy = (long double)p.y - my;
    return sqrtl(dx * dx + dy * dy) <= wideRadius;
  }
};

// A distance in units of a radius; a point on a zero radius's axis is at
// none, so that a pen of zero still takes the points under the pointer.
inline long double inRadii(long double d, long double r) { return d == 0 ? 0 : d / r; }

// The u where a <= k u + m <= b, cut into [lo, hi].
inline void keepWhere(long double k, long double m, long double a, long double b,
                      long double& lo, long double& hi) {
  if (k == 0) {
    if (!(a <= m && m <= b)) lo = HUGE_VALL, hi = -HUGE_VALL;
    return;
  }
  long double from = (a - m) / k, to = (b - m) / k;
  if (k < 0) std::swap(from, to);
  lo = std::max(lo, from);
  hi = std::min(hi, to);
}

// The path a drag sweeps from (ax, ay) to (bx, by) with an ellipse of radii
// rX, rY: a point is held when it lies within one radius of the segment once
// x is measured in rX and y in rY. Equal radii make the data-unit circle,
// the pen's own rX and rY the round brush on screen; a segment of no length
// is the brush itself. Long double holds every square these take.
struct brushCapsule {
  double mx, radius;  // the middle and half-width of the reach along x
  long double ax, ay, bx, by, rX, rY, ux, uy, length2;
  // A segment a zero radius cannot measure has only its ends.
  bool swept;
  // The capsule a little wider, for the rows' reach: whatever holds()
  // takes, its roundings included, lies within it.
  long double wider;
  // The strip the segment sweeps, as x = x0 + (y - y0) slope +- halfWidth, in
  // doubles with their roundings allowed for: a point of a short row is
  // tested against it before holds(). Off for a segment along x, or one whose
  // numbers the doubles cannot carry.
  bool slab;
  double x0, y0, slope, halfWidth;

  brushCapsule(double startX, double startY, double endX, double endY, long double radiusX,
               long double radiusY)
      : mx(startX / 2 + endX / 2), radius((double)(fabsl((long double)endX - startX) / 2 + radiusX)),
        ax(startX), ay(startY), bx(endX), by(endY), rX(radiusX), rY(radiusY),
        ux(inRadii(bx - ax, rX)), uy(inRadii(by - ay, rY)), length2(ux * ux + uy * uy),
        swept(length2 > 0 && length2 < HUGE_VALL),
        wider(1 + 1e-6L + 1e-12L * (fabsl(ux) + fabsl(uy))), slab(false), x0(startX),
        y0(startY), slope(0), halfWidth(HUGE_VAL) {
    if (!swept || uy == 0) return;
    const long double dx = bx - ax, dy = by - ay, s = dx / dy;
    const long double half = wider * sqrtl(length2) * rX / fabsl(uy);
    const long double margin = half * 1e-12L + 1e-12L * (fabsl(ax) + fabsl(dx) + rY * fabsl(s));
    slope = (double)s;
    halfWidth = (double)(half + margin);
    slab = isfinite(slope) && isfinite(halfWidth);
  }
  bool within(long double u, long double v) const { return u * u + v * v <= 1; }
  bool holds(const BHPoint& p) const {
    long double u = inRadii(p.x - ax, rX), v = inRadii(p.y - ay, rY);
    if (!swept) return within(u, v) || within(inRadii(p.x - bx, rX), inRadii(p.y - by, rY));
    long double t = std::min(1.0L, std::max(0.0L, (u * ux + v * uy) / length2));
    return within(u - t * ux, v - t * uy);
  }
  // Whether a point may be held, at the cost of a few doubles.
  bool mayHold(const BHPoint& p) const {
    double dx = p.x - mx;
    if (dx < -radius || dx > radius) return false;
    return !slab || fabs(p.x - (x0 + (p.y - y0) * slope)) <= halfWidth;
  }

  // Where the row of height y meets the capsule, as x from left to right,
  // rounded outward; left > right when it misses the row, and the whole
  // row when the numbers say nothing (NaN).
  void rowReach(double y, double& left, double& right) const {
    const long double va = inRadii(y - ay, rY), vb = inRadii(y - by, rY);
    if (isnan(va) || isnan(vb)) {
      left = -HUGE_VAL, right = HUGE_VAL;
      return;
    }
    // The two ends' ellipses, then the strip between them, which lies
    // within one radius of the segment's line and projects onto the
    // segment. The capsule is convex, so the hull of the three is its row.
    long double lo = HUGE_VALL, hi = -HUGE_VALL;
    addChord(va, ax, lo, hi);
    if (bx != ax || by != ay) addChord(vb, bx, lo, hi);
    if (swept) {
      // In radii from a.
      const long double width = wider * sqrtl(length2);
      long double from = -HUGE_VALL, to = HUGE_VALL;
      keepWhere(uy, -va * ux, -width, width, from, to);
      keepWhere(ux, va * uy, 0, length2, from, to);
      if (from <= to) cover(ax + from * rX, ax + to * rX, lo, hi);
    }
    if (lo > hi) {
      left = HUGE_VAL, right = -HUGE_VAL;
      return;
    }
    const long double margin =
        1e-15L * (fabsl(lo) + fabsl(hi) + fabsl(ax) + fabsl(bx) + wider * rX);
    left = outward(lo - margin, -HUGE_VAL);
    right = outward(hi + margin, HUGE_VAL);
  }
  // The chord at height v (in radii) of the wider ellipse around x = centre.
  void addChord(long double v, long double centre, long double& lo, long double& hi) const {
    if (!(fabsl(v) <= wider)) return;
    const long double half = sqrtl(wider * wider - v * v) * rX;
    cover(centre - half, centre + half, lo, hi);
  }
  // [from, to] joined to [lo, hi]; a NaN end, which a radius beyond the
  // doubles can make, gives the whole row.
  static void cover(long double from, long double to, long double& lo, long double& hi) {
    if (isnan(from) || isnan(to)) from = -HUGE_VALL, to = HUGE_VALL;
    lo = std::min(lo, from);
    hi = std::max(hi, to);
  }
  // The double next to x on the side of `towards`, so that rounding to a
  // double never narrows the reach.
  static double outward(long double x, double towards) {
    double d = (double)x;
    return (towards < 0 ? d > x : d < x) ? nextafter(d, towards) : d;
  }
};


// A shape the brush painted with, as the dialog tells it to whoever asks
// (bivhist::brushShapeTaken): enough to build the same disc or capsule again.
struct brushShape {
  enum kind_t { disc, capsule };
  kind_t kind;
  BHPColour paint;  // FL_BLACK (56) erases
  double ax, ay;  // the disc's centre; the capsule's start
  double bx, by;  // the capsule's end
  double radius;  // the disc's radius in doubles
  long double rX, rY;  // the disc's wide radius (both); the capsule's radii
};

#endif