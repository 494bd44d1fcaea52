#include "bench/scaleFigures.h"

#include <string.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

#include <benchmark/benchmark.h>

#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include "bench/scaleSession.h"
#include "dialog/bivhist.h"
#include "view/bivHistBox.h"
#include "viewer/windows/imageView.h"
#include "viewer/windows/viewerWindow.h"

namespace {

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// A round times both, the baseline first in the first round and second in
// the next, so that neither always finds the machine as the other left it.
struct pairedTimes {
  std::vector<double> measured, baseline, ratio;
  double round(const std::function<double()>& timed, const std::function<double()>& base) {
    const bool baseFirst = ratio.size() % 2 == 0;
    double b = baseFirst ? base() : 0;
    const double m = timed();
    if (!baseFirst) b = base();
    measured.push_back(m), baseline.push_back(b), ratio.push_back(m / b);
    return m;
  }
  void note(figureMap& figures, const std::string& key) const {
    figures[key] = median(measured);
    figures[key + " baseline"] = median(baseline);
    figures[key + " ratio"] = median(ratio);
  }
};

// A copy of `bytes` into memory already touched: the speed of memory.
struct copyBaseline {
  std::vector<unsigned char> into;
  double copy(const void* from, size_t bytes) {
    if (into.size() < bytes) into.assign(bytes, 1);
    const double start = secondsNow();
    memcpy(into.data(), from, bytes);
    benchmark::DoNotOptimize(into.data());
    return secondsNow() - start;
  }
};

void addFigure(const std::string& name, int rounds, std::function<void(benchmark::State&)> run) {
  benchmark::RegisterBenchmark(name.c_str(), [run](benchmark::State& state) { run(state); })
      ->Iterations(rounds)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

double copyChannels(scaleSession& s, copyBaseline& copier) {
  double seconds = 0;
  for (const channelSamples& samples : s.io.image.channels)
    std::visit([&](const auto& v) { seconds += copier.copy(v.data(), v.size() * sizeof v[0]); },
               samples);
  return seconds;
}

// The points in pixel order in a fresh vector, as a host that does not sort
// delivers them, then std::sort.
template <class T>
double copyAndStdSort(const channelImage& image) {
  const double start = secondsNow();
  const std::vector<T>& xs = std::get<std::vector<T>>(image.channels[0]);
  const std::vector<T>& ys = std::get<std::vector<T>>(image.channels[1]);
  std::vector<BHPoint> points(xs.size());
  for (size_t i = 0; i < xs.size(); i++)
    points[i] = BHPoint{FL_BLACK, (int)i, (double)xs[i], (double)ys[i]};
  std::sort(points.begin(), points.end(), cmpBHPoints());
  benchmark::DoNotOptimize(points.data());
  return secondsNow() - start;
}

double collection(scaleSession& s) {
  const double start = secondsNow();
  std::vector<BHPoint> points;
  double a, b, c, d;
  s.io.subsetForBH(points, 0, 1, a, b, c, d);
  benchmark::DoNotOptimize(points.data());
  return secondsNow() - start;
}

void addOpen(scaleSession& s, figureMap& f) {
  addFigure("open", 1, [&s, &f](benchmark::State& state) {
    copyBaseline copier;
    copier.into.assign((size_t)s.channelBytes(), 1);
    for (auto _ : state) {
      const double opened = s.open();
      std::vector<double> copies;
      for (int i = 0; i < 3; i++) copies.push_back(copyChannels(s, copier));
      f["open"] = opened, f["open baseline"] = median(copies);
      f["open ratio"] = opened / median(copies);
      state.SetIterationTime(opened);
    }
    const double mp = s.pixels() / 1e6;
    f["load ms/MP"] = s.loadSeconds * 1000 / mp, f["setImage ms/MP"] = s.setImageSeconds * 1000 / mp;
    f["compose ms/MP"] = s.composeSeconds * 1000 / mp, f["show ms/MP"] = s.showSeconds * 1000 / mp;
  });
}

void addCompute(scaleSession& s, int rounds, figureMap& f) {
  addFigure("compute", rounds, [&s, &f](benchmark::State& state) {
    pairedTimes times;
    std::vector<double> collected;
    // Above 24 megapixels the plot's points make way for the baseline's,
    // and a compute makes them again.
    const bool large = s.pixels() > 25e6;
    auto baseline = [&] {
      if (large && s.dialog->histoBox) std::vector<BHPoint>().swap(s.dialog->histoBox->points);
      collected.push_back(collection(s));
      return s.floating ? copyAndStdSort<float>(s.io.image) : copyAndStdSort<uint16_t>(s.io.image);
    };
    for (auto _ : state) state.SetIterationTime(times.round([&] { return s.compute(); }, baseline));
    if (s.dialog->histoBox->points.empty()) s.compute();
    times.note(f, "compute");
    f["collection"] = median(collected);
    f["points"] = (double)s.dialog->histoBox->points.size();
  });
}

// The plot's draws, each against a full draw at fit in the same round:
// the full draw first in one round and last in the next; after it an
// expose, a draw zoomed 8x, and Reset from there.
void addDraws(scaleSession& s, int rounds, figureMap& f) {
  addFigure("plot draws", rounds, [&s, &f](benchmark::State& state) {
    std::vector<double> full, exposed, zoomed, reset, draws;
    size_t pointsAFullDraw = 0, pointsAnExpose = 0;
    auto fullDraw = [&] { full.push_back(s.fullDraw()); };
    for (auto _ : state) {
      const bool fullFirst = full.size() % 2 == 0;
      if (fullFirst) fullDraw();
      exposed.push_back(s.expose());
      s.zoomIn(3);
      zoomed.push_back(s.fullDraw());
      reset.push_back(s.reset());
      if (!fullFirst) fullDraw();
      state.SetIterationTime(full.back());
    }
    // The points the same steps send, counted once, untimed, point by point.
    s.counter.start();
    size_t before = s.counter.points;
    s.fullDraw();
    pointsAFullDraw = s.counter.points - before;
    before = s.counter.points;
    s.expose();
    pointsAnExpose = s.counter.points - before;
    s.zoomIn(3);
    s.fullDraw();
    before = s.counter.points;
    s.reset();
    draws.push_back((double)(s.counter.points - before) / pointsAFullDraw);
    s.counter.stop();
    s.fullDraw();
    auto ratio = [&](const std::vector<double>& timed, const char* key) {
      std::vector<double> ratios;
      for (size_t i = 0; i < timed.size(); i++) ratios.push_back(timed[i] / full[i]);
      f[key] = median(timed), f[std::string(key) + " ratio"] = median(ratios);
    };
    f["full draw"] = median(full);
    ratio(exposed, "expose");
    ratio(zoomed, "zoomed 8x");
    ratio(reset, "reset");
    f["reset draws"] = median(draws);
    f["expose points"] = (double)pointsAnExpose;
  });
}

// The brush's own points and overlay writes at each place of a stroke,
// sent and stored with nothing else: what an event cannot do without.
struct bareBrush {
  scaleSession& s;
  overlayRecorder recorder;
  std::vector<size_t> pointEnds, writeEnds;
  std::vector<unsigned char> overlay;
  explicit bareBrush(scaleSession& session) : s(session), overlay(session.io.marks.overlay.size(), 0) {
    s.recordStroke(0, pointEnds, writeEnds, recorder);
  }
  double event(int k) {
    const pointCounter& c = s.counter;
    const size_t p0 = k > 1 ? pointEnds[k - 2] : 0, w0 = k > 1 ? writeEnds[k - 2] : 0;
    const double start = secondsNow();
    s.dialog->window->make_current();
    for (size_t i = p0; i < pointEnds[k - 1]; i++) {
      fl_color(c.colours[i]);
      fl_point(c.xs[i], c.ys[i]);
    }
    for (size_t i = w0; i < writeEnds[k - 1]; i++) overlay[recorder.pixels[i]] = recorder.values[i];
    waitForServer();
    return secondsNow() - start;
  }
  double pointsAnEvent() const { return (double)pointEnds.back() / pointEnds.size(); }
};

// A stroke of the 50-pixel brush, each drag against the bare loop at the
// same place, and its release against a copy of the RGB picture; the
// seconds of its drags.
double strokeRound(scaleSession& s, bareBrush& bare, pairedTimes& events, pairedTimes& releases,
                   int colour) {
  copyBaseline copier;
  double dragging = 0;
  s.press(colour);
  for (int k = 1; k <= scaleSession::eventsAStroke; k++)
    dragging += events.round([&] { return s.drag(k); }, [&] { return bare.event(k); });
  releases.round([&] { return s.release(); },
                 [&] { return copier.copy(s.io.picture.base.data(), s.io.picture.base.size()); });
  return dragging;
}

// Noted once, in the plain mode, for both modes: the same places paint
// the same points.
std::unique_ptr<bareBrush> recordedBrush;

void addBrush(scaleSession& s, int rounds, figureMap& f) {
  for (int density = 0; density < 2; density++) {
    const std::string key = density ? "density brush" : "brush";
    addFigure(key, rounds, [&s, &f, density, key](benchmark::State& state) {
      if (!recordedBrush) recordedBrush.reset(new bareBrush(s));
      f["brush points"] = recordedBrush->pointsAnEvent();
      if (density) s.densityShown(true);
      pairedTimes events, releases;
      int stroke = 0;
      for (auto _ : state)
        state.SetIterationTime(strokeRound(s, *recordedBrush, events, releases, 1 + stroke++ % 5));
      if (density) s.densityShown(false), recordedBrush.reset();
      events.note(f, key);
      releases.note(f, key + " release");
    });
  }
}

// Undo, transparency and clear, each against a copy of the RGB picture.
void addMarkSteps(scaleSession& s, int rounds, figureMap& f) {
  const size_t strokePixels = std::min<size_t>(100000, (size_t)(s.pixels() / 20));
  addFigure("undo", rounds, [&s, &f, strokePixels](benchmark::State& state) {
    pairedTimes times;
    copyBaseline copier;
    for (auto _ : state) {
      f["undo pixels"] = (double)s.strokeOf(strokePixels, 2);
      state.SetIterationTime(times.round(
          [&] { return s.undo(); },
          [&] { return copier.copy(s.io.picture.base.data(), s.io.picture.base.size()); }));
    }
    times.note(f, "undo");
  });
  addFigure("transparency step", rounds, [&s, &f](benchmark::State& state) {
    pairedTimes times;
    copyBaseline copier, shownCopier;
    int X, Y, W, H;
    s.window->view->imageArea(X, Y, W, H);
    std::vector<double> shown;
    for (auto _ : state) {
      state.SetIterationTime(times.round(
          [&] { return s.transparencyStep(); },
          [&] { return copier.copy(s.io.picture.base.data(), s.io.picture.base.size()); }));
      shown.push_back(shownCopier.copy(s.io.picture.base.data(), (size_t)W * H * 3));
    }
    times.note(f, "transparency");
    f["transparency shown ratio"] = f["transparency"] / median(shown);
  });
  addFigure("clear", rounds, [&s, &f, strokePixels](benchmark::State& state) {
    pairedTimes times;
    copyBaseline copier;
    for (auto _ : state) {
      s.strokeOf(strokePixels, 3);
      state.SetIterationTime(times.round(
          [&] { return s.clear(); },
          [&] { return copier.copy(s.io.picture.base.data(), s.io.picture.base.size()); }));
    }
    times.note(f, "clear");
  });
}

}  // namespace

void timeFigures(scaleSession& s, int rounds, figureMap& f) {
  int argc = 1;
  char name[] = "bivhist_scale";
  char* argv[] = {name, 0};
  benchmark::Initialize(&argc, argv);
  // In this order: each step leaves the viewer as the next one wants it.
  addOpen(s, f);
  addCompute(s, rounds, f);
  addDraws(s, rounds, f);
  addBrush(s, rounds, f);
  addMarkSteps(s, rounds, f);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::ClearRegisteredBenchmarks();
}

void memoryFigures(scaleSession& s, figureMap& f) {
  const double before = statusBytes("VmRSS:");
  s.open();
  f["load peak"] = s.loadPeakBytes / s.channelBytes();
  s.compute();
  for (int density = 0; density < 2; density++) {
    s.densityShown(density);
    s.press(1 + density);
    for (int k = 1; k <= scaleSession::eventsAStroke; k++) s.drag(k);
    s.release();
  }
  s.densityShown(false);
  const size_t strokePixels = std::min<size_t>(100000, (size_t)(s.pixels() / 20));
  s.strokeOf(strokePixels, 2);
  s.undo();
  s.transparencyStep();
  s.strokeOf(strokePixels, 3);
  s.clear();
  f["peak"] = statusBytes("VmHWM:") / s.pixels();
  f["peak added"] = (statusBytes("VmHWM:") - before) / s.pixels();
}
