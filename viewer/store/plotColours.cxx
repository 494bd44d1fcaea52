#include "viewer/store/plotColours.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>

#include <FL/Enumerations.H>

#include "view/blockDistribution.h"
#include "view/gallop.h"
#include "view/pointSort.h"
#include "viewer/store/viewerIO.h"

namespace {

// Beyond this share of the points, searching for the pixels' points costs
// more than a pass over every point: a stroke of 100,000 pixels on a plot of
// 8 million is searched, a clear of a fifth of the image is not.
const size_t searchedShare = 64;

// Points scanned by one piece of work: enough that a thread's share is
// worth its start, few enough that one large pair of values is shared.
const size_t scanPiece = (size_t)1 << 16;
// How many points ahead a pass over them asks for their pixel's mark.
const ptrdiff_t prefetchDistance = 16;

unsigned threadsFor(size_t work) {
  return (unsigned)std::max<size_t>(1, std::min<size_t>(defaultPointSortPlan().threads, work / scanPiece));
}

// The point's colour from the overlay; the box of what changed grows with it.
inline void recolour(BHPoint& p, const std::vector<unsigned char>& overlay, recolouredPoints& changed) {
  if (p.pixelIndex < 0 || (size_t)p.pixelIndex >= overlay.size()) return;
  const BHPColour colour = pointColour(overlay[p.pixelIndex]);
  if (p.colour == colour) return;
  p.colour = colour;
  changed.take(p);
}

// The stroke's pixels of one pair of values, keys[firstKey, endKey) ordered
// by pixel number, and that pair's points, [lower, upper) of the plot.
struct valuePair {
  size_t firstKey, endKey;
  BHPoint *lower, *upper;
};

// A part of one pair's points to scan; `whole` when it is all of them, so
// that the scan can stop once every pixel of the pair is found.
struct scanPart {
  size_t pair;
  BHPoint *from, *to;
  bool whole;
};

void findPairs(std::vector<valuePair>& pairs, const std::vector<BHPoint>& keys, BHPoint* begin,
               BHPoint* end) {
  const size_t piece = 256;
  const size_t pieces = (pairs.size() + piece - 1) / piece;
  std::atomic<size_t> next(0);
  runOnThreads(std::min<unsigned>(threadsFor(pairs.size() * 64), (unsigned)pieces), [&] {
    for (size_t k; (k = next++) < pieces;) {
      // The first pair of a piece is searched for among all the points,
      // the next ones from where the last one ended.
      BHPoint* from = begin;
      for (size_t g = k * piece; g < std::min(pairs.size(), (k + 1) * piece); g++) {
        const BHPoint& key = keys[pairs[g].firstKey];
        BHPoint* lower = g == k * piece
                             ? std::lower_bound(begin, end, key, cmpBHPoints())
                             : gallop(from, end, [&](const BHPoint& q) { return cmpBHPoints()(q, key); });
        BHPoint* upper = gallop(lower, end, [&](const BHPoint& q) { return !cmpBHPoints()(key, q); });
        pairs[g].lower = lower, pairs[g].upper = upper;
        from = upper;
      }
    }
  });
}

recolouredPoints scanPairs(const std::vector<valuePair>& pairs, const std::vector<BHPoint>& keys,
                           const std::vector<unsigned char>& overlay) {
  // A pair of many points is shared between threads in parts.
  std::vector<scanPart> parts;
  parts.reserve(pairs.size());
  size_t scanned = 0;
  for (size_t g = 0; g < pairs.size(); g++) {
    BHPoint* p = pairs[g].lower;
    BHPoint* upper = pairs[g].upper;
    scanned += upper - p;
    do {
      BHPoint* to = upper - p > (ptrdiff_t)scanPiece ? p + scanPiece : upper;
      parts.push_back(scanPart{g, p, to, p == pairs[g].lower && to == upper});
      p = to;
    } while (p < upper);
  }
  recolouredPoints changed;
  std::mutex changedLock;
  const size_t batch = 64, batches = (parts.size() + batch - 1) / batch;
  std::atomic<size_t> next(0);
  // A part costs its points, and a few dozen points' time to reach them.
  runOnThreads(std::min<unsigned>(threadsFor(scanned + parts.size() * 64), (unsigned)batches), [&] {
    recolouredPoints mine;
    for (size_t b; (b = next++) < batches;) {
      for (size_t i = b * batch; i < std::min(parts.size(), (b + 1) * batch); i++) {
        const scanPart& part = parts[i];
        const BHPoint* first = &keys[pairs[part.pair].firstKey];
        const BHPoint* last = &keys[pairs[part.pair].endKey];
        size_t unfound = last - first;
        auto byPixel = [](const BHPoint& a, const BHPoint& b) { return a.pixelIndex < b.pixelIndex; };
        for (BHPoint* p = part.from; p != part.to; ++p) {
          const bool wanted = last - first == 1 ? p->pixelIndex == first->pixelIndex
                                                : std::binary_search(first, last, *p, byPixel);
          if (!wanted) continue;
          recolour(*p, overlay, mine);
          if (part.whole && --unfound == 0) break;
        }
      }
    }
    std::lock_guard<std::mutex> hold(changedLock);
    changed.take(mine);
  });
  return changed;
}

recolouredPoints searchPixels(const plotOfImage& plot, const std::vector<int>& pixels) {
  std::vector<BHPoint>& points = plot.points;
  // The pixels as the compute collects them: what it leaves out has no
  // point. Read between threads, the pixels lying anywhere in the image.
  std::vector<BHPoint> keys(pixels.size());
  const channelImage& image = plot.image;
  const bool noDataX = image.hasNoData(plot.xChannel), noDataY = image.hasNoData(plot.yChannel);
  const size_t piece = 4096, pieces = (pixels.size() + piece - 1) / piece;
  std::atomic<size_t> nextPiece(0);
  runOnThreads(std::min<unsigned>(threadsFor(pixels.size() * 16), (unsigned)pieces), [&] {
    for (size_t k; (k = nextPiece++) < pieces;)
      for (size_t i = k * piece; i < std::min(pixels.size(), (k + 1) * piece); i++) {
        BHPoint& key = keys[i];
        const int pixel = pixels[i];
        key.colour = 0, key.pixelIndex = -1;
        if (pixel < 0 || pixel >= image.pixelCount()) continue;
        key.x = image.value(plot.xChannel, pixel), key.y = image.value(plot.yChannel, pixel);
        if (!(isfinite(key.x) && isfinite(key.y))) continue;
        if ((noDataX && image.isNoData(plot.xChannel, key.x)) ||
            (noDataY && image.isNoData(plot.yChannel, key.y)))
          continue;
        key.pixelIndex = pixel;
      }
  });
  keys.erase(std::remove_if(keys.begin(), keys.end(), [](const BHPoint& k) { return k.pixelIndex < 0; }),
             keys.end());
  if (keys.empty() || points.empty()) return recolouredPoints();
  // In the plot's order, each pair's pixels then by number.
  sortBHPoints(keys.data(), keys.data() + keys.size());
  std::vector<valuePair> pairs;
  pairs.reserve(keys.size());
  for (size_t k = 0, next; k < keys.size(); k = next) {
    for (next = k + 1; next < keys.size() && keys[next].x == keys[k].x && keys[next].y == keys[k].y;)
      next++;
    if (next - k > 1)
      std::sort(keys.begin() + k, keys.begin() + next,
              [](const BHPoint& a, const BHPoint& b) { return a.pixelIndex < b.pixelIndex; });
    pairs.push_back(valuePair{k, next, 0, 0});
  }
  // A host may leave points with a NaN coordinate behind the ordered ones.
  BHPoint* begin = points.data();
  BHPoint* end = std::partition_point(begin, begin + points.size(),
                                      [](const BHPoint& q) { return !hasNaNCoordinate(q); });
  findPairs(pairs, keys, begin, end);
  return scanPairs(pairs, keys, plot.overlay);
}

}  // namespace

