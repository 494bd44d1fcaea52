#include "viewer/store/channelImage.h"

#include <math.h>
#include <string.h>

#include <charconv>
#include <limits>
#include <mutex>
#include <type_traits>

#include "viewer/store/pixelBands.h"

// Neither index is checked: channel and pixel must lie within the image.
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
          // to_chars without a precision writes the shortest text that reads back as the same
          // value, so a float 0.1 shows as 0.1 and not as its long double expansion. 32 characters
          // hold the longest such double.
          return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
        } else {
          // Small integers are promoted to int here, so an 8-bit 65 prints as "65" and not as the
          // letter A.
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
        // Floating types come first because is_signed is true for them too. A float gives "32-bit
        // float", int16_t "16-bit signed", uint8_t plain "8-bit".
        if (std::is_floating_point<T>::value) return bits + " float";
        return std::is_signed<T>::value ? bits + " signed" : bits;
      },
      channels[channel]);
}

namespace {

// Starts inverted, so the first value sets both ends. A band without usable samples stays inverted
// and changes nothing when taken, and lo > hi at the end means that nothing was found.
struct valueRange {
  double lo = HUGE_VAL, hi = -HUGE_VAL;

  // In the bands' order: of two equal ends (0 and -0) the first one found
  // stays, as in one pass over the samples.
  void take(const valueRange& later) {
    if (later.lo < lo) lo = later.lo;
    if (later.hi > hi) hi = later.hi;
  }
};

// 0 threads asks for as many as usableThreads() gives.
unsigned threadsOr(unsigned threads) { return threads ? threads : usableThreads(); }

}  // namespace

