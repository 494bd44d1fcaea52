#include "view/pointSort.h"

#include "view/blockDistribution.h"
#include "view/threads.h"

#include <math.h>
#include <stdint.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace {

const size_t smallSet = 4096;
const double exactBuckets = 68719476736.0;  // 2^36 (y, x) pairs an integer set may span

// Stretches that fit in the cache are distributed out of place, through
// `spare`, where the scatter's writes are independent of each other; larger
// ones in blocks (blockDistribution.h), which moves them at copying speed.
const size_t cached = 1 << 14;

// Below this many points std::sort finishes a stretch sooner than another
// level, whose 256 counts cost as much as the points themselves.
const size_t fewPoints = 128;

// What the sort tells a caller that set pointSortPlan::reportDone: the
// share `levels` of the work once the first level is distributed, the rest
// as the points reach their final stretches. Reports go one at a time and
// only forward, from whichever thread finishes a stretch.
class sortProgress {
 public:
  static constexpr double surveyed = 0.05, levels = 0.35;

  sortProgress(const pointSortPlan& plan, size_t n) : plan(plan), n(n) {}
  bool goesOn() const { return !stopped; }
  void report(double fraction) {
    if (!plan.reportDone || stopped) return;
    std::lock_guard<std::mutex> one(reporting);
    if (fraction <= last) return;
    last = fraction;
    if (!plan.reportDone(fraction, plan.reportData)) stopped = true;
  }
  // `points` more in their final place.
  void finished(size_t points) {
    if (!plan.reportDone) return;
    const size_t now = done += points;
    report(levels + (1 - levels) * ((double)now / std::max<size_t>(1, n)));
  }

 private:
  const pointSortPlan& plan;
  const size_t n;
  std::atomic<bool> stopped{false};
  std::atomic<size_t> done{0};
  std::mutex reporting;
  double last = 0;
};

// What one thread distributes its stretches in.
struct sortScratch {
  pointBuffer spare;
  blockStorage blocks;

  // Sized here by the caller for stretches of up to n points.
  void prepare(size_t n, size_t blockPoints) {
    spare.grow(std::min(n, cached));
    if (n > cached) blocks.prepare(1, blockPoints, n);
  }
};

// The digit of a level: the top eight of the `bits` bits of bucketOf that
// are left, or all of them when fewer remain; `shift` is what then remains.
template <class Bucket>
struct levelDigit {
  Bucket bucketOf;
  int shift;
  size_t mask;

  levelDigit(Bucket bucket, int bits)
      : bucketOf(bucket), shift(bits > 8 ? bits - 8 : 0), mask(((size_t)1 << (bits - shift)) - 1) {}
  size_t operator()(const BHPoint& p) const { return (bucketOf(p) >> shift) & mask; }
};

// One level in blocks (blockDistribution.h); start[d] is where digit d's
// stretch begins, start[256] the end.
template <class Digit>
void distributeInBlocks(BHPoint* begin, size_t n, Digit digitOf, unsigned threads, size_t blockPoints,
                        blockStorage& storage, size_t* start) {
  blockDistribution<Digit> level(begin, n, digitOf, threads, blockPoints, storage);
  level.run();
  std::copy(level.start, level.start + 257, start);
}

// Puts [begin, end) in the order of bucketOf, a number of `bits` bits,
// eight bits at a time from the top: with 256 stretches filling at once,
// the writes stay within the cache, where one pass over thousands of
// buckets would miss it at every point. Stretches of equal bucket end
// sorted with cmpBHPoints when `finish`.
template <class Bucket>
void distribute(BHPoint* begin, BHPoint* end, int bits, Bucket bucketOf, bool finish,
                sortScratch& scratch, size_t blockPoints) {
  const size_t n = end - begin;
  if (n < 2) return;
  if (bits <= 0 || n < fewPoints) {
    if (finish || bits > 0) std::sort(begin, end, cmpBHPoints());
    return;
  }
  const levelDigit<Bucket> digitOf(bucketOf, bits);
  const int shift = digitOf.shift;
  size_t start[257];
  if (n <= cached) {
    size_t count[256] = {0}, next[256];
    for (BHPoint* p = begin; p != end; ++p) count[digitOf(*p)]++;
    start[0] = 0;
    for (int d = 0; d < 256; d++) next[d] = start[d], start[d + 1] = start[d] + count[d];
    pointBuffer& spare = scratch.spare;
    if (spare.size < n) spare.grow(cached);
    for (BHPoint* p = begin; p != end; ++p) spare[next[digitOf(*p)]++] = *p;
    std::copy(spare.data(), spare.data() + n, begin);
  } else {
    distributeInBlocks(begin, n, digitOf, 1, blockPoints, scratch.blocks, start);
  }
  for (int d = 0; d < 256; d++)
    distribute(begin + start[d], begin + start[d + 1], shift, bucketOf, finish, scratch, blockPoints);
}

