// Every pixel given the class of the mark colours it is nearest, by one of
// three rules over the channels chosen, from each class's signature: its
// mean and covariance over those channels. A pixel farther from its class
// than a chi-square level allows is left unclassified (0), and so is one
// without a measured value in every channel chosen.
#ifndef BIVHIST_VIEWER_STORE_PIXELCLASSIFIER_H
#define BIVHIST_VIEWER_STORE_PIXELCLASSIFIER_H

#include <string>
#include <vector>

#include "viewer/store/channelImage.h"

struct trainedClass {
  int value;                       // the mark colour the class is painted in
  std::vector<double> mean;        // a value a channel chosen
  std::vector<double> covariance;  // k x k, row after row
};

enum classifyRule {
  minimumDistance,    // the nearest mean, in plain distance
  mahalanobis,        // the nearest mean in each class's own covariance
  maximumLikelihood,  // the greatest Gaussian likelihood: Mahalanobis plus the log-determinant
};

struct classifyOptions {
  classifyRule rule = maximumLikelihood;
  std::vector<int> channels;  // the channels chosen, in the signatures' order
  // The chi-square probability beyond which a pixel is rejected, of its
  // Mahalanobis distance to the class it would take (0.99: the farthest
  // 1 % of a Gaussian class); 0 or 1 rejects nothing.
  double rejectLevel = 0;
  unsigned threads = 0;  // 0: every core this process may use
};

// The value below which `level` of a chi-square of `k` degrees of freedom lies.
double chiSquareQuantile(double level, int k);

// `classes` (the image's size) set to each pixel's class value, 0 for
// none. False, and `error`, for signatures that do not fit the channels
// or a covariance that is not positive definite (a class of too few or
// too alike pixels).
bool classifyPixels(const channelImage& image, const std::vector<trainedClass>& signatures,
                    const classifyOptions& options, std::vector<unsigned char>& classes,
                    std::string& error);
// The same into `classes`, a byte for each of the image's pixels, every one
// written: a band of a larger image classified in its place. Each pixel's
// class depends on its own values alone, so bands give what the whole does.
bool classifyPixels(const channelImage& image, const std::vector<trainedClass>& signatures,
                    const classifyOptions& options, unsigned char* classes, std::string& error);

// The training pixels (marked in a signature's colour) against what they
// were classified as: counts[i][j] of class i taken as class j, the last
// column the unclassified; with the overall accuracy and Cohen's kappa.
struct confusionMatrix {
  std::vector<int> values;  // the classes, in the signatures' order
  std::vector<std::vector<long long>> counts;
  double accuracy = 0, kappa = 0;
};
confusionMatrix confusionOf(const std::vector<unsigned char>& marks,
                            const std::vector<unsigned char>& classes,
                            const std::vector<trainedClass>& signatures);

#endif
