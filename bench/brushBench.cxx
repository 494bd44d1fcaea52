// One brush event on ten million points against a plain scan that tests
// every point's distance and paints the same ones, for 8-bit integer data
// and for floating data. Then the widest brush over the densest cluster of
// a 16-bit image (BIVHIST_BENCH_MP megapixels), as drawn points and as the
// shading, against a loop that only draws and stores the same points.
#include <benchmark/benchmark.h>

#include <math.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Valuator.H>
#include <FL/Fl_Window.H>

#include "bench/benchDialog.h"
#include "bench/clusteredSixteenBit.h"
#include "bench/pairedRounds.h"
#include "bench/ratioReporter.h"
#include "dialog/bivhist.h"
#include "host/host.h"
#include "view/bivHistBox.h"
#include "viewer/store/queuedMarks.h"
#include "viewer/store/viewerIO.h"

namespace {

struct brushFixture {
  viewerIO* io;
  bivhist* bh;
  std::vector<BHPoint> integerPoints, floatingPoints;

  brushFixture() : io(benchImageIO(3163)), bh(benchDialog(io)) {  // 10 million pixels
    bh->penWidthOutput->value(5);
    integerPoints = bh->histoBox->points;
    // The same values moved off their integers, as a floating image would give.
    floatingPoints = integerPoints;
    for (size_t i = 0; i < floatingPoints.size(); i++) {
      floatingPoints[i].x += (i * 7919 % 1000) / 1000.0;
      floatingPoints[i].y += (i * 104729 % 1000) / 1000.0;
    }
    std::sort(floatingPoints.begin(), floatingPoints.end(), cmpBHPoints());
  }

  // Puts a point set in the view and the pointer over the middle cluster.
  bivHistBox* use(std::vector<BHPoint>& points, bool integer) {
    bivHistBox* view = bh->histoBox;
    view->points.swap(points);
    view->isInteger = integer;
    double minX, minY, maxX, maxY;
    io->image.channelRange(0, minX, maxX);
    io->image.channelRange(1, minY, maxY);
    view->minX = minX, view->minY = minY;
    view->maxX = maxX + (integer ? 0 : 1), view->maxY = maxY + (integer ? 0 : 1);
    view->workoutCorrection();
    return view;
  }
  // A stroke's worth of places over the whole plot, clusters and space
  // between them alike: the 64 points of an 8 x 8 grid.
  void pointAt(long event) {
    bivHistBox* view = bh->histoBox;
    int i = (int)(event % 64);
    Fl::e_x = view->x() + view->w() * (2 * (i % 8) + 1) / 16;
    Fl::e_y = view->y() + view->h() * (2 * (i / 8) + 1) / 16;
  }
  void putBack(std::vector<BHPoint>& points) { bh->histoBox->points.swap(points); }
};

brushFixture& fixture() {
  static brushFixture f;
  return f;
}

// What the brush does for each point within reach, found by testing all.
size_t scanEveryPoint(bivHistBox* view, BHPColour paint) {
  double mx, my;
  view->handleMouseMoved(mx, my);
  double pen = 5;
  double rY = (view->maxY - view->minY) * pen / view->h();
  double rX = pen * (view->maxX - view->minX) / view->w();
  double radius = rX < rY ? rX : rY;
  size_t painted = 0;
  view->owner->window->make_current();
  for (BHPoint& p : view->points) {
    double dx = p.x - mx, dy = p.y - my;
    if (!(sqrt(dx * dx + dy * dy) <= radius)) continue;
    p.colour = paint;
    view->drawPointWithJitter(p.x, p.y, paint);
    IOBlackBox->setPixelInOverlay(p.pixelIndex, (unsigned char)paint);
    painted++;
  }
  return painted;
}

// A drag with the brush options on, the one or the other as asked.
void brushEventWith(benchmark::State& state, bool integer, bool round, bool noGaps);

void brushEvent(benchmark::State& state, bool integer) {
  brushFixture& f = fixture();
  bivHistBox* view = f.use(integer ? f.integerPoints : f.floatingPoints, integer);
  long event = 0;
  for (auto _ : state) {
    f.pointAt(event++);
    view->handle(FL_DRAG);
  }
  waitForServer();
  f.putBack(integer ? f.integerPoints : f.floatingPoints);
}

void brushEventWith(benchmark::State& state, bool integer, bool round, bool noGaps) {
  static Fl_Check_Button on(0, 0, 1, 1), off(0, 0, 1, 1);
  on.value(1);
  off.value(0);
  bivhist* bh = fixture().bh;
  bh->roundBrushButton = round ? &on : &off;
  bh->noGapsButton = noGaps ? &on : &off;
  bh->histoBox->handle(FL_PUSH);  // a stroke begins where the grid does
  brushEvent(state, integer);
  bh->roundBrushButton = bh->noGapsButton = 0;
}

void plainScan(benchmark::State& state, bool integer) {
  brushFixture& f = fixture();
  bivHistBox* view = f.use(integer ? f.integerPoints : f.floatingPoints, integer);
  size_t painted = 0;
  long event = 0;
  for (auto _ : state) {
    f.pointAt(event++);
    painted += scanEveryPoint(view, 1);
  }
  waitForServer();
  state.counters["painted"] = benchmark::Counter((double)painted, benchmark::Counter::kAvgIterations);
  state.counters["points"] = (double)view->points.size();
  f.putBack(integer ? f.integerPoints : f.floatingPoints);
}

void BM_brushInteger(benchmark::State& state) { brushEvent(state, true); }
void BM_scanInteger(benchmark::State& state) { plainScan(state, true); }
void BM_brushFloating(benchmark::State& state) { brushEvent(state, false); }
void BM_scanFloating(benchmark::State& state) { plainScan(state, false); }
void BM_brushRoundInteger(benchmark::State& state) { brushEventWith(state, true, true, false); }
void BM_brushNoGapsInteger(benchmark::State& state) { brushEventWith(state, true, false, true); }
void BM_brushRoundFloating(benchmark::State& state) { brushEventWith(state, false, true, false); }
void BM_brushNoGapsFloating(benchmark::State& state) { brushEventWith(state, false, false, true); }

struct sixteenBitFixture {
  viewerIO* io;
  bivhist* bh;
  std::vector<unsigned char> bareOverlay;
  std::vector<const BHPoint*> reached;

