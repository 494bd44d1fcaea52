#include "viewer/store/markStatistics.h"

#include <ctype.h>
#include <math.h>

#include <algorithm>
#include <limits>
#include <new>
#include <type_traits>

#include "viewer/store/pixelBands.h"
#include "viewer/store/viewerIO.h"

namespace {

// The image is read in blocks: the runs of one class within a block are
// found once, then each channel's samples over them, so that a class's
// sums are added a run at a time and the samples stream channel by channel.
const size_t blockPixels = 65536;
// A floating run's plain sums go into the compensated ones every this many
// samples, which keeps their rounding to that of a sum of this many terms.
const int floatingFlush = 1024;

struct classRun {
  size_t start, length;
  int value;
};

// Neumaier's summation: the sum in s[0], what its rounding lost in s[1].
inline void addCompensated(double* s, double x) {
  const double t = s[0] + x;
  s[1] += fabs(s[0]) >= fabs(x) ? (s[0] - t) + x : (x - t) + s[0];
  s[0] = t;
}

// The least and the greatest of a run's values and how many hold each.
template <class T>
struct runRange {
  T low = std::numeric_limits<T>::max(), high = std::numeric_limits<T>::lowest();
  long long lowCount = 0, highCount = 0;
  void take(T x) {
    if (x < low) low = x, lowCount = 0;
    if (x > high) high = x, highCount = 0;
    lowCount += x == low, highCount += x == high;
  }
};

template <class T>
void takeRange(markStatistics::channelSums& a, const runRange<T>& r) {
  const double low = (double)r.low, high = (double)r.high;
  if (a.count == 0 || low < a.low) a.low = low, a.lowCount = 0;
  if (a.count == 0 || high > a.high) a.high = high, a.highCount = 0;
  if (low == a.low) a.lowCount += r.lowCount;
  if (high == a.high) a.highCount += r.highCount;
}

template <class T>
void addIntegerRun(markStatistics::channelSums& a, const channelImage& image, int channel,
                   const T* v, size_t n) {
  // A run of at most a block of 16-bit squares fits in 64 bits.
  typedef std::conditional_t<sizeof(T) <= 2, long long, __int128> wide;
  wide sum = 0, squares = 0;
  long long count = 0;
  runRange<T> range;
  auto add = [&](T x) {
    sum += x, squares += (wide)x * x, count++;
    range.take(x);
  };
  if (!image.hasNoData(channel)) {
    for (size_t i = 0; i < n; i++) add(v[i]);
  } else {
    for (size_t i = 0; i < n; i++)
      if (image.shown(channel, v[i])) add(v[i]);
  }
  if (count == 0) return;
  takeRange(a, range);
  a.count += count, a.sum += sum, a.squares += squares;
}

template <class T>
void addFloatingRun(markStatistics::channelSums& a, const channelImage& image, int channel,
                    const T* v, size_t n, double scale) {
  // What shown() tests, with whether the channel has a no-data value asked
  // once a run rather than once a sample.
  const bool noData = image.hasNoData(channel);
  auto measured = [&](double x) { return isfinite(x) && !(noData && image.isNoData(channel, x)); };
  size_t i = 0;
  while (i < n && !measured((double)v[i])) i++;
  if (i == n) return;
  if (!a.referenced) a.reference = (double)v[i], a.referenced = true;
  const double reference = a.reference * scale;
  // Floating values seldom tie: the run counts its minimum and its maximum
  // once, however many hold them. Counts that fall short are safe; at worst
  // a class is worked out again for nothing.
  runRange<double> range;
  range.lowCount = range.highCount = 1;
  long long count = 0;
  // Two sums of each, for odd and even samples, so that each addition
  // need not wait for the one before.
  auto take = [&](double x, double& sum, double& squares) {
    const bool m = measured(x);
    const double d = m ? x * scale - reference : 0;
    sum += d, squares += d * d, count += m;
    if (m) range.low = std::min(range.low, x), range.high = std::max(range.high, x);
  };
  for (size_t start = i; start < n; start += floatingFlush) {
    const size_t end = std::min(n, start + floatingFlush);
    double sum[2] = {0, 0}, squares[2] = {0, 0};
    size_t j = start;
    for (; j + 1 < end; j += 2) {
      take((double)v[j], sum[0], squares[0]);
      take((double)v[j + 1], sum[1], squares[1]);
    }
    if (j < end) take((double)v[j], sum[0], squares[0]);
    addCompensated(a.sum2, sum[0] + sum[1]), addCompensated(a.squares2, squares[0] + squares[1]);
  }
  takeRange(a, range);
  a.count += count;
}

template <class T>
void addRun(markStatistics::channelSums& a, const channelImage& image, int channel, const T* v,
            size_t n, double scale) {
  if constexpr (std::is_integral<T>::value) addIntegerRun(a, image, channel, v, n);
  else addFloatingRun(a, image, channel, v, n, scale);
}

// One measured value out of a class. The last of its minimum or its
// maximum that leaves leaves a range the sums cannot tell: the class is
// `stale` then.
template <class T>
void removeValue(markStatistics::channelSums& a, T x, double scale, bool& stale) {
  if (--a.count == 0) {
    a = markStatistics::channelSums();
    return;
  }
  if constexpr (std::is_integral<T>::value) {
    a.sum -= x, a.squares -= (__int128)x * x;
  } else {
    const double d = (double)x * scale - a.reference * scale;
    addCompensated(a.sum2, -d), addCompensated(a.squares2, -d * d);
  }
  if ((double)x == a.low && --a.lowCount == 0) stale = true;
  if ((double)x == a.high && --a.highCount == 0) stale = true;
}

template <class T>
void addValue(markStatistics::channelSums& a, T x, double scale) {
  runRange<double> one;
  one.take((double)x);
  takeRange(a, one);
  a.count++;
  if constexpr (std::is_integral<T>::value) {
    a.sum += x, a.squares += (__int128)x * x;
  } else {
    if (!a.referenced) a.reference = (double)x, a.referenced = true;
    const double d = (double)x * scale - a.reference * scale;
    addCompensated(a.sum2, d), addCompensated(a.squares2, d * d);
  }
}

// Whether a pixel of `image` can lack data: not when one of its channels
// measures every pixel, being of integers without a no-data value.
bool mayLackData(const channelImage& image) {
  for (int c = 0; c < image.channelCount(); c++)
    if (!image.isFloating(c) && !image.hasNoData(c)) return false;
  return true;
}

// Of the pixels of `runs`, those without a measured value in any channel,
// into `out`, when the image `mayLack` data. The first channel picks them
// out and the others only take from them, so that an image with data
// everywhere costs a test a pixel.
void pixelsWithoutDataOf(const channelImage& image, const std::vector<classRun>& runs, bool mayLack,
                         std::vector<size_t>& out) {
  out.clear();
  if (!mayLack) return;
  if (image.channelCount() == 0) {
    for (const classRun& r : runs)
      for (size_t i = r.start; i < r.start + r.length; i++) out.push_back(i);
    return;
  }
  // What shown() tests, with whether the channel has a no-data value asked
  // once rather than once a sample.
  const bool noData = image.hasNoData(0);
  std::visit(
      [&](const auto& samples) {
        for (const classRun& r : runs)
          for (size_t i = r.start; i < r.start + r.length; i++) {
            const double x = (double)samples[i];
            if (!isfinite(x) || (noData && image.isNoData(0, x))) out.push_back(i);
          }
      },
      image.channels[0]);
  for (int c = 1; c < image.channelCount() && !out.empty(); c++)
    std::visit(
        [&](const auto& samples) {
          out.erase(std::remove_if(out.begin(), out.end(),
                                   [&](size_t p) { return image.shown(c, samples[p]); }),
                    out.end());
        },
        image.channels[c]);
}

// A floating channel's mean less its reference, and its sum of squared
// deviations from the mean, both in the channel's scale.
void floatingMoments(const markStatistics::channelSums& a, double& offset, double& deviations) {
  const double s = a.sum2[0] + a.sum2[1], q = a.squares2[0] + a.squares2[1];
  offset = s / a.count;
  deviations = q - s * offset;
}

}  // namespace

