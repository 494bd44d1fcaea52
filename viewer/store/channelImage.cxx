#include "viewer/store/channelImage.h"

#include <math.h>

#include <charconv>
#include <limits>
#include <mutex>
#include <type_traits>

#include "viewer/store/pixelBands.h"

double channelImage::value(int channel, int pixel) const {
  return std::visit([pixel](const auto& samples) { return (double)samples[pixel]; },
                    channels[channel]);
}

std::string channelImage::valueText(int channel, int pixel) const {
  return std::visit(
      [pixel](const auto& samples) {
        auto v = samples[pixel];
        if constexpr (std::is_floating_point<decltype(v)>::value) {
          if (isnan(v)) return std::string("NaN");
          char text[32];
          return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
        } else {
          return std::to_string(v);
        }
      },
      channels[channel]);
}

bool channelImage::isFloating(int channel) const {
  return std::visit(
      [](const auto& samples) {
        return std::is_floating_point<typename std::decay_t<decltype(samples)>::value_type>::value;
      },
      channels[channel]);
}

std::string channelImage::typeName(int channel) const {
  return std::visit(
      [](const auto& samples) {
        typedef typename std::decay_t<decltype(samples)>::value_type T;
        std::string bits = std::to_string(8 * sizeof(T)) + "-bit";
        if (std::is_floating_point<T>::value) return bits + " float";
        return std::is_signed<T>::value ? bits + " signed" : bits;
      },
      channels[channel]);
}

namespace {

struct valueRange {
  double lo = HUGE_VAL, hi = -HUGE_VAL;

  // In the bands' order: of two equal ends (0 and -0) the first one found
  // stays, as in one pass over the samples.
  void take(const valueRange& later) {
    if (later.lo < lo) lo = later.lo;
    if (later.hi > hi) hi = later.hi;
  }
};

unsigned threadsOr(unsigned threads) { return threads ? threads : usableThreads(); }

}  // namespace

void channelImage::channelRange(int channel, double& minimum, double& maximum,
                                unsigned threads) const {
  std::visit(
      [&](const auto& samples) {
        const bool noDataToSkip = hasNoData(channel);
        valueRange all;
        for (const valueRange& part : partsInPixelBands<valueRange>(
                 samples.size(), threadsOr(threads), [&](size_t from, size_t to) {
                   valueRange r;
                   for (size_t i = from; i < to; i++) {
                     const double d = (double)samples[i];
                     if (!isfinite(d) || (noDataToSkip && isNoData(channel, d))) continue;
                     if (d < r.lo) r.lo = d;
                     if (d > r.hi) r.hi = d;
                   }
                   return r;
                 }))
          all.take(part);
        if (all.lo > all.hi) all.lo = all.hi = 0;
        minimum = all.lo;
        maximum = all.hi;
      },
      channels[channel]);
}

bool channelImage::allEightBit() const {
  for (const channelSamples& c : channels)
    if (!std::holds_alternative<std::vector<uint8_t>>(c)) return false;
  return true;
}

bool channelImage::isPicture() const {
  if (!allEightBit()) return false;
  return channelCount() <= 3 || channelName(3) == "alpha" ||
         (channelName(0) == "red" && channelName(1) == "green" && channelName(2) == "blue");
}

namespace {

template <class T>
void spreadInterleaved(channelImage& image, int w, int h, int channelCount, const T* samples) {
  image.width = w;
  image.height = h;
  image.channels.assign(channelCount, std::vector<T>());
  size_t n = (size_t)w * h;
  for (int c = 0; c < channelCount; c++) {
    std::vector<T> plane(n);
    for (size_t i = 0; i < n; i++) plane[i] = samples[i * channelCount + c];
    image.channels[c] = std::move(plane);
  }
  static const char* layouts[5][4] = {{},
                                      {"grey"},
                                      {"grey", "alpha"},
                                      {"red", "green", "blue"},
                                      {"red", "green", "blue", "alpha"}};
  image.names.clear();
  image.namedByFile = false;
  image.noData.clear();
  image.loadNotes.clear();
  image.colourMap.clear();
  if (channelCount <= 4)
    for (int c = 0; c < channelCount; c++) image.names.push_back(layouts[channelCount][c]);
}

}  // namespace

void channelImage::setInterleaved(int w, int h, int channelCount,
                                  const unsigned char* samples) {
  spreadInterleaved(*this, w, h, channelCount, samples);
}

