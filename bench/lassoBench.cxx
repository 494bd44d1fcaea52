// The plot's lasso at its release, over the densest cluster of the two-band
// 16-bit image of BIVHIST_BENCH_MP megapixels (120.56 for a Sentinel-2
// tile: run it under flock /tmp/bivhist-big.lock): the points it holds
// found between threads, recoloured, written to the overlay and the stroke
// ended, against one core's pass over every point testing the same circle
// by its distance, the least a lasso's release could do without the band.
// Then the draw of the plot that follows, alone. And the outline's cost
// against its vertices: a circle of 10^5 vertices against one of 100,
// over the same points.
#include <benchmark/benchmark.h>

#include <math.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Window.H>

#include "bench/benchDialog.h"
#include "bench/clusteredSixteenBit.h"
#include "bench/pairedRounds.h"
#include "dialog/bivhist.h"
#include "host/host.h"
#include "view/bivHistBox.h"
#include "viewer/store/closedOutline.h"
#include "viewer/store/outlinedPoints.h"
#include "viewer/store/pixelBands.h"
#include "viewer/store/viewerIO.h"
#include "viewer/windows/imageView.h"
#include "viewer/windows/plotOutline.h"

namespace {

// The densest cluster's middle, and a radius that holds about a twelfth
// of the points: 10^7 of a 120-megapixel image's.
const double middleX = 30000, middleY = 44000, radius = 9300;

void circle(int vertices, std::vector<double>& xs, std::vector<double>& ys) {
  xs.clear(), ys.clear();
  for (int i = 0; i < vertices; i++) {
    const double a = 2 * M_PI * i / vertices;
    // A hand's wobble, so that the edges are not a regular polygon's.
    const double r = radius * (1 + 0.01 * sin(37.0 * a));
    xs.push_back(floor(middleX + r * cos(a))), ys.push_back(floor(middleY + r * sin(a)));
  }
}

struct lassoFixture {
  viewerIO* io;
  bivhist* bh;
  Fl_Window* window;
  imageView* view;
  preferences prefs;
  int round;

  lassoFixture() : io(clusteredSixteenBitIO(benchMegapixels())), bh(benchDialog(io)), round(0) {
    prefs.transparency = 0.3;
    fileprefs = &prefs;
    window = new Fl_Window(700, 420, 560, 400, "lasso");
    view = new imageView(0, 0, 560, 400, io);
    window->end();
    io->applyImageParameters(0, 0, 0, true);
    window->show();
    window->wait_for_expose();
    Fl::check();
    IOBlackBox = io, mainViewer = view;
  }
  // The release's own work: the held points painted, the overlay
  // written through the host, the stroke ended. Each round in another
  // colour, so that every pixel changes.
  size_t painted = 0;
  double releaseSeconds(int vertices) {
    std::vector<double> xs, ys;
    circle(vertices, xs, ys);
    const BHPColour paint = 1 + round++ % 6;
    const auto start = std::chrono::steady_clock::now();
    painted = plotOutline::paintInside(*bh->histoBox, xs, ys, paint, usableThreads());
    io->applyImageParameters(0, 0, 0, true);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  double drawSeconds() {
    const auto start = std::chrono::steady_clock::now();
    Fl::flush();
    waitForServer();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  size_t scanned = 0;
  double scanSeconds() {
    const auto start = std::chrono::steady_clock::now();
    size_t held = 0;
    const double r2 = radius * radius;
    for (const BHPoint& p : bh->histoBox->points) {
      const double dx = p.x - middleX, dy = p.y - middleY;
      held += dx * dx + dy * dy <= r2;
    }
    scanned = held;
    benchmark::DoNotOptimize(held);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  double selectSeconds(int vertices) {
    std::vector<double> xs, ys;
    circle(vertices, xs, ys);
    const auto start = std::chrono::steady_clock::now();
    const closedOutline outline(xs, ys);
    std::vector<uint64_t> held = zerosFaultedInParallel<uint64_t>((io->marks.overlay.size() + 63) / 64, usableThreads());
    paintOutlined(bh->histoBox->points, outline, 1 + round++ % 6, usableThreads(), held);
    benchmark::DoNotOptimize(held.data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
};

lassoFixture& fixture() {
  static lassoFixture f;
  return f;
}

void BM_lassoReleaseOverSerialScan16Bit(benchmark::State& state) {
  lassoFixture& f = fixture();
  std::vector<double> times, draws;
  pairedRounds(state, [&] {
    times.push_back(f.releaseSeconds(200));
    draws.push_back(f.drawSeconds());
    return times.back();
  }, [&] { return f.scanSeconds(); });
  std::sort(times.begin(), times.end());
  std::sort(draws.begin(), draws.end());
  state.counters["ms a release"] = times[times.size() / 2] * 1000;
  state.counters["ms the draw after"] = draws[draws.size() / 2] * 1000;
  state.counters["points held"] = (double)f.painted;
  state.counters["megapixels"] = f.io->marks.overlay.size() / 1e6;
}

void BM_lassoOf100000VerticesOver100(benchmark::State& state) {
  lassoFixture& f = fixture();
  std::vector<double> many, few;
  pairedRounds(state, [&] {
    many.push_back(f.selectSeconds(100000));
    return many.back();
  }, [&] {
    few.push_back(f.selectSeconds(100));
    return few.back();
  });
  std::sort(many.begin(), many.end());
  std::sort(few.begin(), few.end());
  state.counters["ms 10^5 vertices"] = many[many.size() / 2] * 1000;
  state.counters["ms 100 vertices"] = few[few.size() / 2] * 1000;
}

BENCHMARK(BM_lassoReleaseOverSerialScan16Bit)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
BENCHMARK(BM_lassoOf100000VerticesOver100)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

}  // namespace