recolouredPoints recolourAll(const plotOfImage& plot, bool anyMark) {
  std::vector<BHPoint>& points = plot.points;
  const size_t blocks = (points.size() + scanPiece - 1) / scanPiece;
  recolouredPoints changed;
  std::mutex changedLock;
  std::atomic<size_t> next(0);
  runOnThreads(threadsFor(points.size()), [&] {
    recolouredPoints mine;
    for (size_t b; (b = next++) < blocks;) {
      BHPoint* p = points.data() + b * scanPiece;
      BHPoint* end = points.data() + std::min(points.size(), (b + 1) * scanPiece);
      for (; p != end; ++p) {
        if (anyMark) {
          // The pixels lie anywhere in the overlay: asked for ahead, several
          // of its reads are under way at once.
          const size_t ahead = p + prefetchDistance < end ? (size_t)p[prefetchDistance].pixelIndex : 0;
          if (ahead < plot.overlay.size()) __builtin_prefetch(plot.overlay.data() + ahead);
          recolour(*p, plot.overlay, mine);
        } else if (p->colour != FL_BLACK) {
          p->colour = FL_BLACK;
          mine.take(*p);
        }
      }
    }
    std::lock_guard<std::mutex> hold(changedLock);
    changed.take(mine);
  });
  return changed;
}

bool recolouredByPass(size_t pixels, size_t points) { return pixels > points / searchedShare; }

recolouredPoints recolourPixels(const plotOfImage& plot, const std::vector<int>& pixels) {
  if (recolouredByPass(pixels.size(), plot.points.size())) return recolourAll(plot, true);
  try {
    return searchPixels(plot, pixels);
  } catch (const std::bad_alloc&) {
    // What the search had recoloured is as the pass leaves it.
    return recolourAll(plot, true);
  }
}
