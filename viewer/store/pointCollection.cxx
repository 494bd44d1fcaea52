#include "viewer/store/pointCollection.h"

#include <math.h>
#include <stddef.h>

#include <atomic>
#include <type_traits>

#include <FL/Enumerations.H>

#include "view/blockDistribution.h"
#include "view/threads.h"
#include "viewer/store/plotColours.h"
#include "viewer/store/viewerIO.h"
#include "viewer/store/workProgress.h"

namespace {

// The pixels [from, to) of one thread, what it leaves out of them, where
// its points begin and the ranges of its points.
struct stretch {
  int from = 0, to = 0;
  leftOutPixels left;
  size_t at = 0;
  double loX = HUGE_VAL, hiX = -HUGE_VAL, loY = HUGE_VAL, hiY = -HUGE_VAL;

  int kept() const { return to - from - left.total(); }
};

template <class X, class Y>
struct channelPair {
  const channelImage& image;
  int xChannel, yChannel;
  const X* xs;
  const Y* ys;
  bool noDataX, noDataY;

  channelPair(const channelImage& im, int x, int y, const std::vector<X>& xSamples, const std::vector<Y>& ySamples)
      : image(im), xChannel(x), yChannel(y), xs(xSamples.data()), ys(ySamples.data()),
        noDataX(im.hasNoData(x)), noDataY(im.hasNoData(y)) {}

  // Integers of channels without a no-data value are all kept, uncounted.
  bool mayLeaveOut() const {
    return noDataX || noDataY || std::is_floating_point<X>::value || std::is_floating_point<Y>::value;
  }
  bool isNoData(double x, double y) const {
    return (noDataX && image.isNoData(xChannel, x)) || (noDataY && image.isNoData(yChannel, y));
  }

  void count(stretch& s) const {
    leftOutPixels left;
    for (int i = s.from; i < s.to; i++) {
      const double x = (double)xs[i], y = (double)ys[i];
      if (isNoData(x, y)) left.noData++;
      else left.nonFinite += !(isfinite(x) && isfinite(y));
    }
    s.left = left;
  }

  // The ranges are kept in locals: the stretches lie side by side, and
  // their threads would otherwise share cache lines at every point.
  void fill(stretch& s, const unsigned char* overlay, BHPoint* out) const {
    const bool leavesOut = s.left.total() > 0;
    double loX = HUGE_VAL, hiX = -HUGE_VAL, loY = HUGE_VAL, hiY = -HUGE_VAL;
    for (int i = s.from; i < s.to; i++) {
      const double x = (double)xs[i], y = (double)ys[i];
      if (leavesOut && (!(isfinite(x) && isfinite(y)) || isNoData(x, y))) continue;
      out->colour = pointColour(overlay[i]);
      out->pixelIndex = i;
      out->x = x;
      out->y = y;
      ++out;
      if (x < loX) loX = x;
      if (x > hiX) hiX = x;
      if (y < loY) loY = y;
      if (y > hiY) hiY = y;
    }
    s.loX = loX, s.hiX = hiX, s.loY = loY, s.hiY = hiY;
  }
};

// resize() would value-initialise the points: one thread writing every
// byte of a fresh vector, and so taking all its page faults, before the
// others start. With libstdc++ the storage is reserved instead, filled by
// the threads, and then made the vector's by moving its end over it
// (BHPoint is trivial: there is nothing to construct). With another
// library the points are value-initialised, as resize() does.
static_assert(std::is_trivial<BHPoint>::value, "points are filled in place, unconstructed");
#if defined(__GLIBCXX__)
struct pointVectorEnd : std::vector<BHPoint> {
  static void moveTo(std::vector<BHPoint>& points, size_t n) {
    (points.*&pointVectorEnd::_M_impl)._M_finish = points.data() + n;
  }
};
BHPoint* storageFor(std::vector<BHPoint>& points, size_t n) {
  points.clear();
  points.reserve(n);
  return points.data();
}
void takeFilled(std::vector<BHPoint>& points, size_t n) { pointVectorEnd::moveTo(points, n); }
#else
BHPoint* storageFor(std::vector<BHPoint>& points, size_t n) {
  points.clear();
  points.resize(n);
  return points.data();
}
void takeFilled(std::vector<BHPoint>&, size_t) {}
#endif

template <class Work>
void eachStretch(std::vector<stretch>& stretches, Work work) {
  std::atomic<size_t> taken(0);
  runOnThreads((unsigned)stretches.size(), [&] {
    for (size_t k; (k = taken++) < stretches.size();) work(stretches[k]);
  });
}

template <class X, class Y>
leftOutPixels collectFrom(const channelPair<X, Y>& pair, int n, const std::vector<unsigned char>& overlay,
                          std::vector<BHPoint>& points, double& minX, double& minY, double& maxX,
                          double& maxY, unsigned threads) {
  std::vector<stretch> stretches(threads);
  for (unsigned k = 0; k < threads; k++) {
    stretches[k].from = (int)((long long)n * k / threads);
    stretches[k].to = (int)((long long)n * (k + 1) / threads);
  }
  if (pair.mayLeaveOut()) eachStretch(stretches, [&](stretch& s) { pair.count(s); });
  leftOutPixels left;
  size_t kept = 0;
  for (stretch& s : stretches) {
    s.at = kept;
    kept += s.kept();
    left.noData += s.left.noData, left.nonFinite += s.left.nonFinite;
  }
  // Half of the work: a cancel stops here, before the points are made.
  if (!workGoesOn(0.4)) {
    points.clear();
    return left;
  }
  BHPoint* out = storageFor(points, kept);
  eachStretch(stretches, [&](stretch& s) { pair.fill(s, overlay.data(), out + s.at); });
  takeFilled(points, kept);
  // In pixel order and strictly beyond, as one pass would have taken them:
  // of equal ends (0 and -0) the first.
  double loX = HUGE_VAL, hiX = -HUGE_VAL, loY = HUGE_VAL, hiY = -HUGE_VAL;
  for (const stretch& s : stretches) {
    if (s.loX < loX) loX = s.loX;
    if (s.hiX > hiX) hiX = s.hiX;
    if (s.loY < loY) loY = s.loY;
    if (s.hiY > hiY) hiY = s.hiY;
  }
  if (kept > 0) minX = loX, maxX = hiX, minY = loY, maxY = hiY;
  return left;
}

}  // namespace

leftOutPixels collectPoints(const channelImage& image, int xChannel, int yChannel,
                            const std::vector<unsigned char>& overlay, std::vector<BHPoint>& points,
                            double& minX, double& minY, double& maxX, double& maxY, unsigned threads) {
  return std::visit(
      [&](const auto& xs, const auto& ys) {
        const channelPair<typename std::decay_t<decltype(xs)>::value_type,
                          typename std::decay_t<decltype(ys)>::value_type>
            pair(image, xChannel, yChannel, xs, ys);
        return collectFrom(pair, (int)xs.size(), overlay, points, minX, minY, maxX, maxY,
                           std::max(1u, threads));
      },
      image.channels[xChannel], image.channels[yChannel]);
}

unsigned collectionThreads(int pixels) {
  // Below this, starting the threads costs more than they save.
  return pixels < (1 << 16) ? 1 : usableCores();
}
