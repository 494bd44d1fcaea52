// The statistics of the marks over 8 million pixels and 6 channels, 16-bit
// as a satellite stack's bands and float: the whole table against one plain
// pass over the same samples, and the update after a stroke against the
// whole table.
#include <benchmark/benchmark.h>

#include <stdint.h>

#include <vector>

#include "bench/ratioReporter.h"
#include "viewer/store/channelImage.h"
#include "viewer/store/markStatistics.h"

namespace {

const int side = 2828, channels = 6;

// Reflectances over a few thousand values with saturated pixels, and a
// tenth of the image marked in three classes of large blocks.
struct markedStack {
  channelImage image;
  std::vector<unsigned char> overlay;
  explicit markedStack(bool floating) {
    image.width = image.height = side;
    const size_t n = (size_t)side * side;
    unsigned seed = 1;
    for (int c = 0; c < channels; c++) {
      std::vector<uint16_t> samples(n);
      for (size_t i = 0; i < n; i++) {
        seed = seed * 1103515245 + 12345;
        samples[i] = i % 331 == 7 ? 65535 : (uint16_t)(7000 + c * 500 + (i / side) * 4 + (seed >> 16) % 2000);
      }
      if (floating) image.channels.push_back(std::vector<float>(samples.begin(), samples.end()));
      else image.channels.push_back(std::move(samples));
    }
    overlay.assign(n, 0);
    for (int y = 0; y < side; y++)
      for (int x = 0; x < side; x++)
        if ((x / 300 + y / 300) % 7 == 0 && x % 300 < 150) overlay[(size_t)y * side + x] = 1 + (x / 300) % 3;
  }
};

markedStack& stack(bool floating) {
  static markedStack sixteen(false), single(true);
  return floating ? single : sixteen;
}

// The plainest pass: every sample of every channel added up as a double.
void plainPass(benchmark::State& state, bool floating) {
  const channelImage& image = stack(floating).image;
  for (auto _ : state) {
    double sum = 0;
    for (int c = 0; c < channels; c++)
      std::visit([&](const auto& samples) { for (auto v : samples) sum += v; }, image.channels[c]);
    benchmark::DoNotOptimize(sum);
  }
}

// The pass the picture's stretch makes over a channel: each sample tested
// for a measured value, its minimum and maximum kept.
void rangePass(benchmark::State& state, bool floating) {
  const channelImage& image = stack(floating).image;
  for (auto _ : state) {
    for (int c = 0; c < channels; c++) {
      double low, high;
      image.channelRange(c, low, high);
      benchmark::DoNotOptimize(low);
      benchmark::DoNotOptimize(high);
    }
  }
}

void wholeTable(benchmark::State& state, bool floating) {
  markedStack& s = stack(floating);
  markStatistics statistics;
  for (auto _ : state) {
    statistics.forget();
    statistics.update(s.image, s.overlay.data(), nullptr);
    benchmark::DoNotOptimize(statistics.classes[0].pixels);
  }
}

// A disc of radius 40 painted red over unmarked pixels, as a stroke leaves
// it, and undone, each followed by the table's read.
void strokeAndUndo(benchmark::State& state, bool floating) {
  markedStack& s = stack(floating);
  markStatistics statistics;
  statistics.update(s.image, s.overlay.data(), nullptr);
  std::vector<int> pixels;
  for (int y = -40; y <= 40; y++)
    for (int x = -40; x <= 40; x++)
      if (x * x + y * y <= 1600) pixels.push_back((1500 + y) * side + 1400 + x);
  std::vector<unsigned char> before(pixels.size(), 0);
  const unsigned passes = statistics.passes;
  for (auto _ : state) {
    for (int p : pixels) s.overlay[p] = 1;
    statistics.movePixels(s.image, pixels.data(), pixels.size(), before.data(), s.overlay.data(), false);
    statistics.update(s.image, s.overlay.data(), nullptr);
    statistics.movePixels(s.image, pixels.data(), pixels.size(), before.data(), s.overlay.data(), true);
    for (int p : pixels) s.overlay[p] = 0;
    statistics.update(s.image, s.overlay.data(), nullptr);
  }
  state.counters["passes"] = statistics.passes - passes;
  state.counters["pixels"] = pixels.size();
}

void BM_plainPass16bit(benchmark::State& state) { plainPass(state, false); }
void BM_rangePass16bit(benchmark::State& state) { rangePass(state, false); }
void BM_statistics16bit(benchmark::State& state) { wholeTable(state, false); }
void BM_statisticsStroke16bit(benchmark::State& state) { strokeAndUndo(state, false); }
void BM_plainPassFloat(benchmark::State& state) { plainPass(state, true); }
void BM_rangePassFloat(benchmark::State& state) { rangePass(state, true); }
void BM_statisticsFloat(benchmark::State& state) { wholeTable(state, true); }
void BM_statisticsStrokeFloat(benchmark::State& state) { strokeAndUndo(state, true); }

#define STATISTICS_BENCHMARK(name) \
  BENCHMARK(name)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly()
STATISTICS_BENCHMARK(BM_plainPass16bit);
STATISTICS_BENCHMARK(BM_rangePass16bit);
STATISTICS_BENCHMARK(BM_statistics16bit);
STATISTICS_BENCHMARK(BM_statisticsStroke16bit);
STATISTICS_BENCHMARK(BM_plainPassFloat);
STATISTICS_BENCHMARK(BM_rangePassFloat);
STATISTICS_BENCHMARK(BM_statisticsFloat);
STATISTICS_BENCHMARK(BM_statisticsStrokeFloat);

bool declared =
    declareRatio("BM_statistics16bit", "BM_plainPass16bit",
                 "statistics table of 8 MP x 6 16-bit channels, in plain passes, goal <= 2") &&
    declareRatio("BM_statistics16bit", "BM_rangePass16bit",
                 "the same, in passes of the stretch's range") &&
    declareRatio("BM_statisticsFloat", "BM_plainPassFloat",
                 "statistics table of 8 MP x 6 float channels, in plain passes, goal <= 2") &&
    declareRatio("BM_statisticsFloat", "BM_rangePassFloat",
                 "the same, in passes of the stretch's range") &&
    declareRatio("BM_statisticsStroke16bit", "BM_statistics16bit",
                 "a stroke of 5,025 pixels and its undo, 16-bit, in whole tables") &&
    declareRatio("BM_statisticsStrokeFloat", "BM_statisticsFloat",
                 "the same, float");

}  // namespace
