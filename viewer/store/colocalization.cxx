#include "viewer/store/colocalization.h"

#include <math.h>
#include <stdint.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <optional>
#include <type_traits>

#include <parallel/algorithm>

#include "viewer/store/compensatedSum.h"
#include "viewer/store/markStatistics.h"
#include "viewer/store/pixelBands.h"

namespace {

typedef __int128 wide;
typedef unsigned __int128 uwide;

// The pixels are read in blocks, those measured in both channels gathered
// first, with their class, in the kernel's own type.
const size_t blockPixels = 4096;
const int mostLevels = 4096;

// A correlation that rounding took past 1.
double clampUnit(long double r) { return (double)std::min(1.0L, std::max(-1.0L, r)); }

// 8 and 16-bit integers, signed or not: the first four of channelSamples.
bool smallIntegers(const channelSamples& s) { return s.index() <= 3; }

// The least and greatest value of a small integer type.
void typeSpan(const channelSamples& s, int& low, int& high) {
  static const int lows[4] = {0, -128, 0, -32768}, highs[4] = {255, 127, 65535, 32767};
  low = lows[s.index()], high = highs[s.index()];
}

struct measuredTest {
  bool has;
  double value;
  template <class T>
  bool operator()(T v) const {
    if constexpr (std::is_integral<T>::value) return !has || (double)v != value;
    else return isfinite(v) && !(has && (double)v == value);
  }
};

// The pixels [from, to) measured in both channels, into xs, ys and their
// class's index into cls; how many.
template <class Out>
size_t gather(const colocalizationInput& in, const unsigned char* classIndex, size_t from,
              size_t to, Out* xs, Out* ys, unsigned char* cls, double scale) {
  const measuredTest mx = {in.noDataX.has_value(), in.noDataX.value_or(0)};
  const measuredTest my = {in.noDataY.has_value(), in.noDataY.value_or(0)};
  return std::visit(
      [&](const auto& xv, const auto& yv) {
        size_t k = 0;
        for (size_t i = from; i < to; i++) {
          const auto a = xv[i];
          const auto b = yv[i];
          if (!mx(a) || !my(b)) continue;
          if constexpr (std::is_integral<Out>::value) xs[k] = (Out)a, ys[k] = (Out)b;
          else xs[k] = (Out)a * scale, ys[k] = (Out)b * scale;
          cls[k] = in.overlay ? classIndex[in.overlay[i]] : 0;
          k++;
        }
        return k;
      },
      *in.x, *in.y);
}

// Where Costes' method stands its X threshold: `count` values T(0) <
// T(1) < ... from the class's least X value to its greatest.
struct thresholdSteps {
  int count = 0;
  double low = 0, high = 0, step = 1;
  double at(int t) const { return t == count - 1 ? high : low + t * step; }
  void cover(double xLow, double xHigh, bool integers) {
    low = xLow, high = xHigh;
    const double range = xHigh - xLow;
    if (integers && range + 1 <= mostLevels) count = (int)range + 1, step = 1;
    else count = range > 0 ? mostLevels : 1, step = range > 0 ? range / (mostLevels - 1) : 1;
  }
  // The first step at which `holds` does, from a guess; count when none.
  template <class Test>
  int first(double guess, Test holds) const {
    int t = guess <= 0 ? 0 : guess >= count ? count : (int)guess;
    while (t > 0 && holds(t - 1)) t--;
    while (t < count && !holds(t)) t++;
    return t;
  }
};

// What one class's pixels add up to.
template <class V>
struct levelSums {
  V n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;  // of the pixels that step first falls below
  V bothX = 0, bothY = 0;  // of those whose last step above both thresholds is one below this
  V aboveX = 0, aboveY = 0;  // of those whose last step above the X (Y) threshold is one below this
};

struct alignas(64) belowSums {
  long long n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
};
struct bothSums {
  long long x = 0, y = 0;
};

// What the exact second pass reads of a value: its doubled rank, the
// first step at which it is at or below its threshold, and the sign of
// its difference from the class's mean; 8 bytes, so that the tables of
// the values a class holds stay in the cache.
struct packedValue {
  uint32_t rank;
  int16_t level;
  int8_t sign;
};

template <bool exact>
struct kernel {
  typedef std::conditional_t<exact, int, double> value;
  typedef std::conditional_t<exact, long long, double> sum;

  // The first pass, one a class and worker.
  struct moments {
    long long n = 0;
    sum sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;  // exact: of the values
    double cx[2] = {0, 0}, cy[2] = {0, 0};           // floating: compensated sums of the values
    double lowX = HUGE_VAL, highX = -HUGE_VAL, lowY = HUGE_VAL, highY = -HUGE_VAL;
    std::vector<uint32_t> histX, histY;  // exact: counts by value less the span's low
  };
  // The second pass.
  struct relations {
    long long n = 0, positive = 0;
    uwide rankProducts = 0;                             // exact: of doubled ranks
    double dxx[2] = {0, 0}, dyy[2] = {0, 0}, dxy[2] = {0, 0};  // floating: centred, compensated
    // Typed thresholds: Manders' sums.
    sum bothX = 0, bothY = 0, aboveX = 0, aboveY = 0;
    std::vector<levelSums<sum>> levels;
    // Exact, on images of fewer than 2^31 pixels: the sums of the pixels
    // each step first falls below, a cache line a step, and apart those
    // of the pixels whose last step above both thresholds is one below it.
    std::vector<belowSums> below;
    std::vector<bothSums> both;
  };
  // What the first pass leaves a class for the second.
  struct classPlan {
    long long n = 0;
    double meanX = 0, meanY = 0;
    wide sx = 0, sy = 0;  // exact
    bool constant = true;
    std::optional<double> slope, intercept;
    thresholdSteps steps;
    std::vector<uint64_t> rankX, rankY;  // exact: doubled mean rank by value
    uwide rankSquaresX = 0, rankSquaresY = 0;
    // Exact: what the second pass reads of each value from the class's
    // least to its greatest, looked up rather than worked out at each
    // pixel; and the sums of each channel's values above its threshold
    // at each step, from their counts.
    struct valueInfo {
      uint64_t rank = 0;  // doubled
      int32_t level = 0;  // the first step at which the value is at or below its threshold
      int32_t sign = 0;   // of its difference from the class's mean
    };
    int lowX = 0, lowY = 0;
    std::vector<valueInfo> infoX, infoY;
    std::vector<wide> aboveXByLevel, aboveYByLevel;
    std::vector<packedValue> packedX, packedY;  // the same, where the ranks fit 32 bits
  };

