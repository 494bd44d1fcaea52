// The shaded plot: the unpainted points counted at each pixel of the
// viewport and shown through one image on a logarithmic scale, the painted
// ones over it in their colours. A million points sent one by one to the X
// server are a solid blob that takes tens of milliseconds; counted, they
// take one image and a fraction of that.
#include <limits.h>
#include <math.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Scroll.H>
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
  uint32_t* paintedHere = out.paintedHere.data();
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
    else painted[cell] = (uint32_t)(i + 1), paintedHere[cell]++;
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
  out.paintedHere.assign(area, 0);
  out.maximum = 0;
  out.viewX = view.x(), out.viewY = view.y(), out.viewW = view.w(), out.viewH = view.h();
  out.xCorrection = view.xCorrection, out.yCorrection = view.yCorrection;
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

void bivHistBox::drawDensity() {
  countDensity(*this, defaultDensityPlan(), shading);
  if (densityMaximum == 0) densityMaximum = shading.maximum;
  showShading(shading.left, shading.top, shading.left + shading.width, shading.top + shading.height);
}

// The image covers the part of the area the view covers. A cell's jitter
// can reach one pixel past the view's edge, onto the viewport's own
// ground: what falls there is drawn point by point, as the point draw
// would, rather than painting that ground white.
void bivHistBox::showShading(int areaLeft, int areaTop, int areaRight, int areaBottom) {
  const densityCount& count = shading;
  const densityScale scale(densityMaximum);
  const int left = std::max(areaLeft, x()), top = std::max(areaTop, y());
  const int right = std::min(areaRight, x() + w());
  const int bottom = std::min(areaBottom, y() + h());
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
  for (int py = areaTop; py < areaBottom; py++) {
    const bool besideView = py >= top && py < bottom;
    for (int px = areaLeft; px < areaRight; px++) {
      if (besideView && px >= left && px < right) {
        px = right - 1;  // past the image
        continue;
      }
      const size_t cell = (size_t)(py - count.top) * count.width + (px - count.left);
      if (!count.counts[cell] && !count.painted[cell]) continue;
      unsigned char rgb[3];
      shadeOf(count, scale, points, cell, rgb);
      fl_color(rgb[0], rgb[1], rgb[2]);
      fl_point(px, py);
    }
  }
}

// A brush event's changes to the kept shading. Each point's pixel is that
// of the count, its jitter a hash of its index: a point painted leaves its
// pixel's count and may become the painted point shown there (the last one,
// as the count takes them); one erased joins the count again, and when it
// was the one shown while other painted points stay, the one to show is
// looked for among the points that can fall there, once the event is done.
struct shadingBrush {
  const pixelMapping m;
  densityCount& count;
  const BHPoint* first;
  double lastX, lastY, cellColumn, cellRow;
  int left, top, right, bottom;  // the pixels changed; right < left for none
  std::vector<size_t> lost;  // pixels whose painted point shown was erased

  explicit shadingBrush(bivHistBox& view)
      : m(view), count(view.shading), first(view.points.data()), lastX(NAN), lastY(NAN),
        cellColumn(0), cellRow(0), left(INT_MAX), top(INT_MAX), right(INT_MIN), bottom(INT_MIN) {}

  // The sorted points repeat their values: a cell's place is worked out
  // again only when one changes, as the count does.
  bool cellOf(const BHPoint& p, size_t& cell, int& px, int& py) {
    if (!(p.x == lastX)) lastX = p.x, cellColumn = m.columnOf(p.x);
    if (!(p.y == lastY)) lastY = p.y, cellRow = m.rowOf(p.y);
    double fx, fy;
    densityJitter((size_t)(&p - first), fx, fy);
    if (!m.visibleAt(cellColumn, cellRow, fx * m.xCorrection, fy * m.yCorrection, px, py)) return false;
    cell = (size_t)(py - m.clipTop) * count.width + (px - m.clipLeft);
    return true;
  }
  void changed(int px, int py) {
    left = std::min(left, px), right = std::max(right, px);
    top = std::min(top, py), bottom = std::max(bottom, py);
  }
  void repaint(const BHPoint& p, BHPColour was) {
    const bool wasPainted = was != FL_BLACK, painted = p.colour != FL_BLACK;
    size_t cell;
    int px, py;
    if ((!wasPainted && !painted) || !cellOf(p, cell, px, py)) return;
    const uint32_t self = (uint32_t)(&p - first + 1);
    if (!wasPainted) {
      count.counts[cell]--, count.paintedHere[cell]++;
      count.painted[cell] = std::max(count.painted[cell], self);
    } else if (!painted) {
      count.counts[cell]++, count.paintedHere[cell]--;
      if (count.painted[cell] == self) {
        count.painted[cell] = 0;
        if (count.paintedHere[cell]) lost.push_back(cell);
      }
    } else if (count.painted[cell] != self) {
      return;  // a colour under another point's
    }
    changed(px, py);
  }
  void findLost(const std::vector<BHPoint>& points);
};

