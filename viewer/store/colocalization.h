// How two channels go together, as fluorescence microscopy measures it,
// over the pixels measured in both (finite, not no data): over the whole
// image, and over each class of the overlay (a mark colour, or unmarked).
//
// - Pearson's r of the values, and Spearman's rank correlation: Pearson's r
//   of their ranks, tied values taking the mean of the ranks they share.
// - The regression line y = slope x + intercept, orthogonal (the major axis
//   of the scatter, which takes both channels' noise alike): the line along
//   which Costes' method steps its thresholds.
// - The thresholds: typed by the user, or by Costes' method. The X
//   threshold T steps down from the class's largest X value, the Y
//   threshold with it along the line (slope T + intercept), until Pearson's
//   r of the pixels at or below both thresholds is zero or less, or cannot
//   be told (a channel constant there): the thresholds are those of that
//   step. T steps over the X range of the class in at most 4096 steps, of 1
//   for integers of a narrower range. The method needs a line that rises:
//   a class whose channels do not correlate positively has no thresholds.
// - Manders' M1 and M2 above the thresholds: the share of the X channel's
//   sum over its pixels above its threshold that lies where Y is above its
//   threshold too, and the same of Y.
// - Li's intensity correlation quotient: the share of pixels whose two
//   differences from their channels' means have the same sign (their
//   product positive), less 0.5; from -0.5 to 0.5.
//
// A figure that a class's values do not define (r of a constant channel,
// anything of a class of no pixels) is left empty, never 0 or NaN.
//
// Integer channels of 8 and 16 bits are summed exactly in integers, as the
// statistics are, with their ranks counted from the values' histograms, on
// several threads (the figures are the same on any number). Other channels
// are summed in doubles as differences from the class's mean, with
// compensated sums, and ranked by sorting, on one thread.
#ifndef BIVHIST_VIEWER_STORE_COLOCALIZATION_H
#define BIVHIST_VIEWER_STORE_COLOCALIZATION_H

#include <stddef.h>

#include <optional>
#include <string>
#include <vector>

#include "viewer/store/channelImage.h"

struct pairFigures {
  long long pixels = 0;  // measured in both channels
  std::optional<double> pearson, spearman, icq;
  std::optional<double> slope, intercept;
  std::optional<double> thresholdX, thresholdY;
  std::optional<double> m1, m2;
  // The channels' means, and their sums of squared differences from them
  // and of the products of both, divided by the pixels: the scatter's
  // second moments.
  std::optional<double> meanX, meanY, varianceX, varianceY, covariance;
};

struct colocalizationSettings {
  // Thresholds typed rather than Costes': the same for every class.
  bool typedThresholds = false;
  double thresholdX = 0, thresholdY = 0;
  unsigned threads = 1;
};

struct colocalizationInput {
  const channelSamples* x = nullptr;
  const channelSamples* y = nullptr;
  std::optional<double> noDataX, noDataY;
  // A value a pixel, read as markClass() does (FL_BLACK unmarked); null:
  // the whole image alone.
  const unsigned char* overlay = nullptr;
};

struct colocalizationResult {
  pairFigures whole;
  std::vector<int> classes;  // the mark colours by value, then 0, unmarked, of those with pixels
  std::vector<pairFigures> byClass;
  bool exact = false;  // summed in integers
};

// Throws std::bad_alloc where the memory does not hold what it needs
// (colocalizationBytes()).
colocalizationResult computeColocalization(const colocalizationInput& input,
                                           const colocalizationSettings& settings);

// What computeColocalization() allocates at most for `pixels` pixels of the
// two channels, with `classes` classes: the ranks of floating values
// take a copy of each class's pairs.
double colocalizationBytes(const channelSamples& x, const channelSamples& y, size_t pixels,
                           int classes, unsigned threads);

#endif
