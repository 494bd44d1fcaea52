// The shaded plot: the unpainted points counted at each pixel of the
// viewport and shown through one image on a logarithmic scale, the painted
// ones over it in their colours. A million points sent one by one to the X
// server are a solid blob that takes tens of milliseconds; counted, they
// take one image and a fraction of that.
#include <math.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/fl_draw.H>

#include "dialog/bivhist.h"
#include "view/bivHistBox.h"
#include "view/blockDistribution.h"
#include "view/densityCount.h"
#include "view/densityScale.h"
#include "view/pixelMapping.h"
#include "view/pointSort.h"

namespace {

// Sorted points repeat their y, and integer data their x as well, point
// after point: a cell's place is worked out again only when a value
// changes, the same value giving the same place. Only the points that land
// in rows [firstRow, endRow) of the viewport are counted, so that bands of
// rows can be counted side by side without sharing a pixel.
template <bool halves>
void countBand(const pixelMapping& m, const BHPoint* points, size_t from, size_t to, int firstRow,
               int endRow, densityCount& out) {
  double lastX = NAN, lastY = NAN, cellColumn = 0, cellRow = 0;
  const int top = m.clipTop + firstRow, bottom = m.clipTop + endRow;
  uint32_t* counts = out.counts.data();
  uint32_t* painted = out.painted.data();
  const size_t width = (size_t)out.width;
  for (size_t i = from; i < to; i++) {
    const BHPoint& p = points[i];
    if (!(p.x == lastX)) lastX = p.x, cellColumn = m.column<halves>(p.x);
    if (!(p.y == lastY)) lastY = p.y, cellRow = m.row<halves>(p.y);
    double fx, fy;
    densityJitter(i, fx, fy);
    int px, py;
    if (!m.visibleAt(cellColumn, cellRow, fx * m.xCorrection, fy * m.yCorrection, px, py)) continue;
    if (py < top || py >= bottom) continue;
    const size_t cell = (size_t)(py - m.clipTop) * width + (px - m.clipLeft);
    if (p.colour == FL_BLACK) counts[cell]++;
    else painted[cell] = (uint32_t)(i + 1);
  }
}

// The stretch of sorted points whose cells can reach rows [firstRow,
// endRow): rows fall as y grows, and a cell's jitter reaches yCorrection
// below its place, the truncation a pixel either way. What the stretch
// holds beyond the band, countBand leaves out.
template <bool halves>
void stretchOfBand(const pixelMapping& m, const BHPoint* begin, const BHPoint* end, int firstRow,
                   int endRow, const BHPoint*& from, const BHPoint*& to) {
  const double below = m.clipTop + endRow + 1.0, above = m.clipTop + firstRow - m.yCorrection - 2;
  from = std::partition_point(begin, end, [&](const BHPoint& p) { return m.row<halves>(p.y) >= below; });
  to = std::partition_point(from, end, [&](const BHPoint& p) { return m.row<halves>(p.y) > above; });
}

template <bool halves>
void countRows(const pixelMapping& m, const BHPoint* points, const BHPoint* sorted, int firstRow,
               int endRow, densityCount& out) {
  const BHPoint *from, *to;
  stretchOfBand<halves>(m, points, sorted, firstRow, endRow, from, to);
  countBand<halves>(m, points, from - points, to - points, firstRow, endRow, out);
}

}  // namespace

// The sort's threads; below 2^16 points a thread, counting them takes less
// time than starting one.
densityPlan defaultDensityPlan() {
  densityPlan plan = {defaultPointSortPlan().threads, (size_t)1 << 16};
  return plan;
}

// Bands of rows, each counted whole by one thread, so that no two threads
// write to one pixel and nothing is merged: the sum at a pixel, and the
// last painted point there, are the same however the bands are shared.
void countDensity(const bivHistBox& view, const densityPlan& plan, densityCount& out) {
  const pixelMapping m(view);
  out.left = view.clipX, out.top = view.clipY;
  out.width = std::max(0, view.clipW), out.height = std::max(0, view.clipH);
  const size_t area = (size_t)out.width * out.height;
  out.counts.assign(area, 0);
  out.painted.assign(area, 0);
  out.maximum = 0;
  const size_t n = view.points.size();
  if (area == 0 || n == 0) return;

  // Points with a NaN coordinate sit unsorted at the back, and never show.
  const BHPoint* points = view.points.data();
  const BHPoint* sorted =
      std::partition_point(points, points + n, [](const BHPoint& p) { return !hasNaNCoordinate(p); });
  const unsigned threads = (unsigned)std::max<size_t>(
      1, std::min<size_t>(std::max(1u, plan.threads), n / std::max<size_t>(1, plan.pointsPerThread)));
  // Several bands a thread for the points' uneven spread, each tall enough
  // that the points it shares with its neighbours are few.
  const int leastRows = std::max(8, 4 * ((int)std::min(m.yCorrection, 1e6) + 3));
  const int bands = threads == 1 ? 1 : std::max(1, std::min((int)(4 * threads), out.height / leastRows));
  std::atomic<int> nextBand(0);
  runOnThreads(std::min<unsigned>(threads, (unsigned)bands), [&] {
    for (int b; (b = nextBand++) < bands;) {
      const int firstRow = (int)((long long)out.height * b / bands);
      const int endRow = (int)((long long)out.height * (b + 1) / bands);
      if (m.halved) countRows<true>(m, points, sorted, firstRow, endRow, out);
      else countRows<false>(m, points, sorted, firstRow, endRow, out);
    }
  });
  out.maximum = *std::max_element(out.counts.begin(), out.counts.end());
}

