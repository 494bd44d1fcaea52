#include "view/densityScale.h"

#include <math.h>

#include <algorithm>

namespace {

// CIE lightness from 75 down to 0. A pixel of one point is then a mid
// grey that shows on the white plot at a glance (a contrast of 2 to 1),
// where a lighter one is lost among scattered dots.
const double lightest = 75, darkest = 0;

// sRGB's byte for a CIE lightness.
unsigned char srgbOfLightness(double lightness) {
  double f = (lightness + 16) / 116;
  double luminance = lightness > 8 ? f * f * f : lightness / 903.3;
  double encoded = luminance <= 0.0031308 ? 12.92 * luminance : 1.055 * pow(luminance, 1 / 2.4) - 0.055;
  return (unsigned char)lround(std::min(1.0, std::max(0.0, encoded)) * 255);
}

struct greyRamp {
  unsigned char byLevel[densityScale::levels];
  greyRamp() {
    for (int k = 0; k < densityScale::levels; k++)
      byLevel[k] = srgbOfLightness(lightest + (darkest - lightest) * k / (densityScale::levels - 1));
  }
};

const size_t directCounts = 1 << 16;

}  // namespace

unsigned char densityScale::grey(int level) {
  static const greyRamp ramp;
  return ramp.byLevel[std::min(levels - 1, std::max(0, level))];
}

// Level k starts at maximum^(k / (levels - 1)): one point is level 0 and the
// maximum the last. With a maximum of 1 every level starts at 1, and a single
// point is as dark as the plain plot draws it.
densityScale::densityScale(uint32_t most) : maximum(most) {
  for (int k = 0; k < levels; k++)
    threshold[k] = most <= 1 ? 1 : (uint32_t)std::min<double>(most, ceil(pow((double)most, (double)k / (levels - 1))));
  threshold[levels - 1] = std::max<uint32_t>(most, 1);
  for (int k = 0; k < levels; k++) greys[k] = grey(k);
  direct.resize(std::min<size_t>((size_t)most + 1, directCounts));
  int k = 0;
  for (size_t count = 1; count < direct.size(); count++) {
    while (k + 1 < levels && threshold[k + 1] <= count) k++;
    direct[count] = (unsigned char)k;
  }
}

int densityScale::levelAbove(uint32_t count) const {
  return (int)(std::upper_bound(threshold, threshold + levels, count) - threshold) - 1;
}