// The same distribution over a large stretch, shared between threads: a
// level in blocks (blockDistribution.h), then its stretches, those of
// sharedFrom points or more again this way and the rest shared out whole,
// largest first.
template <class Bucket>
void distributeAcross(BHPoint* begin, BHPoint* end, int bits, Bucket bucketOf, bool finish,
                      const pointSortPlan& plan, size_t sharedFrom, sortProgress& progress) {
  const size_t n = end - begin;
  if (!progress.goesOn()) return;
  if (plan.threads == 0 || bits <= 0 || n < plan.parallelFrom) {
    sortScratch scratch;
    distribute(begin, end, bits, bucketOf, finish, scratch, plan.blockPoints);
    progress.finished(n);
    return;
  }
  const levelDigit<Bucket> digitOf(bucketOf, bits);
  const int shift = digitOf.shift;
  size_t start[257];
  {
    blockStorage storage;  // given back before the next level's
    distributeInBlocks(begin, n, digitOf, plan.threads, plan.blockPoints, storage, start);
  }
  progress.report(sortProgress::levels);
  std::vector<std::pair<BHPoint*, BHPoint*>> rest;
  size_t alone = 0;  // points alone in their stretch, in place already
  for (int d = 0; d < 256; d++) {
    BHPoint *from = begin + start[d], *to = begin + start[d + 1];
    if (shift > 0 && (size_t)(to - from) >= sharedFrom)
      distributeAcross(from, to, shift, bucketOf, finish, plan, sharedFrom, progress);
    else if (to - from > 1)
      rest.push_back(std::make_pair(from, to));
    else
      alone += to - from;
  }
  progress.finished(alone);
  if (rest.empty()) return;
  std::sort(rest.begin(), rest.end(), [](const std::pair<BHPoint*, BHPoint*>& a,
                                         const std::pair<BHPoint*, BHPoint*>& b) {
    return a.second - a.first > b.second - b.first;
  });
  // Allocated here, for the largest stretch, where the next compute can reuse it.
  const unsigned workers = (unsigned)std::min<size_t>(plan.threads, rest.size());
  std::vector<sortScratch> scratch(workers);
  for (sortScratch& one : scratch) one.prepare(rest[0].second - rest[0].first, plan.blockPoints);
  std::atomic<size_t> taken(0);
  std::atomic<unsigned> worker(0);
  runOnThreads(workers, [&] {
    sortScratch& mine = scratch[worker++];
    for (size_t i; progress.goesOn() && (i = taken++) < rest.size();) {
      distribute(rest[i].first, rest[i].second, shift, bucketOf, finish, mine, plan.blockPoints);
      progress.finished(rest[i].second - rest[i].first);
    }
  });
}

// Below the top level, a stretch is shared between threads only when one
// thread alone would still be at it long after the others had done the
// rest: each sharing starts its threads and maps its scratch afresh, and
// over the hundreds of stretches above plan.parallelFrom that a set of
// 10^8 points has, that cost more than the sharing saved.
size_t stretchSharedFrom(size_t n, const pointSortPlan& plan) {
  return std::max(plan.parallelFrom, n / (2 * (size_t)std::max(1u, plan.threads)));
}

int bitsFor(size_t buckets) {
  int bits = 0;
  while (((size_t)1 << bits) < buckets) bits++;
  return bits;
}

// One piece a thread, or one piece when the set is too small to share.
unsigned piecesFor(size_t n, const pointSortPlan& plan) {
  return n < plan.parallelFrom ? 1 : std::max(1u, plan.threads);
}

// Runs look(from, to, piece) over [0, n) in piecesFor(n, plan) pieces.
template <class Look>
void inPieces(size_t n, const pointSortPlan& plan, Look look) {
  ::inPieces(n, piecesFor(n, plan), look);
}

bool inOrder(const BHPoint* begin, size_t n, const pointSortPlan& plan) {
  std::vector<char> sorted(piecesFor(n, plan), 0);
  inPieces(n, plan, [&](size_t from, size_t to, unsigned k) {
    sorted[k] = std::is_sorted(begin + from, begin + to, cmpBHPoints()) &&
                (to == n || !cmpBHPoints()(begin[to], begin[to - 1]));
  });
  return std::count(sorted.begin(), sorted.end(), 0) == 0;
}