  const colocalizationInput& in;
  const colocalizationSettings& settings;
  const unsigned char* classIndex;
  int classes;  // with the whole image last when there is more than one
  size_t pixels;
  int spanLow = 0, spanHigh = 0;
  unsigned workers;
  bool integerX;  // the X channel's values integers, which step by 1 where they can
  // A power of two that floating values are taken in: 1 but for doubles
  // so large that their squares summed overflow, or so small that they
  // underflow; both channels alike, which leaves the line as it is.
  double scale = 1;
  std::vector<classPlan> plans;
  std::vector<pairFigures> figures;

  kernel(const colocalizationInput& i, const colocalizationSettings& s, const unsigned char* ci,
         int c, size_t p)
      : in(i), settings(s), classIndex(ci), classes(c), pixels(p) {
    workers = exact ? std::max(1u, std::min(settings.threads, 16u)) : 1;
    integerX = in.x->index() <= 5;
    if (!exact) chooseScale();
    if (exact) {
      int l1, h1, l2, h2;
      typeSpan(*in.x, l1, h1), typeSpan(*in.y, l2, h2);
      spanLow = std::min(l1, l2), spanHigh = std::max(h1, h2);
    }
  }
  void chooseScale() {
    const measuredTest mx = {in.noDataX.has_value(), in.noDataX.value_or(0)};
    const measuredTest my = {in.noDataY.has_value(), in.noDataY.value_or(0)};
    double largest = 0;
    auto look = [&](const channelSamples& c, const measuredTest& m) {
      if (const std::vector<double>* v = std::get_if<std::vector<double>>(&c))
        for (size_t i = 0; i < pixels; i++)
          if (m((*v)[i])) largest = std::max(largest, fabs((*v)[i]));
    };
    look(*in.x, mx), look(*in.y, my);
    if (largest == 0 || (largest <= 0x1p400 && largest >= 0x1p-400)) return;
    scale = ldexp(1, std::max(-1000, std::min(1000, -(ilogb(largest) + 1))));
  }

  // The figures taken back from the scale to the values' own units.
  void unscale(pairFigures& f) const {
    if (scale == 1) return;
    for (std::optional<double>* v : {&f.meanX, &f.meanY, &f.intercept, &f.thresholdX, &f.thresholdY})
      if (*v) **v /= scale;
    for (std::optional<double>* v : {&f.varianceX, &f.varianceY, &f.covariance})
      if (*v) **v = **v / scale / scale;
  }

  int targets() const { return classes > 1 ? classes + 1 : 1; }
  int wholeIndex() const { return classes > 1 ? classes : 0; }

  // work(worker, xs, ys, cls, count) for every block, a worker's blocks on
  // one thread, after prepare(worker) on that thread: its sums, faulted
  // in there, rather than one after another on one.
  template <class Work, class Prepare>
  void blocks(Work work, Prepare prepare) {
    pixelBands bands(pixels, workers);
    std::atomic<unsigned> nextWorker(0);
    runOnThreads(bands.workers, [&] {
      const unsigned w = nextWorker++;
      prepare(w);
      std::vector<value> xs(blockPixels), ys(blockPixels);
      std::vector<unsigned char> cls(blockPixels);
      size_t from, to, band;
      while (bands.take(from, to, band))
        for (size_t start = from; start < to; start += blockPixels) {
          const size_t n = gather(in, classIndex, start, std::min(to, start + blockPixels),
                                  xs.data(), ys.data(), cls.data(), scale);
          work(w, xs.data(), ys.data(), cls.data(), n);
        }
    });
  }
  template <class Work>
  void blocks(Work work) {
    blocks(work, [](unsigned) {});
  }

  // Exact data read where they lie, without gathering them first:
  // work(worker, xs, ys, from, to) for every band of pixels, on the
  // channels' own types, a worker's bands on one thread after
  // prepare(worker) there.
  template <class Work, class Prepare>
  void directBands(Work work, Prepare prepare) {
    std::visit(
        [&](const auto& xv, const auto& yv) {
          typedef typename std::decay_t<decltype(xv)>::value_type X;
          typedef typename std::decay_t<decltype(yv)>::value_type Y;
          if constexpr (std::is_integral<X>::value && sizeof(X) <= 2 && std::is_integral<Y>::value &&
                        sizeof(Y) <= 2) {
            pixelBands bands(pixels, workers);
            std::atomic<unsigned> nextWorker(0);
            runOnThreads(bands.workers, [&] {
              const unsigned w = nextWorker++;
              prepare(w);
              size_t from, to, band;
              while (bands.take(from, to, band)) work(w, xv.data(), yv.data(), from, to);
            });
          }
        },
        *in.x, *in.y);
  }

