// The signature of each class of the overlay over all channels, as remote
// sensing trains a classifier with: the mean vector and the covariance
// matrix of its pixels, and how well every two classes can be told apart.
//
// A channel's mean is over the class's pixels measured in it (finite, not
// no data); a covariance of two channels over the pixels measured in both
// (pairwise complete), from those pixels' own means, divided by their
// count less one. A class whose covariance is not positive definite (a
// constant channel, fewer pixels than channels, two channels that move as
// one) is singular: it is named so, and its distances are left out.
//
// Between two classes, with Gaussian classes of those means and
// covariances: the Jeffries-Matusita distance, 2 (1 - exp(-B)) for their
// Bhattacharyya distance B, from 0 to 2; and the transformed divergence,
// 2000 (1 - exp(-D / 8)) for their divergence D, from 0 to 2000. Each over
// all channels and over the plotted pair alone; a pair whose distance over
// all channels is under 1.9 is hard to separate.
#ifndef BIVHIST_VIEWER_STORE_CLASSSIGNATURES_H
#define BIVHIST_VIEWER_STORE_CLASSSIGNATURES_H

#include <stddef.h>

#include <optional>
#include <string>
#include <vector>

#include "viewer/store/channelImage.h"

struct classSignature {
  int value = 0;                     // the overlay value; 0 unmarked
  long long pixels = 0;
  std::vector<long long> counts;     // measured pixels by channel
  std::vector<std::optional<double>> means;
  // Row after row, channels x channels; empty where fewer than two pixels
  // are measured in both channels.
  std::vector<std::optional<double>> covariance;
  // "" when the covariance serves; else why not: "no data in channel 2",
  // "singular", ...
  std::string singular, singularPair;  // over all channels, over the plotted pair
  // The channels whose values lie beyond 2^400 or below 2^-400, whose
  // squares a double does not sum: no covariance with them.
  std::vector<int> outOfRange;
};

struct classSeparation {
  int first, second;  // indices into the signatures
  std::optional<double> jm, divergence, jmPair, divergencePair;
  bool hard() const { return jm && *jm < hardToSeparate; }
  static constexpr double hardToSeparate = 1.9;
};

struct classSignatures {
  std::vector<classSignature> classes;  // the mark colours by value, then unmarked
  std::vector<classSeparation> pairs;   // each two classes, in order
  int channels = 0;
  // The image's channel of each of the signatures' channels, in order.
  std::vector<int> used;
  bool exact = false;  // summed in integers
};

// Signatures over more channels than this are refused: their matrices
// grow as the square.
const int mostSignatureChannels = 64;

// Of `image` under `overlay` (a value a pixel, read as markClass() does),
// with the distances over the pair (xChannel, yChannel) too, where both
// are channels of the image. Throws std::bad_alloc where the memory
// does not hold the sums.
classSignatures computeSignatures(const channelImage& image, const unsigned char* overlay,
                                  int xChannel, int yChannel, unsigned threads);
// The same over the image's channels `used` alone, in that order: the
// signatures' channel i is the image's used[i]. None (no classes) when a
// channel is not the image's, or for more than mostSignatureChannels.
classSignatures computeSignatures(const channelImage& image, const unsigned char* overlay,
                                  const std::vector<int>& used, int xChannel, int yChannel,
                                  unsigned threads);

#endif
