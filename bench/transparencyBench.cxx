// One step of the transparency roller on a large image with marks, in the
// viewer's double-buffered view of 1000 x 720: the store and the view
// mixing what shows (the lines sent nowhere), and the whole step with the
// X draw, each in alternating rounds against a copy of the RGB bytes that
// show. BIVHIST_BENCH_MP sets the image's megapixels (8 unless set); the
// image is made in memory, never written.
#include <benchmark/benchmark.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Device.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>

#include "bench/benchDialog.h"
#include "bench/pairedRounds.h"
#include "bench/ratioReporter.h"
#include "host/host.h"
#include "tests/composedPicture.h"
#include "viewer/store/viewerIO.h"
#include "viewer/windows/imageView.h"

namespace {

// Runs a draw's line callbacks into a buffer and sends no image to X: what
// the viewer itself does for a picture, without the server's part.
class mixOnlyDriver : public Fl_Xlib_Graphics_Driver {
public:
  Fl_Graphics_Driver* previous;
  std::vector<unsigned char> line;
  mixOnlyDriver() : previous(fl_graphics_driver) {
    Fl_Display_Device::display_device()->driver(this);
    fl_graphics_driver = this;
  }
  ~mixOnlyDriver() {
    Fl_Display_Device::display_device()->driver(previous);
    fl_graphics_driver = previous;
  }

protected:
  void draw_image(const uchar*, int, int, int, int, int, int) {}
  void draw_image(Fl_Draw_Image_Cb cb, void* data, int, int, int w, int h, int d) {
    line.resize((size_t)w * d);
    for (int y = 0; y < h; y++) cb(data, 0, y, w, line.data());
    benchmark::DoNotOptimize(line.data());
  }
};

int benchSide() {
  const char* wanted = getenv("BIVHIST_BENCH_MP");
  const double megapixels = wanted && atof(wanted) > 0 ? atof(wanted) : 8;
  return (int)ceil(sqrt(megapixels * 1e6));
}

struct transparencyFixture {
  viewerIO* io;
  Fl_Double_Window* window;
  imageView* view;
  preferences prefs;
  int round;
  transparencyFixture() : io(benchImageIO(benchSide())), round(0) {
    prefs.transparency = 0.3;
    fileprefs = &prefs;
    // A tenth of the pixels marked, in runs, as strokes leave them.
    const int n = io->image.pixelCount();
    for (int i = 0; i < n; i++)
      if (i % 10000 < 1000) io->marks.overlay[i] = (unsigned char)(1 + i / 10000 % 6);
    io->applyImageParameters(0, 0, 0, true);
    window = new Fl_Double_Window(1000, 720, "transparency");
    view = new imageView(0, 0, 1000, 720, io);
    window->end();
    mainViewer = view;
    window->show();
    window->wait_for_expose();
    Fl::flush();
    waitForServer();
  }
  // The bytes of RGB that show: the drawn image within the view's area.
  size_t shownBytes() const {
    int X, Y, W, H, ox, oy;
    view->imageArea(X, Y, W, H);
    view->imageOrigin(ox, oy);
    const double s = view->scale();
    const int r = std::min(X + W, ox + (int)ceil(io->image.width * s - 1e-9));
    const int b = std::min(Y + H, oy + (int)ceil(io->image.height * s - 1e-9));
    return (size_t)(r - std::max(X, ox)) * (b - std::max(Y, oy)) * 3;
  }
};

transparencyFixture& fixture() {
  static transparencyFixture f;
  return f;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One step of the roller as the dialog makes it: the new value in the
// preferences, the main view's redisplay, and the toolkit's flush.
double stepSeconds(transparencyFixture& f, bool toScreen) {
  const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  f.prefs.transparency = f.round++ % 2 ? 0.3 : 0.31;
  mainViewer->displayCurrentImage();
  if (toScreen) {
    Fl::flush();
    waitForServer();
  } else {
    mixOnlyDriver mixOnly;
    Fl::flush();
  }
  return secondsSince(start);
}

double copySeconds(std::vector<unsigned char>& from, std::vector<unsigned char>& to) {
  const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  memcpy(to.data(), from.data(), to.size());
  benchmark::DoNotOptimize(to.data());
  return secondsSince(start);
}

// zoomIns: -1 fitted, else from 1:1 about the middle.
void rollerStep(benchmark::State& state, int zoomIns, bool toScreen) {
  transparencyFixture& f = fixture();
  if (zoomIns < 0) {
    f.view->fit();
  } else {
    f.view->actualPixels();
    for (int i = 0; i < zoomIns; i++) f.view->zoomIn();
  }
  Fl::flush();
  waitForServer();
  std::vector<unsigned char> from(f.shownBytes(), 7), to(from.size());
  pairedRounds(state, [&] { return stepSeconds(f, toScreen); }, [&] { return copySeconds(from, to); });
  state.counters["shownBytes"] = (double)from.size();
  state.counters["megapixels"] = f.io->image.pixelCount() / 1e6;
}

void BM_rollerMixFitted(benchmark::State& state) { rollerStep(state, -1, false); }
void BM_rollerMixActualPixels(benchmark::State& state) { rollerStep(state, 0, false); }
void BM_rollerMixZoomed8(benchmark::State& state) { rollerStep(state, 3, false); }
void BM_rollerStepFitted(benchmark::State& state) { rollerStep(state, -1, true); }
void BM_rollerStepActualPixels(benchmark::State& state) { rollerStep(state, 0, true); }

// What a step composed before: the whole picture, against a copy of it.
void BM_wholeComposeOverWholeCopy(benchmark::State& state) {
  transparencyFixture& f = fixture();
  std::vector<unsigned char> to(f.io->picture.base.size()), display;
  pairedRounds(
      state,
      [&] {
        const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
        composeDisplay(*f.io, f.round++ % 2 ? 0.3 : 0.31, display);
        return secondsSince(start);
      },
      [&] { return copySeconds(f.io->picture.base, to); });
}

// The whole step now, against a copy of the whole picture, as the step was
// measured before.
void BM_rollerStepOverWholeCopy(benchmark::State& state) {
  transparencyFixture& f = fixture();
  f.view->fit();
  Fl::flush();
  std::vector<unsigned char> to(f.io->picture.base.size());
  pairedRounds(state, [&] { return stepSeconds(f, true); },
               [&] { return copySeconds(f.io->picture.base, to); });
}

BENCHMARK(BM_rollerMixFitted)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(40);
BENCHMARK(BM_rollerMixActualPixels)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(40);
BENCHMARK(BM_rollerMixZoomed8)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(40);
BENCHMARK(BM_rollerStepFitted)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(40);
BENCHMARK(BM_rollerStepActualPixels)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(40);
BENCHMARK(BM_wholeComposeOverWholeCopy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_rollerStepOverWholeCopy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace
