#include "viewer/windows/pixelPoints.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <string>

#include "view/bivHistBox.h"
#include "view/pointSort.h"
#include "view/threads.h"
#include "viewer/store/memoryBudget.h"
#include "viewer/store/pixelBands.h"

namespace {

// Pixels or points a thread is given at least: enough to be worth its start.
const size_t piece = (size_t)1 << 16;

// How many pixels ahead a recolouring asks for their points.
const size_t pointsAhead = 24;

unsigned threadsFor(size_t work) {
  return (unsigned)std::max<size_t>(1, std::min<size_t>(defaultPointSortPlan().threads, work / piece));
}

}  // namespace

pixelPoints::pixelPoints() : pointsMade(0), count(0), data(0), refused(false) {}

void pixelPoints::drop() {
  std::vector<uint32_t>().swap(places);
  pointsMade = 0, count = 0, data = 0, refused = false;
}

bool pixelPoints::follow(const bivHistBox& plot, size_t pixels) {
  const std::vector<BHPoint>& points = plot.points;
  const bool same = plot.pointsMade == pointsMade && points.size() == count && points.data() == data;
  if (same && (refused || places.size() == pixels)) return !refused;
  drop();
  pointsMade = plot.pointsMade, count = points.size(), data = points.data();
  std::string shortfall;
  refused = points.size() >= UINT32_MAX || !memoryFits((double)pixels * sizeof(uint32_t), shortfall);
  if (refused) return false;
  try {
    places = zerosFaultedInParallel<uint32_t>(pixels, threadsFor(pixels));
  } catch (const std::bad_alloc&) {
    refused = true;
    return false;
  }
  // Each pixel is written once, by the thread that has its point; a pixel
  // with two points leaves the map unfit.
  std::atomic<bool> shared(false);
  const size_t pieces = (points.size() + piece - 1) / piece;
  std::atomic<size_t> next(0);
  runOnThreads(std::min<unsigned>(threadsFor(points.size()), (unsigned)std::max<size_t>(1, pieces)), [&] {
    for (size_t k; (k = next++) < pieces;)
      for (size_t i = k * piece; i < std::min(points.size(), (k + 1) * piece); i++) {
        const int32_t pixel = points[i].pixelIndex;
        if (pixel < 0 || (size_t)pixel >= pixels) continue;
        if (__atomic_exchange_n(&places[pixel], (uint32_t)(i + 1), __ATOMIC_RELAXED)) shared = true;
      }
  });
  if (shared) {
    std::vector<uint32_t>().swap(places);
    refused = true;
    return false;
  }
  return true;
}

// The pixels' points lie anywhere among the plot's points: each asked for
// a few pixels ahead, so that many of their reads are under way at once.
// The box of what changed grows by plain comparisons, which keep no call
// between one read and the next (a point's coordinates are never NaN
// here, and fmin would pass a NaN over as well).
recolouredPoints pixelPoints::recolour(std::vector<BHPoint>& points, const std::vector<int>& pixels,
                                       const std::vector<unsigned char>& overlay) const {
  std::vector<plotToRecolour> one(1, plotToRecolour{this, &points, recolouredPoints()});
  recolour(one, pixels, overlay);
  return one[0].changed;
}

void pixelPoints::recolour(std::vector<plotToRecolour>& plots, const std::vector<int>& pixels,
                           const std::vector<unsigned char>& overlay) {
  std::mutex changedLock;
  const size_t pieces = (pixels.size() + piece - 1) / piece, work = pieces * plots.size();
  std::atomic<size_t> next(0);
  runOnThreads(std::min<unsigned>(threadsFor(pixels.size() * plots.size()), (unsigned)std::max<size_t>(1, work)), [&] {
    std::vector<recolouredPoints> mine(plots.size());
    for (size_t w; (w = next++) < work;) {
      const size_t k = w / plots.size(), j = w % plots.size();
      const std::vector<uint32_t>& places = plots[j].map->places;
      std::vector<BHPoint>& points = *plots[j].points;
      recolouredPoints& found = mine[j];
      auto placeOf = [&](size_t i) -> uint32_t {
        const int pixel = pixels[i];
        if (pixel < 0 || (size_t)pixel >= places.size() || (size_t)pixel >= overlay.size()) return 0;
        return places[pixel];
      };
      for (size_t i = k * piece, end = std::min(pixels.size(), (k + 1) * piece); i < end; i++) {
        if (i + pointsAhead < end)
          if (const uint32_t ahead = placeOf(i + pointsAhead)) __builtin_prefetch(&points[ahead - 1], 1);
        const uint32_t place = placeOf(i);
        if (!place) continue;
        BHPoint& p = points[place - 1];
        const BHPColour colour = pointColour(overlay[pixels[i]]);
        if (p.colour == colour) continue;
        p.colour = colour;
        found.count++;
        if (p.x < found.minX) found.minX = p.x;
        if (p.x > found.maxX) found.maxX = p.x;
        if (p.y < found.minY) found.minY = p.y;
        if (p.y > found.maxY) found.maxY = p.y;
      }
    }
    std::lock_guard<std::mutex> hold(changedLock);
    for (size_t j = 0; j < plots.size(); j++) plots[j].changed.take(mine[j]);
  });
}
