/*
 * Gives each pixel the value of the trained class that scores lowest over the chosen channels, or
 * 0 where a sample is unusable or the winner is too far away. Every class is first reduced to a
 * mean and an inverse Cholesky factor, so that a distance becomes a sum of squares; a chi-square
 * quantile supplies the reject bound. Bands of pixels are then scored in blocks, each thread with
 * buffers of its own. A separate step compares such a result with the painted marks.
 */
#include "viewer/store/pixelClassifier.h"

#include <math.h>

#include <Eigen/Dense>
#include <algorithm>

#include "viewer/store/pixelBands.h"

namespace {

// The regularised lower incomplete gamma function P(a, x): its series
// below a + 1, its continued fraction (Lentz) above.
double lowerGamma(double a, double x) {
  if (x <= 0) return 0;
  // Kept as a logarithm, since x^a and the gamma function can each overflow where their quotient
  // does not.
  const double logPrefix = -x + a * log(x) - lgamma(a);
  if (x < a + 1) {
    double term = 1 / a, sum = term;
    for (int n = 1; n < 1000 && fabs(term) > fabs(sum) * 1e-17; n++) {
      term *= x / (a + n);
      sum += term;
    }
    return sum * exp(logPrefix);
  }
  const double tiny = 1e-300;
  double b = x + 1 - a, c = 1 / tiny, d = 1 / b, h = d;
  for (int n = 1; n < 1000; n++) {
    const double an = -n * (n - a);
    b += 2;
    d = an * d + b;
    // Lentz's method divides by d and c in turn; a value near zero is replaced so that neither
    // division blows up.
    if (fabs(d) < tiny) d = tiny;
    c = b + an / c;
    if (fabs(c) < tiny) c = tiny;
    d = 1 / d;
    const double step = d * c;
    h *= step;
    if (fabs(step - 1) < 1e-17) break;
  }
  // The fraction yields the upper part of the integral, hence the complement.
  return 1 - exp(logPrefix) * h;
}

// A class ready for the pixels: its mean, the inverse of its covariance's
// Cholesky factor (lower, row after row), and its log-determinant.
struct preparedClass {
  int value;
  std::vector<double> mean, inverseFactor;
  double logDeterminant;
};

const size_t block = 256;  // pixels taken a channel at a time

}  // namespace

// Bisection on the distribution function, P(k/2, x/2). For level 0.95 and k = 2 the search starts
// on [0, 72] and closes in on 5.99; the upper end doubles first if it does not reach the level. A
// level outside (0, 1), or NaN, gives infinity, which rejects nothing.
double chiSquareQuantile(double level, int k) {
  if (!(level > 0 && level < 1) || k < 1) return HUGE_VAL;
  double lo = 0, hi = k + 10 * sqrt(2.0 * k) + 50;
  while (lowerGamma(k / 2.0, hi / 2) < level) hi *= 2;
  for (int i = 0; i < 200 && hi - lo > 1e-12 * hi; i++) {
    const double mid = (lo + hi) / 2;
    (lowerGamma(k / 2.0, mid / 2) < level ? lo : hi) = mid;
  }
  return (lo + hi) / 2;
}

bool classifyPixels(const channelImage& image, const std::vector<trainedClass>& signatures,
                    const classifyOptions& options, std::vector<unsigned char>& classes,
                    std::string& error) {
  // Worked out in a vector of its own and swapped in on success, so a failure leaves the caller's
  // classes as they were.
  std::vector<unsigned char> out = zerosFaultedInParallel<unsigned char>(
      image.pixelCount(), options.threads ? options.threads : usableThreads());
  if (!classifyPixels(image, signatures, options, out.data(), error)) return false;
  classes.swap(out);
  return true;
}