void markStatistics::prepareClass(int value, int channels, bool keepReferences) {
  classSums& k = classes[value];
  std::vector<channelSums> fresh(channels);
  // A class worked out again is summed from its mean as it stood, which
  // leaves nothing to cancel.
  for (int c = 0; keepReferences && c < channels && c < (int)k.channels.size(); c++) {
    const channelSums& old = k.channels[c];
    if (!old.referenced || old.count == 0) continue;
    double offset, deviations;
    floatingMoments(old, offset, deviations);
    fresh[c].reference = (old.reference * scales[c] + offset) / scales[c];
    fresh[c].referenced = isfinite(fresh[c].reference);
  }
  k.channels.swap(fresh);
  k.pixels = k.noData = 0;
  k.stale = false;
}

void markStatistics::pass(const channelImage& image, const unsigned char* overlay,
                          const bool* which) {
  passes++;
  const size_t n = image.pixelCount();
  const int channels = image.channelCount();
  std::vector<classRun> runs;
  runs.reserve(std::min(n, blockPixels));
  const bool mayLack = mayLackData(image);
  std::vector<size_t> withoutData;
  for (size_t start = 0; start < n; start += blockPixels) {
    const size_t end = std::min(n, start + blockPixels);
    runs.clear();
    for (size_t i = start; i < end;) {
      const int value = markClass(overlay[i]);
      size_t j = i + 1;
      while (j < end && markClass(overlay[j]) == value) j++;
      if (!which || which[value]) runs.push_back({i, j - i, value});
      i = j;
    }
    for (const classRun& r : runs) {
      if (classes[r.value].channels.size() != (size_t)channels)
        classes[r.value].channels.assign(channels, channelSums());
      classes[r.value].pixels += r.length;
    }
    for (int c = 0; c < channels; c++)
      std::visit(
          [&](const auto& samples) {
            for (const classRun& r : runs)
              addRun(classes[r.value].channels[c], image, c, samples.data() + r.start, r.length,
                     scales[c]);
          },
          image.channels[c]);
    pixelsWithoutDataOf(image, runs, mayLack, withoutData);
    for (size_t p : withoutData) classes[markClass(overlay[p])].noData++;
  }
}

