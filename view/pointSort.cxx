#include "view/pointSort.h"

#include "view/blockDistribution.h"

#include <math.h>
#include <stdint.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace {

const size_t smallSet = 4096;
const double exactBuckets = 68719476736.0;  // 2^36 (y, x) pairs an integer set may span

// One pass of an American flag sort: each point is swapped straight into
// its digit's stretch, following the cycle of points it displaces.
template <class Digit>
void distributeInPlace(BHPoint* begin, size_t* next, const size_t* stop, Digit digitOf) {
  for (int d = 0; d < 256; d++) {
    while (next[d] < stop[d]) {
      BHPoint moving = begin[next[d]];
      size_t target = digitOf(moving);
      while (target != (size_t)d) {
        std::swap(moving, begin[next[target]++]);
        target = digitOf(moving);
      }
      begin[next[d]++] = moving;
    }
  }
}

// Stretches that fit in the cache go out of place instead, through `spare`,
// where the scatter's writes are independent of each other.
const size_t cached = 1 << 16;

// Puts [begin, end) in the order of bucketOf, a number of `bits` bits, in
// place, eight bits at a time from the top (an American flag sort): with
// 256 stretches filling at once, the moves stay within the cache, where
// one pass over thousands of buckets would miss it at every point.
// Stretches of equal bucket end sorted with cmpBHPoints when `finish`.
template <class Bucket>
void distribute(BHPoint* begin, BHPoint* end, int bits, Bucket bucketOf, bool finish,
                std::vector<BHPoint>& spare) {
  const size_t n = end - begin;
  if (n < 2) return;
  if (bits <= 0 || n < 32) {
    if (finish || bits > 0) std::sort(begin, end, cmpBHPoints());
    return;
  }
  const int shift = bits > 8 ? bits - 8 : 0;
  const size_t mask = ((size_t)1 << (bits - shift)) - 1;
  auto digitOf = [&](const BHPoint& p) { return (bucketOf(p) >> shift) & mask; };
  size_t count[256] = {0}, next[256], stop[256];
  for (BHPoint* p = begin; p != end; ++p) count[digitOf(*p)]++;
  size_t at = 0;
  for (int d = 0; d < 256; d++) next[d] = at, at += count[d], stop[d] = at;
  if (n <= cached) {
    if (spare.size() < n) spare.resize(cached);
    for (BHPoint* p = begin; p != end; ++p) spare[next[digitOf(*p)]++] = *p;
    std::copy(spare.begin(), spare.begin() + n, begin);
  } else {
    distributeInPlace(begin, next, stop, digitOf);
  }
  for (int d = 0; d < 256; d++)
    distribute(begin + (d ? stop[d - 1] : 0), begin + stop[d], shift, bucketOf, finish, spare);
}

// The same distribution over a large stretch, shared between threads: a
// level in blocks (blockDistribution.h), then its stretches, the large ones
// again this way and the rest shared out whole, largest first.
template <class Bucket>
void distributeAcross(BHPoint* begin, BHPoint* end, int bits, Bucket bucketOf, bool finish,
                      const pointSortPlan& plan) {
  const size_t n = end - begin;
  if (plan.threads < 2 || bits <= 0 || n < plan.parallelFrom) {
    std::vector<BHPoint> spare;
    distribute(begin, end, bits, bucketOf, finish, spare);
    return;
  }
  const int shift = bits > 8 ? bits - 8 : 0;
  const size_t mask = ((size_t)1 << (bits - shift)) - 1;
  auto digitOf = [&](const BHPoint& p) { return (bucketOf(p) >> shift) & mask; };
  size_t start[257];
  {
    blockDistribution<decltype(digitOf)> level(begin, n, digitOf, plan.threads, plan.blockPoints);
    level.run();
    std::copy(level.start, level.start + 257, start);
  }
  std::vector<std::pair<BHPoint*, BHPoint*>> rest;
  for (int d = 0; d < 256; d++) {
    BHPoint *from = begin + start[d], *to = begin + start[d + 1];
    if (shift > 0 && (size_t)(to - from) >= plan.parallelFrom)
      distributeAcross(from, to, shift, bucketOf, finish, plan);
    else if (to - from > 1)
      rest.push_back(std::make_pair(from, to));
  }
  std::sort(rest.begin(), rest.end(), [](const std::pair<BHPoint*, BHPoint*>& a,
                                         const std::pair<BHPoint*, BHPoint*>& b) {
    return a.second - a.first > b.second - b.first;
  });
  if (rest.empty()) return;
  // Allocated here, since a thread cannot hand a failed allocation back.
  const unsigned workers = (unsigned)std::min<size_t>(plan.threads, rest.size());
  const size_t spareSize = std::min<size_t>(cached, rest[0].second - rest[0].first);
  std::vector<std::vector<BHPoint>> spares(workers, std::vector<BHPoint>(spareSize));
  std::atomic<size_t> taken(0), sparesTaken(0);
  runOnThreads(workers, [&] {
    std::vector<BHPoint>& spare = spares[sparesTaken++];
    for (size_t i; (i = taken++) < rest.size();)
      distribute(rest[i].first, rest[i].second, shift, bucketOf, finish, spare);
  });
}

