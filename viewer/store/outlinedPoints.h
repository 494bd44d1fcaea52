// The points of a plot that a closed outline holds, taken in the plot's
// colour: the band of the sorted set between the outline's lowest and
// highest y, shared out between threads, each point judged on its own
// data value. For integer data a run of points of one value pair is
// judged once.
#ifndef BIVHIST_VIEWER_OUTLINEDPOINTS_H
#define BIVHIST_VIEWER_OUTLINEDPOINTS_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "view/BHPoint.h"
#include "viewer/store/closedOutline.h"

// Recolours `paint` every point of `points` (sorted by cmpBHPoints, any
// with a NaN coordinate behind the rest) that `outline` holds, and sets
// the bit of each one's pixel in `held` (pixel p is bit p % 64 of word
// p / 64; a pixel beyond it, or negative, is not set): the pixels of a
// cluster lie all over the picture, and the bits put them in pixel order
// as they are found. The number of points painted.
size_t paintOutlined(std::vector<BHPoint>& points, const closedOutline& outline, BHPColour paint,
                     unsigned threads, std::vector<uint64_t>& held);

// The pixels whose bits are set, in pixel order.
std::vector<int> pixelsOfBits(const std::vector<uint64_t>& bits);

#endif
