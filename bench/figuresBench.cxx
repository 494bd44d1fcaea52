// The colocalization of an 8 MP 16-bit pair, every figure of the whole
// image and of three marked classes and the unmarked, against one plain
// pass over the pair; and the class signatures of six 16-bit channels
// against the statistics table of the same stack. BIVHIST_BENCH_MP sets
// the megapixels (120.56 for a Sentinel-2 tile: run it under
// `flock /tmp/bivhist-big.lock`, it takes 1.7 GB).
#include <benchmark/benchmark.h>

#include <math.h>
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "bench/ratioReporter.h"
#include "viewer/store/channelImage.h"
#include "viewer/store/classSignatures.h"
#include "viewer/store/colocalization.h"
#include "viewer/store/markStatistics.h"
#include "viewer/store/pixelBands.h"

namespace {

const int channels = 6;

int side() {
  const char* mp = getenv("BIVHIST_BENCH_MP");
  return (int)sqrt((mp ? atof(mp) : 8) * 1e6);
}

// Six reflectance-like bands that share a common signal, with saturated
// pixels, and a tenth of the image marked in three classes of large blocks.
struct markedStack {
  channelImage image;
  std::vector<unsigned char> overlay;
  markedStack() {
    const int s = side();
    image.width = image.height = s;
    const size_t n = (size_t)s * s;
    std::vector<uint16_t> common(n);
    unsigned seed = 1;
    for (size_t i = 0; i < n; i++) {
      seed = seed * 1103515245 + 12345;
      common[i] = (uint16_t)((i / s) % 4000 + (seed >> 16) % 3000);
    }
    for (int c = 0; c < channels; c++) {
      std::vector<uint16_t> samples(n);
      for (size_t i = 0; i < n; i++) {
        seed = seed * 1103515245 + 12345;
        samples[i] = i % 331 == 7 ? 65535 : (uint16_t)(5000 + c * 500 + common[i] + (seed >> 16) % 2000);
      }
      image.channels.push_back(std::move(samples));
    }
    overlay.assign(n, 0);
    for (int y = 0; y < s; y++)
      for (int x = 0; x < s; x++)
        if ((x / 300 + y / 300) % 7 == 0 && x % 300 < 150) overlay[(size_t)y * s + x] = 1 + (x / 300) % 3;
  }
};

markedStack& stack() {
  static markedStack s;
  return s;
}

// The plainest pass over the pair: both samples of every pixel added up as doubles.
void BM_plainPassPair(benchmark::State& state) {
  const channelImage& image = stack().image;
  const std::vector<uint16_t>& x = std::get<std::vector<uint16_t>>(image.channels[0]);
  const std::vector<uint16_t>& y = std::get<std::vector<uint16_t>>(image.channels[1]);
  for (auto _ : state) {
    double sum = 0;
    for (size_t i = 0; i < x.size(); i++) sum += x[i] + (double)y[i];
    benchmark::DoNotOptimize(sum);
  }
}

void colocalization(benchmark::State& state, unsigned threads) {
  markedStack& s = stack();
  colocalizationInput in;
  in.x = &s.image.channels[0], in.y = &s.image.channels[1], in.overlay = s.overlay.data();
  colocalizationSettings settings;
  settings.threads = threads;
  for (auto _ : state) {
    const colocalizationResult r = computeColocalization(in, settings);
    benchmark::DoNotOptimize(r.whole.pearson);
  }
}

// The same pair as floats: summed in doubles on one thread, ranked by sorting on all.
void BM_colocalizationFloat(benchmark::State& state) {
  markedStack& s = stack();
  static const channelSamples x = std::vector<float>(std::get<std::vector<uint16_t>>(s.image.channels[0]).begin(),
                                                     std::get<std::vector<uint16_t>>(s.image.channels[0]).end());
  static const channelSamples y = std::vector<float>(std::get<std::vector<uint16_t>>(s.image.channels[1]).begin(),
                                                     std::get<std::vector<uint16_t>>(s.image.channels[1]).end());
  colocalizationInput in;
  in.x = &x, in.y = &y, in.overlay = s.overlay.data();
  colocalizationSettings settings;
  settings.threads = usableThreads();
  for (auto _ : state) {
    const colocalizationResult r = computeColocalization(in, settings);
    benchmark::DoNotOptimize(r.whole.pearson);
  }
}

void BM_colocalization16bit(benchmark::State& state) { colocalization(state, usableThreads()); }
void BM_colocalization16bitOneThread(benchmark::State& state) { colocalization(state, 1); }

void BM_statisticsTable16bit(benchmark::State& state) {
  markedStack& s = stack();
  markStatistics statistics;
  for (auto _ : state) {
    statistics.forget();
    statistics.update(s.image, s.overlay.data(), nullptr);
    benchmark::DoNotOptimize(statistics.classes[0].pixels);
  }
}

void signatures(benchmark::State& state, unsigned threads) {
  markedStack& s = stack();
  for (auto _ : state) {
    const classSignatures k = computeSignatures(s.image, s.overlay.data(), 0, 1, threads);
    benchmark::DoNotOptimize(k.pairs.size());
  }
}

void BM_signatures16bit(benchmark::State& state) { signatures(state, usableThreads()); }
void BM_signatures16bitOneThread(benchmark::State& state) { signatures(state, 1); }

#define FIGURES_BENCHMARK(name) \
  BENCHMARK(name)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly()
FIGURES_BENCHMARK(BM_plainPassPair);
FIGURES_BENCHMARK(BM_colocalization16bit);
FIGURES_BENCHMARK(BM_colocalization16bitOneThread);
BENCHMARK(BM_colocalizationFloat)->Unit(benchmark::kMillisecond)->Repetitions(2)->ReportAggregatesOnly();
FIGURES_BENCHMARK(BM_statisticsTable16bit);
FIGURES_BENCHMARK(BM_signatures16bit);
FIGURES_BENCHMARK(BM_signatures16bitOneThread);

bool declared =
    declareRatio("BM_colocalization16bit", "BM_plainPassPair",
                 "every colocalization figure of a 16-bit pair, whole image and 4 classes, in plain passes, goal <= 3") &&
    declareRatio("BM_colocalization16bitOneThread", "BM_plainPassPair", "the same on one thread") &&
    declareRatio("BM_colocalizationFloat", "BM_plainPassPair", "the same pair as floats (sums on one thread, ranks sorted on all)") &&
    declareRatio("BM_signatures16bit", "BM_statisticsTable16bit",
                 "class signatures of 6 16-bit channels, in statistics tables, goal <= 3") &&
    declareRatio("BM_signatures16bitOneThread", "BM_statisticsTable16bit", "the same on one thread");

}  // namespace
