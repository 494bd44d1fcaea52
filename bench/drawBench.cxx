// The plot's draw of a million points against a bare loop making the same
// fl_color / fl_point calls for the same pixels, and the cost of a point that
// the visibility test throws away.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include <FL/Fl_Device.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include "bench/benchDialog.h"
#include "bench/pairedRounds.h"
#include "bench/ratioReporter.h"
#include "dialog/bivhist.h"
#include "view/bivHistBox.h"
#include "viewer/store/viewerIO.h"

namespace {

// Notes the calls a draw makes, so that the bare loop repeats them exactly.
class callRecorder : public Fl_Xlib_Graphics_Driver {
public:
  std::vector<Fl_Color> colours;  // one a point: the colour set before it
  std::vector<int> xs, ys;
  Fl_Color current;

protected:
  void color(Fl_Color c) {
    current = c;
    Fl_Xlib_Graphics_Driver::color(c);
  }
  void point(int x, int y) {
    colours.push_back(current);
    xs.push_back(x);
    ys.push_back(y);
  }
};

struct drawFixture {
  viewerIO* io;
  bivhist* bh;
  callRecorder calls;

  drawFixture() : io(benchImageIO(1000)), bh(benchDialog(io)) {
    // One cluster painted, as after a user's stroke; the rest black.
    std::vector<BHPoint>& points = bh->histoBox->points;
    for (BHPoint& p : points)
      if (p.x > 100 && p.x < 140 && p.y < 100) p.colour = FL_RED;
    Fl_Graphics_Driver* display = fl_graphics_driver;
    fl_graphics_driver = &calls;
    bh->window->make_current();
    srandom(1);
    bh->histoBox->draw();
    fl_graphics_driver = display;
  }
};

drawFixture& fixture() {
  static drawFixture f;
  return f;
}

void BM_viewDraw(benchmark::State& state) {
  drawFixture& f = fixture();
  for (auto _ : state) {
    f.bh->window->make_current();
    srandom(1);
    f.bh->histoBox->draw();
    waitForServer();
  }
  state.counters["points"] = (double)f.bh->histoBox->points.size();
  state.counters["drawn"] = (double)f.calls.xs.size();
}

void BM_bareLoop(benchmark::State& state) {
  drawFixture& f = fixture();
  const size_t n = f.calls.xs.size();
  for (auto _ : state) {
    f.bh->window->make_current();
    for (size_t i = 0; i < n; i++) {
      fl_color(f.calls.colours[i]);
      fl_point(f.calls.xs[i], f.calls.ys[i]);
    }
    waitForServer();
  }
}

void bareLoopOnce(drawFixture& f) {
  f.bh->window->make_current();
  const size_t n = f.calls.xs.size();
  for (size_t i = 0; i < n; i++) {
    fl_color(f.calls.colours[i]);
    fl_point(f.calls.xs[i], f.calls.ys[i]);
  }
  waitForServer();
}

void viewDrawOnce(drawFixture& f) {
  f.bh->window->make_current();
  srandom(1);
  f.bh->histoBox->draw();
  waitForServer();
}

double secondsOf(void (*run)(drawFixture&), drawFixture& f) {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  run(f);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Alternating with the bare loop, which takes the X server's share too.
void BM_viewDrawOverBareLoopPaired(benchmark::State& state) {
  drawFixture& f = fixture();
  pairedRounds(state, [&] { return secondsOf(viewDrawOnce, f); },
               [&] { return secondsOf(bareLoopOnce, f); });
}

// The whole plot moved out of the viewport: every point is tested and dropped.
void BM_viewDrawAllDiscarded(benchmark::State& state) {
  drawFixture& f = fixture();
  bivHistBox* view = f.bh->histoBox;
  int x = view->x(), y = view->y();
  view->resize(x + 5000, y + 5000, view->w(), view->h());
  for (auto _ : state) {
    f.bh->window->make_current();
    srandom(1);
    view->draw();
    waitForServer();
  }
  view->resize(x, y, view->w(), view->h());
}

const int repetitions = 7;
BENCHMARK(BM_viewDrawOverBareLoopPaired)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);
BENCHMARK(BM_bareLoop)->Unit(benchmark::kMillisecond)->Repetitions(repetitions)->ReportAggregatesOnly();
BENCHMARK(BM_viewDraw)->Unit(benchmark::kMillisecond)->Repetitions(repetitions)->ReportAggregatesOnly();
BENCHMARK(BM_viewDrawAllDiscarded)->Unit(benchmark::kMillisecond)->Repetitions(repetitions)->ReportAggregatesOnly();

bool declared = declareRatio("BM_viewDraw", "BM_bareLoop", "the view's draw, goal <= 1.15") &&
                declareRatio("BM_viewDrawAllDiscarded", "BM_bareLoop",
                             "a discarded point against a drawn one");

}  // namespace