  sixteenBitFixture() : io(clusteredSixteenBitIO(benchMegapixels())), bh(benchDialog(io)), bareOverlay(io->marks.overlay.size()) {
    bh->penWidthOutput->value(50);
    bh->paintButton->value(1);
    bh->histoBox->handle(FL_PUSH);  // the events are drags of one stroke
  }
  // The points the brush reaches at the pointer, found as the brush tests them.
  void findReached() {
    bivHistBox* view = bh->histoBox;
    double mx, my;
    view->handleMouseMoved(mx, my);
    const double pen = bh->penWidthOutput->value();
    const double rY = (view->maxY - view->minY) * pen / view->h();
    const double rX = pen * (view->maxX - view->minX) / view->w();
    const double radius = rX < rY ? rX : rY;
    reached.clear();
    for (const BHPoint& p : view->points) {
      const double dx = p.x - mx, dy = p.y - my;
      if (sqrt(dx * dx + dy * dy) <= radius) reached.push_back(&p);
    }
  }
};

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One drag event of the stroke, as the dialog gets it, and what the
// toolkit then draws of it: the measured side.
double dragSeconds(sixteenBitFixture& f, long event) {
  wiggleOverDensestSixteenBitCluster(f.bh->histoBox, event);
  const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  f.bh->histoBox->handle(FL_DRAG);
  Fl::flush();
  waitForServer();
  return secondsSince(start);
}

// The same event sent through the toolkit as the viewer's window has it
// dispatched: its overlay writes queued and made at its end.
double queuedDragSeconds(sixteenBitFixture& f, long event) {
  bivHistBox* view = f.bh->histoBox;
  wiggleOverDensestSixteenBitCluster(view, event);
  const Fl_Event_Dispatch before = Fl::event_dispatch();
  Fl::event_dispatch(queuedMarks::dispatch);
  Fl::pushed(view);
  const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  Fl::handle(FL_DRAG, view->window());
  Fl::flush();
  waitForServer();
  const double seconds = secondsSince(start);
  Fl::pushed(0);
  Fl::event_dispatch(before);
  return seconds;
}

// drawPointWithJitter and a bare store of the overlay byte for the same
// points, and nothing else: the baseline.
double drawAndStoreSeconds(sixteenBitFixture& f, long event) {
  bivHistBox* view = f.bh->histoBox;
  wiggleOverDensestSixteenBitCluster(view, event);
  f.findReached();
  const BHPColour paint = f.bh->colourChoice->value() + 1;
  const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  f.bh->window->make_current();
  for (const BHPoint* p : f.reached) {
    view->drawPointWithJitter(p->x, p->y, paint);
    f.bareOverlay[p->pixelIndex] = (unsigned char)paint;
  }
  waitForServer();
  return secondsSince(start);
}

sixteenBitFixture& sixteenBit() {
  static sixteenBitFixture f;
  return f;
}

void eventOverDrawAndStore(benchmark::State& state, bool density) {
  sixteenBitFixture& f = sixteenBit();
  imageIO* previous = IOBlackBox;
  IOBlackBox = f.io;
  f.bh->densityButton->value(density);
  f.bh->histoBox->redraw();
  Fl::flush();
  long measured = 0, baseline = 0;
  std::vector<double> times;
  pairedRounds(state, [&] {
    times.push_back(dragSeconds(f, measured++));
    return times.back();
  }, [&] { return drawAndStoreSeconds(f, baseline++); });
  std::sort(times.begin(), times.end());
  state.counters["ms an event"] = times[times.size() / 2] * 1000;
  state.counters["points an event"] = (double)f.reached.size();
  state.counters["megapixels"] = f.io->marks.overlay.size() / 1e6;
  f.bh->densityButton->value(0);
  IOBlackBox = previous;
}

// The event with its writes queued over the same event with each write
// made at its call, in alternating rounds.
void queuedOverImmediate(benchmark::State& state, bool density) {
  sixteenBitFixture& f = sixteenBit();
  imageIO* previous = IOBlackBox;
  IOBlackBox = f.io;
  f.bh->densityButton->value(density);
  f.bh->histoBox->redraw();
  Fl::flush();
  long queuedEvents = 0, immediateEvents = 0;
  std::vector<double> queued, immediate;
  pairedRounds(state, [&] {
    queued.push_back(queuedDragSeconds(f, queuedEvents++));
    return queued.back();
  }, [&] {
    immediate.push_back(dragSeconds(f, immediateEvents++));
    return immediate.back();
  });
  std::sort(queued.begin(), queued.end());
  std::sort(immediate.begin(), immediate.end());
  state.counters["ms an event"] = queued[queued.size() / 2] * 1000;
  state.counters["ms written at once"] = immediate[immediate.size() / 2] * 1000;
  state.counters["megapixels"] = f.io->marks.overlay.size() / 1e6;
  f.bh->densityButton->value(0);
  IOBlackBox = previous;
}

void BM_brushEventOverDrawAndStore16Bit(benchmark::State& state) { eventOverDrawAndStore(state, false); }
void BM_queuedBrushEventOverImmediate16Bit(benchmark::State& state) { queuedOverImmediate(state, false); }
void BM_queuedDensityBrushEventOverImmediate16Bit(benchmark::State& state) { queuedOverImmediate(state, true); }
void BM_densityBrushEventOverDrawAndStore16Bit(benchmark::State& state) { eventOverDrawAndStore(state, true); }

const int repetitions = 5;
// Whole passes over the grid, so that both sides see the same places.
BENCHMARK(BM_scanInteger)->Unit(benchmark::kMillisecond)->Iterations(64)->Repetitions(repetitions)->ReportAggregatesOnly();
BENCHMARK(BM_brushInteger)->Unit(benchmark::kMicrosecond)->Iterations(640)->Repetitions(repetitions)->ReportAggregatesOnly();
BENCHMARK(BM_scanFloating)->Unit(benchmark::kMillisecond)->Iterations(64)->Repetitions(repetitions)->ReportAggregatesOnly();
BENCHMARK(BM_brushFloating)->Unit(benchmark::kMicrosecond)->Iterations(640)->Repetitions(repetitions)->ReportAggregatesOnly();
BENCHMARK(BM_brushRoundInteger)->Unit(benchmark::kMicrosecond)->Iterations(640)->Repetitions(repetitions)->ReportAggregatesOnly();
BENCHMARK(BM_brushNoGapsInteger)->Unit(benchmark::kMicrosecond)->Iterations(640)->Repetitions(repetitions)->ReportAggregatesOnly();
BENCHMARK(BM_brushRoundFloating)->Unit(benchmark::kMicrosecond)->Iterations(640)->Repetitions(repetitions)->ReportAggregatesOnly();
BENCHMARK(BM_brushNoGapsFloating)->Unit(benchmark::kMicrosecond)->Iterations(640)->Repetitions(repetitions)->ReportAggregatesOnly();

BENCHMARK(BM_brushEventOverDrawAndStore16Bit)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(12);
BENCHMARK(BM_densityBrushEventOverDrawAndStore16Bit)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(12);
BENCHMARK(BM_queuedBrushEventOverImmediate16Bit)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(12);
BENCHMARK(BM_queuedDensityBrushEventOverImmediate16Bit)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(12);

bool declared =
    declareRatio("BM_brushInteger", "BM_scanInteger", "brush on 8-bit data, goal <= 0.05") &&
    declareRatio("BM_brushFloating", "BM_scanFloating", "brush on floating data, goal <= 0.05") &&
    declareRatio("BM_brushRoundInteger", "BM_scanInteger", "round brush on 8-bit data") &&
    declareRatio("BM_brushNoGapsInteger", "BM_scanInteger", "no gaps on 8-bit data") &&
    declareRatio("BM_brushRoundFloating", "BM_scanFloating", "round brush on floating data") &&
    declareRatio("BM_brushNoGapsFloating", "BM_scanFloating", "no gaps on floating data");

}  // namespace
