// Panning a 6000 x 4000 image at 1:1 in a double-buffered window as the
// viewer's: one step of a drag, through the toolkit's own flush, against a
// copy of the window's own RGB bytes, and against the X server moving the
// view's pixels on the screen by the same step, which no pan can beat.
#include <benchmark/benchmark.h>

#include <string.h>

#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/x.H>

#include "bench/benchDialog.h"
#include "bench/ratioReporter.h"
#include "host/host.h"
#include "viewer/store/viewerIO.h"
#include "viewer/windows/imageView.h"

namespace {

const int windowW = 1000, windowH = 720;

struct panFixture {
  viewerIO io;
  Fl_Double_Window* window;
  imageView* view;
  // The same in a window without a back buffer, where a pan is one move of
  // the screen's pixels rather than one in the back buffer and its copy.
  Fl_Window* single;
  imageView* singleView;
  preferences prefs;
  panFixture() {
    std::vector<unsigned char> rgb((size_t)6000 * 4000 * 3);
    for (size_t i = 0; i < rgb.size(); i++) rgb[i] = (unsigned char)(i * 2654435761u >> 24);
    channelImage image;
    image.setInterleaved(6000, 4000, 3, rgb.data());
    io.setImage(image);
    prefs.transparency = 0.3;
    fileprefs = &prefs;
    io.applyImageParameters(0, 0, 0, true);
    window = new Fl_Double_Window(windowW, windowH, "pan");
    view = new imageView(0, 0, windowW, windowH, &io);
    window->end();
    window->show();
    window->wait_for_expose();
    view->actualPixels();
    single = new Fl_Window(windowW + 20, 0, windowW, windowH, "pan, single-buffered");
    singleView = new imageView(0, 0, windowW, windowH, &io);
    single->end();
    single->show();
    single->wait_for_expose();
    singleView->actualPixels();
    Fl::flush();
    waitForServer();
  }
};

panFixture& fixture() {
  static panFixture f;
  return f;
}

// To and fro, so that the view stays in the middle of the image.
void panBy(benchmark::State& state, int dx, int dy, bool singleBuffered = false) {
  panFixture& f = fixture();
  imageView* view = singleBuffered ? f.singleView : f.view;
  int sign = 1;
  for (auto _ : state) {
    view->scrollTo(view->scrollLeft() + sign * dx, view->scrollTop() + sign * dy);
    sign = -sign;
    Fl::flush();
    waitForServer();
  }
}

void BM_panStep(benchmark::State& state) { panBy(state, 12, 8); }
void BM_panStepAcross(benchmark::State& state) { panBy(state, 16, 0); }
void BM_panStepSingleBuffered(benchmark::State& state) { panBy(state, 12, 8, true); }

// Everything that shows drawn again, as a pan by more than the view does.
void BM_panPage(benchmark::State& state) { panBy(state, windowW, 0); }

void BM_copyWindowRGB(benchmark::State& state) {
  std::vector<unsigned char> from((size_t)windowW * windowH * 3, 7), to(from.size());
  for (auto _ : state) {
    memcpy(to.data(), from.data(), to.size());
    benchmark::DoNotOptimize(to.data());
  }
}

void BM_serverScroll(benchmark::State& state) {
  panFixture& f = fixture();
  Window xid = fl_xid(f.window);
  GC gc = XCreateGC(fl_display, xid, 0, 0);
  XSetGraphicsExposures(fl_display, gc, False);
  int sign = 1;
  for (auto _ : state) {
    const int from = sign > 0 ? 0 : 12, to = sign > 0 ? 12 : 0;
    XCopyArea(fl_display, xid, xid, gc, from, from * 8 / 12, windowW - 12, windowH - 8, to,
              to * 8 / 12);
    sign = -sign;
    waitForServer();
  }
  XFreeGC(fl_display, gc);
  f.window->redraw();
  Fl::flush();
}

BENCHMARK(BM_copyWindowRGB)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_serverScroll)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_panStep)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_panStepAcross)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_panStepSingleBuffered)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_panPage)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

bool declared =
    declareRatio("BM_panStep", "BM_copyWindowRGB", "pan step (12, 8) at 1:1, goal <= 2") &&
    declareRatio("BM_panStepAcross", "BM_copyWindowRGB", "pan step (16, 0) at 1:1, goal <= 2") &&
    declareRatio("BM_panStepSingleBuffered", "BM_copyWindowRGB",
                 "pan step (12, 8) at 1:1, window without a back buffer") &&
    declareRatio("BM_panPage", "BM_copyWindowRGB", "pan by a whole view at 1:1") &&
    declareRatio("BM_serverScroll", "BM_copyWindowRGB", "the X server's own move of the view") &&
    declareRatio("BM_panStep", "BM_serverScroll", "pan step (12, 8) over the server's move");

}  // namespace