// The sort once the points are surveyed.
pointSurvey sortSurveyed(BHPoint* begin, BHPoint* end, const pointSurvey& seen, const pointSortPlan& plan);

pointSurvey survey(const BHPoint* begin, size_t n, const pointSortPlan& plan) {
  std::vector<pointSurvey> parts(piecesFor(n, plan));
  inPieces(n, plan, [&](size_t from, size_t to, unsigned k) {
    pointSurvey part;  // apart from the others' until done: they share cache lines
    part.take(begin + from, begin + to);
    parts[k] = part;
  });
  for (size_t k = 1; k < parts.size(); k++) parts[0].take(parts[k]);
  return parts[0];
}

}  // namespace

pointSortPlan defaultPointSortPlan() {
  const unsigned cores = usableCores();
  pointSortPlan plan = {std::max(1u, std::min(cores, 16u)), (size_t)1 << 19, 64};
  return plan;
}

BHPoint* partitionNaNLast(BHPoint* begin, BHPoint* end) {
  return partitionNaNLast(begin, end, defaultPointSortPlan());
}

BHPoint* partitionNaNLast(BHPoint* begin, BHPoint* end, const pointSortPlan& plan) {
  const size_t n = end - begin;
  std::vector<size_t> firstNaN(piecesFor(n, plan), n);
  inPieces(n, plan, [&](size_t from, size_t to, unsigned k) {
    const BHPoint* found = std::find_if(begin + from, begin + to, hasNaNCoordinate);
    if (found != begin + to) firstNaN[k] = found - begin;
  });
  const size_t first = *std::min_element(firstNaN.begin(), firstNaN.end());
  return std::partition(begin + first, end, [](const BHPoint& p) { return !hasNaNCoordinate(p); });
}

pointSurvey sortBHPoints(BHPoint* begin, BHPoint* end) {
  return sortBHPoints(begin, end, defaultPointSortPlan());
}

pointSurvey sortBHPointsNaNLast(BHPoint* begin, BHPoint* end, BHPoint*& sortable) {
  return sortBHPointsNaNLast(begin, end, sortable, defaultPointSortPlan());
}

pointSurvey sortBHPointsNaNLast(BHPoint* begin, BHPoint* end, BHPoint*& sortable, const pointSortPlan& plan) {
  const pointSurvey seen = survey(begin, end - begin, plan);
  if (seen.anyNaN) {
    sortable = partitionNaNLast(begin, end, plan);
    return sortBHPoints(begin, sortable, plan);
  }
  sortable = end;
  return sortSurveyed(begin, end, seen, plan);
}

pointSurvey sortBHPoints(BHPoint* begin, BHPoint* end, const pointSortPlan& plan) {
  return sortSurveyed(begin, end, survey(begin, end - begin, plan), plan);
}

namespace {

pointSurvey sortSurveyed(BHPoint* begin, BHPoint* end, const pointSurvey& seen, const pointSortPlan& plan) {
  const size_t n = end - begin;
  sortProgress progress(plan, n);
  if (n < smallSet) {
    std::sort(begin, end, cmpBHPoints());
    progress.report(1);
    return seen;
  }
  progress.report(sortProgress::surveyed);
  // A host may deliver the points in order already.
  if (inOrder(begin, n, plan)) {
    progress.report(1);
    return seen;
  }
  const double loX = seen.loX, hiX = seen.hiX, loY = seen.loY, hiY = seen.hiY;
  // Integers a size_t holds exactly, and whose buckets can be counted.
  const bool smallIntegers = seen.allIntegral && seen.allFinite && std::max(fabs(loX), fabs(hiX)) < 9e15 &&
                             std::max(fabs(loY), fabs(hiY)) < 9e15;
  if (smallIntegers && (hiX - loX + 1) * (hiY - loY + 1) <= exactBuckets) {
    // One bucket a (y, x) pair: the order is complete once distributed.
    const size_t width = (size_t)(hiX - loX + 1), height = (size_t)(hiY - loY + 1);
    distributeAcross(begin, end, bitsFor(width * height),
                     [=](const BHPoint& p) {
                       return (size_t)(p.y - loY) * width + (size_t)(p.x - loX);
                     },
                     false, plan, stretchSharedFrom(n, plan), progress);
    progress.report(1);
    return seen;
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
                   true, plan, stretchSharedFrom(n, plan), progress);
  progress.report(1);
  return seen;
}

}  // namespace
