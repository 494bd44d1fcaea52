// A channel worked out from an expression, NDVI of two 16-bit bands of a
// Sentinel-2 tile (10980 x 10980, 120 megapixels): the viewer's muParser
// evaluation on every core, against the same arithmetic written in C++ on
// every core. Both write a fresh float channel, as the viewer does.
#include <benchmark/benchmark.h>

#include <stdint.h>

#include <vector>

#include "bench/ratioReporter.h"
#include "viewer/store/channelFormula.h"
#include "viewer/store/channelImage.h"
#include "viewer/store/pixelBands.h"

namespace {

const int side = 10980;

// Red and near infrared reflectances of a scene: a few thousand levels,
// some bare ground (red above infrared), some zeros where both are 0.
const channelImage& scene() {
  static channelImage image;
  if (image.channelCount()) return image;
  image.width = image.height = side;
  const size_t n = (size_t)side * side;
  std::vector<uint16_t> red = zerosFaultedInParallel<uint16_t>(n, usableThreads()),
                        nir = zerosFaultedInParallel<uint16_t>(n, usableThreads());
  inPixelBands(n, usableThreads(), [&](size_t from, size_t to, size_t) {
    unsigned seed = (unsigned)from * 2654435761u + 1;
    for (size_t i = from; i < to; i++) {
      seed = seed * 1103515245 + 12345;
      const bool edge = i % side < 40;  // outside the swath: both 0
      red[i] = edge ? 0 : (uint16_t)(300 + (seed >> 16) % 2500);
      nir[i] = edge ? 0 : (uint16_t)(800 + (seed >> 8) % 5000);
    }
  });
  image.channels.push_back(std::move(red));
  image.channels.push_back(std::move(nir));
  image.names = {"red", "nir"};
  return image;
}

void BM_formulaNdvi120MP(benchmark::State& state) {
  const channelImage& image = scene();
  for (auto _ : state) {
    channelFormula formula;
    formula.compile(image, "(nir - red) / (nir + red)");
    std::vector<float> samples = zerosFaultedInParallel<float>(image.pixelCount(), usableThreads());
    formulaCounts counts;
    formula.evaluate(image, samples, usableThreads(), counts);
    benchmark::DoNotOptimize(samples.data());
  }
  state.counters["threads"] = usableThreads();
}

void BM_plainNdvi120MP(benchmark::State& state) {
  const channelImage& image = scene();
  const uint16_t* red = std::get<std::vector<uint16_t>>(image.channels[0]).data();
  const uint16_t* nir = std::get<std::vector<uint16_t>>(image.channels[1]).data();
  for (auto _ : state) {
    std::vector<float> samples = zerosFaultedInParallel<float>(image.pixelCount(), usableThreads());
    inPixelBands(image.pixelCount(), usableThreads(), [&](size_t from, size_t to, size_t) {
      for (size_t i = from; i < to; i++)
        samples[i] = (float)(((double)nir[i] - red[i]) / ((double)nir[i] + red[i]));
    });
    benchmark::DoNotOptimize(samples.data());
  }
}

#define FORMULA_BENCHMARK(name) \
  BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly()
FORMULA_BENCHMARK(BM_plainNdvi120MP);
FORMULA_BENCHMARK(BM_formulaNdvi120MP);

bool declared = declareRatio("BM_formulaNdvi120MP", "BM_plainNdvi120MP",
                             "NDVI of 120 MP of 16-bit bands through muParser, in the same "
                             "loop in C++; goal: the muParser time <= 0.5 s");

}  // namespace
