/*
 * Works out the pixel count, means and covariance of each mark class over chosen channels, and how
 * far apart each two classes lie. computeSignatures finds the classes that have pixels;
 * sumSignatures then runs signatureSums::band over bands of pixels and merges the parts. Integers
 * of at most 16 bits are summed exactly in one pass; otherwise a first pass finds the means and a
 * second sums differences from them. gaussianOf inverts the covariances, whySingular words why one
 * does not serve, and distances compares the classes. In between, channels go by their position in
 * `used`, not their number in the image.
 */
#include "viewer/store/classSignatures.h"

#include <math.h>

#include <algorithm>
#include <type_traits>

#include <Eigen/Dense>

#include "viewer/store/compensatedSum.h"
#include "viewer/store/markStatistics.h"
#include "viewer/store/pixelBands.h"

namespace {

// Holds count * Σxy without overflow: an int's worth of pixels (below 2^31) times products below
// 2^32 stays below 2^63 in a long long sum, and times the count below 2^94.
typedef __int128 wide;
// Samples lie channel by channel but are summed pixel by pixel. A block is gathered into one
// buffer first, so the type of a channel is looked up once a block and not once a sample.
const size_t blockPixels = 1024;

// Relies on the order of the types in channelSamples: the first four are the 8 and 16-bit
// integers. Reordering that variant would send other types down the exact path.
bool smallIntegers(const channelSamples& s) { return s.index() <= 3; }

template <bool exact>
struct signatureSums {
  typedef std::conditional_t<exact, int, double> value;
  typedef std::conditional_t<exact, long long, double> sum;
  // One class's sums over one band. Pixels measured in every channel add
  // to the complete sums alone; the others to the pairwise ones.
  struct classSums {
    long long pixels = 0, complete = 0;
    std::vector<sum> completeSums, completeProducts;  // by channel; by channel pair, i <= j
    std::vector<long long> pairCounts;                 // by pair (i, j), i <= j
    std::vector<double> low, high;                     // by channel
    std::vector<sum> pairSums, pairProducts;            // Σ x_i over the pixels of (i, j); by pair
    // The ends start crossed, low above high, so a channel with no measured sample leaves them so
    // and does not disturb the minimum and maximum taken over the bands.
    void size(int c) {
      completeSums.assign(c, 0), completeProducts.assign(c * c, 0);
      pairCounts.assign(c * c, 0), pairSums.assign(c * c, 0), pairProducts.assign(c * c, 0);
      low.assign(c, HUGE_VAL), high.assign(c, -HUGE_VAL);
    }
  };

  const channelImage& image;
  const std::vector<int>& used;  // the image's channel of each channel summed
  const unsigned char* overlay;
  const unsigned char* classIndex;
  int classes, channels;
  // Floating values are summed as differences from these, each class's
  // channel means from a first pass: nothing cancels.
  std::vector<double> references;

