// Undo and Clear marks on a plot of every pixel of two clustered 16-bit
// bands (float with BIVHIST_BENCH_FLOAT=1), 8 megapixels unless
// BIVHIST_BENCH_MP says otherwise: the overlay, the picture and the plot's
// colours put back as the viewer's window does it, against a copy of the
// overlay and against what it did before, a whole compose and a compute.
// The draw of what the undo damaged is timed beside it.
#include <benchmark/benchmark.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include "bench/benchDialog.h"
#include "bench/pairedRounds.h"
#include "bench/ratioReporter.h"
#include "dialog/bivhist.h"
#include "host/host.h"
#include "view/bivHistBox.h"
#include "tests/composedPicture.h"
#include "viewer/store/viewerIO.h"
#include "viewer/windows/plotMarks.h"

namespace {

double seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

unsigned lcg = 2026;
double uniform() {
  lcg = lcg * 1664525u + 1013904223u;
  return (lcg >> 8) / 16777216.0;
}

// Four clusters of the bands' values and a uniform fifth of the pixels.
template <class T>
void clusteredBands(int side, double top, std::vector<T>& a, std::vector<T>& b) {
  const double centres[4][2] = {{0.25, 0.3}, {0.7, 0.25}, {0.45, 0.75}, {0.8, 0.8}};
  const double spreads[4] = {0.03, 0.05, 0.01, 0.04};
  const size_t n = (size_t)side * side;
  a.resize(n), b.resize(n);
  for (size_t i = 0; i < n; i++) {
    const int cluster = (int)(uniform() * 5);
    for (int band = 0; band < 2; band++) {
      double v = cluster == 4 ? uniform()
                              : centres[cluster][band] +
                                    spreads[cluster] * (uniform() + uniform() + uniform() - 1.5) * 2;
      v = v < 0 ? 0 : v > 1 ? 1 : v;
      (band ? b : a)[i] = (T)(std::is_integral<T>::value ? floor(v * top) : v * top);
    }
  }
}

viewerIO* clusteredImageIO(int side) {
  channelImage image;
  image.width = image.height = side;
  const char* floating = getenv("BIVHIST_BENCH_FLOAT");
  if (floating && *floating == '1') {
    std::vector<float> a, b;
    clusteredBands(side, 1000.0, a, b);
    image.channels.emplace_back(std::move(a));
    image.channels.emplace_back(std::move(b));
  } else {
    std::vector<uint16_t> a, b;
    clusteredBands(side, 65535.0, a, b);
    image.channels.emplace_back(std::move(a));
    image.channels.emplace_back(std::move(b));
  }
  image.names = {"band 1", "band 2"};
  viewerIO* io = new viewerIO;
  io->setImage(image);
  return io;
}

const size_t strokePixels = 100000;

struct undoFixture {
  viewerIO* io;
  bivhist* bh;
  std::vector<unsigned char> overlayCopy;
  std::vector<unsigned char> display;  // the whole picture, as an undo once composed it
  size_t first;  // the stroke's points: the plot's from here on, a band of y

