// The plot's points of two channels: one a pixel that holds a finite value
// in both and no data in neither, in pixel order, coloured by its mark.
// Collected between threads, each counting and then filling its own
// stretch of pixels, so that the point vector's pages are first touched
// by the threads that fill them, all at once.
#ifndef BIVHIST_VIEWER_POINTCOLLECTION_H
#define BIVHIST_VIEWER_POINTCOLLECTION_H

#include <vector>

#include "view/BHPoint.h"
#include "viewer/store/channelImage.h"

// The pixels a plot leaves out: those that hold a channel's no-data value,
// and those with a value that is not a finite number.
struct leftOutPixels {
  int noData = 0, nonFinite = 0;
  int total() const { return noData + nonFinite; }
};

// Replaces what `points` held by the points of the two channels, which
// must exist, and sets the ranges of what it kept, when it kept anything.
// A pixel whose value is not finite in one channel and no data in the
// other counts as no data. `threads` stretches of consecutive pixels, one
// a thread; the points and every count are the same for any number.
leftOutPixels collectPoints(const channelImage& image, int xChannel, int yChannel,
                            const std::vector<unsigned char>& overlay, std::vector<BHPoint>& points,
                            double& minX, double& minY, double& maxX, double& maxY, unsigned threads);

// The threads worth collecting `pixels` pixels with: the cores this process
// may run on, or one for an image too small to be worth starting them.
unsigned collectionThreads(int pixels);

#endif
