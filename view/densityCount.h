// The shaded plot's counts: the points of a view at each pixel of its
// viewport, through the point draw's own mapping. Unpainted points are
// counted; a painted one is remembered so that it shows in its colour.
#ifndef BIVHIST_VIEW_DENSITYCOUNT_H
#define BIVHIST_VIEW_DENSITYCOUNT_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

class bivHistBox;

struct densityCount {
  int left, top, width, height;  // the viewport, in window coordinates
  std::vector<uint32_t> counts;  // unpainted points at each pixel, row by row
  std::vector<uint32_t> painted;  // 1 + the index of the last painted point there, or 0
  // The painted points at each pixel: when the brush erases the last one,
  // the pixel shows its count again, and only when others stay must they
  // be looked for.
  std::vector<uint32_t> paintedHere;
  uint32_t maximum;  // the largest of counts
  // The view's place and cells when it was counted: the brush keeps the
  // count up only for the same ones.
  int viewX, viewY, viewW, viewH;
  double xCorrection, yCorrection;

  densityCount()
      : left(0), top(0), width(0), height(0), maximum(0), viewX(0), viewY(0), viewW(0), viewH(0),
        xCorrection(0), yCorrection(0) {}
};

// How the count shares its work: between up to how many threads, each
// given no fewer points than this. The defaults suit the machine; tests
// take small ones to share small sets.
struct densityPlan {
  unsigned threads;
  size_t pointsPerThread;
};
densityPlan defaultDensityPlan();

// Counts with the corrections and viewport of the view's last draw; the
// result is the same whatever the plan.
void countDensity(const bivHistBox& view, const densityPlan& plan, densityCount& out);

// The jitter of the point at `index` in the shaded draw, as fractions of
// its cell in [0, 1]: a hash of the index rather than a sequence, so that
// every draw and every thread puts a point at the same pixel, and a redraw
// of part of the plot matches the rest.
inline void densityJitter(size_t index, double& fx, double& fy) {
  uint64_t z = (uint64_t)(index + 1) * 0x9E3779B97F4A7C15ull;  // splitmix64
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // Two 31-bit values over 2^31 - 1, as the point draw takes random()'s,
  // by a product rather than a division: a division a value is most of the
  // cost of counting a point.
  const double unit = 1 / 2147483647.0;
  fx = (double)(int64_t)(z >> 33) * unit;
  fy = (double)(int64_t)((z >> 2) & 0x7fffffff) * unit;
}

#endif