  // Whether a pixel's pair is measured, and its class's index.
  struct pixelTest {
    bool hasX, hasY;
    int noDataX, noDataY;  // where has: a no-data value no integer equals is never met
    const unsigned char* overlay;
    const unsigned char* classIndex;
    bool measured(int x, int y) const { return !(hasX && x == noDataX) && !(hasY && y == noDataY); }
    int classOf(size_t i) const { return overlay ? classIndex[overlay[i]] : 0; }
  };
  pixelTest testOfPixels() const {
    auto integer = [](const std::optional<double>& v, bool& has, int& value) {
      has = v && *v == floor(*v) && fabs(*v) < 1e9;
      value = has ? (int)*v : 0;
    };
    pixelTest t;
    integer(in.noDataX, t.hasX, t.noDataX), integer(in.noDataY, t.hasY, t.noDataY);
    t.overlay = in.overlay, t.classIndex = classIndex;
    return t;
  }

  void firstPass(std::vector<std::vector<moments>>& parts) {
    parts.assign(workers, std::vector<moments>(classes));
    auto prepare = [&](unsigned w) {
      for (moments& m : parts[w])
        if (exact) m.histX.assign(spanHigh - spanLow + 1, 0), m.histY.assign(spanHigh - spanLow + 1, 0);
    };
    if constexpr (exact) return directFirstPass(parts, prepare);
    blocks([&](unsigned w, const value* xs, const value* ys, const unsigned char* cls, size_t n) {
      std::vector<moments>& part = parts[w];
      for (size_t i = 0; i < n; i++) {
        moments& m = part[cls[i]];
        const value x = xs[i], y = ys[i];
        m.n++;
        m.lowX = std::min(m.lowX, (double)x), m.highX = std::max(m.highX, (double)x);
        m.lowY = std::min(m.lowY, (double)y), m.highY = std::max(m.highY, (double)y);
        if constexpr (exact) {
          m.sx += x, m.sy += y;
          m.sxx += (long long)x * x, m.syy += (long long)y * y, m.sxy += (long long)x * y;
          m.histX[x - spanLow]++, m.histY[y - spanLow]++;
        } else {
          addCompensated(m.cx, x), addCompensated(m.cy, y);
        }
      }
    }, prepare);
  }

  // The first pass's sums in locals over a band, a class's counts
  // straight into its histograms.
  struct firstSums {
    long long n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    int lowX = INT32_MAX, highX = INT32_MIN, lowY = INT32_MAX, highY = INT32_MIN;
    uint32_t *histX = 0, *histY = 0;  // indexed by the value itself
  };

  template <class Prepare>
  void directFirstPass(std::vector<std::vector<moments>>& parts, Prepare prepare) {
    const pixelTest test = testOfPixels();
    directBands([&](unsigned w, const auto* xs, const auto* ys, size_t from, size_t to) {
      std::vector<moments>& part = parts[w];
      std::vector<firstSums> sums(classes);
      for (int c = 0; c < classes; c++)
        sums[c].histX = part[c].histX.data() - spanLow, sums[c].histY = part[c].histY.data() - spanLow;
      for (size_t i = from; i < to; i++) {
        const int x = xs[i], y = ys[i];
        if (!test.measured(x, y)) continue;
        firstSums& m = sums[test.classOf(i)];
        m.n++;
        m.lowX = std::min(m.lowX, x), m.highX = std::max(m.highX, x);
        m.lowY = std::min(m.lowY, y), m.highY = std::max(m.highY, y);
        m.sx += x, m.sy += y;
        m.sxx += (long long)x * x, m.syy += (long long)y * y, m.sxy += (long long)x * y;
        m.histX[x]++, m.histY[y]++;
      }
      for (int c = 0; c < classes; c++) {
        moments& m = part[c];
        const firstSums& f = sums[c];
        if (!f.n) continue;
        m.n += f.n, m.sx += f.sx, m.sy += f.sy, m.sxx += f.sxx, m.syy += f.syy, m.sxy += f.sxy;
        m.lowX = std::min(m.lowX, (double)f.lowX), m.highX = std::max(m.highX, (double)f.highX);
        m.lowY = std::min(m.lowY, (double)f.lowY), m.highY = std::max(m.highY, (double)f.highY);
      }
    }, prepare);
  }

  // The moments of each target: each class's, and the whole image's.
  struct total {
    long long n = 0;
    wide sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    double cx[2] = {0, 0}, cy[2] = {0, 0};
    double lowX = HUGE_VAL, highX = -HUGE_VAL, lowY = HUGE_VAL, highY = -HUGE_VAL;
    std::vector<uint64_t> histX, histY;
  };

  std::vector<total> totals(const std::vector<std::vector<moments>>& parts) {
    std::vector<total> t(targets());
    for (int k = 0; k < targets(); k++)
      if (exact) t[k].histX.assign(spanHigh - spanLow + 1, 0), t[k].histY.assign(spanHigh - spanLow + 1, 0);
    // Each class's sums, then the whole image's as theirs added.
    for (const auto& part : parts)
      for (int c = 0; c < classes; c++) {
        const moments& m = part[c];
        const int into[2] = {c, wholeIndex()};
        for (int j = 0; j < (classes > 1 ? 2 : 1); j++) {
          total& a = t[into[j]];
          a.n += m.n;
          a.lowX = std::min(a.lowX, m.lowX), a.highX = std::max(a.highX, m.highX);
          a.lowY = std::min(a.lowY, m.lowY), a.highY = std::max(a.highY, m.highY);
          if constexpr (exact) {
            a.sx += m.sx, a.sy += m.sy, a.sxx += m.sxx, a.syy += m.syy, a.sxy += m.sxy;
          } else {
            addCompensated(a.cx, m.cx[0]), addCompensated(a.cx, m.cx[1]);
            addCompensated(a.cy, m.cy[0]), addCompensated(a.cy, m.cy[1]);
          }
        }
      }
    if constexpr (exact) addHistograms(parts, t);
    return t;
  }

