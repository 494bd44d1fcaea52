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
#include "view/brushShapes.h"
#include "view/gallop.h"
#include "view/pixelMapping.h"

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
  // A log axis has no cells to floor to.
  if (isInteger) {
    if (!logX) x = floor(x);
    if (!logY) y = floor(y);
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

void bivHistBox::traceBounds(std::vector<BHPoint>::iterator lower, std::vector<BHPoint>::iterator upper) {
  dbgprintf("Lower and upper bounds:\n");
  if (lower != points.end()) dbgprintf("    Lower: (%g,%g)\n", lower->x, lower->y);
  if (upper != points.end()) dbgprintf("    Upper: (%g,%g)\n", upper->x, upper->y);
  if (lower == points.end() && upper == points.end()) dbgprintf(" No upper or lower bounds !\n");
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
  if (!logAxes()) traceBounds(lower, upper);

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
    if (logAxes()) {
      paintOnLogAxes(round, noGaps, mx, my, pen, paint);
    } else if (!round && !noGaps) {
      if (owner->brushShapeTaken) {
        brushShape taken = {brushShape::disc, paint, mx, my, mx, my, radius, disc.wideRadius,
                            disc.wideRadius};
        owner->brushShapeTaken(taken, owner->brushShapeData);
      }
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
  } else if (densityShown() && logAxes()) {
    redraw();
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
  if (owner->brushShapeTaken) {
    brushShape taken = {brushShape::capsule, paint, ax, ay, mx, my, 0, radiusX, radiusY};
    owner->brushShapeTaken(taken, owner->brushShapeData);
  }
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

// On log axes the brush is the one above in the units the axes space
// evenly, log10 of the values on a log axis: the disc round in those
// units, the Round brush's path round on the screen, its ends the pointer's
// positions. The radii come from the spans of those units; the band of
// rows is found in data units (a log keeps the order), a little wider than
// the shape for the roundings of the way back, and every point in it is
// tested exactly in the even units. Points a log axis leaves out lie at
// minus infinity there, within no brush.
void bivHistBox::paintOnLogAxes(bool round, bool noGaps, double mx, double my, double pen,
                                BHPColour paint) {
  const pixelMapping m(*this);
  const long double rX = pen * (long double)m.rangeX / w(), rY = pen * (long double)m.rangeY / h();
  const double radius = (double)std::min(rX, rY);
  const bool joined = noGaps && strokeStarted;
  const double ax = m.alongX(joined ? strokeX : mx), ay = m.alongY(joined ? strokeY : my);
  const double bx = m.alongX(mx), by = m.alongY(my);
  const long double shapeRX = round ? rX : radius, shapeRY = round ? rY : radius;
  const bool disc = !round && !joined;
  const brushDisc plain(bx, by, radius, radius, radius);
  const brushCapsule swept(ax, ay, bx, by, shapeRX, shapeRY);
  if (owner->brushShapeTaken) {
    brushShape taken = disc ? brushShape{brushShape::disc, paint, bx, by, bx, by, radius, radius, radius}
                            : brushShape{brushShape::capsule, paint, ax, ay, bx, by, 0, shapeRX, shapeRY};
    owner->brushShapeTaken(taken, owner->brushShapeData);
  }
  // The band's ends in the even units, then in data units, widened.
  const double reach = (double)(disc ? rY : shapeRY) * (1 + 1e-9) + 1e-300;
  const double low = std::min(ay, by) - reach, high = std::max(ay, by) + reach;
  const double lowY = logY ? nextafter(pow(10, low), -HUGE_VAL) * (1 - 1e-12) : low;
  const double highY = logY ? nextafter(pow(10, high), HUGE_VAL) * (1 + 1e-12) : high;
  const std::vector<BHPoint>::iterator ordered = orderedEnd(points);
  std::vector<BHPoint>::iterator lower = std::lower_bound(
      points.begin(), ordered, searchKey(paint, -HUGE_VAL, lowY), cmpBHPoints());
  std::vector<BHPoint>::iterator upper = orEnd(std::upper_bound(
      points.begin(), ordered, searchKey(paint, HUGE_VAL, highY), cmpBHPoints()), ordered, points);
  lower = orEnd(lower, ordered, points);
  traceBounds(lower, upper);
  upper = sortedEnd(upper);
  // Likewise the shape's reach along x, for the jumps along each row.
  const double reachX = (double)(disc ? radius : shapeRX) * (1 + 1e-9) + 1e-300;
  const double left = std::min(ax, bx) - reachX, right = std::max(ax, bx) + reachX;
  const double lowX = logX ? nextafter(pow(10, left), -HUGE_VAL) * (1 - 1e-12) : left;
  const double highX = logX ? nextafter(pow(10, right), HUGE_VAL) * (1 + 1e-12) : right;
  double rowY = NAN, evenY = NAN;
  std::vector<BHPoint>::iterator p = lower;
  while (p < upper) {
    const double y = p->y;
    if (p->x < lowX) {
      const BHPoint key = searchKey(paint, lowX, y);
      p = gallop(p + 1, upper, [&](const BHPoint& q) { return cmpBHPoints()(q, key); });
      continue;
    }
    if (p->x > highX) {
      const BHPoint key = searchKey(paint, HUGE_VAL, y);
      p = gallop(p + 1, upper, [&](const BHPoint& q) { return !cmpBHPoints()(key, q); });
      continue;
    }
    if (!(y == rowY)) rowY = y, evenY = m.alongY(y);
    BHPoint even = *p;
    even.x = m.alongX(p->x), even.y = evenY;
    if (disc ? plain.holds(even) : swept.holds(even)) paintPoint(*p, paint);
    ++p;
  }
}
