#include "viewer/store/outlinedPoints.h"

#include <math.h>

#include <algorithm>
#include <atomic>

#include "view/gallop.h"
#include "view/threads.h"

namespace {

// The first point of [from, end) whose x is not below x, or whose y is
// above y: searched outward from `from`, a jump costs the log of its own length.
BHPoint* firstFrom(BHPoint* from, BHPoint* end, double x) {
  return gallop(from, end, [x](const BHPoint& q) { return q.x < x; });
}
BHPoint* firstAbove(BHPoint* from, BHPoint* end, double y) {
  return gallop(from, end, [y](const BHPoint& q) { return !(q.y > y); });
}

// The walk of one chunk of the band. A row of one y long enough is walked
// from crossing to crossing, each point judged by the winding number of
// its stretch and the stretches between held none jumped over; only a
// point where the rounding leaves that in doubt is tested exactly. Short
// rows (floating data's are mostly of one point) are tested point by point.
struct chunkWalk {
  const closedOutline& outline;
  BHPColour paint;
  uint64_t* held;
  size_t heldWords;
  size_t count;
  std::vector<closedOutline::rowCrossing> crossings;
  std::vector<closedOutline::doubtfulStretch> doubtful;

  void take(BHPoint& p) {
    p.colour = paint;
    count++;
    const size_t pixel = (size_t)(uint32_t)p.pixelIndex;
    if (p.pixelIndex >= 0 && (pixel >> 6) < heldWords)
      __atomic_fetch_or(&held[pixel >> 6], (uint64_t)1 << (pixel & 63), __ATOMIC_RELAXED);
  }
  void walk(BHPoint* p, BHPoint* end) {
    const ptrdiff_t longRow = 16;
    while (p < end) {
      const double y = p->y;
      if (end - p <= longRow || p[longRow].y != y) {
        if (outline.holds(p->x, y)) take(*p);
        ++p;
        continue;
      }
      // A row of 16-bit data holds thousands of points: found by a search,
      // not read through.
      BHPoint* rowEnd = firstAbove(p + longRow, end, y);
      walkRow(p, rowEnd, y);
      p = rowEnd;
    }
  }
  void walkRow(BHPoint* p, BHPoint* end, double y) {
    outline.row(y, crossings, doubtful);
    if (crossings.empty() && doubtful.empty()) return;
    size_t c = 0, d = 0;
    int winding = 0;
    double lastX = NAN;
    bool lastHeld = false;
    while (p < end) {
      const double x = p->x;
      while (c < crossings.size() && crossings[c].x < x) winding -= crossings[c++].turn;
      while (d < doubtful.size() && doubtful[d].to < x) d++;
      const bool inDoubt = d < doubtful.size() && doubtful[d].from <= x;
      if (!inDoubt && winding == 0) {
        // Nothing held until the next crossing or doubt.
        const double next = std::min(c < crossings.size() ? crossings[c].x : HUGE_VAL,
                                     d < doubtful.size() ? doubtful[d].from : HUGE_VAL);
        if (next == HUGE_VAL) return;
        p = firstFrom(p, end, next);
        continue;
      }
      if (x != lastX) {
        lastX = x;
        lastHeld = inDoubt ? outline.holds(x, y) : true;
      }
      if (lastHeld) take(*p);
      ++p;
    }
  }
};

}  // namespace

size_t paintOutlined(std::vector<BHPoint>& points, const closedOutline& outline, BHPColour paint,
                     unsigned threads, std::vector<uint64_t>& held) {
  if (outline.empty() || points.empty()) return 0;
  const auto ordered = std::partition_point(points.begin(), points.end(),
                                            [](const BHPoint& q) { return !hasNaNCoordinate(q); });
  BHPoint low = {0, 0, -HUGE_VAL, outline.minY}, high = {0, 0, HUGE_VAL, outline.maxY};
  const size_t first = std::lower_bound(points.begin(), ordered, low, cmpBHPoints()) - points.begin();
  const size_t end = std::upper_bound(points.begin(), ordered, high, cmpBHPoints()) - points.begin();
  if (first >= end) return 0;
  const size_t piece = 1 << 16, pieces = (end - first + piece - 1) / piece;
  std::atomic<size_t> next(0), count(0);
  BHPoint* data = points.data();
  runOnThreads(std::max(1u, std::min<unsigned>(threads, (unsigned)pieces)), [&] {
    chunkWalk walk = {outline, paint, held.data(), held.size(), 0, {}, {}};
    for (size_t k; (k = next++) < pieces;) {
      const size_t from = first + k * piece, to = std::min(end, from + piece);
      walk.walk(data + from, data + to);
    }
    count += walk.count;
  });
  return count;
}

std::vector<int> pixelsOfBits(const std::vector<uint64_t>& bits) {
  std::vector<int> pixels;
  for (size_t w = 0; w < bits.size(); w++)
    for (uint64_t b = bits[w]; b; b &= b - 1) pixels.push_back((int)(w * 64 + __builtin_ctzll(b)));
  return pixels;
}
