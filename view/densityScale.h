// The shading's colours: how many points fall at one pixel, on a
// logarithmic scale from the lightest grey for one point to black for the
// most of the draw, white for none. Light to dark in even steps of
// lightness, so that equal ratios of counts look equally far apart and the
// mark colours stand out on every shade. Whatever shows the scale (a colour
// bar) takes its colours from here too.
#ifndef BIVHIST_VIEW_DENSITYSCALE_H
#define BIVHIST_VIEW_DENSITYSCALE_H

#include <stdint.h>

#include <vector>

class densityScale {
public:
  static const int levels = 256;
  uint32_t maximum;

  // `maximum` is the largest count to be shown; 0 shows nothing but white.
  explicit densityScale(uint32_t maximum);

  // 0 for one point, levels - 1 for the maximum and beyond; -1 for none.
  int level(uint32_t count) const {
    if (count == 0) return -1;
    if (count < direct.size()) return direct[count];
    return levelAbove(count);
  }
  void shade(uint32_t count, unsigned char rgb[3]) const {
    int k = level(count);
    rgb[0] = rgb[1] = rgb[2] = k < 0 ? 255 : greys[k];
  }
  // The grey of a level, the same on all three channels.
  static unsigned char grey(int level);

private:
  // threshold[k]: the least count of level k.
  uint32_t threshold[levels];
  // The level of each small count, looked up rather than searched: a
  // draw asks for one per pixel.
  std::vector<unsigned char> direct;
  unsigned char greys[levels];

  int levelAbove(uint32_t count) const;
};

#endif
