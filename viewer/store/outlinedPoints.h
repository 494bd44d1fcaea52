// The points of a plot that a closed outline holds, taken in the plot's
// colour: the band of the sorted set between the outline's lowest and
// highest y, shared out between threads, each point judged on its own
// data value. For integer data a run of points of one value pair is
// judged once.
#ifndef BIVHIST_VIEWER_OUTLINEDPOINTS_H
#define BIVHIST_VIEWER_OUTLINEDPOINTS_H

#include <vector>

#include "view/BHPoint.h"
#include "viewer/store/closedOutline.h"

// Recolours `paint` every point of `points` (sorted by cmpBHPoints, any
// with a NaN coordinate behind the rest) that `outline` holds, and gives
// their pixels, in the points' order.
void paintOutlined(std::vector<BHPoint>& points, const closedOutline& outline, BHPColour paint,
                   unsigned threads, std::vector<int>& pixels);

#endif
