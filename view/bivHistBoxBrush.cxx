// Following the pointer, and painting with the round brush: the sorted
// points let two binary searches on y bound the band the brush can reach.
#include <math.h>
#include <stdio.h>

#include <algorithm>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Valuator.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include "dialog/bivhist.h"
#include "host/host.h"
#include "view/bivHistBox.h"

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
  char text[64];  // at most 32 characters: "%.5g" prints at most 12
  snprintf(text, sizeof text, "X= %.5g , Y=%.5g", x, y);
  owner->coordOutput->value(text);
  return 1;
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

// The path a drag sweeps from (ax, ay) to (bx, by) with an ellipse of radii
// rX, rY: a point is held when it lies within one radius of the segment once
// x is measured in rX and y in rY. Equal radii make the data-unit circle,
// the pen's own rX and rY the round brush on screen; a segment of no length
// is the brush itself. Long double holds every square these take.
struct brushCapsule {
  double mx, radius;  // the middle and half-width of the reach along x
  long double ax, ay, bx, by, rX, rY, ux, uy, length2;

  brushCapsule(double startX, double startY, double endX, double endY, long double radiusX,
               long double radiusY)
      : mx(startX / 2 + endX / 2), radius((double)(fabsl((long double)endX - startX) / 2 + radiusX)),
        ax(startX), ay(startY), bx(endX), by(endY), rX(radiusX), rY(radiusY),
        ux(inRadii(bx - ax, rX)), uy(inRadii(by - ay, rY)), length2(ux * ux + uy * uy) {}
  bool within(long double u, long double v) const { return u * u + v * v <= 1; }
  bool holds(const BHPoint& p) const {
    long double u = inRadii(p.x - ax, rX), v = inRadii(p.y - ay, rY);
    if (!(length2 > 0 && length2 <= HUGE_VALL))  // no length, or one a radius of zero cannot measure
      return within(u, v) || within(inRadii(p.x - bx, rX), inRadii(p.y - by, rY));
    long double t = std::min(1.0L, std::max(0.0L, (u * ux + v * uy) / length2));
    return within(u - t * ux, v - t * uy);
  }
};

static BHPoint searchKey(BHPColour colour, double x, double y) {
  BHPoint key;
  key.colour = colour;
  key.pixelIndex = 0;
  key.x = x;
  key.y = y;
  return key;
}

// The first point of [from, end) for which `before` is false, as
// std::partition_point finds it, but searched outward from `from`: a jump
// costs the log of its own length rather than of the band's, and its first
// probes stay near the cache lines just walked.
template <class Before>
static std::vector<BHPoint>::iterator gallop(std::vector<BHPoint>::iterator from,
                                             std::vector<BHPoint>::iterator end, Before before) {
  const size_t length = end - from;
  size_t bound = 1;
  while (bound < length && before(from[bound])) bound *= 2;
  return std::partition_point(from + bound / 2, from + std::min(bound, length), before);
}

// Every point of [lower, upper) within radius of (mx, my), in order. The band
// is rows of equal y sorted by x (long ones, for integer data), so the walk
// jumps over the parts of a row that lie beyond the brush on either side.
// |dx| can exceed the distance computed below by a few roundings, hence the
// margin on `reach`, and the left key is rounded down so that no point it
// skips could be within reach; whatever is not skipped is tested exactly.
// A point found beyond reach is never painted, so each jump starts after it.
template <class Shape>
void bivHistBox::paintBand(std::vector<BHPoint>::iterator lower,
                           std::vector<BHPoint>::iterator upper, const Shape& disc,
                           BHPColour paint) {
  const double mx = disc.mx, radius = disc.radius;
  // Points with a NaN coordinate sit unsorted at the back, and are never
  // within any radius: the jumps must not search among them.
  std::vector<BHPoint>::iterator end =
      std::min(upper, std::partition_point(points.begin(), points.end(), [](const BHPoint& q) {
                 return !hasNaNCoordinate(q);
               }));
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
    if (disc.holds(*p)) {
      p->colour = paint;
      drawPointWithJitter(p->x, p->y, paint);
      IOBlackBox->setPixelInOverlay(p->pixelIndex, (unsigned char)(paint & 0xff));
    }
    ++p;
  }
}

int bivHistBox::handleMouseButtonPushed() {
  double mx, my;
  int result = handleMouseMoved(mx, my);
  BHPColour paint = owner->paintButton->value() ? owner->colourChoice->value() + 1 : FL_BLACK;

  // The brush is round in data units; the band is as tall as rY, which is
  // never less than the radius, so it holds every point the brush reaches.
  double pen = owner->penWidthOutput->value();
  double rY = (maxY - minY) * pen / h();
  double rX = pen * (maxX - minX) / w();
  double radius = rX < rY ? rX : rY;
  // The same radii in long double, which no range overflows.
  const long double wideRX = pen * ((long double)maxX - minX) / w();
  const long double wideRY = ((long double)maxY - minY) * pen / h();
  const brushDisc disc(mx, my, radius, wideRX, wideRY);

  std::vector<BHPoint>::iterator upper = std::upper_bound(
      points.begin(), points.end(), searchKey(paint, mx, my + rY), cmpBHPoints());
  std::vector<BHPoint>::iterator lower = std::lower_bound(
      points.begin(), points.end(), searchKey(paint, mx, my - rY), cmpBHPoints());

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
  if (!round && !noGaps) {
    if (lower < upper) paintBand(lower, upper, disc, paint);
  } else {
    paintSwept(noGaps && strokeStarted, mx, my, round ? wideRX : disc.wideRadius,
               round ? wideRY : disc.wideRadius, wideRY, paint);
  }
  if (densityShown()) {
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
  std::vector<BHPoint>::iterator upper =
      std::upper_bound(points.begin(), points.end(),
                       searchKey(paint, infinity, std::max(ay, my) + bandRY), cmpBHPoints());
  std::vector<BHPoint>::iterator lower =
      std::lower_bound(points.begin(), points.end(),
                       searchKey(paint, -infinity, std::min(ay, my) - bandRY), cmpBHPoints());
  if (lower < upper) paintBand(lower, upper, capsule, paint);
}
