// The shaded plot: the unpainted points counted at each pixel of the
// viewport and shown through one image on a logarithmic scale, the painted
// ones over it in their colours. A million points sent one by one to the X
// server are a solid blob that takes tens of milliseconds; counted, they
// take one image and a fraction of that.
#include <limits.h>
#include <math.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <new>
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

struct densityCell {
  uint32_t count;
  uint32_t painted;
};

// One worker's counts over the whole viewport, mapped from the system, so
// that only the rows the worker touches cost memory or time: the points
// come sorted by y, and a stretch of them falls in a band of rows.
class cellBuffer {
public:
  densityCell* cells;
  size_t size;
  int firstRow, lastRow;  // the band touched, in rows of the viewport

  cellBuffer() : cells(0), size(0), firstRow(INT_MAX), lastRow(-1) {}
  cellBuffer(const cellBuffer&) = delete;
  cellBuffer& operator=(const cellBuffer&) = delete;
  ~cellBuffer() {
    if (cells) munmap(cells, size * sizeof(densityCell));
  }
  void allocate(size_t n) {
    void* mapped = mmap(0, n * sizeof(densityCell), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    cells = static_cast<densityCell*>(mapped);
    size = n;
  }
};

template <bool halves>
void countStretch(const pixelMapping& m, const BHPoint* points, size_t from, size_t to, cellBuffer& buffer) {
  const size_t width = (size_t)(m.clipRight - m.clipLeft);
  int firstRow = buffer.firstRow, lastRow = buffer.lastRow;
  for (size_t i = from; i < to; i++) {
    const BHPoint& p = points[i];
    double fx, fy;
    densityJitter(i, fx, fy);
    int px, py;
    if (!m.visible<halves>(p.x, p.y, fx * m.xCorrection, fy * m.yCorrection, px, py)) continue;
    const int row = py - m.clipTop;
    densityCell& cell = buffer.cells[(size_t)row * width + (px - m.clipLeft)];
    if (p.colour == FL_BLACK) cell.count++;
    else cell.painted = (uint32_t)(i + 1);
    firstRow = std::min(firstRow, row);
    lastRow = std::max(lastRow, row);
  }
  buffer.firstRow = firstRow, buffer.lastRow = lastRow;
}

// Sums are the same in any order, and the last painted point is the one
// of highest index whichever worker met it.
void merge(const cellBuffer& buffer, densityCount& out) {
  for (int row = buffer.firstRow; row <= buffer.lastRow; row++) {
    const size_t start = (size_t)row * out.width;
    const densityCell* cell = buffer.cells + start;
    uint32_t* count = &out.counts[start];
    uint32_t* painted = &out.painted[start];
    for (int x = 0; x < out.width; x++) {
      count[x] += cell[x].count;
      painted[x] = std::max(painted[x], cell[x].painted);
    }
  }
}

}  // namespace

// The sort's threads; below 2^16 points a thread, counting them takes less
// time than starting one.
densityPlan defaultDensityPlan() {
  densityPlan plan = {defaultPointSortPlan().threads, (size_t)1 << 16};
  return plan;
}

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

  // Stretches of points in order, one a thread; whoever is free takes the
  // next, so a thread the system refuses leaves its stretch to the others.
  const unsigned pieces = (unsigned)std::max<size_t>(
      1, std::min<size_t>(std::max(1u, plan.threads), n / std::max<size_t>(1, plan.pointsPerThread)));
  std::vector<cellBuffer> buffers(pieces);
  std::atomic<unsigned> nextPiece(0), nextBuffer(0);
  const BHPoint* points = view.points.data();
  runOnThreads(pieces, [&] {
    cellBuffer& mine = buffers[nextBuffer++];
    mine.allocate(area);
    for (unsigned k; (k = nextPiece++) < pieces;) {
      const size_t from = n / pieces * k, to = k + 1 < pieces ? n / pieces * (k + 1) : n;
      if (m.halved) countStretch<true>(m, points, from, to, mine);
      else countStretch<false>(m, points, from, to, mine);
    }
  });
  for (const cellBuffer& buffer : buffers)
    if (buffer.cells) merge(buffer, out);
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
    unsigned char* out = rgb.data();
    for (int py = top; py < bottom; py++) {
      const size_t rowStart = (size_t)(py - count.top) * count.width + (left - count.left);
      for (int i = 0; i < width; i++, out += 3) shadeOf(count, scale, points, rowStart + i, out);
    }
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
