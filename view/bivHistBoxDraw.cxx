// Data to pixels and back, and the plot itself: each integer value spread
// at random over its screen cell, the points composed into one image, or
// sent one fl_point a point where an image cannot stand for them.
#include <math.h>
#include <stdlib.h>

#include <algorithm>

#include <FL/Fl_Button.H>
#include <FL/Fl_Scroll.H>
#include <FL/fl_draw.H>

#include "dialog/bivhist.h"
#include "view/bivHistBox.h"
#include "view/pixelMapping.h"
#include "view/randomStream.h"

// Recomputed at every draw, so that the cells follow a zoom. Integer data
// of range R hold R + 1 values, each given a cell of its own: the cells
// then tile the view, minX's starting at its left edge and maxX's ending
// at its right edge.
// A log axis has no cells: a value's cell would be many pixels wide near 1
// and a sliver further on, so its points are placed as floating data's.
void bivHistBox::workoutCorrection() {
  if (isInteger) {
    xCorrection = logX ? 1.0 : w() / (maxX - minX + 1);
    yCorrection = logY ? 1.0 : h() / (maxY - minY + 1);
  } else {
    xCorrection = 1.0;
    yCorrection = 1.0;
  }
}

namespace {

// drawPointWithJitter for every point, with random() at the loop's speed.
// The points whose rows cannot show only move the generator on by their
// two values each, as a jump.
template <bool halves>
void drawPoints(const pixelMapping& mapping, const std::vector<BHPoint>& points) {
  randomStream jitter;
  const BHPoint* begin = points.data();
  const BHPoint* end = begin + points.size();
  const BHPoint *first, *last;
  rowsThatCanShow<halves>(mapping, begin, end, first, last);
  jitter.skip(2 * (uint64_t)(first - begin));
  for (const BHPoint* p = first; p != last; ++p) {
    double jx = jitter.next() / 2147483647.0 * mapping.xCorrection;
    double jy = jitter.next() / 2147483647.0 * mapping.yCorrection;
    int px, py;
    if (!mapping.visible<halves>(p->x, p->y, jx, jy, px, py)) continue;
    fl_color(p->colour);
    fl_point(px, py);
  }
  jitter.skip(2 * (uint64_t)(end - last));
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
  // On a log axis the same place along it, in log10 of the values.
  if (logX) x = pow(10, logMinX + (ex - this->x()) * (logMaxX - logMinX) / (w() - xCorrection));
  if (logY) y = pow(10, logMinY + (h() - (ey - this->y())) * (logMaxY - logMinY) / (h() - yCorrection));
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
  if (densityShown()) {
    picture.forget();
    drawDensity();
  } else {
    densityMaximum = 0;
    // Only the part the toolkit draws again (an expose, a strip that a
    // scroll uncovered) needs its points sent; the rest stay as they are.
    int left, top, width, height;
    fl_clip_box(clipX, clipY, clipW, clipH, left, top, width, height);
    bool composed = false;
    if (!drawPointByPoint && plotPicture::standsForPoints(*this)) {
      randomStream jitter;
      const pixelArea region = {left, top, left + width, top + height};
      composed = (damage() == recolourDamage && picture.redrawColours(*this, region, jitter)) ||
                 picture.draw(*this, region, jitter);
    }
    if (!composed) {
      picture.forget();
      pixelMapping mapping(*this);
      mapping.clipLeft = left, mapping.clipTop = top;
      mapping.clipRight = left + width, mapping.clipBottom = top + height;
      if (mapping.halved) drawPoints<true>(mapping, points);
      else drawPoints<false>(mapping, points);
    }
  }
  fl_pop_clip();
}

bool bivHistBox::densityShown() const {
  return owner && owner->densityButton && owner->densityButton->value();
}
