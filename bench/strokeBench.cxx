// A stroke of the widest brush (50 pixels) wiggled over the densest cluster
// of an 8-megapixel image: the module's brush and the viewer's overlay
// writes at every motion event, and the redisplay of the image at the
// release, against the same events into a host that only stores the values.
// The time a motion event is reported beside the ratio: with FLTK joining
// the motion events that queue up, it is how far the brush trails the pointer.
// Then the release alone, after such a stroke over a 16-bit image of
// BIVHIST_BENCH_MP megapixels with its statistics kept, against a copy of
// the picture's RGB bytes.
#include <benchmark/benchmark.h>

#include <string.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Valuator.H>
#include <FL/Fl_Window.H>

#include "bench/benchDialog.h"
#include "bench/clusteredSixteenBit.h"
#include "bench/pairedRounds.h"
#include "dialog/bivhist.h"
#include "host/host.h"
#include "view/bivHistBox.h"
#include "viewer/windows/imageView.h"
#include "viewer/store/viewerIO.h"

namespace {

// The overlay written and nothing else: no undo record, no redisplay.
class bareHost : public imageIO, public imageViewer {
public:
  std::vector<unsigned char>& overlay;
  explicit bareHost(std::vector<unsigned char>& o) : overlay(o) {}
  bool subsetForBH(std::vector<BHPoint>&, int, int, double&, double&, double&, double&) {
    return false;
  }
  void setPixelInOverlay(int pixelIndex, unsigned char value) {
    if (pixelIndex >= 0 && pixelIndex < (int)overlay.size()) overlay[pixelIndex] = value;
  }
  bool applyImageParameters(image_parm*, const char*, char*, bool) { return true; }
  void displayCurrentImage() {}
};

const int eventsAStroke = 16;

struct strokeFixture {
  viewerIO* io;
  bivhist* bh;
  Fl_Window* window;
  imageView* view;
  preferences prefs;
  bareHost bare;