  // The workers' counts of each value into their classes', and those into
  // the whole image's, a slice of the values a thread.
  void addHistograms(const std::vector<std::vector<moments>>& parts, std::vector<total>& t) const {
    const size_t span = spanHigh - spanLow + 1, slice = 4096;
    std::atomic<size_t> next(0);
    runOnThreads(std::min<unsigned>(workers, (unsigned)((span + slice - 1) / slice)), [&] {
      for (size_t from; (from = next++ * slice) < span;) {
        const size_t to = std::min(span, from + slice);
        for (int c = 0; c < classes; c++)
          for (const auto& part : parts) {
            const moments& m = part[c];
            if (m.histX.empty()) continue;  // a worker that had no band
            for (size_t v = from; v < to; v++) t[c].histX[v] += m.histX[v], t[c].histY[v] += m.histY[v];
          }
        if (classes == 1) continue;
        total& whole = t[wholeIndex()];
        for (int c = 0; c < classes; c++)
          for (size_t v = from; v < to; v++) whole.histX[v] += t[c].histX[v], whole.histY[v] += t[c].histY[v];
      }
    });
  }

  // Doubled mean ranks by value from the counts, and the sum of their squares.
  static void ranksOf(const std::vector<uint64_t>& counts, std::vector<uint64_t>& ranks, uwide& squares) {
    ranks.assign(counts.size(), 0);
    squares = 0;
    uint64_t below = 0;
    for (size_t v = 0; v < counts.size(); v++) {
      if (!counts[v]) continue;
      ranks[v] = 2 * below + counts[v] + 1;
      squares += (uwide)counts[v] * ranks[v] * ranks[v];
      below += counts[v];
    }
  }

  // The orthogonal line through the means from the scatter's second moments.
  static void orthogonalLine(long double u, long double v, long double w, double mx, double my,
                             classPlan& p) {
    if (w == 0 || !(u > 0) || !(v > 0)) return;
    const long double slope = (v - u + sqrtl((v - u) * (v - u) + 4 * w * w)) / (2 * w);
    p.slope = (double)slope;
    p.intercept = (double)(my - slope * mx);
  }

  // work(k) for every target, the targets shared out between the threads:
  // each reads and writes its own alone.
  template <class Work>
  void eachTarget(Work work) {
    std::atomic<int> next(0);
    runOnThreads(std::max(1, std::min((int)workers, targets())), [&] {
      for (int k; (k = next++) < targets();) work(k);
    });
  }

  void plan(std::vector<total>& t) {
    plans.assign(targets(), classPlan());
    figures.assign(targets(), pairFigures());
    eachTarget([&](int k) {
      total& a = t[k];
      classPlan& p = plans[k];
      pairFigures& f = figures[k];
      p.n = f.pixels = a.n;
      if (a.n == 0) return;
      p.constant = a.lowX == a.highX || a.lowY == a.highY;
      p.steps.cover(a.lowX, a.highX, integerX);
      if constexpr (exact) {
        p.sx = a.sx, p.sy = a.sy;
        p.meanX = (double)((long double)a.sx / a.n), p.meanY = (double)((long double)a.sy / a.n);
        const wide n = a.n;
        const wide u = n * a.sxx - a.sx * a.sx, v = n * a.syy - a.sy * a.sy, w = n * a.sxy - a.sx * a.sy;
        const long double n2 = (long double)n * n;
        f.meanX = p.meanX, f.meanY = p.meanY;
        f.varianceX = (double)(u / n2), f.varianceY = (double)(v / n2), f.covariance = (double)(w / n2);
        if (u > 0 && v > 0) f.pearson = clampUnit((long double)w / sqrtl((long double)u) / sqrtl((long double)v));
        orthogonalLine((long double)u, (long double)v, (long double)w, p.meanX, p.meanY, p);
        ranksOf(a.histX, p.rankX, p.rankSquaresX), ranksOf(a.histY, p.rankY, p.rankSquaresY);
        if (f.pearson) valueTables(p, a, costes(k));
      } else {
        p.meanX = (a.cx[0] + a.cx[1]) / a.n, p.meanY = (a.cy[0] + a.cy[1]) / a.n;
        // Rounding cannot take a mean outside its values.
        p.meanX = std::min(std::max(p.meanX, a.lowX), a.highX);
        p.meanY = std::min(std::max(p.meanY, a.lowY), a.highY);
        f.meanX = p.meanX, f.meanY = p.meanY;
      }
      f.slope = p.slope, f.intercept = p.intercept;
    });
  }

