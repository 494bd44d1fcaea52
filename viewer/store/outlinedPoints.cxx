#include "viewer/store/outlinedPoints.h"

#include <math.h>

#include <algorithm>
#include <atomic>

#include "view/blockDistribution.h"

void paintOutlined(std::vector<BHPoint>& points, const closedOutline& outline, BHPColour paint,
                   unsigned threads, std::vector<int>& pixels) {
  pixels.clear();
  if (outline.empty() || points.empty()) return;
  const auto ordered = std::partition_point(points.begin(), points.end(),
                                            [](const BHPoint& q) { return !hasNaNCoordinate(q); });
  BHPoint low = {0, 0, -HUGE_VAL, outline.minY}, high = {0, 0, HUGE_VAL, outline.maxY};
  const size_t first = std::lower_bound(points.begin(), ordered, low, cmpBHPoints()) - points.begin();
  const size_t end = std::upper_bound(points.begin(), ordered, high, cmpBHPoints()) - points.begin();
  if (first >= end) return;
  const size_t piece = 1 << 16, pieces = (end - first + piece - 1) / piece;
  std::vector<std::vector<int>> found(pieces);
  std::atomic<size_t> next(0);
  BHPoint* data = points.data();
  const double minX = outline.minX, maxX = outline.maxX;
  runOnThreads(std::max(1u, std::min<unsigned>(threads, (unsigned)pieces)), [&] {
    for (size_t k; (k = next++) < pieces;) {
      const size_t from = first + k * piece, to = std::min(end, from + piece);
      std::vector<int>& mine = found[k];
      double lastX = NAN, lastY = NAN;
      bool lastHeld = false;
      for (size_t i = from; i < to; i++) {
        BHPoint& p = data[i];
        if (!(p.x >= minX && p.x <= maxX)) continue;
        if (p.x != lastX || p.y != lastY) {
          lastX = p.x, lastY = p.y;
          lastHeld = outline.holds(p.x, p.y);
        }
        if (!lastHeld) continue;
        p.colour = paint;
        mine.push_back(p.pixelIndex);
      }
    }
  });
  size_t total = 0;
  for (const std::vector<int>& f : found) total += f.size();
  pixels.reserve(total);
  for (const std::vector<int>& f : found) pixels.insert(pixels.end(), f.begin(), f.end());
}
