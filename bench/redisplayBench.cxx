// The redisplay at the end of a stroke on an 8-megapixel image with marks:
// applyImageParameters and the main view's redraw, fitted and zoomed,
// against a copy of the image's RGB buffer.
#include <benchmark/benchmark.h>

#include <string.h>

#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include "bench/benchDialog.h"
#include "bench/ratioReporter.h"
#include "host/host.h"
#include "viewer/windows/imageView.h"
#include "viewer/store/viewerIO.h"
#include "viewer/windows/viewerWindow.h"

namespace {

struct redisplayFixture {
  viewerIO* io;
  Fl_Window* window;
  imageView* view;
  preferences prefs;
  redisplayFixture() : io(benchImageIO(2828)) {
    prefs.transparency = 0.3;
    fileprefs = &prefs;
    // A tenth of the pixels marked, in runs, as strokes leave them.
    for (int i = 0; i < io->image.pixelCount(); i++)
      if (i % 10000 < 1000) io->setPixelInOverlay(i, (unsigned char)(1 + i % 6));
    io->applyImageParameters(0, 0, 0, true);
    window = new Fl_Window(1000, 720, "redisplay");
    view = new imageView(0, 0, 1000, 720, io);
    window->end();
    window->show();
    window->wait_for_expose();
    Fl::check();
  }
};

redisplayFixture& fixture() {
  static redisplayFixture f;
  return f;
}

// The viewer's own window and dialog on the same image, whose redisplay
// also tells the counts of marked pixels in the dialog.
viewerWindow& countingWindow() {
  static viewerWindow* w = 0;
  if (!w) {
    redisplayFixture& f = fixture();
    w = new viewerWindow(f.io, &f.prefs, "redisplay with counts");
    w->show();
    w->openDialog();
    w->wait_for_expose();
    Fl::check();
  }
  return *w;
}

// What the release of a stroke costs: a brush's worth of pixels (a disc of
// radius 40) painted, then the redisplay through the toolkit's own flush.
// Fitted, the strokes fall anywhere; zoomed, about the middle of the view,
// where they show.
void redisplayAfterStrokes(benchmark::State& state, imageView* view) {
  redisplayFixture& f = fixture();
  const int w = f.io->image.width;
  int X, Y, W, H;
  view->imageArea(X, Y, W, H);
  const int middle = view->pixelAt(X + W / 2, Y + H / 2);
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    int cx = 200 + (round * 97) % 2400, cy = 200 + (round * 61) % 2400;
    if (!view->fitted())
      cx = middle % w + (round * 7) % 41 - 20, cy = middle / w + (round * 13) % 41 - 20;
    for (int dy = -40; dy <= 40; dy++)
      for (int dx = -40; dx <= 40; dx++)
        if (dx * dx + dy * dy <= 1600)
          f.io->setPixelInOverlay((cy + dy) * w + cx + dx, (unsigned char)(1 + round % 6));
    round++;
    state.ResumeTiming();
    f.io->applyImageParameters(0, 0, 0, true);
    view->displayCurrentImage();
    Fl::flush();
    waitForServer();
  }
}

void BM_redisplay(benchmark::State& state) { redisplayAfterStrokes(state, fixture().view); }

// The same zoomed to 1:1 and to 8x: a stroke at 8x covers 648 x 648 screen
// pixels, most of them in the view.
void redisplayZoomed(benchmark::State& state, int zoomIns) {
  imageView* view = fixture().view;
  view->actualPixels();
  for (int i = 0; i < zoomIns; i++) view->zoomIn();
  Fl::flush();
  redisplayAfterStrokes(state, view);
  view->fit();
  Fl::flush();
}
void BM_redisplayActualPixels(benchmark::State& state) { redisplayZoomed(state, 0); }
void BM_redisplayZoomed8(benchmark::State& state) { redisplayZoomed(state, 3); }
void BM_redisplayCounted(benchmark::State& state) {
  redisplayAfterStrokes(state, countingWindow().view);
}

// Everything rebuilt, as after a change of transparency.
void BM_redisplayAll(benchmark::State& state) {
  redisplayFixture& f = fixture();
  int round = 0;
  for (auto _ : state) {
    f.prefs.transparency = round++ % 2 ? 0.3 : 0.4;
    f.io->applyImageParameters(0, 0, 0, true);
    f.view->displayCurrentImage();
    Fl::flush();
    waitForServer();
  }
}

void BM_copyRGB(benchmark::State& state) {
  redisplayFixture& f = fixture();
  std::vector<unsigned char> copy(f.io->picture.base.size());
  for (auto _ : state) {
    memcpy(copy.data(), f.io->picture.base.data(), copy.size());
    benchmark::DoNotOptimize(copy.data());
  }
}

BENCHMARK(BM_copyRGB)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_redisplay)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_redisplayActualPixels)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_redisplayZoomed8)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_redisplayCounted)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_redisplayAll)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

bool declared =
    declareRatio("BM_redisplay", "BM_copyRGB", "redisplay after a stroke, goal <= 4") &&
    declareRatio("BM_redisplayActualPixels", "BM_copyRGB",
                 "redisplay after a stroke at 1:1, goal <= 4") &&
    declareRatio("BM_redisplayZoomed8", "BM_copyRGB", "redisplay after a stroke at 8x, goal <= 4") &&
    declareRatio("BM_redisplayCounted", "BM_copyRGB",
                 "redisplay after a stroke, with the counts, goal <= 4") &&
    declareRatio("BM_redisplayAll", "BM_copyRGB", "redisplay of everything");

}  // namespace