// `classes` must have room for a byte per pixel of the image. Every check that can fail comes
// before the first write to it.
bool classifyPixels(const channelImage& image, const std::vector<trainedClass>& signatures,
                    const classifyOptions& options, unsigned char* classes, std::string& error) {
  const int k = (int)options.channels.size();
  if (k == 0 || signatures.empty()) {
    error = k == 0 ? "no channel is chosen" : "no class is painted";
    return false;
  }
  for (int c : options.channels)
    if (c < 0 || c >= image.channelCount()) {
      error = "channel " + std::to_string(c) + " does not exist";
      return false;
    }
  const double reject =
      options.rejectLevel > 0 && options.rejectLevel < 1 ? chiSquareQuantile(options.rejectLevel, k)
                                                         : HUGE_VAL;
  // Plain distance is that of an identity covariance; its reject measures
  // the winner's distance in the class's own covariance all the same.
  const bool plain = options.rule == minimumDistance, ownToo = plain && reject < HUGE_VAL;
  std::vector<preparedClass> prepared, own;
  for (const trainedClass& s : signatures) {
    // The sizes must be checked first: the Map below reads k * k numbers from a bare pointer.
    if ((int)s.mean.size() != k || (int)s.covariance.size() != k * k) {
      error = "the signature of class " + std::to_string(s.value) + " is not of " +
              std::to_string(k) + " channels";
      return false;
    }
    const Eigen::MatrixXd cov = Eigen::Map<const Eigen::MatrixXd>(s.covariance.data(), k, k);
    // Pass 0 builds what decides the winner, pass 1 what measures it for the reject. Both lists
    // follow the order of the signatures, so one index serves for both.
    for (int pass = 0; pass < 2; pass++) {
      const bool identity = pass == 0 && plain;
      if (pass == 1 && !ownToo) break;
      Eigen::LLT<Eigen::MatrixXd> llt(identity ? Eigen::MatrixXd::Identity(k, k) : cov);
      // The identity skips this test, so plain distance without a reject also works for a class
      // whose covariance is singular.
      if (!identity && (!cov.allFinite() || llt.info() != Eigen::Success)) {
        error = "the pixels of class " + std::to_string(s.value) +
                " vary in too few ways across the channels chosen for a covariance: paint more "
                "of it, or choose fewer channels";
        return false;
      }
      // With covariance L L^T, the squared length of L^-1 (x - mean) is the squared Mahalanobis
      // distance.
      const Eigen::MatrixXd inverse = llt.matrixL().solve(Eigen::MatrixXd::Identity(k, k));
      preparedClass p{s.value, s.mean, std::vector<double>((size_t)k * k), 0};
      for (int r = 0; r < k; r++)
        for (int c = 0; c < k; c++) p.inverseFactor[(size_t)r * k + c] = inverse(r, c);
      // The determinant is the product of the squared diagonal of L: a diagonal of 2 and 3 gives
      // log 36, about 3.58. The identity gives 0.
      for (int r = 0; r < k; r++) p.logDeterminant += 2 * log(llt.matrixL()(r, r));
      (pass == 0 ? prepared : own).push_back(std::move(p));
    }
  }
  // Each channel's no-data value, read once; a NaN one is any NaN, which
  // the test for a finite value already leaves out.
  std::vector<std::optional<double>> noData(k);
  for (int c = 0; c < k; c++)
    if (image.hasNoData(options.channels[c])) noData[c] = image.noData[options.channels[c]];
  const unsigned threads = options.threads ? options.threads : usableThreads();
  // A block of pixels a class at a time, each loop along the pixels, so
  // that the compiler does several pixels an instruction.
  inPixelBands((size_t)image.pixelCount(), threads, [&](size_t from, size_t to, size_t) {
    std::vector<double> values((size_t)k * block), centred((size_t)k * block), z(block), d2(block),
        best(block), bestDistance(block);
    std::vector<uint32_t> winner(block);
    for (size_t start = from; start < to; start += block) {
      const size_t n = std::min(block, to - start);
      for (int c = 0; c < k; c++)
        std::visit(
            [&](const auto& samples) {
              // The sample type is resolved once per channel and block, not at each pixel, and
              // everything after works on doubles.
              double* out = &values[(size_t)c * block];
              const auto* in = samples.data() + start;
              for (size_t i = 0; i < n; i++) out[i] = (double)in[i];
            },
            image.channels[options.channels[c]]);
      // A NaN score never compares as lower, so a pixel with a NaN sample keeps infinity here and
      // ends up as 0.
      std::fill(best.begin(), best.begin() + n, HUGE_VAL);
      std::fill(winner.begin(), winner.begin() + n, 0);
      // The squared distances of the block in a class's covariance: the
      // squares of L^-1 (x - mean), a row of L^-1 at a time.
      auto distances = [&](const preparedClass& p) {
        for (int c = 0; c < k; c++) {
          const double m = p.mean[c];
          const double* v = &values[(size_t)c * block];
          double* out = &centred[(size_t)c * block];
          for (size_t i = 0; i < n; i++) out[i] = v[i] - m;
        }
        std::fill(d2.begin(), d2.begin() + n, 0.0);
        for (int r = 0; r < k; r++) {
          const double* row = &p.inverseFactor[(size_t)r * k];
          const double first = row[0];
          const double* x0 = &centred[0];
          for (size_t i = 0; i < n; i++) z[i] = first * x0[i];
          // The factor is lower triangular, so row r has nothing past column r.
          for (int c = 1; c <= r; c++) {
            const double l = row[c];
            const double* xc = &centred[(size_t)c * block];
            for (size_t i = 0; i < n; i++) z[i] += l * xc[i];
          }
          for (size_t i = 0; i < n; i++) d2[i] += z[i] * z[i];
        }
      };
      for (size_t j = 0; j < prepared.size(); j++) {
        distances(prepared[j]);
        // Maximum likelihood charges a class for its spread: a distance of 4 with a
        // log-determinant of 3.58 scores 7.58 and loses to 6 with 1.
        const double offset = options.rule == maximumLikelihood ? prepared[j].logDeterminant : 0;
        for (size_t i = 0; i < n; i++) {
          const double score = d2[i] + offset;
          // Strictly lower, so a tie stays with the class listed first.
          const bool better = score < best[i];
          best[i] = better ? score : best[i];
          // Kept without the offset, as the reject bound applies to the distance alone.
          bestDistance[i] = better ? d2[i] : bestDistance[i];
          winner[i] = better ? (uint32_t)j : winner[i];
        }
      }
      if (ownToo) {
        // The winner's own distance, class by class over the pixels it won.
        for (size_t j = 0; j < own.size(); j++) {
          distances(own[j]);
          for (size_t i = 0; i < n; i++)
            if (winner[i] == j) bestDistance[i] = d2[i];
        }
      }
      for (size_t i = 0; i < n; i++) {
        bool measured = best[i] < HUGE_VAL;
        for (int c = 0; c < k && measured; c++) {
          const double v = values[(size_t)c * block + i];
          measured = isfinite(v) && !(noData[c] && v == *noData[c]);
        }
        // Bands do not overlap, so threads write separate bytes without a lock.
        classes[start + i] =
            measured && bestDistance[i] <= reject ? (unsigned char)prepared[winner[i]].value : 0;
      }
    }
  });
  return true;
}

