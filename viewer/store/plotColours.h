// The plot's point colours made again from the overlay, as a fresh compute
// would give them, for the points whose pixels changed: an undo, a clear or
// marks opened then change the plot without collecting and sorting it again,
// which also keeps its zoom and its scroll.
#ifndef BIVHIST_VIEWER_PLOTCOLOURS_H
#define BIVHIST_VIEWER_PLOTCOLOURS_H

#include <math.h>
#include <stddef.h>

#include <vector>

#include <FL/Enumerations.H>

#include "view/BHPoint.h"
#include "viewer/store/channelImage.h"
#include "viewer/store/markMixer.h"

// The colour a compute gives a pixel's point: its mark's, or FL_BLACK,
// which the brush erases with, where it has none.
inline BHPColour pointColour(unsigned char mark) { return isMark(mark) ? mark : FL_BLACK; }

// The points a recolouring changed: how many, and the box in data units
// that holds them, for the part of the plot to draw again.
struct recolouredPoints {
  size_t count = 0;
  double minX = HUGE_VAL, maxX = -HUGE_VAL, minY = HUGE_VAL, maxY = -HUGE_VAL;

  void take(const BHPoint& p) {
    count++;
    minX = fmin(minX, p.x), maxX = fmax(maxX, p.x);
    minY = fmin(minY, p.y), maxY = fmax(maxY, p.y);
  }
  void take(const recolouredPoints& other) {
    count += other.count;
    minX = fmin(minX, other.minX), maxX = fmax(maxX, other.maxX);
    minY = fmin(minY, other.minY), maxY = fmax(maxY, other.maxY);
  }
};

// Where the points of a plot of `image`'s channels xChannel and yChannel
// take their colours from `overlay` again.
struct plotOfImage {
  std::vector<BHPoint>& points;  // sorted by cmpBHPoints, as the view keeps them
  const channelImage& image;
  int xChannel, yChannel;
  const std::vector<unsigned char>& overlay;
};

// The points of `pixels` (each at most once) recoloured, found without a
// map from pixels to points: the pixels, ordered by their two values as
// the points are, cost one search of the points a pair of values and one
// scan of that pair's points for their pixel numbers, 24 bytes a pixel
// while it runs. A pixel the plot leaves out (a value not finite, or no
// data) has no point. Many pixels are recoloured as recolourAll does, a
// pass over the points costing less than their searches.
recolouredPoints recolourPixels(const plotOfImage& plot, const std::vector<int>& pixels);

// Whether recolourPixels takes as many pixels on as many points by a pass
// over every point: it then needs no list of them.
bool recolouredByPass(size_t pixels, size_t points);

// Every point recoloured, in a pass shared between threads; with
// `anyMark` false, the overlay is not read: every point is unmarked.
recolouredPoints recolourAll(const plotOfImage& plot, bool anyMark);

#endif
