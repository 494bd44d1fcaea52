// The image pixels a tool in the image view takes: those whose centres lie
// within a disc swept along a segment (the brush), or that a closed outline
// holds (the lasso). Positions are in image pixels, continuous: pixel (i, j)
// covers [i, i + 1) x [j, j + 1) and its centre is (i + 0.5, j + 0.5).
// Whatever reaches past the image's edges takes the pixels within them.
#ifndef BIVHIST_VIEWER_OUTLINEDPIXELS_H
#define BIVHIST_VIEWER_OUTLINEDPIXELS_H

#include <vector>

#include "viewer/store/closedOutline.h"

// The pixels of a width x height image whose centres lie within `radius`
// of the segment from a to b, rim included, row by row.
void pixelsNearSegment(int width, int height, double ax, double ay, double bx, double by,
                       double radius, std::vector<int>& pixels);

// The pixels whose centres `outline` holds, row by row, shared out between threads.
void pixelsInOutline(int width, int height, const closedOutline& outline, unsigned threads,
                     std::vector<int>& pixels);

#endif