  void valueTables(classPlan& p, const total& a, bool levels) {
    const thresholdSteps& s = p.steps;
    p.lowX = (int)a.lowX, p.lowY = (int)a.lowY;
    p.infoX.resize((int)a.highX - p.lowX + 1), p.infoY.resize((int)a.highY - p.lowY + 1);
    if (levels) p.aboveXByLevel.assign(s.count + 1, 0), p.aboveYByLevel.assign(s.count + 1, 0);
    const double slope = p.slope.value_or(1), intercept = p.intercept.value_or(0);
    for (int v = p.lowX; v <= (int)a.highX; p.infoX[v - p.lowX].rank = p.rankX[v - spanLow], v++) {
      typename classPlan::valueInfo& i = p.infoX[v - p.lowX];
      const wide e = (wide)p.n * v - p.sx;
      i.sign = (e > 0) - (e < 0);
      if (!levels) continue;
      i.level = s.first(((double)v - s.low) / s.step, [&](int t) { return (double)v <= s.at(t); });
      p.aboveXByLevel[i.level] += (wide)a.histX[v - spanLow] * v;
    }
    for (int v = p.lowY; v <= (int)a.highY; p.infoY[v - p.lowY].rank = p.rankY[v - spanLow], v++) {
      typename classPlan::valueInfo& i = p.infoY[v - p.lowY];
      const wide e = (wide)p.n * v - p.sy;
      i.sign = (e > 0) - (e < 0);
      if (!levels) continue;
      i.level = s.first((((double)v - intercept) / slope - s.low) / s.step,
                        [&](int t) { return (double)v <= slope * s.at(t) + intercept; });
      p.aboveYByLevel[i.level] += (wide)a.histY[v - spanLow] * v;
    }
    if (!packed()) return;
    auto pack = [](const std::vector<typename classPlan::valueInfo>& from, std::vector<packedValue>& to) {
      to.resize(from.size());
      for (size_t v = 0; v < from.size(); v++)
        to[v] = packedValue{(uint32_t)from[v].rank, (int16_t)from[v].level, (int8_t)from[v].sign};
    };
    pack(p.infoX, p.packedX), pack(p.infoY, p.packedY);
  }

  // Doubled ranks of at most 2 n + 1 and steps of at most mostLevels fit
  // the packed tables.
  bool packed() const { return exact && pixels < ((size_t)1 << 31) - 1; }

  // The centred moments of floating values, and Li's signs.
  void centredPass(std::vector<std::vector<relations>>& parts) {
    parts.assign(workers, std::vector<relations>(targets()));
    blocks([&](unsigned w, const value* xs, const value* ys, const unsigned char* cls, size_t n) {
      std::vector<relations>& part = parts[w];
      for (size_t i = 0; i < n; i++) {
        const int into[2] = {cls[i], wholeIndex()};
        for (int j = 0; j < (classes > 1 ? 2 : 1); j++) {
          relations& r = part[into[j]];
          const classPlan& p = plans[into[j]];
          const double dx = (double)xs[i] - p.meanX, dy = (double)ys[i] - p.meanY;
          addCompensated(r.dxx, dx * dx), addCompensated(r.dyy, dy * dy), addCompensated(r.dxy, dx * dy);
          r.positive += dx * dy > 0;
        }
      }
    });
  }

  void planFromCentred(const std::vector<std::vector<relations>>& parts) {
    for (int k = 0; k < targets(); k++) {
      classPlan& p = plans[k];
      pairFigures& f = figures[k];
      if (p.n == 0) continue;
      double u[2] = {0, 0}, v[2] = {0, 0}, w[2] = {0, 0};
      long long positive = 0;
      for (const auto& part : parts) {
        const relations& r = part[k];
        addCompensated(u, r.dxx[0]), addCompensated(u, r.dxx[1]);
        addCompensated(v, r.dyy[0]), addCompensated(v, r.dyy[1]);
        addCompensated(w, r.dxy[0]), addCompensated(w, r.dxy[1]);
        positive += r.positive;
      }
      const double uu = p.constant ? 0 : u[0] + u[1], vv = p.constant ? 0 : v[0] + v[1];
      const double ww = p.constant ? 0 : w[0] + w[1];
      f.varianceX = uu / p.n, f.varianceY = vv / p.n, f.covariance = ww / p.n;
      if (!p.constant && uu > 0 && vv > 0) {
        f.pearson = clampUnit(ww / sqrt(uu) / sqrt(vv));
        f.icq = (double)positive / p.n - 0.5;
      }
      orthogonalLine(uu, vv, ww, p.meanX, p.meanY, p);
      f.slope = p.slope, f.intercept = p.intercept;
    }
  }

  bool costes(int k) const {
    return !settings.typedThresholds && plans[k].slope && *plans[k].slope > 0 &&
           figures[k].pearson;
  }

  void levelPass(std::vector<std::vector<relations>>& parts) {
    parts.assign(workers, std::vector<relations>(targets()));
    auto prepare = [&](unsigned w) {
      for (int k = 0; k < targets(); k++)
        if (costes(k)) parts[w][k].levels.assign(plans[k].steps.count + 1, levelSums<sum>());
    };
    const double tx = settings.thresholdX, ty = settings.thresholdY;
    blocks([&](unsigned w, const value* xs, const value* ys, const unsigned char* cls, size_t n) {
      std::vector<relations>& part = parts[w];
      for (size_t i = 0; i < n; i++) {
        const value x = xs[i], y = ys[i];
        const int into[2] = {cls[i], wholeIndex()};
        for (int j = 0; j < (classes > 1 ? 2 : 1); j++) {
          relations& r = part[into[j]];
          const classPlan& p = plans[into[j]];
          // A class with a constant channel has no tables: no ranks or line to add up.
          if (exact && !p.infoX.empty()) {
            const typename classPlan::valueInfo &ix = p.infoX[x - p.lowX], &iy = p.infoY[y - p.lowY];
            r.positive += ix.sign * iy.sign > 0;
            r.rankProducts += (uwide)(ix.rank * iy.rank);
            if (!settings.typedThresholds && !r.levels.empty()) {
              const int below = std::max(ix.level, iy.level), both = std::min(ix.level, iy.level);
              if (below < p.steps.count) {
                levelSums<sum>& l = r.levels[below];
                l.n++, l.sx += x, l.sy += y;
                l.sxx += (long long)x * x, l.syy += (long long)y * y, l.sxy += (long long)x * y;
              }
              r.levels[both].bothX += x, r.levels[both].bothY += y;
              continue;
            }
          }
          if (settings.typedThresholds) {
            const bool ax = x > tx, ay = y > ty;
            if (ax) r.aboveX += x;
            if (ay) r.aboveY += y;
            if (ax && ay) r.bothX += x, r.bothY += y;
          } else if constexpr (!exact) {
            if (!r.levels.empty()) addToLevels(r.levels, p, x, y);
          }
        }
      }
    }, prepare);
  }

