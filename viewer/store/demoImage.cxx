// The demo image: a dim background with four shapes on it. Every region's
// pixels scatter around a centre of their own in (red, green, blue), far
// enough apart that each region is one patch in any plot of two channels.
#include <math.h>

#include <vector>

#include "viewer/store/channelImage.h"

namespace {

struct cluster {
  double r, g, b;
};

const cluster background = {40, 45, 70};
const cluster disc = {205, 60, 50};
const cluster square = {60, 195, 90};
const cluster ring = {195, 190, 40};
const cluster ellipse = {115, 120, 210};

// A fixed generator, so that the demo is the same picture on every machine.
struct demoNoise {
  unsigned state;
  explicit demoNoise(unsigned seed) : state(seed) {}
  double uniform() {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / 16777216.0;
  }
  // Roughly normal with a deviation of one: the sum of four uniforms.
  double normal() { return (uniform() + uniform() + uniform() + uniform() - 2.0) * 1.732; }
};

const cluster& regionAt(int x, int y) {
  double dx = x - 95, dy = y - 85;
  if (dx * dx + dy * dy < 55 * 55) return disc;
  if (x >= 210 && x < 320 && y >= 30 && y < 140) return square;
  double rx = x - 100, ry = y - 215;
  double rr = sqrt(rx * rx + ry * ry);
  if (rr >= 35 && rr < 60) return ring;
  double ex = (x - 270) / 70.0, ey = (y - 215) / 40.0;
  if (ex * ex + ey * ey < 1) return ellipse;
  return background;
}

unsigned char clampToByte(double v) {
  if (v < 0) return 0;
  if (v > 255) return 255;
  return (unsigned char)lround(v);
}

}  // namespace

void makeDemoImage(channelImage& image) {
  const double spread = 9;
  demoNoise noise(20261223u);
  const int width = 380, height = 280;
  std::vector<unsigned char> rgb((size_t)width * height * 3);
  unsigned char* p = rgb.data();
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      const cluster& c = regionAt(x, y);
      *p++ = clampToByte(c.r + spread * noise.normal());
      *p++ = clampToByte(c.g + spread * noise.normal());
      *p++ = clampToByte(c.b + spread * noise.normal());
    }
  }
  image.setInterleaved(width, height, 3, rgb.data());
}
