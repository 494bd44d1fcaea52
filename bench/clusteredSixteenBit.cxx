#include "bench/clusteredSixteenBit.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include <FL/Fl.H>

#include "view/bivHistBox.h"
#include "viewer/store/viewerIO.h"

namespace {

// Wide enough that the widest brush reaches about a tenth of the densest
// one, the third, whose spread is the smallest.
const double centres[4][2] = {{16000, 20000}, {47000, 17000}, {30000, 44000}, {52000, 50000}};
const double spreads[4] = {20000, 24000, 16000, 22000};

uint32_t state = 2463534242u;
double uniform() {
  state ^= state << 13, state ^= state >> 17, state ^= state << 5;
  return state / 4294967296.0;
}
// Roughly normal; drawn again rather than clamped, which would pile values
// up at the ends of the range.
uint16_t around(double centre, double spread) {
  for (;;) {
    double v = centre + spread * (uniform() + uniform() + uniform() + uniform() - 2) * 1.732;
    if (v >= 0 && v <= 65535) return (uint16_t)(v + 0.5);
  }
}

}  // namespace

double benchMegapixels() {
  const char* asked = getenv("BIVHIST_BENCH_MP");
  const double mp = asked && *asked ? atof(asked) : 8;
  return mp > 0 ? mp : 8;
}

// Four clusters and a uniform fifth of the pixels, scattered over the image.
viewerIO* clusteredSixteenBitIO(double megapixels) {
  const int side = (int)lround(sqrt(megapixels * 1e6));
  const size_t n = (size_t)side * side;
  std::vector<uint16_t> x(n), y(n);
  for (size_t i = 0; i < n; i++) {
    const int cluster = (int)(uniform() * 5);
    if (cluster == 4) {
      x[i] = (uint16_t)(uniform() * 65536), y[i] = (uint16_t)(uniform() * 65536);
    } else {
      x[i] = around(centres[cluster][0], spreads[cluster]);
      y[i] = around(centres[cluster][1], spreads[cluster]);
    }
  }
  channelImage image;
  image.width = image.height = side;
  image.channels.push_back(std::move(x));
  image.channels.push_back(std::move(y));
  image.names = {"band 1", "band 2"};
  viewerIO* io = new viewerIO;
  io->setImage(image);
  return io;
}

void wiggleOverDensestSixteenBitCluster(bivHistBox* view, long event) {
  const double x = centres[2][0], y = centres[2][1];
  double vx, vy;
  int cx = view->x(), cy = view->y() + view->h();
  do view->dataFromPointer(++cx, view->y(), vx, vy);
  while (vx < x && cx < view->x() + view->w());
  do view->dataFromPointer(view->x(), --cy, vx, vy);
  while (vy < y && cy > view->y());
  // A figure of eight, 32 motion events a turn.
  const double t = (event % 32) * 2 * M_PI / 32;
  Fl::e_x = cx + (int)lround(12 * sin(t));
  Fl::e_y = cy + (int)lround(6 * sin(2 * t));
}