  // One target's part of the exact pass over a block, read through bare
  // pointers and summed in locals, put back into `r` after the block.
  struct exactTarget {
    const packedValue *infoX = 0, *infoY = 0;  // indexed by the value itself
    belowSums* below = 0;
    bothSums* both = 0;
    int count = 0;
    long long positive = 0;
    uwide products = 0;
    long long bothX = 0, bothY = 0, aboveX = 0, aboveY = 0;
  };

  exactTarget targetOf(const classPlan& p, relations& r) const {
    exactTarget t;
    if (!p.packedX.empty()) t.infoX = p.packedX.data() - p.lowX, t.infoY = p.packedY.data() - p.lowY;
    if (!r.below.empty()) t.below = r.below.data(), t.both = r.both.data(), t.count = p.steps.count;
    return t;
  }

  static void putBack(const exactTarget& t, relations& r) {
    r.positive += t.positive, r.rankProducts += t.products;
    r.bothX += t.bothX, r.bothY += t.bothY, r.aboveX += t.aboveX, r.aboveY += t.aboveY;
  }

  template <bool typed>
  static void addExact(exactTarget& t, int x, int y, int tx, int ty) {
    if (t.infoX) {
      const packedValue ix = t.infoX[x], iy = t.infoY[y];
      t.positive += ix.sign * iy.sign > 0;
      t.products += (uint64_t)ix.rank * iy.rank;
      if (!typed && t.below) {
        const int below = std::max(ix.level, iy.level), both = std::min(ix.level, iy.level);
        if (below < t.count) {
          belowSums& l = t.below[below];
          l.n++, l.sx += x, l.sy += y;
          l.sxx += (long long)x * x, l.syy += (long long)y * y, l.sxy += (long long)x * y;
        }
        t.both[both].x += x, t.both[both].y += y;
        return;
      }
    }
    if (typed) {
      const bool ax = x > tx, ay = y > ty;
      if (ax) t.aboveX += x;
      if (ay) t.aboveY += y;
      if (ax && ay) t.bothX += x, t.bothY += y;
    }
  }

  // The exact pass, for each pixel its class and the whole image.
  template <bool typed>
  void exactLevelPass(std::vector<std::vector<relations>>& parts) {
    parts.assign(workers, std::vector<relations>(targets()));
    auto prepare = [&](unsigned w) {
      for (int k = 0; k < targets(); k++)
        if (!typed && costes(k)) {
          parts[w][k].below.assign(plans[k].steps.count + 1, belowSums());
          parts[w][k].both.assign(plans[k].steps.count + 1, bothSums());
        }
    };
    // A typed threshold compares with integers as it does with its value.
    auto asInteger = [](double t) { return (int)std::max(-1e9, std::min(1e9, floor(t))); };
    const int tx = asInteger(settings.thresholdX), ty = asInteger(settings.thresholdY);
    const pixelTest test = testOfPixels();
    directBands([&](unsigned w, const auto* xs, const auto* ys, size_t from, size_t to) {
      std::vector<relations>& part = parts[w];
      std::vector<exactTarget> own(classes);
      for (int c = 0; c < classes; c++) own[c] = targetOf(plans[c], part[c]);
      exactTarget whole = targetOf(plans[wholeIndex()], part[wholeIndex()]);
      for (size_t i = from; i < to; i++) {
        const int x = xs[i], y = ys[i];
        if (!test.measured(x, y)) continue;
        addExact<typed>(own[test.classOf(i)], x, y, tx, ty);
        if (classes > 1) addExact<typed>(whole, x, y, tx, ty);
      }
      for (int c = 0; c < classes; c++) putBack(own[c], part[c]);
      if (classes > 1) putBack(whole, part[wholeIndex()]);
    }, prepare);
  }

  void addToLevels(std::vector<levelSums<sum>>& levels, const classPlan& p, value x, value y) const {
    const thresholdSteps& s = p.steps;
    const double a = *p.slope, b = *p.intercept;
    const int lx = s.first(((double)x - s.low) / s.step, [&](int t) { return (double)x <= s.at(t); });
    const int ly = s.first((((double)y - b) / a - s.low) / s.step,
                           [&](int t) { return (double)y <= a * s.at(t) + b; });
    // At or below both from max(lx, ly) on; above X before lx, above Y
    // before ly, above both before the lesser.
    const int below = std::max(lx, ly);
    if (below < s.count) {
      levelSums<sum>& l = levels[below];
      sum dx, dy;
      if constexpr (exact) dx = x, dy = y;
      else dx = x - p.meanX, dy = y - p.meanY;
      l.n++, l.sx += dx, l.sy += dy, l.sxx += dx * dx, l.syy += dy * dy, l.sxy += dx * dy;
    }
    levels[std::min(lx, ly)].bothX += x, levels[std::min(lx, ly)].bothY += y;
    levels[lx].aboveX += x, levels[ly].aboveY += y;
  }