void markStatistics::movePixels(const channelImage& image, const int* pixels, size_t count,
                                const unsigned char* values, const unsigned char* overlay,
                                bool undoing) {
  if (!valid) return;
  makeDeferred(image);
  move(image, pixels, count,
       [&](size_t i) { return markClass(undoing ? overlay[pixels[i]] : values[i]); },
       [&](size_t i) { return markClass(undoing ? values[i] : overlay[pixels[i]]); });
}

void markStatistics::deferMove(const channelImage& image, const int* pixels, size_t count,
                               const unsigned char* values, const unsigned char* overlay,
                               bool undoing, unsigned threads) {
  if (!valid || count == 0) return;
  const size_t bytes = count * (sizeof(int) + 2);
  const size_t limit = deferLimit ? deferLimit : std::max<size_t>((size_t)image.pixelCount(), (size_t)64 << 20);
  // So many pixels moved cost more to make one by one than a pass over
  // the image, which the next read then makes instead.
  if (deferredBytes + bytes > limit) {
    forget();
    return;
  }
  noted move;
  try {
    deferred.reserve(deferred.size() + 1);
    // Fresh pages, faulted in by every thread: a stroke over a cluster of
    // a large image moves millions of pixels.
    move.pixels = zerosFaultedInParallel<int>(count, threads);
    move.from = zerosFaultedInParallel<unsigned char>(count, threads);
    move.to = zerosFaultedInParallel<unsigned char>(count, threads);
  } catch (const std::bad_alloc&) {
    movePixels(image, pixels, count, values, overlay, undoing);
    return;
  }
  inPixelBands(count, threads, [&](size_t first, size_t end, size_t) {
    std::copy(pixels + first, pixels + end, move.pixels.begin() + first);
    for (size_t i = first; i < end; i++) {
      const unsigned char now = overlay[pixels[i]];
      move.from[i] = undoing ? now : values[i], move.to[i] = undoing ? values[i] : now;
    }
  });
  deferred.push_back(std::move(move));
  deferredBytes += bytes;
}

void markStatistics::makeDeferred(const channelImage& image) {
  std::vector<noted> moves;
  moves.swap(deferred);
  deferredBytes = 0;
  for (const noted& m : moves)
    move(image, m.pixels.data(), m.pixels.size(), [&](size_t i) { return markClass(m.from[i]); },
         [&](size_t i) { return markClass(m.to[i]); });
}

