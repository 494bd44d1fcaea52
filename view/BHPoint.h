// The point record of the bivariate histogram and its order.
#ifndef BIVHIST_VIEW_BHPOINT_H
#define BIVHIST_VIEW_BHPOINT_H

#include <math.h>
#include <stdint.h>

// An FLTK colour index (Fl_Color), 32 bits wide.
typedef uint32_t BHPColour;

struct BHPoint {
  BHPColour colour;  // drawing colour; the brush overwrites it
  int32_t pixelIndex;  // source pixel, as the host's overlay numbers it
  double x;  // value in the X channel
  double y;  // value in the Y channel
};

// Such points are no part of cmpBHPoints' order: they are kept behind the rest.
inline bool hasNaNCoordinate(const BHPoint& p) { return isnan(p.x) || isnan(p.y); }

// y first, then x. Not a strict weak order once a coordinate is NaN, so
// whoever sorts with it keeps such points out of the sorted range.
struct cmpBHPoints {
  bool operator()(const BHPoint& a, const BHPoint& b) const {
    if (a.y < b.y) return true;
    if (a.y > b.y) return false;
    return a.x < b.x;
  }
};

#endif