  void finish(const std::vector<std::vector<relations>>& parts) {
    eachTarget([&](int k) {
      const classPlan& p = plans[k];
      pairFigures& f = figures[k];
      if (p.n == 0) return;
      long long positive = 0;
      uwide products = 0;
      long double bothX = 0, bothY = 0, aboveX = 0, aboveY = 0;
      const int count = costes(k) ? p.steps.count : 0;
      std::vector<levelSums<long double>> floating(exact ? 0 : count + 1);
      std::vector<levelSums<wide>> integers(exact ? count + 1 : 0);
      for (const auto& part : parts) {
        const relations& r = part[k];
        positive += r.positive, products += r.rankProducts;
        bothX += r.bothX, bothY += r.bothY, aboveX += r.aboveX, aboveY += r.aboveY;
        if constexpr (exact) {
          for (size_t t = 0; t < r.below.size(); t++) {
            levelSums<wide>& a = integers[t];
            const belowSums& l = r.below[t];
            a.n += l.n, a.sx += l.sx, a.sy += l.sy, a.sxx += l.sxx, a.syy += l.syy, a.sxy += l.sxy;
            a.bothX += r.both[t].x, a.bothY += r.both[t].y;
          }
        }
        for (size_t t = 0; t < r.levels.size(); t++) {
          const levelSums<sum>& l = r.levels[t];
          if constexpr (exact) {
            levelSums<wide>& a = integers[t];
            a.n += l.n, a.sx += l.sx, a.sy += l.sy, a.sxx += l.sxx, a.syy += l.syy, a.sxy += l.sxy;
            a.bothX += l.bothX, a.bothY += l.bothY, a.aboveX += l.aboveX, a.aboveY += l.aboveY;
          } else {
            levelSums<long double>& a = floating[t];
            a.n += l.n, a.sx += l.sx, a.sy += l.sy, a.sxx += l.sxx, a.syy += l.syy, a.sxy += l.sxy;
            a.bothX += l.bothX, a.bothY += l.bothY, a.aboveX += l.aboveX, a.aboveY += l.aboveY;
          }
        }
      }
      if constexpr (exact) {
        if (f.pearson) {
          f.icq = (double)positive / p.n - 0.5;
          // Pearson's r of the doubled ranks, whose sum is n (n + 1).
          const wide n = p.n, sum = n * (n + 1);
          const wide w = n * (wide)products - sum * sum;
          const long double u = (long double)(n * (wide)p.rankSquaresX - sum * sum);
          const long double v = (long double)(n * (wide)p.rankSquaresY - sum * sum);
          if (u > 0 && v > 0) f.spearman = clampUnit((long double)w / sqrtl(u) / sqrtl(v));
        }
      }
      int stop = -1;
      if (count > 0) {
        if constexpr (exact) stop = exactStop(integers, count);
        else stop = floatingStop(floating, count);
      }
      if (stop >= 0) {
        const double tx = p.steps.at(stop);
        f.thresholdX = tx, f.thresholdY = *p.slope * tx + *p.intercept;
        bothX = bothY = aboveX = aboveY = 0;
        for (int t = stop + 1; t <= count; t++) {
          if constexpr (exact) {
            bothX += (long double)integers[t].bothX, bothY += (long double)integers[t].bothY;
            aboveX += (long double)p.aboveXByLevel[t], aboveY += (long double)p.aboveYByLevel[t];
          } else {
            bothX += floating[t].bothX, bothY += floating[t].bothY;
            aboveX += floating[t].aboveX, aboveY += floating[t].aboveY;
          }
        }
      } else if (settings.typedThresholds) {
        f.thresholdX = settings.thresholdX, f.thresholdY = settings.thresholdY;
      }
      if (f.thresholdX) {
        if (aboveX != 0) f.m1 = (double)(bothX / aboveX);
        if (aboveY != 0) f.m2 = (double)(bothY / aboveY);
      }
    });
  }

  static int exactStop(const std::vector<levelSums<wide>>& levels, int count) {
    levelSums<wide> s;
    for (int t = 0; t < count; t++) add(s, levels[t], 1);
    for (int t = count - 1; t > 0; t--) {
      const wide u = s.n * s.sxx - s.sx * s.sx, v = s.n * s.syy - s.sy * s.sy;
      const wide w = s.n * s.sxy - s.sx * s.sy;
      if (s.n < 2 || u == 0 || v == 0 || w <= 0) return t;
      add(s, levels[t], -1);
    }
    return 0;
  }

  static int floatingStop(const std::vector<levelSums<long double>>& levels, int count) {
    levelSums<long double> s;
    for (int t = 0; t < count; t++) add(s, levels[t], 1);
    for (int t = count - 1; t > 0; t--) {
      // The sums are of differences from the class's mean.
      const long double n = s.n;
      const long double u = s.sxx - s.sx * s.sx / n, v = s.syy - s.sy * s.sy / n;
      const long double w = s.sxy - s.sx * s.sy / n;
      if (n < 2 || !(u > 0) || !(v > 0) || !(w > 0)) return t;
      add(s, levels[t], -1);
    }
    return 0;
  }

  template <class S>
  static void add(levelSums<S>& s, const levelSums<S>& l, int sign) {
    s.n += sign * l.n, s.sx += sign * l.sx, s.sy += sign * l.sy;
    s.sxx += sign * l.sxx, s.syy += sign * l.syy, s.sxy += sign * l.sxy;
  }

