// The release of a stroke of 500,000 pixels on an 8-megapixel image of four
// clustered 16-bit bands (BIVHIST_BENCH_MP for another size), with four
// plots open on four pairs of them, against the same release with the one
// plot the stroke was made in: the stroke settled and kept for undo, every
// other plot's points recoloured and what that damaged drawn, to the X
// server and back. The ratio is the cost of keeping four plots in step.
#include <benchmark/benchmark.h>

#include <math.h>
#include <stdlib.h>

#include <chrono>
#include <utility>
#include <vector>

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Window.H>

#include "bench/benchDialog.h"
#include "bench/pairedRounds.h"
#include "bench/ratioReporter.h"
#include "dialog/bivhist.h"
#include "host/host.h"
#include "view/bivHistBox.h"
#include "viewer/store/viewerIO.h"
#include "viewer/windows/linkedPlots.h"

namespace {

unsigned lcg = 24;
double uniform() {
  lcg = lcg * 1664525u + 1013904223u;
  return (lcg >> 8) / 16777216.0;
}

// Three clusters and a uniform quarter, each band its own place for them.
viewerIO* fourBandIO(int side) {
  const double centres[3][4] = {{0.2, 0.7, 0.4, 0.9}, {0.8, 0.3, 0.6, 0.2}, {0.5, 0.5, 0.1, 0.5}};
  const size_t n = (size_t)side * side;
  channelImage image;
  image.width = image.height = side;
  for (int band = 0; band < 4; band++) image.channels.emplace_back(std::vector<uint16_t>(n));
  for (size_t i = 0; i < n; i++) {
    const int cluster = (int)(uniform() * 4);
    for (int band = 0; band < 4; band++) {
      double v = cluster == 3 ? uniform() : centres[cluster][band] + 0.06 * (uniform() + uniform() - 1);
      v = v < 0 ? 0 : v > 1 ? 1 : v;
      std::get<std::vector<uint16_t>>(image.channels[band])[i] = (uint16_t)(v * 65535);
    }
  }
  image.names = {"a", "b", "c", "d"};
  viewerIO* io = new viewerIO;
  io->setImage(image);
  return io;
}

double seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const size_t strokePixels = 500000;

struct linkedFixture {
  viewerIO* io;
  linkedPlots* plots;
  std::vector<bivhist*> dialogs;
  int colour = FL_RED;

  linkedFixture() {
    const char* mp = getenv("BIVHIST_BENCH_MP");
    const double megapixels = mp && *mp ? atof(mp) : 8;
    io = fourBandIO((int)sqrt(megapixels * 1e6));
    io->marks.undoByteLimit = (size_t)-1;
    const std::pair<int, int> pairs[] = {{0, 1}, {2, 3}, {1, 2}, {3, 0}};
    for (const auto& pair : pairs) {
      bivhist* bh = benchDialog(io);
      bh->xChannelInput->value(std::to_string(pair.first).c_str());
      bh->yChannelInput->value(std::to_string(pair.second).c_str());
      bh->computeNewBH();
      dialogs.push_back(bh);
    }
    plots = new linkedPlots(*io);
    io->applyImageParameters(0, 0, 0, true);
    Fl::flush();
    waitForServer();
  }
  // The brush's stroke over a band of the first plot's points, in a colour
  // other than the last one's, and its release as the plot makes it; the
  // release and the draws it asks for timed.
  double strokeWith(size_t plotsOpen, bool drawn = true) {
    plots->dialogs.assign(dialogs.begin(), dialogs.begin() + plotsOpen);
    colour = colour == FL_RED ? FL_BLUE : FL_RED;
    std::vector<BHPoint>& points = dialogs[0]->histoBox->points;
    const size_t first = points.size() / 3;
    for (size_t i = first; i < first + strokePixels && i < points.size(); i++) {
      points[i].colour = colour;
      io->setPixelInOverlay(points[i].pixelIndex, (unsigned char)colour);
    }
    const auto start = std::chrono::steady_clock::now();
    io->applyImageParameters(0, 0, 0, true);
    mainViewer->displayCurrentImage();
    if (!drawn) {
      const double t = seconds(start);
      Fl::flush();
      return t;
    }
    Fl::flush();
    waitForServer();
    return seconds(start);
  }
};

linkedFixture& fixture() {
  static linkedFixture f;
  return f;
}

void BM_releaseWithFourPlotsOverOne(benchmark::State& state) {
  linkedFixture& f = fixture();
  pairedRounds(state, [&] { return f.strokeWith(4); }, [&] { return f.strokeWith(1); });
}

// Against the release with two plots, the one painted and one other: the
// cost of each plot more.
void BM_releaseWithFourPlotsOverTwo(benchmark::State& state) {
  linkedFixture& f = fixture();
  pairedRounds(state, [&] { return f.strokeWith(4); }, [&] { return f.strokeWith(2); });
}

// The same without the draws: the store's part and the recolouring alone.
void BM_releaseUndrawnWithFourPlotsOverOne(benchmark::State& state) {
  linkedFixture& f = fixture();
  pairedRounds(state, [&] { return f.strokeWith(4, false); }, [&] { return f.strokeWith(1, false); });
}

}  // namespace

BENCHMARK(BM_releaseUndrawnWithFourPlotsOverOne)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);
BENCHMARK(BM_releaseWithFourPlotsOverTwo)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);
BENCHMARK(BM_releaseWithFourPlotsOverOne)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);