namespace {

// A painted point shows in its colour over whatever else fell there.
void shadeOf(const densityCount& count, const densityScale& scale, const std::vector<BHPoint>& points,
             size_t cell, unsigned char rgb[3]) {
  if (count.painted[cell]) Fl::get_color((Fl_Color)points[count.painted[cell] - 1].colour, rgb[0], rgb[1], rgb[2]);
  else scale.shade(count.counts[cell], rgb);
}

}  // namespace

// The image covers the part of the viewport the view covers. A cell's
// jitter can reach one pixel past the view's edge, onto the viewport's own
// ground: what falls there is drawn point by point, as the point draw
// would, rather than painting that ground white.
void bivHistBox::drawDensity() {
  densityCount count;
  countDensity(*this, defaultDensityPlan(), count);
  if (densityMaximum == 0) densityMaximum = count.maximum;
  const densityScale scale(densityMaximum);
  const int left = std::max(count.left, x()), top = std::max(count.top, y());
  const int right = std::min(count.left + count.width, x() + w());
  const int bottom = std::min(count.top + count.height, y() + h());
  if (right > left && bottom > top) {
    const int width = right - left, height = bottom - top;
    std::vector<unsigned char> rgb((size_t)width * height * 3);
    // Rows shaded side by side, a block of them at a time.
    const int rowsABlock = 32, blocks = (height + rowsABlock - 1) / rowsABlock;
    std::atomic<int> nextBlock(0);
    runOnThreads(std::min<unsigned>(defaultDensityPlan().threads, (unsigned)blocks), [&] {
      for (int b; (b = nextBlock++) < blocks;)
        for (int py = top + b * rowsABlock; py < std::min(bottom, top + (b + 1) * rowsABlock); py++) {
          const size_t rowStart = (size_t)(py - count.top) * count.width + (left - count.left);
          unsigned char* out = &rgb[(size_t)(py - top) * width * 3];
          for (int i = 0; i < width; i++, out += 3) shadeOf(count, scale, points, rowStart + i, out);
        }
    });
    fl_draw_image(rgb.data(), left, top, width, height, 3, 0);
  }
  for (int row = 0; row < count.height; row++) {
    const int py = count.top + row;
    const bool besideView = py >= top && py < bottom;
    for (int column = 0; column < count.width; column++) {
      const int px = count.left + column;
      if (besideView && px >= left && px < right) {
        column = right - count.left - 1;  // past the image
        continue;
      }
      const size_t cell = (size_t)row * count.width + column;
      if (!count.counts[cell] && !count.painted[cell]) continue;
      unsigned char rgb[3];
      shadeOf(count, scale, points, cell, rgb);
      fl_color(rgb[0], rgb[1], rgb[2]);
      fl_point(px, py);
    }
  }
}

// The screen rectangle the brush can have painted in: its reach around both
// ends of its path, each cell's jitter and a pixel for the rounding
// included. The next flush draws it again, so that the shading shows where
// an erased point would otherwise stay a black dot.
void bivHistBox::redrawBrushArea(double ax, double ay, double bx, double by, long double reachX,
                                 long double reachY) {
  if (clipW <= 0 || clipH <= 0) return;
  const pixelMapping m(*this);
  double left = m.columnOf((double)(std::min(ax, bx) - reachX)) - 1;
  double right = m.columnOf((double)(std::max(ax, bx) + reachX)) + xCorrection + 1;
  double top = m.rowOf((double)(std::max(ay, by) + reachY)) - 1;
  double bottom = m.rowOf((double)(std::min(ay, by) - reachY)) + yCorrection + 1;
  if (isnan(left) || isnan(right) || isnan(top) || isnan(bottom)) {
    left = top = -HUGE_VAL;
    right = bottom = HUGE_VAL;
  }
  const int lastX = clipX + clipW - 1, lastY = clipY + clipH - 1;
  auto within = [](double v, int low, int high) { return v <= low ? low : v >= high ? high : (int)v; };
  const int l = within(left, clipX, lastX), r = within(right, clipX, lastX);
  const int t = within(top, clipY, lastY), b = within(bottom, clipY, lastY);
  if (r >= l && b >= t) damage(FL_DAMAGE_ALL, l, t, r - l + 1, b - t + 1);
}
