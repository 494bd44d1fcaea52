// The statistics of each class of pixels, a mark colour or unmarked: how
// many pixels it holds and, in every channel, the mean, standard deviation,
// minimum and maximum of its measured values (finite, not no data).
//
// They are worked out whole in one pass over the image, and kept after a
// stroke or an undo from that stroke's pixels alone: each moves its samples
// from the class it leaves to the class it joins. Integer channels are
// summed exactly, in 128-bit integers, so that what is kept is what a pass
// would give. Floating channels are summed as differences from a value of
// the class, with compensated (Neumaier) sums, so that data far from zero
// (temperatures in kelvin, elevations) keep their spread, and values taken
// out leave sums as exact as those of the values that stay; a channel with
// values beyond 2^400, whose squares summed over the image could overflow,
// or all below 2^-400, whose squares underflow, is summed in a power of two
// that brings them below 1. A minimum or a
// maximum whose last pixel leaves cannot be kept so: the class is worked
// out again from its pixels, summed from its mean as it stood, when the
// statistics are next read. The reference is thus always within the
// class's range, which bounds what the difference of the sums loses to
// cancellation: for n values at most log2(2n) bits of the variance, 1e-8 of
// the spread for a class of 10^8 pixels, and for data of any ordinary
// spread nothing beyond the last digit. A class that empties starts
// afresh, from nothing.
#ifndef BIVHIST_VIEWER_MARKSTATISTICS_H
#define BIVHIST_VIEWER_MARKSTATISTICS_H

#include <stddef.h>

#include <string>
#include <vector>

#include "viewer/store/channelImage.h"

// What is read of one channel over one class.
struct channelSummary {
  long long count;  // the measured values; the rest are NaN, infinite or no data
  double mean, sd, low, high;  // all 0 when count is 0; sd over the class as a whole (divided by count)
};

class markStatistics {
public:
  // The sums of one channel over one class.
  struct channelSums {
    long long count;
    __int128 sum, squares;  // an integer channel's, exact
    bool referenced;        // a floating channel's reference is set
    double reference;
    double sum2[2], squares2[2];  // a floating channel's, of the differences: value and compensation
    double low, high;
    // How many values are the minimum and the maximum: one of them leaving
    // leaves the others, and the range stands.
    long long lowCount, highCount;
  };
  struct classSums {
    long long pixels;
    // Of them, those without a measured value in any channel: no data.
    long long noData;
    // Worked out again from its pixels at the next read.
    bool stale;
    std::vector<channelSums> channels;
  };
  // By overlay value; what the brush leaves when it erases (0, FL_BLACK) is
  // one class, 0, unmarked.
  classSums classes[256];
  bool valid;  // false: nothing is kept, the next read makes a whole pass
  // The passes over the whole image so far, whole or for stale classes only.
  unsigned passes;
  // By channel, the power of two a floating channel's differences are
  // summed in: 1 but for values so large or so small that their squares
  // overflow or underflow.
  std::vector<double> scales;

  markStatistics() : valid(false), passes(0) {}

  // The image or the whole overlay changed: a whole pass at the next read.
  void forget() {
    valid = false;
    std::vector<noted>().swap(deferred);
    deferredBytes = 0;
  }
  // `count` pixels changed class. Done: each went from `values[i]` to its
  // overlay value now. Undoing (before the overlay is written): from its
  // overlay value to `values[i]`.
  void movePixels(const channelImage& image, const int* pixels, size_t count,
                  const unsigned char* values, const unsigned char* overlay, bool undoing);
  // The same move noted, to be made at the next update(): a stroke's
  // release then costs a copy of its pixels and their classes, not the
  // sums of every channel, while the statistics are not read. The notes
  // take at most about a byte a pixel of the image; beyond that the
  // statistics are forgotten, and the next read makes a pass over the
  // image, which costs less than making so many moves one by one.
  void deferMove(const channelImage& image, const int* pixels, size_t count,
                 const unsigned char* values, const unsigned char* overlay, bool undoing,
                 unsigned threads);
  // The bytes the notes may take; 0: the image's pixel count, 64 MB at least.
  size_t deferLimit = 0;
  // Makes the statistics those of the overlay now: a whole pass when
  // nothing is kept, or when the overlay's own counts of each value
  // (`valueCounts`, 256 of them; may be null) say it changed unseen, else
  // a pass for the stale classes only, if any.
  void update(const channelImage& image, const unsigned char* overlay, const size_t* valueCounts);
  // What update() allocates beyond what is kept: with nothing kept, the
  // sums of every class the counts (null: every class) give pixels, in
  // every channel; 256 classes of a stack of 100,000 pages take 3.3 GB.
  double updateBytes(const channelImage& image, const size_t* valueCounts) const;
  // How many classes the overlay's counts of each value give pixels.
  static int classesCounted(const size_t* valueCounts);

  // The classes that hold pixels, in the order the table shows them: the
  // mark colours by value, then unmarked. Read after update().
  std::vector<int> classesUsed() const;
  // A class's pixels that hold a measured value in some channel.
  long long pixelsWithData(int value) const {
    return classes[value].pixels - classes[value].noData;
  }
  // Over all classes: the pixels without data, and those with, of which
  // the table's shares are.
  long long noDataPixels() const;
  long long dataPixels() const;
  channelSummary summary(const channelImage& image, int value, int channel) const;

private:
  // A move noted: its pixels, each with the class it leaves and the one it joins.
  struct noted {
    std::vector<int> pixels;
    std::vector<unsigned char> from, to;
  };
  std::vector<noted> deferred;
  size_t deferredBytes = 0;
  void makeDeferred(const channelImage& image);
  template <class From, class To>
  void move(const channelImage& image, const int* pixels, size_t count, From fromOf, To toOf);
  void pass(const channelImage& image, const unsigned char* overlay, const bool* which);
  void prepareClass(int value, int channels, bool keepReferences);
  // Something is kept, and the counts (if given) say the overlay is as
  // the statistics last saw it.
  bool keptMatches(const size_t* valueCounts) const;
  // Sets the scales the values seen call for; true if one is not 1.
  bool chooseScales(const channelImage& image);
};

inline int markClass(unsigned char value) { return value == 56 ? 0 : value; }

// "Red", "Green", ... as the dialog's colour menu names them, "Colour 9"
// for another value, "Unmarked" for 0.
std::string markClassName(int value);

// The pixels of `image` without a measured value in any channel, every
// sample NaN, infinite or no data: a pixel with data in one channel has
// something to tell, and no plot can hold a pixel without. The shares of
// the marks are of the other pixels. Counted on `threads` threads.
size_t pixelsWithoutData(const channelImage& image, unsigned threads);
// Of those, the ones under each overlay value but 0, into `counts` (256 of
// them; counts[0] is left 0): a mark's share is of its pixels with data.
void markedPixelsWithoutData(const channelImage& image, const unsigned char* overlay,
                             unsigned threads, size_t* counts);

// "channel 2 (blue)", or "channel 2" when it has no name: what the table's
// and the CSV's columns call a channel.
std::string statisticsChannelLabel(const channelImage& image, int channel);

#endif