template <class From, class To>
void markStatistics::move(const channelImage& image, const int* pixels, size_t count, From fromOf,
                          To toOf) {
  const int channels = image.channelCount();
  for (size_t i = 0; i < count; i++) {
    const int from = fromOf(i), to = toOf(i);
    if (from == to) continue;
    for (int value : {from, to})
      if (classes[value].channels.size() != (size_t)channels)
        classes[value].channels.assign(channels, channelSums());
    classes[from].pixels--, classes[to].pixels++;
  }
  // Whether each pixel has a measured value in some channel, as the
  // channels are gone through.
  std::vector<bool> measured(count);
  for (int c = 0; c < channels; c++)
    std::visit(
        [&](const auto& samples) {
          for (size_t i = 0; i < count; i++) {
            const int from = fromOf(i), to = toOf(i);
            const auto x = samples[pixels[i]];
            if (from == to || !image.shown(c, x)) continue;
            measured[i] = true;
            removeValue(classes[from].channels[c], x, scales[c], classes[from].stale);
            addValue(classes[to].channels[c], x, scales[c]);
          }
        },
        image.channels[c]);
  for (size_t i = 0; i < count; i++) {
    const int from = fromOf(i), to = toOf(i);
    if (from != to && !measured[i]) classes[from].noData--, classes[to].noData++;
  }
}

void markStatistics::update(const channelImage& image, const unsigned char* overlay,
                            const size_t* valueCounts) {
  const int channels = image.channelCount();
  if (valid) makeDeferred(image);
  valid = keptMatches(valueCounts);
  if (!valid) {
    scales.assign(channels, 1);
    for (classSums& k : classes) k = classSums();
    pass(image, overlay, nullptr);
    // The squares of a channel's differences, summed over all its pixels,
    // can overflow for values far above 1 and lose their digits to
    // underflow for values far below: where the channel holds such values,
    // its sums are taken again in a power of two that brings them within 1,
    // which changes no digit of what they hold.
    if (chooseScales(image)) {
      for (classSums& k : classes) k = classSums();
      pass(image, overlay, nullptr);
    }
    valid = true;
    return;
  }
  bool which[256] = {}, any = false;
  for (int v = 0; v < 256; v++) {
    classSums& k = classes[v];
    if (!k.stale) continue;
    if (k.pixels == 0) {
      prepareClass(v, channels, false);
      continue;
    }
    prepareClass(v, channels, true);
    which[v] = any = true;
  }
  if (any) pass(image, overlay, which);
}

bool markStatistics::chooseScales(const channelImage& image) {
  bool changed = false;
  for (int c = 0; c < image.channelCount(); c++) {
    double largest = 0;
    for (const classSums& k : classes)
      if (c < (int)k.channels.size() && k.channels[c].count > 0)
        largest = std::max({largest, fabs(k.channels[c].low), fabs(k.channels[c].high)});
    if (!image.isFloating(c) || largest == 0 || (largest <= 0x1p400 && largest >= 0x1p-400))
      continue;
    // Between 2^-400 and 2^400, a difference of two values squares to a
    // normal double, and 2^31 squares sum to less than 2^834. Scaled, the
    // values are below 1, their squares summed over any count of pixels
    // below 2^33; values of the least exponents are taken up by 2^1000 at
    // most, as the scale's reciprocal is a double too.
    scales[c] = ldexp(1, std::min(1000, -(ilogb(largest) + 1)));
    changed = true;
  }
  return changed;
}

bool markStatistics::keptMatches(const size_t* valueCounts) const {
  // The counts are those the noted moves make: update makes them first.
  if (!valid || !valueCounts || !deferred.empty()) return valid;
  long long counted[256] = {};
  for (int v = 0; v < 256; v++) counted[markClass((unsigned char)v)] += valueCounts[v];
  for (int v = 0; v < 256; v++)
    if (counted[v] != classes[v].pixels) return false;
  return true;
}

double markStatistics::updateBytes(const channelImage& image, const size_t* valueCounts) const {
  if (keptMatches(valueCounts)) return 0;
  // A class moved into and the stale classes worked out again take a
  // channel's sums at a time, which the headroom covers.
  const int used = valueCounts ? classesCounted(valueCounts) : 256;
  return (double)used * image.channelCount() * sizeof(channelSums) +
         image.channelCount() * sizeof(double);
}

int markStatistics::classesCounted(const size_t* valueCounts) {
  bool used[256] = {};
  for (int v = 0; v < 256; v++) used[markClass((unsigned char)v)] |= valueCounts[v] > 0;
  return (int)std::count(used, used + 256, true);
}

