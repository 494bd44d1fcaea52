// The plot's draw of a million points against a bare loop making the same
// fl_color / fl_point calls for the same pixels, and the cost of a point that
// the visibility test throws away.
#include <benchmark/benchmark.h>

#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Device.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include "bench/benchDialog.h"
#include "bench/pairedRounds.h"
#include "bench/ratioReporter.h"
#include "dialog/bivhist.h"
#include "view/bivHistBox.h"
#include "view/pixelMapping.h"
#include "view/pointSort.h"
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

bool declared = declareRatio("BM_viewDraw", "BM_bareLoop", "the view's draw, composed; the points' loop was 1.07") &&
                declareRatio("BM_viewDrawAllDiscarded", "BM_bareLoop",
                             "a discarded point against a drawn one");

}  // namespace

// What a draw costs where only part of the plot can show, each against one
// full draw at fit in the same rounds: a reset after a zoom, a 20 x 20
// expose, and the plot zoomed 8x, in the middle of the value space and over
// its densest cluster. The points are made here, sorted, without an image:
// BIVHIST_BENCH_MP millions of them (8 by default; 120 for a Sentinel-2
// tile, which needs about 3 GB).
namespace {

// Four clusters of 8-bit values and a uniform fifth, as benchImageIO's.
const double clusterCentres[4][2] = {{60, 70}, {180, 60}, {120, 190}, {200, 200}};
const double clusterSpreads[4] = {12, 20, 8, 16};
const int densest = 2;

size_t scalePoints() {
  const char* wanted = getenv("BIVHIST_BENCH_MP");
  double millions = wanted ? atof(wanted) : 8;
  return (size_t)((millions > 0 ? millions : 8) * 1e6);
}

std::vector<BHPoint> clusteredPoints(size_t n) {
  std::vector<BHPoint> points(n);
  unsigned state = 777;
  auto uniform = [&] {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / 16777216.0;
  };
  auto around = [&](double centre, double spread) {
    double v = centre + spread * (uniform() + uniform() + uniform() + uniform() - 2) * 1.732;
    return floor(v < 0 ? 0 : v > 255 ? 255 : v + 0.5);
  };
  for (size_t i = 0; i < n; i++) {
    int cluster = (int)(uniform() * 5);
    BHPoint& p = points[i];
    p.colour = FL_BLACK;
    p.pixelIndex = (int32_t)i;
    p.x = cluster == 4 ? floor(uniform() * 256) : around(clusterCentres[cluster][0], clusterSpreads[cluster]);
    p.y = cluster == 4 ? floor(uniform() * 256) : around(clusterCentres[cluster][1], clusterSpreads[cluster]);
    if (cluster == 0) p.colour = FL_RED;  // one cluster painted, as after a stroke
  }
  sortBHPoints(points.data(), points.data() + n);
  return points;
}

struct scaleFixture {
  viewerIO* io;
  bivhist* bh;
  scaleFixture() : io(benchImageIO(16)), bh(benchDialog(io)) {
    bivHistBox* view = bh->histoBox;
    view->points = clusteredPoints(scalePoints());
    view->minX = view->minY = 0;
    view->maxX = view->maxY = 255;
    view->isInteger = true;
    flushed();
  }
  void flushed() {
    Fl::flush();
    waitForServer();
  }
  double timedFlush() {
    srandom(1);
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    flushed();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  double fullDraw() {
    bh->scroll->redraw();
    return timedFlush();
  }
  // Zoomed in 8x about the viewport's centre, then scrolled until the
  // densest cluster is there, when asked.
  void zoom8x(bool overDensest) {
    for (int i = 0; i < 3; i++) bh->enlargeHisto(), flushed();
    if (!overDensest) return;
    bivHistBox* view = bh->histoBox;
    Fl_Scroll* s = bh->scroll;
    const pixelMapping mapping(*view);
    int cx = (int)mapping.columnOf(clusterCentres[densest][0]);
    int cy = (int)mapping.rowOf(clusterCentres[densest][1]);
    s->scroll_to(s->xposition() + cx - (s->x() + s->w() / 2), s->yposition() + cy - (s->y() + s->h() / 2));
    flushed();
  }
  void fit() {
    bh->fitHisto();
    flushed();
  }
};

scaleFixture& scale() {
  static scaleFixture f;
  return f;
}

const int scaleRounds = scalePoints() > 24000000 ? 3 : 10;

void BM_resetAfterZoomOverFullDraw(benchmark::State& state) {
  scaleFixture& f = scale();
  pairedRounds(state,
               [&] {
                 f.bh->enlargeHisto();
                 f.flushed();
                 f.bh->fitHisto();
                 return f.timedFlush();
               },
               [&] { return f.fullDraw(); });
  state.counters["points"] = (double)f.bh->histoBox->points.size();
}

void BM_expose20x20OverFullDraw(benchmark::State& state) {
  scaleFixture& f = scale();
  const bivHistBox* view = f.bh->histoBox;
  pairedRounds(state,
               [&] {
                 f.bh->window->damage(FL_DAMAGE_EXPOSE, view->x() + view->w() / 2,
                                      view->y() + view->h() / 2, 20, 20);
                 return f.timedFlush();
               },
               [&] { return f.fullDraw(); });
}

void zoomedOverFullDraw(benchmark::State& state, bool overDensest) {
  scaleFixture& f = scale();
  pairedRounds(state,
               [&] {
                 f.zoom8x(overDensest);
                 double seconds = f.fullDraw();
                 f.fit();
                 return seconds;
               },
               [&] { return f.fullDraw(); });
}
void BM_zoomed8xOverFullDraw(benchmark::State& state) { zoomedOverFullDraw(state, false); }
void BM_zoomed8xOnDensestOverFullDraw(benchmark::State& state) { zoomedOverFullDraw(state, true); }

// The plot's whole draw, composed and sent as one image, against the same
// draw sent point by point (the loop it stands for), in alternating rounds;
// the time a round is the composed draw's, the flush and the server's
// drawing of it included.
void BM_fullDrawOverPointByPoint(benchmark::State& state) {
  scaleFixture& f = scale();
  bivHistBox* view = f.bh->histoBox;
  pairedRounds(state,
               [&] {
                 view->drawPointByPoint = false;
                 return f.fullDraw();
               },
               [&] {
                 view->drawPointByPoint = true;
                 double seconds = f.fullDraw();
                 view->drawPointByPoint = false;
                 return seconds;
               });
  state.counters["points"] = (double)view->points.size();
  state.counters["threads"] = view->picture.threads;
}

BENCHMARK(BM_fullDrawOverPointByPoint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(scaleRounds);
BENCHMARK(BM_resetAfterZoomOverFullDraw)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(scaleRounds);
BENCHMARK(BM_expose20x20OverFullDraw)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(scaleRounds);
BENCHMARK(BM_zoomed8xOverFullDraw)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(scaleRounds);
BENCHMARK(BM_zoomed8xOnDensestOverFullDraw)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(scaleRounds);

}  // namespace
