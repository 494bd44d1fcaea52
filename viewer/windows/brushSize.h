// How much of the screen the brush in data units covers: a circle of the pen's
// radius in the data units of the axis whose range is the smaller for its
// size, and so on channels of very different ranges a line along the other.
#ifndef BIVHIST_VIEWER_BRUSHSIZE_H
#define BIVHIST_VIEWER_BRUSHSIZE_H

class bivHistBox;

// The width and height in pixels of what the brush paints around the
// pointer on `plot` at its present size, for a pen of `pen` pixels; not a
// finite number where a range is empty or not a number.
void brushPixels(const bivHistBox& plot, double pen, double& across, double& down);

// Under this many pixels across on either axis, the brush is a line that
// the user can hardly aim.
const double thinBrush = 3;

#endif
