#include "bench/benchDialog.h"

#include <math.h>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include "bivhistDialog.h"
#include "host/host.h"
#include "view/bivHistBox.h"
#include "viewer/store/viewerIO.h"

namespace {
class nullViewer : public imageViewer {
public:
  void displayCurrentImage() {}
};
nullViewer viewer;
preferences prefs;
}  // namespace

namespace {
const double centres[4][3] = {{60, 70, 80}, {180, 60, 120}, {120, 190, 40}, {200, 200, 200}};
const double spreads[4] = {12, 20, 8, 16};
unsigned state = 12345;
double uniform() {
  state = state * 1664525u + 1013904223u;
  return (state >> 8) / 16777216.0;
}
// Roughly normal, deviation `spread`, and clamped to a byte.
unsigned char around(double centre, double spread) {
  double v = centre + spread * (uniform() + uniform() + uniform() + uniform() - 2) * 1.732;
  return (unsigned char)(v < 0 ? 0 : v > 255 ? 255 : v + 0.5);
}
}  // namespace

// Four clusters of different sizes and a uniform fifth of the pixels, each
// channel with noise of its own: a photograph's kind of value space.
viewerIO* benchImageIO(int side) {
  std::vector<unsigned char> samples((size_t)side * side * 3);
  for (size_t i = 0; i < samples.size(); i += 3) {
    int cluster = (int)(uniform() * 5);
    for (int c = 0; c < 3; c++)
      samples[i + c] = cluster == 4 ? (unsigned char)(uniform() * 256)
                                    : around(centres[cluster][c], spreads[cluster]);
  }
  channelImage image;
  image.setInterleaved(side, side, 3, samples.data());
  viewerIO* io = new viewerIO;
  io->setImage(image);
  return io;
}

bivhist* benchDialog(viewerIO* io) {
  prefs.transparency = 0.3;
  IOBlackBox = io;
  mainViewer = &viewer;
  fileprefs = &prefs;
  bivhist* bh = make_bivhist_dialog();
  bh->window->wait_for_expose();
  Fl::check();
  bh->computeNewBH();
  Fl::check();
  return bh;
}

void waitForServer() { XSync(fl_display, False); }

void wiggleOverDensestCluster(bivHistBox* view, long event) {
  // The third cluster has the smallest spread.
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