void channelImage::setInterleaved(int w, int h, int channelCount, const uint16_t* samples) {
  spreadInterleaved(*this, w, h, channelCount, samples);
}

namespace {

const size_t histogramBins = 65536;

// The bins of a channel's histogram over lo..hi: one a value for integers
// of a narrow span, else `histogramBins` of equal width. A width or a scale
// beyond the doubles (a range from -max to max, one of a few denormals) is
// worked out as the picture's stretch does it, by halves or by dividing.
struct valueBins {
  double lo, hi;
  size_t count;
  bool exact;
  double factor;
  bool halves, dividing;

  valueBins(double low, double high, bool integral) : lo(low), hi(high) {
    exact = (integral && high - low < (double)histogramBins) || low == high;
    count = exact ? (size_t)(high - low) + 1 : histogramBins;
    halves = !isfinite(hi - lo);
    factor = count / (hi - lo);
    dividing = !halves && !isfinite(factor);
  }
  size_t index(double v) const {
    if (exact) return (size_t)(v - lo);
    double s = halves     ? (v / 2 - lo / 2) / (hi / 2 - lo / 2) * count
               : dividing ? (v - lo) / (hi - lo) * count
                          : (v - lo) * factor;
    return s >= count ? count - 1 : (size_t)s;
  }
  double lowerEdge(size_t b) const {
    if (exact) return lo + b;
    double e = halves ? 2 * (lo / 2 + (hi / 2 - lo / 2) / count * b) : lo + (hi - lo) / count * b;
    return e < lo ? lo : e > hi ? hi : e;
  }
  double upperEdge(size_t b) const { return exact ? lo + b : b + 1 >= count ? hi : lowerEdge(b + 1); }
};

// The bin that holds the `rank`th smallest of the counted values.
size_t binOfRank(const std::vector<uint32_t>& counts, size_t rank) {
  size_t seen = 0;
  for (size_t b = 0; b < counts.size(); b++)
    if ((seen += counts[b]) > rank) return b;
  return counts.size() - 1;
}

}  // namespace

bool channelImage::percentiles(int channel, double share, double& low, double& high,
                               unsigned threads) const {
  threads = threadsOr(threads);
  return std::visit(
      [&](const auto& samples) {
        typedef typename std::decay_t<decltype(samples)>::value_type T;
        low = high = 0;
        // 8 and 16-bit samples index their bins straight away, in one pass;
        // wider ones need their range first.
        double lo = std::numeric_limits<T>::lowest(), hi = std::numeric_limits<T>::max();
        if (!(std::is_integral<T>::value && sizeof(T) <= 2)) {
          valueRange all;
          for (const valueRange& part : partsInPixelBands<valueRange>(
                   samples.size(), threads, [&](size_t from, size_t to) {
                     valueRange r;
                     for (size_t i = from; i < to; i++) {
                       const T v = samples[i];
                       if (!shown(channel, v)) continue;
                       if (v < r.lo) r.lo = v;
                       if (v > r.hi) r.hi = v;
                     }
                     return r;
                   }))
            all.take(part);
          if (all.lo > all.hi) return false;
          lo = all.lo, hi = all.hi;
        }
        const valueBins bins(lo, hi, std::is_integral<T>::value);
        // A histogram a thread, added up at the end: counts are the same
        // however the samples were shared out.
        std::vector<uint32_t> counts(bins.count, 0);
        size_t n = 0;
        std::mutex adding;
        pixelBands bands(samples.size(), threads);
        runOnThreads(bands.workers, [&] {
          std::vector<uint32_t> own(bins.count, 0);
          size_t ownShown = 0, from, to, band;
          while (bands.take(from, to, band)) {
            for (size_t i = from; i < to; i++) {
              const T v = samples[i];
              if (!shown(channel, v)) continue;
              ownShown++;
              if constexpr (std::is_integral<T>::value && sizeof(T) <= 2)
                own[(size_t)(v - std::numeric_limits<T>::lowest())]++;
              else
                own[bins.index((double)v)]++;
            }
          }
          std::lock_guard<std::mutex> hold(adding);
          for (size_t b = 0; b < own.size(); b++) counts[b] += own[b];
          n += ownShown;
        });
        if (n == 0) return false;
        const size_t rank = (size_t)floor(share * (n - 1));
        low = bins.lowerEdge(binOfRank(counts, rank));
        high = bins.upperEdge(binOfRank(counts, n - 1 - rank));
        return true;
      },
      channels[channel]);
}
