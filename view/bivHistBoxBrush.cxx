// Following the pointer, and painting with the round brush: the sorted
// points let two binary searches on y bound the band the brush can reach.
#include <math.h>
#include <stdio.h>

#include <algorithm>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Roller.H>
#include <FL/Fl_Valuator.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include "dialog/bivhist.h"
#include "host/host.h"
#include "view/bivHistBox.h"
#include "view/gallop.h"

int bivHistBox::handle(int event) {
  if (points.empty()) return 0;
  switch (event) {
    case FL_PUSH:
      strokeStarted = false;  // a press paints no path from the last stroke
      return handleMouseButtonPushed();
    case FL_DRAG:
      return handleMouseButtonPushed();
    case FL_RELEASE:
      strokeStarted = false;
      if (densityShown()) {  // the stroke changed the counts the scale was set from
        densityMaximum = 0;
        redraw();
      }
      // Every press on the plot ends here, painted or not, wherever it is let go.
      IOBlackBox->applyImageParameters(0, 0, 0, true);
      mainViewer->displayCurrentImage();
      return 1;
    case FL_ENTER:
      fl_cursor(FL_CURSOR_CROSS, FL_BLACK, FL_WHITE);
      return 1;
    case FL_LEAVE:
      fl_cursor(FL_CURSOR_DEFAULT, FL_BLACK, FL_WHITE);
      return 1;
    case FL_MOVE: {
      double x, y;
      return handleMouseMoved(x, y);
    }
    default:
      return 0;
  }
}

int bivHistBox::handleMouseMoved(double& x, double& y) {
  dataFromPointer(Fl::e_x, Fl::e_y, x, y);
  if (isInteger) {
    x = floor(x);
    y = floor(y);
  }
  if (owner->coordOutput) {
    char text[64];  // at most 32 characters: "%.5g" prints at most 12
    snprintf(text, sizeof text, "X= %.5g , Y=%.5g", x, y);
    owner->coordOutput->value(text);
  }
  return 1;
}

// A dialog without a paint toggle always paints, and one without a colour
// choice paints in the first colour.
static BHPColour brushColour(const bivhist& dialog) {
  if (dialog.paintButton && !dialog.paintButton->value()) return FL_BLACK;
  return dialog.colourChoice ? dialog.colourChoice->value() + 1 : 1;
}

// The pen field's radius; without one the roller's, which then has nothing to
// copy its value into; without either, a brush a few pixels across.
static double penWidth(const bivhist& dialog) {
  if (dialog.penWidthOutput) return dialog.penWidthOutput->value();
  if (dialog.penWidthRoller) return dialog.penWidthRoller->value();
  return 8;
}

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
static long double inRadii(long double d, long double r) { return d == 0 ? 0 : d / r; }