std::vector<int> markStatistics::classesUsed() const {
  std::vector<int> used;
  for (int v = 1; v < 256; v++)
    if (markClass((unsigned char)v) == v && classes[v].pixels > 0) used.push_back(v);
  if (classes[0].pixels > 0) used.push_back(0);
  return used;
}

channelSummary markStatistics::summary(const channelImage& image, int value, int channel) const {
  channelSummary s = {0, 0, 0, 0, 0};
  const classSums& k = classes[value];
  if (channel >= (int)k.channels.size() || k.channels[channel].count == 0) return s;
  const channelSums& a = k.channels[channel];
  s.count = a.count, s.low = a.low, s.high = a.high;
  if (!image.isFloating(channel)) {
    // Exact to the last step: count * squares - sum^2 is the count squared
    // times the variance, in integers that hold it for 2^31 32-bit values.
    s.mean = (double)((long double)a.sum / a.count);
    const __int128 deviations = a.count * a.squares - a.sum * a.sum;
    s.sd = (double)(sqrtl((long double)deviations) / a.count);
  } else {
    double offset, deviations;
    floatingMoments(a, offset, deviations);
    // Added in the scale, where the mean of values near the limits is less
    // than 1, then taken back to the values'.
    const double scale = scales[channel];
    s.mean = (a.reference * scale + offset) / scale;
    s.sd = deviations > 0 ? sqrt(deviations / a.count) / scale : 0;
  }
  // Values all the same have that mean and no spread, whatever the sums'
  // rounding left; nor can rounding take a mean outside its values.
  if (s.low == s.high) s.mean = s.low, s.sd = 0;
  s.mean = std::min(std::max(s.mean, s.low), s.high);
  return s;
}

long long markStatistics::noDataPixels() const {
  long long n = 0;
  for (const classSums& k : classes) n += k.noData;
  return n;
}

long long markStatistics::dataPixels() const {
  long long n = 0;
  for (const classSums& k : classes) n += k.pixels - k.noData;
  return n;
}

size_t pixelsWithoutData(const channelImage& image, unsigned threads) {
  const bool mayLack = mayLackData(image);
  if (!mayLack) return 0;
  const std::vector<size_t> parts =
      partsInPixelBands<size_t>(image.pixelCount(), threads, [&](size_t from, size_t to) {
        std::vector<classRun> block(1);
        std::vector<size_t> without;
        size_t count = 0;
        for (size_t start = from; start < to; start += blockPixels) {
          block[0] = {start, std::min(to, start + blockPixels) - start, 0};
          pixelsWithoutDataOf(image, block, mayLack, without);
          count += without.size();
        }
        return count;
      });
  size_t count = 0;
  for (size_t part : parts) count += part;
  return count;
}

void markedPixelsWithoutData(const channelImage& image, const unsigned char* overlay,
                             unsigned threads, size_t* counts) {
  std::fill(counts, counts + 256, 0);
  if (!mayLackData(image)) return;
  typedef std::vector<size_t> valueCounts;
  const std::vector<valueCounts> parts =
      partsInPixelBands<valueCounts>(image.pixelCount(), threads, [&](size_t from, size_t to) {
        valueCounts part(256);
        std::vector<classRun> runs;
        std::vector<size_t> without;
        for (size_t start = from; start < to; start += blockPixels) {
          // Only the marked pixels are looked at: most of an image is unmarked.
          runs.clear();
          const size_t end = std::min(to, start + blockPixels);
          for (size_t i = start; i < end;) {
            if (!overlay[i]) {
              i++;
              continue;
            }
            size_t j = i + 1;
            while (j < end && overlay[j]) j++;
            runs.push_back({i, j - i, 0});
            i = j;
          }
          pixelsWithoutDataOf(image, runs, true, without);
          for (size_t p : without) part[overlay[p]]++;
        }
        return part;
      });
  for (const valueCounts& part : parts)
    for (int v = 1; v < 256; v++) counts[v] += part[v];
}

std::string markClassName(int value) {
  if (value == 0) return "Unmarked";
  std::string name = markColourName((unsigned char)value);
  name[0] = (char)toupper((unsigned char)name[0]);
  return name;
}

std::string statisticsChannelLabel(const channelImage& image, int channel) {
  const std::string name = image.channelName(channel);
  return "channel " + std::to_string(channel) + (name.empty() ? "" : " (" + name + ")");
}
