// A compute on an 8-megapixel three-channel image: the sort against
// std::sort of the same points, for 8-bit, 16-bit and floating data, and
// the viewer's collection of the points against a plain copy of as many.
#include <benchmark/benchmark.h>

#include <string.h>

#include <algorithm>
#include <vector>

#include "bench/benchDialog.h"
#include "bench/ratioReporter.h"
#include "view/pointSort.h"
#include "viewer/store/viewerIO.h"

#include <FL/Enumerations.H>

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

// A whole compute's work on the points: the viewer's collection and the
// module's sort, against a collection in pixel order and std::sort.
void computeWith(benchmark::State& state, int type, bool viewer) {
  collected& c = set(type);
  for (auto _ : state) {
    std::vector<BHPoint> points;
    if (viewer) {
      double a, b, cc, d;
      c.io->subsetForBH(points, 0, 1, a, b, cc, d);
      sortBHPoints(points.data(), points.data() + points.size());
    } else {
      points = c.points;
      std::sort(points.begin(), points.end(), cmpBHPoints());
    }
    benchmark::DoNotOptimize(points.data());
  }
}

void BM_computeViewer8bit(benchmark::State& s) { computeWith(s, 0, true); }
void BM_computeStdSort8bit(benchmark::State& s) { computeWith(s, 0, false); }
void BM_computeViewer16bit(benchmark::State& s) { computeWith(s, 1, true); }
void BM_computeStdSort16bit(benchmark::State& s) { computeWith(s, 1, false); }
void BM_computeViewerFloat(benchmark::State& s) { computeWith(s, 2, true); }
void BM_computeStdSortFloat(benchmark::State& s) { computeWith(s, 2, false); }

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

#define SORT_BENCHMARK(name) \
  BENCHMARK(name)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly()
SORT_BENCHMARK(BM_stdSort8bit);
SORT_BENCHMARK(BM_fastSort8bit);
SORT_BENCHMARK(BM_stdSort16bit);
SORT_BENCHMARK(BM_fastSort16bit);
SORT_BENCHMARK(BM_stdSortFloat);
SORT_BENCHMARK(BM_fastSortFloat);
SORT_BENCHMARK(BM_computeStdSort8bit);
SORT_BENCHMARK(BM_computeViewer8bit);
SORT_BENCHMARK(BM_computeStdSort16bit);
SORT_BENCHMARK(BM_computeViewer16bit);
SORT_BENCHMARK(BM_computeStdSortFloat);
SORT_BENCHMARK(BM_computeViewerFloat);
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
    declareRatio("BM_computeViewer8bit", "BM_computeStdSort8bit", "compute, 8-bit") &&
    declareRatio("BM_computeViewer16bit", "BM_computeStdSort16bit", "compute, 16-bit") &&
    declareRatio("BM_computeViewerFloat", "BM_computeStdSortFloat", "compute, float") &&
    declareRatio("BM_collect", "BM_plainCopy", "collection, goal <= 3") &&
    declareRatio("BM_collectNoData", "BM_plainCopy", "collection, 16-bit with no data") &&
    declareRatio("BM_collectNoData", "BM_collectSixteenBit", "no data against none, 16-bit");

}  // namespace