void channelImage::channelRange(int channel, double& minimum, double& maximum,
                                unsigned threads) const {
  std::visit(
      [&](const auto& samples) {
        // Asked once, before the loop, so that channels without a no-data value skip the test on
        // each sample.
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
        // A channel with no finite, valid sample reports 0 to 0 rather than the inverted
        // infinities.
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
  // Up to three 8-bit channels pass whatever their names; the short circuit means that
  // channelName(3) is asked only when a fourth exists.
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

// The percentiles are found 16 bits at a time of a key that orders the
// samples as their values do: a histogram of the keys' top 16 bits gives
// the bin of each rank, one of the next 16 bits over that bin alone the
// next, and so on to the whole key. Exact whatever the values, and, unlike
// bins of equal width over the range, not blinded by outliers: a few fill
// values of -3.4e38 put a whole elevation model into one bin of 5e33.
template <class T>
using orderKey = std::conditional_t<sizeof(T) <= 2, uint16_t,
                                    std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>;

// Floats by their bits, the negative ones reversed, and signed integers
// with their sign bit turned, so that the keys compare as the values do
// (-0 just below +0; NaN is never counted).
template <class T>
orderKey<T> keyOf(T v) {
  typedef orderKey<T> K;
  if constexpr (std::is_floating_point<T>::value) {
    K bits;
    memcpy(&bits, &v, sizeof bits);
    const K sign = (K)1 << (8 * sizeof(K) - 1);
    return bits & sign ? (K)~bits : (K)(bits | sign);
  } else if constexpr (std::is_signed<T>::value) {
    typedef std::make_unsigned_t<T> U;
    return (K)((U)v ^ (U)((U)1 << (8 * sizeof(T) - 1)));
  } else {
    return (K)v;
  }
}

template <class T>
T valueOfKey(orderKey<T> key) {
  typedef orderKey<T> K;
  if constexpr (std::is_floating_point<T>::value) {
    const K sign = (K)1 << (8 * sizeof(K) - 1);
    const K bits = key & sign ? (K)(key & ~sign) : (K)~key;
    T v;
    memcpy(&v, &bits, sizeof v);
    return v;
  } else if constexpr (std::is_signed<T>::value) {
    typedef std::make_unsigned_t<T> U;
    return (T)(U)((U)key ^ (U)((U)1 << (8 * sizeof(T) - 1)));
  } else {
    return (T)key;
  }
}

const int digitBits = 16;
const size_t digitValues = (size_t)1 << digitBits;

// A rank sought among the samples whose keys begin with `prefix`: the
// digits found so far.
template <class K>
struct rankSearch {
  K prefix;
  size_t rank;

  // Takes the digit of the bin that holds the rank.
  void narrow(const std::vector<uint32_t>& counts) {
    size_t digit = 0;
    while (digit + 1 < counts.size() && counts[digit] <= rank) rank -= counts[digit++];
    prefix = (K)((uint64_t)prefix << digitBits | digit);
  }
};

}  // namespace

bool channelImage::percentiles(int channel, double share, double& low, double& high,
                               unsigned threads) const {
  threads = threadsOr(threads);
  return std::visit(
      [&](const auto& samples) {
        typedef typename std::decay_t<decltype(samples)>::value_type T;
        typedef orderKey<T> K;
        const int digits = (int)(8 * sizeof(K) / digitBits);
        low = high = 0;
        rankSearch<K> sought[2] = {{0, 0}, {0, 0}};
        size_t n = 0;
        for (int digit = 0; digit < digits; digit++) {
          const int shift = 8 * (int)sizeof(K) - digitBits * (digit + 1);
          // Both ranks in the same bin so far: one histogram serves both.
          const bool apart = digit > 0 && sought[0].prefix != sought[1].prefix;
          // A histogram a thread, added up at the end: counts are the same
          // however the samples were shared out.
          std::vector<uint32_t> counts[2] = {std::vector<uint32_t>(digitValues, 0),
                                             std::vector<uint32_t>(apart ? digitValues : 0, 0)};
          size_t counted = 0;
          std::mutex adding;
          pixelBands bands(samples.size(), threads);
          runOnThreads(bands.workers, [&] {
            std::vector<uint32_t> own[2] = {std::vector<uint32_t>(digitValues, 0),
                                            std::vector<uint32_t>(apart ? digitValues : 0, 0)};
            const K lowPrefix = sought[0].prefix, highPrefix = sought[1].prefix;
            size_t ownCounted = 0, from, to, band;
            while (bands.take(from, to, band)) {
              for (size_t i = from; i < to; i++) {
                const T v = samples[i];
                const K key = keyOf(v);
                const size_t bin = (size_t)(key >> shift) & (digitValues - 1);
                if (digit == 0) {
                  if (shown(channel, v)) own[0][bin]++, ownCounted++;
                  continue;
                }
                // Only a shown sample's key has a prefix found so far, but a
                // no-data value may share it.
                const K prefix = (K)(key >> (shift + digitBits));
                const int t = prefix == lowPrefix ? 0 : apart && prefix == highPrefix ? 1 : -1;
                if (t >= 0 && shown(channel, v)) own[t][bin]++;
              }
            }
            std::lock_guard<std::mutex> hold(adding);
            for (int t = 0; t < 2; t++)
              for (size_t b = 0; b < own[t].size(); b++) counts[t][b] += own[t][b];
            counted += ownCounted;
          });
          if (digit == 0) {
            if ((n = counted) == 0) return false;
            sought[0].rank = (size_t)floor(share * (n - 1));
            sought[1].rank = n - 1 - sought[0].rank;
          }
          sought[0].narrow(counts[0]);
          sought[1].narrow(counts[apart ? 1 : 0]);
        }
        low = (double)valueOfKey<T>(sought[0].prefix);
        high = (double)valueOfKey<T>(sought[1].prefix);
        return true;
      },
      channels[channel]);
}

std::string stackShapeText(int slices, int frames) {
  if (slices * frames <= 1) return "a single plane";
  auto count = [](int n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
  };
  if (frames == 1) return count(slices, "slice");
  if (slices == 1) return count(frames, "frame");
  return count(slices, "slice") + " and " + count(frames, "frame");
}
