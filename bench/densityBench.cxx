// The shaded draw against the point-by-point draw of the same points in a
// real window, at 1 M and 24 M points, each round alternating the two.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>

#include "bench/benchDialog.h"
#include "bench/pairedRounds.h"
#include "dialog/bivhist.h"
#include "view/bivHistBox.h"
#include "viewer/store/viewerIO.h"

namespace {

struct densityFixture {
  bivhist* bh;
  explicit densityFixture(int side) : bh(benchDialog(benchImageIO(side))) {
    // One cluster painted, as after a user's stroke; the rest unpainted.
    for (BHPoint& p : bh->histoBox->points)
      if (p.x > 100 && p.x < 140 && p.y < 100) p.colour = FL_RED;
  }
};

double drawSeconds(densityFixture& f, bool density) {
  f.bh->densityButton->value(density);
  f.bh->histoBox->densityMaximum = 0;  // a whole draw, setting its scale
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  f.bh->window->make_current();
  srandom(1);
  f.bh->histoBox->draw();
  waitForServer();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  f.bh->densityButton->value(0);
  return seconds;
}

void shadedOverPoints(benchmark::State& state, densityFixture& f) {
  pairedRounds(state, [&] { return drawSeconds(f, true); }, [&] { return drawSeconds(f, false); });
  state.counters["points"] = (double)f.bh->histoBox->points.size();
}

void BM_densityOverPointDraw1M(benchmark::State& state) {
  static densityFixture f(1000);
  shadedOverPoints(state, f);
}

void BM_densityOverPointDraw24M(benchmark::State& state) {
  static densityFixture f(4899);  // 24,000,201 points
  shadedOverPoints(state, f);
}

BENCHMARK(BM_densityOverPointDraw1M)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);
BENCHMARK(BM_densityOverPointDraw24M)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);

}  // namespace