  // The band's pixels, a block at a time, into each class's sums.
  std::vector<classSums> band(size_t from, size_t to, bool products) const {
    std::vector<classSums> sums(classes);
    for (classSums& s : sums) s.size(channels);
    std::vector<value> values(blockPixels * channels);
    std::vector<uint64_t> measured(blockPixels);
    for (size_t start = from; start < to; start += blockPixels) {
      const size_t n = std::min(to, start + blockPixels) - start;
      // Only the bits are reset. `values` keeps what the last block left where a sample is not
      // measured, so an entry may be read only when its bit is set.
      std::fill(measured.begin(), measured.begin() + n, 0);
      for (int c = 0; c < channels; c++)
        std::visit(
            [&](const auto& samples) {
              for (size_t i = 0; i < n; i++) {
                const auto v = samples[start + i];
                const int k = overlay ? classIndex[overlay[start + i]] : 0;
                if (!image.shown(used[c], v)) continue;
                measured[i] |= (uint64_t)1 << c;
                // The ends are needed by the first pass alone, the one without products; the exact
                // path makes no such pass and leaves them untouched.
                if (!products) {
                  std::vector<double>& low = sums[k].low, &high = sums[k].high;
                  low[c] = std::min(low[c], (double)v), high[c] = std::max(high[c], (double)v);
                }
                // In the first pass the references are all 0, so the values themselves are summed;
                // in the second they are the class's means.
                if constexpr (exact) values[i * channels + c] = (value)v;
                else values[i * channels + c] = (double)v - references[(size_t)k * channels + c];
              }
            },
            image.channels[used[c]]);
      // A shift by 64 is undefined, so the full mask is written out for 64 channels. For 3
      // channels it is 8 - 1 = 7, binary 111.
      const uint64_t all = channels == 64 ? ~(uint64_t)0 : ((uint64_t)1 << channels) - 1;
      for (size_t i = 0; i < n; i++) {
        classSums& s = sums[overlay ? classIndex[overlay[start + i]] : 0];
        s.pixels++;
        const value* v = &values[i * channels];
        if (measured[i] == all) {
          s.complete++;
          for (int a = 0; a < channels; a++) {
            s.completeSums[a] += v[a];
            if (!products) continue;
            // Only the upper half, b from a on, is filled. The cast to `sum` comes before the
            // multiplication since 65535 * 65535 = 4294836225 does not fit an int.
            sum* row = &s.completeProducts[(size_t)a * channels];
            for (int b = a; b < channels; b++) row[b] += (sum)v[a] * v[b];
          }
          continue;
        }
        // A pixel with gaps serves the pairs it has both samples of: of three channels with the
        // middle one missing, it adds to (0, 0), (0, 2) and (2, 2).
        for (int a = 0; a < channels; a++) {
          if (!(measured[i] >> a & 1)) continue;
          // Without products only the diagonal is wanted, which gives each channel's own count and
          // sum.
          const int end = products ? channels : a + 1;
          for (int b = a; b < end; b++) {
            if (!(measured[i] >> b & 1)) continue;
            const size_t ab = (size_t)a * channels + b, ba = (size_t)b * channels + a;
            s.pairCounts[ab]++;
            // The sum of a over the pixels that have both goes to [ab], that of b over the same
            // pixels to [ba], so each pair's means come from just the pixels its products do. On
            // the diagonal the two are one entry, which must be added to once.
            s.pairSums[ab] += v[a];
            if (b != a) s.pairSums[ba] += v[b];
            if (products) s.pairProducts[ab] += (sum)v[a] * v[b];
          }
        }
      }
    }
    return sums;
  }
};

// What a class's sums come to over all the bands.
struct pairTotals {
  long long n = 0;
  long double si = 0, sj = 0, sij = 0;
};

// The covariance's inverse and log-determinant, where it is positive definite.
struct gaussian {
  Eigen::VectorXd mean;
  Eigen::MatrixXd covariance, inverse;
  double logDeterminant = 0;
  // Set at the very end of gaussianOf, so each early return there leaves it false; the inverse and
  // log-determinant count only when it is true.
  bool usable = false;
};

// `channels` are positions among the channels summed, and `all` is the row length of the class's
// full matrix, from which the smaller one is picked.
gaussian gaussianOf(const classSignature& s, const std::vector<int>& channels) {
  gaussian g;
  const int n = (int)channels.size(), all = (int)s.means.size();
  g.mean.resize(n), g.covariance.resize(n, n);
  for (int a = 0; a < n; a++) {
    if (!s.means[channels[a]]) return g;
    g.mean[a] = *s.means[channels[a]];
    for (int b = 0; b < n; b++) {
      const std::optional<double>& c = s.covariance[(size_t)channels[a] * all + channels[b]];
      if (!c) return g;
      g.covariance(a, b) = *c;
    }
  }
  // Positive definite, with its least eigenvalue not lost in the rounding
  // of its greatest: a matrix that rounding alone keeps from singular
  // gives an inverse of noise.
  Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(g.covariance);
  if (eigen.info() != Eigen::Success) return g;
  const Eigen::VectorXd& values = eigen.eigenvalues();
  const double largest = values.maxCoeff(), least = values.minCoeff();
  // Written as !(least > 0) so that a NaN is refused too. For two channels and a greatest
  // eigenvalue of 100, the least must exceed 2e-10.
  if (!(least > 0) || least <= largest * 1e-12 * n) return g;
  // The eigenvectors are orthonormal, so the inverse needs only the reciprocal eigenvalues.
  // Summing logarithms avoids the product of many eigenvalues, which could overflow or vanish.
  g.inverse = eigen.eigenvectors() * values.cwiseInverse().asDiagonal() * eigen.eigenvectors().transpose();
  g.logDeterminant = values.array().log().sum();
  g.usable = isfinite(g.logDeterminant) && g.inverse.allFinite();
  return g;
}

// Why a class's covariance over `channels` does not serve; "" when it does.
std::string whySingular(const classSignature& s, const std::vector<int>& channels,
                        const channelImage& image, const std::vector<int>& used) {
  // The order matters: the causes that name a channel come first, and the later checks may read an
  // optional because the earlier ones have returned if it was empty. The bare "singular" is left
  // for channels that depend on one another.
  const int all = (int)s.means.size();
  auto label = [&](int c) { return statisticsChannelLabel(image, used[c]); };
  for (int c : channels)
    if (!s.means[c]) return "no data in " + label(c);
  for (int c : channels)
    if (std::count(s.outOfRange.begin(), s.outOfRange.end(), c))
      return "values of " + label(c) + " too far from 1 for a covariance";
  for (int a : channels)
    for (int b : channels)
      if (!s.covariance[(size_t)a * all + b])
        return a == b ? "fewer than 2 pixels in " + label(a)
                      : "fewer than 2 pixels in both " + label(a) +
                             " and " + label(b);
  for (int c : channels)
    if (*s.covariance[(size_t)c * all + c] == 0)
      return "singular: " + label(c) + " constant";
  return gaussianOf(s, channels).usable ? "" : "singular";
}

// Jeffries-Matusita distance, 0 to 2, and transformed divergence, 0 to 2000, of two normal
// distributions. One channel with means 0 and 4 and both variances 1 gives b = 16 / 8 = 2, so jm =
// 2 (1 - exp(-2)), about 1.73; the divergence is 4 * 2 * 4 / 2 = 16, so about 1729. Each stays
// unset where it cannot be worked out.
void distances(const gaussian& p, const gaussian& q, std::optional<double>& jm,
               std::optional<double>& divergence) {
  if (!p.usable || !q.usable) return;
  const Eigen::VectorXd d = p.mean - q.mean;
  const Eigen::MatrixXd mid = (p.covariance + q.covariance) / 2;
  Eigen::LDLT<Eigen::MatrixXd> midFactors(mid);
  if (midFactors.info() != Eigen::Success) return;
  // The determinant is the product of the factors' diagonal. An entry not above zero makes the
  // logarithm infinite or NaN, and the isfinite test below then leaves jm unset.
  const double logMid = midFactors.vectorD().array().log().sum();
  const double b = d.dot(midFactors.solve(d)) / 8 + (logMid - (p.logDeterminant + q.logDeterminant) / 2) / 2;
  const double diverged = ((p.covariance - q.covariance) * (q.inverse - p.inverse)).trace() / 2 +
                          d.dot((p.inverse + q.inverse) * d) / 2;
  // Equal classes have b = 0, which rounding can push just below; the max keeps the distance from
  // going negative.
  if (isfinite(b)) jm = 2 * (1 - exp(-std::max(0.0, b)));
  if (isfinite(diverged)) divergence = 2000 * (1 - exp(-std::max(0.0, diverged) / 8));
}

// `out` must already hold one signature for each class, in the order classIndex gives, with its
// value set; the rest is filled in here.
template <bool exact>
void sumSignatures(const channelImage& image, const std::vector<int>& used,
                   const unsigned char* overlay, const unsigned char* classIndex, int classes,
                   unsigned threads, std::vector<classSignature>& out) {
  typedef signatureSums<exact> sums;
  const int channels = (int)used.size();
  sums s = {image, used, overlay, classIndex, classes, channels, {}};
  const size_t n = image.pixelCount();
  typedef std::vector<typename sums::classSums> bandSums;
  std::vector<bool> constantChannel((size_t)classes * channels, false);
  std::vector<std::vector<int>> outOfRange(classes);
  auto runPass = [&](bool products) {
    return partsInPixelBands<bandSums>(n, threads, [&](size_t from, size_t to) { return s.band(from, to, products); });
  };
  if (!exact) {
    // The means first, as references for the differences.
    s.references.assign((size_t)classes * channels, 0);
    constantChannel.assign((size_t)classes * channels, false);
    const std::vector<bandSums> parts = runPass(false);
    for (int k = 0; k < classes; k++)
      for (int c = 0; c < channels; c++) {
        double total[2] = {0, 0};
        long long count = 0;
        for (const bandSums& b : parts) {
          // Complete pixels and the diagonal of the pairwise sums are two separate sets; together
          // they are all the pixels measured in this channel.
          addCompensated(total, (double)b[k].completeSums[c]);
          addCompensated(total, (double)b[k].pairSums[(size_t)c * channels + c]);
          count += b[k].complete + b[k].pairCounts[(size_t)c * channels + c];
        }
        double low = HUGE_VAL, high = -HUGE_VAL;
        for (const bandSums& b : parts) low = std::min(low, b[k].low[c]), high = std::max(high, b[k].high[c]);
        // Values all one have that mean, and no spread, whatever their sums round to.
        constantChannel[(size_t)k * channels + c] = count > 0 && low == high;
        // Beyond these, squared differences summed overflow, or underflow
        // to nothing: the class says so rather than give them.
        const double largest = std::max(fabs(low), fabs(high));
        // At 2^400 a square is 2^800, which leaves room for the sum below a double's limit near
        // 2^1024. A channel of zeros alone passes, as its spread is truly nothing.
        if (count > 0 && (largest > 0x1p400 || (largest > 0 && largest < 0x1p-400) || !isfinite(largest)))
          outOfRange[k].push_back(c);
        // Where all values are one, that value is taken and not the rounded mean, so the
        // differences of the second pass are exactly 0.
        if (count) s.references[(size_t)k * channels + c] = low == high ? low : (total[0] + total[1]) / count;
        // A sum that overflowed would make every difference infinite or NaN; with 0 the values are
        // summed as they are.
        if (!isfinite(s.references[(size_t)k * channels + c])) s.references[(size_t)k * channels + c] = 0;
      }
  }
  // Must follow the block above, since the band sums read the references it sets.
  const std::vector<bandSums> parts = runPass(true);
  for (int k = 0; k < classes; k++) {
    classSignature& sig = out[k];
    sig.counts.assign(channels, 0), sig.means.assign(channels, std::nullopt);
    sig.covariance.assign((size_t)channels * channels, std::nullopt);
    sig.outOfRange = outOfRange[k];
    for (int a = 0; a < channels; a++)
      for (int b = a; b < channels; b++) {
        const size_t ab = (size_t)a * channels + b, ba = (size_t)b * channels + a;
        long long count = 0;
        wide si = 0, sj = 0, sij = 0;       // exact
        double fi[2] = {0, 0}, fj[2] = {0, 0}, fij[2] = {0, 0};  // floating
        for (const bandSums& part : parts) {
          const typename sums::classSums& c = part[k];
          // Added for the first pair alone, or the class's pixels would be counted once for each
          // pair. It takes in pixels with nothing measured, unlike the counts by channel.
          if (a == 0 && b == 0) sig.pixels += c.pixels;
          count += c.complete + c.pairCounts[ab];
          if constexpr (exact) {
            si += (wide)c.completeSums[a] + c.pairSums[ab];
            sj += (wide)c.completeSums[b] + c.pairSums[ba];
            sij += (wide)c.completeProducts[ab] + c.pairProducts[ab];
          } else {
            addCompensated(fi, c.completeSums[a]), addCompensated(fi, c.pairSums[ab]);
            addCompensated(fj, c.completeSums[b]), addCompensated(fj, c.pairSums[ba]);
            addCompensated(fij, c.completeProducts[ab]), addCompensated(fij, c.pairProducts[ab]);
          }
        }
        if (a == b) {
          sig.counts[a] = count;
          if (count > 0) {
            if constexpr (exact) sig.means[a] = (double)((long double)si / count);
            else sig.means[a] = s.references[(size_t)k * channels + a] + (fi[0] + fi[1]) / count;
          }
        }
        // The divisor is count - 1, so with fewer than two pixels the entry stays empty, which is
        // not the same as a covariance of 0.
        if (count < 2) continue;
        if (std::count(outOfRange[k].begin(), outOfRange[k].end(), a) ||
            std::count(outOfRange[k].begin(), outOfRange[k].end(), b))
          continue;
        double c;
        if constexpr (exact) {
          // All in integers up to the division, so only that rounds. For the values 1, 2 and 3: 3
          // * 14 - 6 * 6 = 6, and 6 / 3 / 2 = 1.
          const wide deviations = (wide)count * sij - si * sj;
          c = (double)((long double)deviations / count / (count - 1));
        } else {
          // The differences sum to nearly nothing, so the subtracted term only corrects for a
          // rounded reference. Values 1e9 + 1, + 2 and + 3 become -1, 0 and 1, and give 2 / 2 = 1
          // where squares near 1e18 would have lost it.
          c = ((fij[0] + fij[1]) - (fi[0] + fi[1]) * (fj[0] + fj[1]) / count) / (count - 1);
        }
        if ((a == b && c < 0) || constantChannel[(size_t)k * channels + a] ||
            constantChannel[(size_t)k * channels + b])
          c = 0;
        if (!isfinite(c)) continue;
        sig.covariance[ab] = sig.covariance[ba] = c;
      }
  }
}

}  // namespace