  strokeFixture() : io(benchImageIO(2828)), bh(benchDialog(io)), bare(io->marks.overlay) {
    bh->penWidthOutput->value(50);
    prefs.transparency = 0.3;
    fileprefs = &prefs;
    // Beside the dialog's plot, so that neither covers what the other draws.
    window = new Fl_Window(700, 0, 560, 400, "strokes");
    view = new imageView(0, 0, 560, 400, io);
    window->end();
    io->applyImageParameters(0, 0, 0, true);
    window->show();
    window->wait_for_expose();
    Fl::check();
  }
  // Press, drags, release; then what the toolkit draws of it.
  void stroke(long& event) {
    bivHistBox* plot = bh->histoBox;
    for (int i = 0; i < eventsAStroke; i++) {
      wiggleOverDensestCluster(plot, event++);
      plot->handle(i == 0 ? FL_PUSH : FL_DRAG);
    }
    plot->handle(FL_RELEASE);
    Fl::flush();
    waitForServer();
  }
};

strokeFixture& fixture() {
  static strokeFixture f;
  return f;
}

double secondsOf(strokeFixture& f, imageIO* io, imageViewer* viewer, long& event) {
  IOBlackBox = io, mainViewer = viewer;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  f.stroke(event);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The X server's share varies from one stroke to the next, more than the
// host's: rounds alternate the two, after a first stroke that neither
// counts, and the ratio reported is the median of the rounds' ratios.
void BM_strokeInViewerOverBareOverlayPaired(benchmark::State& state) {
  strokeFixture& f = fixture();
  long event = 0;
  secondsOf(f, f.io, f.view, event);
  std::vector<double> ratios, viewerTimes, bareTimes;
  for (auto _ : state) {
    bool viewerFirst = ratios.size() % 2 == 0;
    double viewer = 0, bare = 0;
    if (viewerFirst) viewer = secondsOf(f, f.io, f.view, event);
    bare = secondsOf(f, &f.bare, &f.bare, event);
    if (!viewerFirst) viewer = secondsOf(f, f.io, f.view, event);
    ratios.push_back(viewer / bare);
    viewerTimes.push_back(viewer);
    bareTimes.push_back(bare);
    state.SetIterationTime(viewer);
  }
  IOBlackBox = f.io, mainViewer = f.view;
  std::sort(ratios.begin(), ratios.end());
  std::sort(viewerTimes.begin(), viewerTimes.end());
  std::sort(bareTimes.begin(), bareTimes.end());
  state.counters["ratio"] = ratios[ratios.size() / 2];
  state.counters["ms an event"] = viewerTimes[viewerTimes.size() / 2] * 1000 / eventsAStroke;
  state.counters["bare ms an event"] = bareTimes[bareTimes.size() / 2] * 1000 / eventsAStroke;
  state.counters["pixels a stroke"] = (double)f.io->marks.strokes.back().size();
}

struct releaseFixture {
  viewerIO* io;
  bivhist* bh;
  Fl_Window* window;
  imageView* view;
  preferences prefs;
  std::vector<unsigned char> copy;
  long event;

  releaseFixture()
      : io(clusteredSixteenBitIO(benchMegapixels())), bh(benchDialog(io)), copy(io->picture.base.size()), event(0) {
    bh->penWidthOutput->value(50);
    prefs.transparency = 0.3;
    fileprefs = &prefs;
    window = new Fl_Window(700, 420, 560, 400, "release");
    view = new imageView(0, 0, 560, 400, io);
    window->end();
    io->applyImageParameters(0, 0, 0, true);
    window->show();
    window->wait_for_expose();
    Fl::check();
  }
  // A stroke's events, then its release timed with what the toolkit draws
  // of it. A few events: the first paints most of what the stroke holds.
  double releaseSeconds() {
    const int events = 4;
    bivHistBox* plot = bh->histoBox;
    // Each stroke in a colour of its own, so that every pixel changes class.
    ((Fl_Choice*)bh->colourChoice)->value((int)(event / events % 6));
    for (int i = 0; i < events; i++) {
      wiggleOverDensestSixteenBitCluster(plot, event++);
      plot->handle(i == 0 ? FL_PUSH : FL_DRAG);
    }
    Fl::flush();
    waitForServer();
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    plot->handle(FL_RELEASE);
    Fl::flush();
    waitForServer();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  double copySeconds() {
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    memcpy(copy.data(), io->picture.base.data(), copy.size());  // the view mixes what it shows: `display` stays empty
    benchmark::DoNotOptimize(copy.data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
};

releaseFixture& releasing() {
  static releaseFixture f;
  return f;
}

// With the statistics kept, as once their table has been opened, the
// release moves the stroke's pixels between their classes too.
void releaseOverPictureCopy(benchmark::State& state, bool statistics) {
  releaseFixture& f = releasing();
  if (statistics) f.io->marks.statistics.update(f.io->image, f.io->marks.overlay.data(), f.io->marks.valueCount);
  else f.io->marks.statistics.forget();
  imageIO* previousIO = IOBlackBox;
  imageViewer* previousViewer = mainViewer;
  IOBlackBox = f.io, mainViewer = f.view, fileprefs = &f.prefs;
  std::vector<double> times;
  pairedRounds(state, [&] {
    times.push_back(f.releaseSeconds());
    return times.back();
  }, [&] { return f.copySeconds(); });
  std::sort(times.begin(), times.end());
  state.counters["ms a release"] = times[times.size() / 2] * 1000;
  state.counters["pixels a stroke"] = (double)f.io->marks.strokes.back().size();
  state.counters["megapixels"] = f.io->marks.overlay.size() / 1e6;
  IOBlackBox = previousIO, mainViewer = previousViewer;
}

void BM_releaseOverPictureCopy16Bit(benchmark::State& state) { releaseOverPictureCopy(state, true); }
void BM_releaseWithoutStatisticsOverPictureCopy16Bit(benchmark::State& state) { releaseOverPictureCopy(state, false); }

BENCHMARK(BM_releaseOverPictureCopy16Bit)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
BENCHMARK(BM_releaseWithoutStatisticsOverPictureCopy16Bit)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

BENCHMARK(BM_strokeInViewerOverBareOverlayPaired)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

}  // namespace
