// The percentile stretch of one 8-megapixel channel, worked out from its
// histogram, against one pass over the same samples: 16-bit, as a band of
// a satellite stack, and float, whose histogram needs its range first.
#include <benchmark/benchmark.h>

#include <stdint.h>

#include <vector>

#include "bench/ratioReporter.h"
#include "viewer/store/channelImage.h"

namespace {

const int side = 2828;  // 8 million pixels

// Reflectances spread over a few thousand values, with saturated pixels.
channelImage& band(bool floating) {
  static channelImage images[2];
  channelImage& image = images[floating];
  if (image.channelCount() == 0) {
    image.width = image.height = side;
    std::vector<uint16_t> samples((size_t)side * side);
    unsigned seed = 1;
    for (size_t i = 0; i < samples.size(); i++) {
      seed = seed * 1103515245 + 12345;
      samples[i] = i % 331 == 7 ? 65535 : (uint16_t)(7000 + (i / side) * 4 + (seed >> 16) % 2000);
    }
    if (floating) image.channels.push_back(std::vector<float>(samples.begin(), samples.end()));
    else image.channels.push_back(std::move(samples));
  }
  return image;
}

// The pass the picture's old stretch made, from the channel's minimum to its
// maximum: every sample read as a double and tested.
void rangePass(benchmark::State& state, bool floating) {
  const channelImage& image = band(floating);
  for (auto _ : state) {
    double low, high;
    image.channelRange(0, low, high);
    benchmark::DoNotOptimize(low);
    benchmark::DoNotOptimize(high);
  }
}

// The fastest pass there is: a sum of the 16-bit samples in integers,
// which the compiler vectorises.
void BM_sum16bit(benchmark::State& state) {
  const std::vector<uint16_t>& samples = std::get<std::vector<uint16_t>>(band(false).channels[0]);
  for (auto _ : state) {
    uint64_t sum = 0;
    for (uint16_t v : samples) sum += v;
    benchmark::DoNotOptimize(sum);
  }
}

void percentiles(benchmark::State& state, bool floating) {
  const channelImage& image = band(floating);
  for (auto _ : state) {
    double low, high;
    image.percentiles(0, 0.005, low, high);
    benchmark::DoNotOptimize(low);
    benchmark::DoNotOptimize(high);
  }
}

void BM_range16bit(benchmark::State& state) { rangePass(state, false); }
void BM_percentiles16bit(benchmark::State& state) { percentiles(state, false); }
void BM_rangeFloat(benchmark::State& state) { rangePass(state, true); }
void BM_percentilesFloat(benchmark::State& state) { percentiles(state, true); }

BENCHMARK(BM_sum16bit)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_range16bit)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_percentiles16bit)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_rangeFloat)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_percentilesFloat)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

bool declared =
    declareRatio("BM_percentiles16bit", "BM_range16bit",
                 "percentiles of an 8 MP 16-bit channel, in passes of the old stretch, goal <= 3") &&
    declareRatio("BM_percentiles16bit", "BM_sum16bit",
                 "the same, in passes of a vectorised sum") &&
    declareRatio("BM_percentilesFloat", "BM_rangeFloat",
                 "percentiles of an 8 MP float channel, in passes of the old stretch, goal <= 3");

}  // namespace