// The u where a <= k u + m <= b, cut into [lo, hi].
static void keepWhere(long double k, long double m, long double a, long double b,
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

// Points with a NaN coordinate sit unsorted behind the ordered ones, where
// a binary search must not look: they can take the search past the band.
static std::vector<BHPoint>::iterator orderedEnd(std::vector<BHPoint>& points) {
  return std::partition_point(points.begin(), points.end(),
                              [](const BHPoint& q) { return !hasNaNCoordinate(q); });
}

// The search's end of the ordered points is the end of the set.
static std::vector<BHPoint>::iterator orEnd(std::vector<BHPoint>::iterator found,
                                            std::vector<BHPoint>::iterator ordered,
                                            std::vector<BHPoint>& points) {
  return found == ordered ? points.end() : found;
}

static BHPoint searchKey(BHPColour colour, double x, double y) {
  BHPoint key;
  key.colour = colour;
  key.pixelIndex = 0;
  key.x = x;
  key.y = y;
  return key;
}

void bivHistBox::paintPoint(BHPoint& p, BHPColour paint) {
  const BHPColour was = p.colour;
  p.colour = paint;
  // A point painted again in its own colour changes nothing the shading shows.
  if (pictureBrushing) paintIntoPicture(p, paint);
  else if (!shadingBrushing) drawPointWithJitter(p.x, p.y, paint);
  else if (was != paint) repaintShading(p, was);
  IOBlackBox->setPixelInOverlay(p.pixelIndex, (unsigned char)(paint & 0xff));
}

// Points with a NaN coordinate are never within any brush either: the
// jumps must not search among them.
std::vector<BHPoint>::iterator bivHistBox::sortedEnd(std::vector<BHPoint>::iterator upper) {
  return std::min(upper, orderedEnd(points));
}

// Every point of [lower, upper) within radius of (mx, my), in order. The band
// is rows of equal y sorted by x (long ones, for integer data), so the walk
// jumps over the parts of a row that lie beyond the brush on either side.
// |dx| can exceed the distance computed below by a few roundings, hence the
// margin on `reach`, and the left key is rounded down so that no point it
// skips could be within reach; whatever is not skipped is tested exactly.
// A point found beyond reach is never painted, so each jump starts after it.
void bivHistBox::paintBand(std::vector<BHPoint>::iterator lower,
                           std::vector<BHPoint>::iterator upper, const brushDisc& disc,
                           BHPColour paint) {
  const double mx = disc.mx, radius = disc.radius;
  std::vector<BHPoint>::iterator end = sortedEnd(upper);
  const double reach = radius * (1 + 1e-12) + 1e-150;
  const double infinity = HUGE_VAL;
  std::vector<BHPoint>::iterator p = lower;
  while (p < end) {
    double dx = p->x - mx;  // infinite only where the distance is beyond any finite reach
    if (dx < -reach || dx > reach) {
      // Floating data rarely repeat a y: a search only pays along a row.
      if (p + 1 == end || p[1].y != p->y) {
        ++p;
      } else if (dx < 0) {
        const BHPoint key = searchKey(paint, nextafter(mx - reach, -infinity), p->y);
        p = gallop(p + 1, end, [&](const BHPoint& q) { return cmpBHPoints()(q, key); });
      } else {
        const BHPoint key = searchKey(paint, infinity, p->y);
        p = gallop(p + 1, end, [&](const BHPoint& q) { return !cmpBHPoints()(key, q); });
      }
      continue;
    }
    if (disc.holds(*p)) paintPoint(*p, paint);
    ++p;
  }
}

// The same for a capsule, whose reach along x moves from row to row: a
// long diagonal stroke spans most of the plot's width and height, yet
// crosses each row in a short stretch. A long row is walked only over that
// stretch, worked out once for the row; the points of a short one, and
// floating data's rows are mostly of one point, are each first tested in
// doubles, which costs less than working out the stretch.
void bivHistBox::paintBand(std::vector<BHPoint>::iterator lower,
                           std::vector<BHPoint>::iterator upper, const brushCapsule& capsule,
                           BHPColour paint) {
  const ptrdiff_t longRow = 64;
  std::vector<BHPoint>::iterator end = sortedEnd(upper);
  const double infinity = HUGE_VAL;
  std::vector<BHPoint>::iterator p = lower;
  while (p < end) {
    const double y = p->y;
    if (end - p <= longRow || p[longRow].y != y) {
      if (capsule.mayHold(*p) && capsule.holds(*p)) paintPoint(*p, paint);
      ++p;
      continue;
    }
    double left, right;
    capsule.rowReach(y, left, right);
    if (p->x < left) {
      const BHPoint key = searchKey(paint, left, y);
      p = gallop(p + 1, end, [&](const BHPoint& q) { return cmpBHPoints()(q, key); });
    }
    for (; p < end && p->y == y && !(p->x > right); ++p)
      if (capsule.holds(*p)) paintPoint(*p, paint);
    if (p < end && p->y == y) {
      const BHPoint key = searchKey(paint, infinity, y);
      p = gallop(p + 1, end, [&](const BHPoint& q) { return !cmpBHPoints()(key, q); });
    }
  }
}

int bivHistBox::handleMouseButtonPushed() {
  double mx, my;
  int result = handleMouseMoved(mx, my);
  BHPColour paint = brushColour(*owner);

  // The brush is round in data units; the band is as tall as rY, which is
  // never less than the radius, so it holds every point the brush reaches.
  double pen = penWidth(*owner);
  double rY = (maxY - minY) * pen / h();
  double rX = pen * (maxX - minX) / w();
  double radius = rX < rY ? rX : rY;
  // The same radii in long double, which no range overflows.
  const long double wideRX = pen * ((long double)maxX - minX) / w();
  const long double wideRY = ((long double)maxY - minY) * pen / h();
  const brushDisc disc(mx, my, radius, wideRX, wideRY);

  const std::vector<BHPoint>::iterator ordered = orderedEnd(points);
  std::vector<BHPoint>::iterator upper = orEnd(
      std::upper_bound(points.begin(), ordered, searchKey(paint, mx, my + rY), cmpBHPoints()),
      ordered, points);
  std::vector<BHPoint>::iterator lower = orEnd(
      std::lower_bound(points.begin(), ordered, searchKey(paint, mx, my - rY), cmpBHPoints()),
      ordered, points);

  dbgprintf("Mouse coordinates: (%g, %g)\n", mx, my);
  dbgprintf("Lower and upper bounds:\n");
  if (lower != points.end()) dbgprintf("    Lower: (%g,%g)\n", lower->x, lower->y);
  if (upper != points.end()) dbgprintf("    Upper: (%g,%g)\n", upper->x, upper->y);
  if (lower == points.end() && upper == points.end()) dbgprintf(" No upper or lower bounds !\n");

  owner->window->make_current();
  fl_color(paint);
  // A NaN or negative radius or position turns the band inside out: lower
  // then lies past upper, and there is nothing to paint.
  const bool round = owner->roundBrushButton && owner->roundBrushButton->value();
  const bool noGaps = owner->noGapsButton && owner->noGapsButton->value();
  const bool shaded = densityShown() && beginShadingBrush();
  const bool composed = !densityShown() && beginPictureBrush(paint);
  if (!composed && !densityShown()) picture.forget();  // the points go straight to the screen
  try {
    if (!round && !noGaps) {
      if (lower < upper) paintBand(lower, upper, disc, paint);
    } else {
      paintSwept(noGaps && strokeStarted, mx, my, round ? wideRX : disc.wideRadius,
                 round ? wideRY : disc.wideRadius, wideRY, paint);
    }
  } catch (...) {
    dropPictureBrush();  // random() gets its state back
    throw;
  }
  if (composed) {
    finishPictureBrush();
  } else if (shaded) {
    finishShadingBrush();
  } else if (densityShown()) {
    const bool joined = noGaps && strokeStarted;
    redrawBrushArea(joined ? strokeX : mx, joined ? strokeY : my, mx, my,
                    round ? wideRX : disc.wideRadius, round ? wideRY : disc.wideRadius);
  }
  strokeStarted = true;
  strokeX = mx;
  strokeY = my;
  return result;
}

// The options' brush of radii radiusX, radiusY, from the last position of
// this stroke when asked to join them, else from the pointer alone. Its
// band spans both ends' rY.
void bivHistBox::paintSwept(bool fromLast, double mx, double my, long double radiusX,
                            long double radiusY, long double rY, BHPColour paint) {
  double ax = fromLast ? strokeX : mx, ay = fromLast ? strokeY : my;
  const brushCapsule capsule(ax, ay, mx, my, radiusX, radiusY);
  const double infinity = HUGE_VAL;
  const double bandRY = (double)rY;
  const std::vector<BHPoint>::iterator ordered = orderedEnd(points);
  std::vector<BHPoint>::iterator upper =
      std::upper_bound(points.begin(), ordered,
                       searchKey(paint, infinity, std::max(ay, my) + bandRY), cmpBHPoints());
  std::vector<BHPoint>::iterator lower =
      std::lower_bound(points.begin(), ordered,
                       searchKey(paint, -infinity, std::min(ay, my) - bandRY), cmpBHPoints());
  if (lower < upper) paintBand(lower, upper, capsule, paint);
}