  undoFixture() {
    const char* mp = getenv("BIVHIST_BENCH_MP");
    const double megapixels = mp && *mp ? atof(mp) : 8;
    io = clusteredImageIO((int)sqrt(megapixels * 1e6));
    bh = benchDialog(io);
    // Undo takes back at least the stroke, as big as the image is.
    io->marks.undoByteLimit = (size_t)-1;
    io->applyImageParameters(0, 0, 0, true);
    overlayCopy = io->marks.overlay;
    first = bh->histoBox->points.size() / 2;
  }
  // The brush's stroke over the points of a band: their colour, their
  // pixels' marks, the release's redisplay.
  void paint() {
    std::vector<BHPoint>& points = bh->histoBox->points;
    for (size_t i = first; i < first + strokePixels && i < points.size(); i++) {
      points[i].colour = FL_RED;
      io->setPixelInOverlay(points[i].pixelIndex, FL_RED);
    }
    io->applyImageParameters(0, 0, 0, true);
  }
  // As the viewer's window undoes, clears: the overlay, the picture's
  // redisplay, the plot's colours. The last one's time of each part kept.
  double storeSeconds, plotSeconds;
  template <class Change>
  double asTheWindowDoes(Change change) {
    const auto start = std::chrono::steady_clock::now();
    change();
    io->applyImageParameters(0, 0, 0, true);
    storeSeconds = seconds(start);
    plotChangedMarks(bh, *io);
    plotSeconds = seconds(start) - storeSeconds;
    return seconds(start);
  }
  double undo() { return asTheWindowDoes([&] { io->marks.undoStroke(); }); }
  double clear() { return asTheWindowDoes([&] { io->marks.clearMarks(); }); }
  double copyOverlay() {
    const auto start = std::chrono::steady_clock::now();
    memcpy(overlayCopy.data(), io->marks.overlay.data(), io->marks.overlay.size());
    benchmark::DoNotOptimize(overlayCopy.data());
    return seconds(start);
  }
  // What an undo cost before: the whole picture composed and the plot computed.
  double composeAndCompute() {
    const auto start = std::chrono::steady_clock::now();
    composeDisplay(*io, fileprefs->transparency, display);
    bh->computeNewBH();
    return seconds(start);
  }
  // The draw of what the last change damaged, to the X server and back.
  double drawDamaged() {
    const auto start = std::chrono::steady_clock::now();
    Fl::flush();
    waitForServer();
    return seconds(start);
  }
};

undoFixture& fixture() {
  static undoFixture f;
  return f;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_undoStrokeOverOverlayCopy(benchmark::State& state) {
  undoFixture& f = fixture();
  std::vector<double> store, plot;
  pairedRounds(state,
               [&] {
                 f.paint();
                 const double t = f.undo();
                 store.push_back(f.storeSeconds), plot.push_back(f.plotSeconds);
                 return t;
               },
               [&] { return f.copyOverlay(); });
  state.counters["overlay and picture, s"] = median(store);
  state.counters["plot, s"] = median(plot);
}

// Each round computes the plot again, as the old undo did: the stroke is
// made on the new plot.
void BM_undoStrokeOverComposeAndCompute(benchmark::State& state) {
  undoFixture& f = fixture();
  pairedRounds(state, [&] { f.paint(); return f.undo(); }, [&] { return f.composeAndCompute(); });
}

// Three pixels in four marked, as marks opened from a file; a clear of them
// keeps the whole overlay, and its undo puts every mark back.
void markMost(undoFixture& f) {
  std::vector<unsigned char> marks(f.io->marks.overlay.size(), FL_BLUE);
  for (size_t i = 0; i < marks.size(); i += 4) marks[i] = 0;
  f.io->marks.setMarks(marks);
  f.io->applyImageParameters(0, 0, 0, true);
  plotChangedMarks(f.bh, *f.io);
}

void BM_clearOverOverlayCopy(benchmark::State& state) {
  undoFixture& f = fixture();
  markMost(f);
  std::vector<double> store, plot, undos, undoStore, undoPlot;
  pairedRounds(state,
               [&] {
                 const double t = f.clear();
                 store.push_back(f.storeSeconds), plot.push_back(f.plotSeconds);
                 undos.push_back(f.undo());
                 undoStore.push_back(f.storeSeconds), undoPlot.push_back(f.plotSeconds);
                 return t;
               },
               [&] { return f.copyOverlay(); });
  state.counters["overlay and picture, s"] = median(store);
  state.counters["plot, s"] = median(plot);
  state.counters["undo of the clear, s"] = median(undos);
  state.counters["its overlay and picture, s"] = median(undoStore);
  state.counters["its plot, s"] = median(undoPlot);
  f.clear();
  f.io->marks.strokes.clear();
}

void BM_drawAfterUndo(benchmark::State& state) {
  undoFixture& f = fixture();
  std::vector<double> whole;
  for (auto _ : state) {
    f.drawDamaged();
    f.paint();
    f.bh->histoBox->redraw();
    f.drawDamaged();
    f.undo();
    state.SetIterationTime(f.drawDamaged());
    f.bh->histoBox->redraw();
    whole.push_back(f.drawDamaged());
  }
  state.counters["whole plot's draw, s"] = median(whole);
}

BENCHMARK(BM_undoStrokeOverOverlayCopy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);
BENCHMARK(BM_undoStrokeOverComposeAndCompute)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);
BENCHMARK(BM_clearOverOverlayCopy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);
BENCHMARK(BM_drawAfterUndo)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