classSignatures computeSignatures(const channelImage& image, const unsigned char* overlay,
                                  int xChannel, int yChannel, unsigned threads) {
  std::vector<int> every(image.channelCount());
  for (int c = 0; c < image.channelCount(); c++) every[c] = c;
  return computeSignatures(image, overlay, every, xChannel, yChannel, threads);
}

classSignatures computeSignatures(const channelImage& image, const unsigned char* overlay,
                                  const std::vector<int>& used, int xChannel, int yChannel,
                                  unsigned threads) {
  classSignatures result;
  const int channels = (int)used.size();
  result.channels = channels;
  result.used = used;
  // Refused input gives a result without classes, so a caller that needs to tell why must check
  // the channels itself.
  if (channels > mostSignatureChannels || channels == 0) return result;
  for (int c : used)
    if (c < 0 || c >= image.channelCount()) return result;
  const size_t n = image.pixelCount();
  size_t counts[256] = {};
  if (overlay) {
    // Each band counts into its own vector, so no two threads write to the same counter.
    const auto parts = partsInPixelBands<std::vector<size_t>>(n, threads, [&](size_t from, size_t to) {
      std::vector<size_t> c(256);
      for (size_t i = from; i < to; i++) c[overlay[i]]++;
      return c;
    });
    for (const auto& part : parts)
      for (int v = 0; v < 256; v++) counts[markClass((unsigned char)v)] += part[v];
  } else {
    counts[0] = n;
  }
  std::vector<int> values;
  // Classes that have pixels, in rising order, with 0 last: for 3, 7 and 0 the list is {3, 7, 0}
  // and class 7 has index 1. Without an overlay class 0 is the whole image.
  for (int v = 1; v < 256; v++)
    if (counts[v]) values.push_back(v);
  if (counts[0]) values.push_back(0);
  unsigned char classIndex[256] = {};
  // A byte whose class has no pixels gets an index past the end, which does no harm since no pixel
  // holds that byte.
  for (int v = 0; v < 256; v++)
    classIndex[v] = (unsigned char)(std::find(values.begin(), values.end(), markClass((unsigned char)v)) - values.begin());
  result.classes.resize(values.size());
  for (size_t k = 0; k < values.size(); k++) result.classes[k].value = values[k];
  bool small = true;
  // One channel of another type puts all of them on the floating path, since products mix the
  // channels.
  for (int c : used) small = small && smallIntegers(image.channels[c]);
  result.exact = small;
  if (small) sumSignatures<true>(image, used, overlay, classIndex, (int)values.size(), threads, result.classes);
  else sumSignatures<false>(image, used, overlay, classIndex, (int)values.size(), threads, result.classes);

  std::vector<int> all(channels), pair;
  for (int c = 0; c < channels; c++) all[c] = c;
  // The plotted pair among the channels summed.
  xChannel = (int)(std::find(used.begin(), used.end(), xChannel) - used.begin());
  yChannel = (int)(std::find(used.begin(), used.end(), yChannel) - used.begin());
  // A plotted channel that is not among those summed, such as -1, is found at the end and gets the
  // index `channels`; the pair is then left out.
  const bool paired = xChannel < channels && yChannel < channels;
  // The same channel on both axes is taken once, as a matrix with it twice would be singular.
  if (paired) pair = xChannel == yChannel ? std::vector<int>{xChannel} : std::vector<int>{xChannel, yChannel};
  // Both run in step with result.classes, so the indices of a pair serve for them too; `plotted`
  // stays empty without a plotted pair.
  std::vector<gaussian> whole, plotted;
  for (classSignature& s : result.classes) {
    s.singular = whySingular(s, all, image, used);
    whole.push_back(gaussianOf(s, all));
    if (paired) {
      s.singularPair = whySingular(s, pair, image, used);
      plotted.push_back(gaussianOf(s, pair));
    }
  }
  // Each two classes once, the earlier first: three give (0, 1), (0, 2) and (1, 2). A pair is
  // listed even when its distances stay unset.
  for (size_t a = 0; a < result.classes.size(); a++)
    for (size_t b = a + 1; b < result.classes.size(); b++) {
      classSeparation p;
      p.first = (int)a, p.second = (int)b;
      distances(whole[a], whole[b], p.jm, p.divergence);
      if (paired) distances(plotted[a], plotted[b], p.jmPair, p.divergencePair);
      result.pairs.push_back(p);
    }
  return result;
}