// Rows are the painted classes, columns the assigned ones in the same order, with a last column
// for pixels given a value of no signature, such as the 0 of a rejected one. Pixels whose mark
// belongs to no signature are not counted.
confusionMatrix confusionOf(const std::vector<unsigned char>& marks,
                            const std::vector<unsigned char>& classes,
                            const std::vector<trainedClass>& signatures) {
  confusionMatrix m;
  int index[256];
  std::fill(index, index + 256, -1);
  for (const trainedClass& s : signatures) {
    index[s.value & 0xff] = (int)m.values.size();
    m.values.push_back(s.value);
  }
  const size_t n = m.values.size();
  m.counts.assign(n, std::vector<long long>(n + 1, 0));
  for (size_t i = 0; i < marks.size() && i < classes.size(); i++) {
    const int truth = index[marks[i]];
    if (truth < 0) continue;
    const int got = index[classes[i]];
    m.counts[truth][got < 0 ? n : (size_t)got]++;
  }
  double total = 0, agreed = 0, chance = 0;
  std::vector<double> rows(n, 0), columns(n + 1, 0);
  for (size_t r = 0; r < n; r++)
    for (size_t c = 0; c <= n; c++) {
      total += (double)m.counts[r][c];
      rows[r] += (double)m.counts[r][c];
      columns[c] += (double)m.counts[r][c];
      if (r == c) agreed += (double)m.counts[r][c];
    }
  // With nothing counted the quotients below would be 0 / 0.
  if (total == 0) return m;
  for (size_t r = 0; r < n; r++) chance += rows[r] * columns[r];
  m.accuracy = agreed / total;
  chance /= total * total;
  // Counts of 40, 10 and 20, 30 agree on 0.7; rows of 50, 50 and columns of 60, 40 make 0.5 by
  // chance, so kappa is 0.2 / 0.5 = 0.4. Chance reaches 1 when all pixels fall in one diagonal
  // cell, where the division would fail and the agreement is complete.
  m.kappa = chance < 1 ? (m.accuracy - chance) / (1 - chance) : 1;
  return m;
}
