// A compute on an 8-megapixel three-channel image: the sort against
// std::sort of the same points, for 8-bit, 16-bit and floating data, the
// dialog's whole compute against a copy of the points and std::sort, and
// the viewer's collection of the points against a plain copy of as many.
// Then the compute of a two-band 16-bit and float image of
// BIVHIST_BENCH_MP megapixels (8 unless set; 120.56 is a Sentinel-2 tile,
// 10980 x 10980), against one core writing the points' bytes.
#include <benchmark/benchmark.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "bench/benchDialog.h"
#include "bench/pairedRounds.h"
#include "bench/ratioReporter.h"
#include "host/host.h"
#include "view/bivHistBox.h"
#include "view/pointSort.h"
#include "viewer/store/viewerIO.h"

#include <FL/Enumerations.H>
#include <FL/Fl_Group.H>

namespace {

const int side = 2828;  // 8 million pixels

// The same clustered picture as 8-bit, 16-bit (times 257) and float (with
// a fraction, as a ratio or a calibrated image has).
viewerIO* imageOfType(int type) {
  viewerIO* eight = benchImageIO(side);
  if (type == 0) return eight;
  channelImage image;
  image.width = image.height = side;
  for (int c = 0; c < 3; c++) {
    const std::vector<uint8_t>& in = std::get<std::vector<uint8_t>>(eight->image.channels[c]);
    if (type == 1) {
      std::vector<uint16_t> out(in.size());
      for (size_t i = 0; i < in.size(); i++) out[i] = (uint16_t)(in[i] * 257 + i % 257);
      image.channels.push_back(std::move(out));
    } else {
      std::vector<float> out(in.size());
      for (size_t i = 0; i < in.size(); i++) out[i] = in[i] / 255.0f + (i % 1000) * 1e-6f;
      image.channels.push_back(std::move(out));
    }
  }
  delete eight;
  viewerIO* io = new viewerIO;
  io->setImage(image);
  return io;
}

// The points of channels 0 and 1 in pixel order, as a host that does not
// sort would deliver them.
struct collected {
  viewerIO* io;
  std::vector<BHPoint> points;
  explicit collected(int type) : io(imageOfType(type)) {
    const channelImage& image = io->image;
    points.resize(image.pixelCount());
    for (int i = 0; i < image.pixelCount(); i++) {
      BHPoint p = {FL_BLACK, i, image.value(0, i), image.value(1, i)};
      points[i] = p;
    }
  }
};

collected& set(int type) {
  static collected* sets[3] = {0, 0, 0};
  if (!sets[type]) sets[type] = new collected(type);
  return *sets[type];
}

void sortWith(benchmark::State& state, int type, bool fast) {
  const std::vector<BHPoint>& original = set(type).points;
  std::vector<BHPoint> points(original.size());
  for (auto _ : state) {
    state.PauseTiming();
    memcpy(points.data(), original.data(), original.size() * sizeof(BHPoint));
    state.ResumeTiming();
    if (fast) sortBHPoints(points.data(), points.data() + points.size());
    else std::sort(points.begin(), points.end(), cmpBHPoints());
    benchmark::DoNotOptimize(points.data());
  }
}

void BM_stdSort8bit(benchmark::State& s) { sortWith(s, 0, false); }
void BM_fastSort8bit(benchmark::State& s) { sortWith(s, 0, true); }
void BM_stdSort16bit(benchmark::State& s) { sortWith(s, 1, false); }
void BM_fastSort16bit(benchmark::State& s) { sortWith(s, 1, true); }
void BM_stdSortFloat(benchmark::State& s) { sortWith(s, 2, false); }
void BM_fastSortFloat(benchmark::State& s) { sortWith(s, 2, true); }

template <class Work>
double secondsOf(Work work) {
  const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The dialog's compute of channels 0 and 1, as its Compute button makes
// it: a new view, which collects its points from the host and sorts them.
// The view before is deleted first, untimed, as the dialog deletes it.
struct computedView {
  bivHistBox* view = 0;
  ~computedView() { delete view; }
  double compute(viewerIO* io) {
    delete view;
    view = 0;
    IOBlackBox = io;
    Fl_Group::current(0);
    return secondsOf([&] {
      view = new bivHistBox(0, 0, 400, 400, 0);
      view->setData(0, 1);
    });
  }
};

// Alternating rounds of the dialog's compute and of a fresh copy of the
// points in pixel order sorted with std::sort.
void computeAgainstStdSort(benchmark::State& state, int type) {
  collected& c = set(type);
  computedView computed;
  std::vector<BHPoint> points;
  pairedRounds(state, [&] { return computed.compute(c.io); },
               [&] {
                 std::vector<BHPoint>().swap(points);
                 return secondsOf([&] {
                   points = c.points;
                   std::sort(points.begin(), points.end(), cmpBHPoints());
                   benchmark::DoNotOptimize(points.data());
                 });
               });
}

void BM_compute8bit(benchmark::State& s) { computeAgainstStdSort(s, 0); }
void BM_compute16bit(benchmark::State& s) { computeAgainstStdSort(s, 1); }
void BM_computeFloat(benchmark::State& s) { computeAgainstStdSort(s, 2); }

// What subsetForBH does for 8 million pixels, from the allocation on.
void BM_collect(benchmark::State& state) {
  viewerIO* io = set(0).io;
  for (auto _ : state) {
    std::vector<BHPoint> points;
    double a, b, c, d;
    io->subsetForBH(points, 0, 1, a, b, c, d);
    benchmark::DoNotOptimize(points.data());
  }
}

// The same of a 16-bit image whose channel 0 has a no-data value (the first
// pixel's), and of the same image without one.
void collectSixteenBit(benchmark::State& state, bool noData) {
  static viewerIO* io = 0;
  if (!io) io = imageOfType(1);
  io->image.noData.clear();
  if (noData) io->image.noData.push_back(io->image.value(0, 0));
  for (auto _ : state) {
    std::vector<BHPoint> points;
    double a, b, c, d;
    io->subsetForBH(points, 0, 1, a, b, c, d);
    benchmark::DoNotOptimize(points.data());
  }
}
void BM_collectSixteenBit(benchmark::State& s) { collectSixteenBit(s, false); }
void BM_collectNoData(benchmark::State& s) { collectSixteenBit(s, true); }

// A fresh vector of as many points, copied: allocation and first touch too.
void BM_plainCopy(benchmark::State& state) {
  const std::vector<BHPoint>& original = set(0).points;
  for (auto _ : state) {
    std::vector<BHPoint> points(original);
    benchmark::DoNotOptimize(points.data());
  }
}

// The side of the square image of BIVHIST_BENCH_MP megapixels.
int scaleSide() {
  const char* asked = getenv("BIVHIST_BENCH_MP");
  const double megapixels = asked && atof(asked) > 0 ? atof(asked) : 8;
  return (int)ceil(sqrt(megapixels * 1e6));
}

// Two bands of five clusters of values, a fifth of the pixels spread over
// the whole range: 16-bit (type 1) over 0 to 65535, or float (type 2)
// over 0 to 1 with the fractions a calibrated image has. Made for one type
// at a time: the 120 MP images are 0.5 and 1 GB.
viewerIO* scaleImage(int type) {
  static viewerIO* io = 0;
  static int made = 0;
  if (made == type) return io;
  delete io;
  const int side = scaleSide();
  const size_t n = (size_t)side * side;
  static const double centres[4][2] = {{0.23, 0.27}, {0.7, 0.23}, {0.47, 0.74}, {0.78, 0.78}};
  static const double spreads[4] = {0.05, 0.08, 0.03, 0.06};
  unsigned state = 12345;
  auto uniform = [&] {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / 16777216.0;
  };
  channelImage image;
  image.width = image.height = side;
  std::vector<uint16_t> sixteen[2];
  std::vector<float> floating[2];
  for (int band = 0; band < 2; band++) {
    if (type == 1) sixteen[band].resize(n);
    else floating[band].resize(n);
  }
  for (size_t i = 0; i < n; i++) {
    const int cluster = (int)(uniform() * 5);
    for (int band = 0; band < 2; band++) {
      double v = cluster == 4 ? uniform()
                              : centres[cluster][band] + spreads[cluster] * (uniform() + uniform() - 1) * 2.45;
      v = v < 0 ? 0 : v > 1 ? 1 : v;
      if (type == 1) sixteen[band][i] = (uint16_t)(v * 65535 + 0.5);
      else floating[band][i] = (float)v;
    }
  }
  for (int band = 0; band < 2; band++) {
    if (type == 1) image.channels.push_back(std::move(sixteen[band]));
    else image.channels.push_back(std::move(floating[band]));
  }
  io = new viewerIO;
  io->setImage(image);
  made = type;
  return io;
}

// A pass of one core writing every byte of the points, their pages mapped.
double writeOnce(std::vector<BHPoint>& points) {
  return secondsOf([&] {
    memset((void*)points.data(), 0, points.size() * sizeof(BHPoint));
    benchmark::ClobberMemory();
  });
}

enum scalePart { wholeCompute, collectionOnly, sortOnly };

// Alternating rounds of a part of the compute and of writeOnce over the
// points it made. Only one set of points is alive at a time.
void atScale(benchmark::State& state, int type, scalePart part) {
  viewerIO* io = scaleImage(type);
  computedView computed;
  std::vector<BHPoint> points;
  double a, b, c, d;
  auto collectAfresh = [&] {
    std::vector<BHPoint>().swap(points);
    return secondsOf([&] { io->subsetForBH(points, 0, 1, a, b, c, d); });
  };
  auto measured = [&] {
    if (part == wholeCompute) return computed.compute(io);
    if (part == collectionOnly) return collectAfresh();
    collectAfresh();
    return secondsOf([&] { sortBHPoints(points.data(), points.data() + points.size()); });
  };
  pairedRounds(state, measured, [&] { return writeOnce(part == wholeCompute ? computed.view->points : points); });
  state.counters["points"] = (double)(part == wholeCompute ? computed.view->points.size() : points.size());
}

// The plot's sort of the points as collected, the NaN search in the
// sort's survey (sortBHPointsNaNLast, as the plot does it now) against
// the search as a pass of its own before the sort (partitionNaNLast, then
// sortBHPoints): alternating rounds on fresh copies of the same points.
void nanSearchAtScale(benchmark::State& state, int type) {
  viewerIO* io = scaleImage(type);
  std::vector<BHPoint> collected, points;
  double a, b, c, d;
  io->subsetForBH(collected, 0, 1, a, b, c, d);
  auto fresh = [&] {
    std::vector<BHPoint>().swap(points);
    points = collected;
  };
  pairedRounds(state,
               [&] {
                 fresh();
                 return secondsOf([&] {
                   BHPoint* sortable;
                   sortBHPointsNaNLast(points.data(), points.data() + points.size(), sortable);
                 });
               },
               [&] {
                 fresh();
                 return secondsOf([&] {
                   BHPoint* sortable = partitionNaNLast(points.data(), points.data() + points.size());
                   sortBHPoints(points.data(), sortable);
                 });
               });
  state.counters["points"] = (double)collected.size();
}

void BM_scaleCompute16bit(benchmark::State& s) { atScale(s, 1, wholeCompute); }
void BM_scaleCollect16bit(benchmark::State& s) { atScale(s, 1, collectionOnly); }
void BM_scaleSort16bit(benchmark::State& s) { atScale(s, 1, sortOnly); }
void BM_scaleComputeFloat(benchmark::State& s) { atScale(s, 2, wholeCompute); }
void BM_scaleCollectFloat(benchmark::State& s) { atScale(s, 2, collectionOnly); }
void BM_scaleSortFloat(benchmark::State& s) { atScale(s, 2, sortOnly); }
void BM_scaleNaNSearchInSurvey16bit(benchmark::State& s) { nanSearchAtScale(s, 1); }
void BM_scaleNaNSearchInSurveyFloat(benchmark::State& s) { nanSearchAtScale(s, 2); }

#define SORT_BENCHMARK(name) \
  BENCHMARK(name)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly()
SORT_BENCHMARK(BM_stdSort8bit);
SORT_BENCHMARK(BM_fastSort8bit);
SORT_BENCHMARK(BM_stdSort16bit);
SORT_BENCHMARK(BM_fastSort16bit);
SORT_BENCHMARK(BM_stdSortFloat);
SORT_BENCHMARK(BM_fastSortFloat);
#define PAIRED_BENCHMARK(name, rounds) \
  BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(rounds)
PAIRED_BENCHMARK(BM_compute8bit, 6);
PAIRED_BENCHMARK(BM_compute16bit, 6);
PAIRED_BENCHMARK(BM_computeFloat, 6);
PAIRED_BENCHMARK(BM_scaleCompute16bit, 5);
PAIRED_BENCHMARK(BM_scaleCollect16bit, 5);
PAIRED_BENCHMARK(BM_scaleSort16bit, 5);
PAIRED_BENCHMARK(BM_scaleComputeFloat, 5);
PAIRED_BENCHMARK(BM_scaleCollectFloat, 5);
PAIRED_BENCHMARK(BM_scaleSortFloat, 5);
PAIRED_BENCHMARK(BM_scaleNaNSearchInSurvey16bit, 7);
PAIRED_BENCHMARK(BM_scaleNaNSearchInSurveyFloat, 7);
BENCHMARK(BM_plainCopy)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_collect)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_collectSixteenBit)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();
BENCHMARK(BM_collectNoData)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

bool declared =
    declareRatio("BM_fastSort8bit", "BM_stdSort8bit", "sort, 8-bit, goal <= 0.2") &&
    declareRatio("BM_fastSort16bit", "BM_stdSort16bit", "sort, 16-bit, goal <= 0.2") &&
    declareRatio("BM_fastSortFloat", "BM_stdSortFloat", "sort, float, goal <= 0.5") &&
    declareRatio("BM_collect", "BM_plainCopy", "collection, goal <= 3") &&
    declareRatio("BM_collectNoData", "BM_plainCopy", "collection, 16-bit with no data") &&
    declareRatio("BM_collectNoData", "BM_collectSixteenBit", "no data against none, 16-bit");

}  // namespace