  // Spearman's rank correlation of floating values: each target's pairs
  // sorted by X, then by Y with the X ranks beside them.
  void floatingRanks() {
    struct ranked {
      double x, y;
      uint32_t rank;
    };
    for (int k = 0; k < targets(); k++) {
      pairFigures& f = figures[k];
      if (!f.pearson) continue;
      std::vector<ranked> pairs;
      pairs.reserve(plans[k].n);
      const bool whole = k == wholeIndex();
      blocks([&](unsigned, const value* xs, const value* ys, const unsigned char* cls, size_t n) {
        for (size_t i = 0; i < n; i++)
          if (whole || cls[i] == k) pairs.push_back({(double)xs[i], (double)ys[i], 0});
      });
      const uint64_t n = pairs.size();
      uwide squaresX = 0, squaresY = 0, products = 0;
      // Ties take the doubled mean of their ranks, 2 below + count + 1.
      auto rankRuns = [&](auto key, auto use) {
        for (size_t i = 0; i < n;) {
          size_t j = i + 1;
          while (j < n && key(pairs[j]) == key(pairs[i])) j++;
          const uint64_t r = 2 * i + (j - i) + 1;
          for (size_t m = i; m < j; m++) use(pairs[m], r);
          i = j;
        }
      };
      // On the threads asked for: the ranks depend on the values alone,
      // not on the order in which ties come out.
      const unsigned threads = std::max(1u, settings.threads);
      __gnu_parallel::sort(pairs.begin(), pairs.end(), [](const ranked& a, const ranked& b) { return a.x < b.x; },
                           __gnu_parallel::multiway_mergesort_tag(threads));
      // A doubled rank is at most 2n, which 32 bits hold for any image.
      rankRuns([](const ranked& p) { return p.x; },
               [&](ranked& p, uint64_t r) { p.rank = (uint32_t)r, squaresX += (uwide)r * r; });
      __gnu_parallel::sort(pairs.begin(), pairs.end(), [](const ranked& a, const ranked& b) { return a.y < b.y; },
                           __gnu_parallel::multiway_mergesort_tag(threads));
      rankRuns([](const ranked& p) { return p.y; }, [&](ranked& p, uint64_t r) {
        squaresY += (uwide)r * r;
        products += (uwide)p.rank * r;
      });
      const wide nn = n, sum = nn * (nn + 1);
      const long double u = (long double)(nn * (wide)squaresX - sum * sum);
      const long double v = (long double)(nn * (wide)squaresY - sum * sum);
      const wide w = nn * (wide)products - sum * sum;
      if (u > 0 && v > 0) f.spearman = clampUnit((long double)w / sqrtl(u) / sqrtl(v));
    }
  }

  colocalizationResult run(const std::vector<int>& classValues) {
    std::vector<std::vector<moments>> first;
    firstPass(first);
    std::vector<total> t = totals(first);
    first.clear();
    plan(t);
    t.clear();
    std::vector<std::vector<relations>> second;
    if (!exact) {
      centredPass(second);
      planFromCentred(second);
    }
    if (packed() && settings.typedThresholds) exactLevelPass<true>(second);
    else if (packed()) exactLevelPass<false>(second);
    else levelPass(second);
    finish(second);
    second.clear();
    if (!exact) floatingRanks();
    for (pairFigures& f : figures) unscale(f);
    colocalizationResult result;
    result.exact = exact;
    result.whole = figures[wholeIndex()];
    if (in.overlay) {
      result.classes = classValues;
      result.byClass.assign(figures.begin(), figures.begin() + classes);
    }
    return result;
  }
};

}  // namespace

colocalizationResult computeColocalization(const colocalizationInput& input,
                                           const colocalizationSettings& settings) {
  const size_t pixels = std::min(std::visit([](const auto& v) { return v.size(); }, *input.x),
                                 std::visit([](const auto& v) { return v.size(); }, *input.y));
  // The classes with pixels, in the order the statistics show them, and
  // each overlay value's index among them.
  unsigned char classIndex[256] = {};
  std::vector<int> classValues;
  if (input.overlay) {
    const std::vector<std::vector<size_t>> parts = partsInPixelBands<std::vector<size_t>>(
        pixels, settings.threads, [&](size_t from, size_t to) {
          std::vector<size_t> counts(256);
          for (size_t i = from; i < to; i++) counts[input.overlay[i]]++;
          return counts;
        });
    size_t counts[256] = {};
    for (const auto& part : parts)
      for (int v = 0; v < 256; v++) counts[markClass((unsigned char)v)] += part[v];
    for (int v = 1; v < 256; v++)
      if (counts[v]) classValues.push_back(v);
    if (counts[0] || classValues.empty()) classValues.push_back(0);
    for (int v = 0; v < 256; v++) {
      const int c = markClass((unsigned char)v);
      classIndex[v] = (unsigned char)(std::find(classValues.begin(), classValues.end(), c) - classValues.begin());
    }
  } else {
    classValues.push_back(0);
  }
  const int classes = (int)classValues.size();
  if (smallIntegers(*input.x) && smallIntegers(*input.y))
    return kernel<true>(input, settings, classIndex, classes, pixels).run(classValues);
  return kernel<false>(input, settings, classIndex, classes, pixels).run(classValues);
}

double colocalizationBytes(const channelSamples& x, const channelSamples& y, size_t pixels,
                           int classes, unsigned threads) {
  const double targets = classes > 1 ? classes + 1 : 1;
  if (smallIntegers(x) && smallIntegers(y)) {
    const double workers = std::max(1u, std::min(threads, 16u));
    // Each worker's counts of the values and its steps, and each target's ranks.
    return workers * classes * 2 * 98304 * 4 + targets * 2 * 98304 * 8 * 2 +
           workers * targets * (mostLevels + 1) * sizeof(levelSums<long long>);
  }
  // The pairs of the whole image sorted for their ranks, and the steps.
  return (double)pixels * 24 + targets * (mostLevels + 1) * 3 * sizeof(levelSums<long double>);
}