int bitsFor(size_t buckets) {
  int bits = 0;
  while (((size_t)1 << bits) < buckets) bits++;
  return bits;
}

bool integral(double v) { return floor(v) == v; }

}  // namespace

pointSortPlan defaultPointSortPlan() {
  const unsigned cores = std::thread::hardware_concurrency();
  pointSortPlan plan = {std::max(1u, std::min(cores, 16u)), (size_t)1 << 19, 64};
  return plan;
}

void sortBHPoints(BHPoint* begin, BHPoint* end) { sortBHPoints(begin, end, defaultPointSortPlan()); }

void sortBHPoints(BHPoint* begin, BHPoint* end, const pointSortPlan& plan) {
  const size_t n = end - begin;
  if (n < smallSet) {
    std::sort(begin, end, cmpBHPoints());
    return;
  }
  // A host may deliver the points in order already.
  if (std::is_sorted(begin, end, cmpBHPoints())) return;
  // Every value the fast paths rely on is checked here first.
  bool allIntegral = true;
  double loX = HUGE_VAL, hiX = -HUGE_VAL, loY = HUGE_VAL, hiY = -HUGE_VAL;
  for (const BHPoint* p = begin; p != end; ++p) {
    if (allIntegral && !(integral(p->x) && integral(p->y) && fabs(p->x) < 9e15 &&
                         fabs(p->y) < 9e15))
      allIntegral = false;
    if (isfinite(p->x)) loX = std::min(loX, p->x), hiX = std::max(hiX, p->x);
    if (isfinite(p->y)) loY = std::min(loY, p->y), hiY = std::max(hiY, p->y);
  }
  if (allIntegral && (hiX - loX + 1) * (hiY - loY + 1) <= exactBuckets) {
    // One bucket a (y, x) pair: the order is complete once distributed.
    const size_t width = (size_t)(hiX - loX + 1), height = (size_t)(hiY - loY + 1);
    distributeAcross(begin, end, bitsFor(width * height),
                     [=](const BHPoint& p) {
                       return (size_t)(p.y - loY) * width + (size_t)(p.x - loX);
                     },
                     false, plan);
    return;
  }
  // Buckets of equal width in y between the finite ends, the infinities in
  // the first and the last: the bucket never decreases as y grows, and equal
  // y share one, so sorting within the buckets orders the whole.
  const size_t buckets = std::min<size_t>(1 << 20, std::max<size_t>(256, n / 16));
  const double scale = hiY > loY ? buckets / (hiY - loY) : 0;
  const size_t last = buckets - 1;
  distributeAcross(begin, end, bitsFor(buckets),
                   [=](const BHPoint& p) -> size_t {
                     if (!(p.y > loY)) return 0;  // -inf and the lowest value
                     if (p.y >= hiY) return last;   // the highest value and +inf
                     double b = (p.y - loY) * scale;
                     return b < last ? (size_t)b : last;
                   },
                   true, plan);
}