// The points that can fall on the lost pixels: those of the rows of y whose
// cells reach the pixels' rows, and of each such row the stretch of x whose
// cells reach their columns, a cell's jitter and the truncation allowed for.
void shadingBrush::findLost(const std::vector<BHPoint>& points) {
  if (lost.empty()) return;
  std::vector<unsigned char> isLost(count.counts.size(), 0);
  int lostLeft = INT_MAX, lostRight = INT_MIN, lostTop = INT_MAX, lostBottom = INT_MIN;
  for (size_t cell : lost) {
    isLost[cell] = 1;
    const int column = (int)(cell % count.width), row = (int)(cell / count.width);
    lostLeft = std::min(lostLeft, column), lostRight = std::max(lostRight, column);
    lostTop = std::min(lostTop, row), lostBottom = std::max(lostBottom, row);
  }
  const BHPoint* begin = points.data();
  const BHPoint* end = std::partition_point(begin, begin + points.size(),
                                            [](const BHPoint& p) { return !hasNaNCoordinate(p); });
  const BHPoint *from = begin, *to = end;
  if (m.spanY > 0) {
    const double below = m.clipTop + lostBottom + 2.0, above = m.clipTop + lostTop - m.yCorrection - 2;
    from = std::partition_point(begin, end, [&](const BHPoint& p) { return m.rowOf(p.y) >= below; });
    to = std::partition_point(from, end, [&](const BHPoint& p) { return m.rowOf(p.y) > above; });
  }
  const double leftmost = m.clipLeft + lostLeft - m.xCorrection - 2, rightmost = m.clipLeft + lostRight + 2.0;
  const bool byColumn = m.spanX > 0;
  for (const BHPoint* p = from; p < to;) {
    const double y = p->y;
    const BHPoint* rowEnd =
        p + 1 < to && p[1].y == y ? std::partition_point(p + 1, to, [&](const BHPoint& q) { return q.y == y; }) : p + 1;
    const BHPoint* q = p;
    if (byColumn) q = std::partition_point(p, rowEnd, [&](const BHPoint& r) { return m.columnOf(r.x) < leftmost; });
    for (; q < rowEnd && !(byColumn && m.columnOf(q->x) > rightmost); ++q) {
      size_t cell;
      int px, py;
      if (q->colour == FL_BLACK || !cellOf(*q, cell, px, py) || !isLost[cell]) continue;
      count.painted[cell] = std::max(count.painted[cell], (uint32_t)(q - begin + 1));
    }
    p = rowEnd;
  }
}

// The count must be of the view as it lies and of its cells now, and have
// a scale: else the event draws the brush's area again, as a whole draw.
bool bivHistBox::beginShadingBrush() {
  dropShadingBrush();
  const densityCount& c = shading;
  if (densityMaximum == 0 || c.width == 0 || c.height == 0 || c.left != clipX || c.top != clipY ||
      c.width != clipW || c.height != clipH || c.viewX != x() || c.viewY != y() || c.viewW != w() ||
      c.viewH != h() || c.xCorrection != xCorrection || c.yCorrection != yCorrection ||
      c.counts.size() != (size_t)c.width * c.height)
    return false;
  shadingBrushing = new shadingBrush(*this);
  return true;
}

void bivHistBox::repaintShading(const BHPoint& p, BHPColour was) { shadingBrushing->repaint(p, was); }

// One image of the pixels changed, within what the viewport shows between
// its scrollbars, which a draw paints over the plot.
void bivHistBox::finishShadingBrush() {
  shadingBrush& b = *shadingBrushing;
  b.findLost(points);
  const Fl_Scroll* viewport = owner->scroll;
  int sx = viewport->x(), sy = viewport->y(), sw = viewport->w(), sh = viewport->h();
  const Fl_Scrollbar& across = viewport->hscrollbar;
  const Fl_Scrollbar& down = viewport->scrollbar;
  if (down.visible()) {
    if (down.x() <= sx) sw -= down.x() + down.w() - sx, sx = down.x() + down.w();
    else sw = down.x() - sx;
  }
  if (across.visible()) {
    if (across.y() <= sy) sh -= across.y() + across.h() - sy, sy = across.y() + across.h();
    else sh = across.y() - sy;
  }
  const int left = std::max(b.left, sx), top = std::max(b.top, sy);
  const int right = std::min(b.right + 1, sx + sw), bottom = std::min(b.bottom + 1, sy + sh);
  if (right > left && bottom > top) showShading(left, top, right, bottom);
  dropShadingBrush();
}

void bivHistBox::dropShadingBrush() {
  delete shadingBrushing;
  shadingBrushing = 0;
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
