// Log axes against linear ones on the same plot, in alternating rounds: a
// whole draw (the flush and the server's drawing included), and a brush
// event over the densest cluster. The log axes take the mapping's general
// path, a log10 for each new value.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>

#include <FL/Fl.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Window.H>

#include "bench/benchDialog.h"
#include "bench/pairedRounds.h"
#include "dialog/bivhist.h"
#include "view/bivHistBox.h"
#include "viewer/store/viewerIO.h"

namespace {

struct logFixture {
  viewerIO* io;
  bivhist* bh;
  logFixture() : io(benchImageIO(2000)), bh(benchDialog(io)) {}
  double timed(bool onLog, bool brush, long& event) {
    bivHistBox* view = bh->histoBox;
    view->setLogAxes(onLog, onLog);  // its pass over the points is not timed
    bh->scroll->redraw();
    Fl::flush();
    waitForServer();
    srandom(1);
    const auto start = std::chrono::steady_clock::now();
    if (brush) {
      wiggleOverDensestCluster(view, event++);
      view->handle(FL_PUSH);
      view->handle(FL_RELEASE);
    } else {
      bh->scroll->redraw();
    }
    Fl::flush();
    waitForServer();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
};

logFixture& fixture() {
  static logFixture f;
  return f;
}

void BM_logAxesDrawOverLinear(benchmark::State& state) {
  logFixture& f = fixture();
  long event = 0;
  pairedRounds(state, [&] { return f.timed(true, false, event); }, [&] { return f.timed(false, false, event); });
  state.counters["points"] = (double)f.bh->histoBox->points.size();
}

void BM_logAxesBrushOverLinear(benchmark::State& state) {
  logFixture& f = fixture();
  long event = 0;
  pairedRounds(state, [&] { return f.timed(true, true, event); }, [&] { return f.timed(false, true, event); });
}

BENCHMARK(BM_logAxesDrawOverLinear)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_logAxesBrushOverLinear)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace
