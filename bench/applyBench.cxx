// A saved selection applied: the marking of a two-band 16-bit image in
// memory against a read of the same samples on as many threads, and
// bivhist-apply's whole run on a TIFF (read, mark, mask and statistics
// written), and its class map by signatures, against a read() of the file's
// bytes, in the same rounds. The counter GB/s is of channel data: two bytes
// a sample, two samples a pixel.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include <tiffio.h>

#include "batch/applyRun.h"
#include "bench/pairedRounds.h"
#include "viewer/files/imageFiles.h"
#include "viewer/files/selectionFile.h"
#include "viewer/store/pixelBands.h"
#include "viewer/store/pixelClassifier.h"
#include "viewer/store/selectionMarks.h"

namespace {

double seconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

double megapixels() {
  const char* asked = getenv("BIVHIST_BENCH_MP");
  const double mp = asked && *asked ? atof(asked) : 32;
  return mp > 0 ? mp : 32;
}

uint32_t state = 2463534242u;
double uniform() {
  state ^= state << 13, state ^= state >> 17, state ^= state << 5;
  return state / 4294967296.0;
}

// Four broad clusters over the 16-bit range.
channelImage clusteredImage(double mp) {
  const int side = (int)sqrt(mp * 1e6);
  const double centres[4][2] = {{16000, 20000}, {47000, 17000}, {30000, 44000}, {52000, 50000}};
  std::vector<uint16_t> x((size_t)side * side), y(x.size());
  for (size_t i = 0; i < x.size(); i++) {
    const int k = (int)(uniform() * 4);
    x[i] = (uint16_t)std::min(65535.0, std::max(0.0, centres[k][0] + 9000 * (uniform() + uniform() - 1)));
    y[i] = (uint16_t)std::min(65535.0, std::max(0.0, centres[k][1] + 9000 * (uniform() + uniform() - 1)));
  }
  channelImage image;
  image.width = image.height = side;
  image.channels.push_back(std::move(x));
  image.channels.push_back(std::move(y));
  image.names = {"B4", "B8"};
  return image;
}

// What a user paints in a few minutes: three drags of 150 brush events
// over the clusters, each a disc of 1.5 % of the range, then a drag with
// the round brush and no gaps, and an erase.
selection paintedSelection() {
  selection s;
  auto drag = [&](double x0, double y0, double x1, double y1, int events, BHPColour paint,
                  bool capsules) {
    selectionStroke stroke;
    stroke.xChannel = 0, stroke.yChannel = 1, stroke.xName = "B4", stroke.yName = "B8";
    for (int e = 0; e < events; e++) {
      const double t = (double)e / events, u = (double)(e + 1) / events;
      brushShape b;
      b.paint = paint;
      b.ax = x0 + (x1 - x0) * t, b.ay = y0 + (y1 - y0) * t;
      if (capsules) {
        b.kind = brushShape::capsule, b.bx = x0 + (x1 - x0) * u, b.by = y0 + (y1 - y0) * u;
        b.radius = 0, b.rX = 1200, b.rY = 900;
      } else {
        b.kind = brushShape::disc, b.bx = b.ax, b.by = b.ay, b.radius = 1000, b.rX = b.rY = 1000;
      }
      stroke.shapes.push_back(b);
    }
    s.strokes.push_back(stroke);
  };
  drag(10000, 14000, 22000, 26000, 150, 1, false);
  drag(40000, 12000, 54000, 22000, 150, 2, false);
  drag(24000, 40000, 36000, 48000, 150, 3, false);
  drag(46000, 46000, 58000, 54000, 100, 4, true);
  drag(12000, 20000, 56000, 20000, 60, 56, false);
  return s;
}

// The samples summed on the same threads: reading them, and no more.
double readSamples(const channelImage& image, unsigned threads) {
  const uint16_t* x = std::get<std::vector<uint16_t>>(image.channels[0]).data();
  const uint16_t* y = std::get<std::vector<uint16_t>>(image.channels[1]).data();
  std::atomic<uint64_t> total(0);
  const double start = seconds();
  inPixelBands((size_t)image.pixelCount(), threads, [&](size_t from, size_t to, size_t) {
    uint64_t sum = 0;
    for (size_t i = from; i < to; i++) sum += x[i] + y[i];
    total += sum;
  });
  benchmark::DoNotOptimize(total.load());
  return seconds() - start;
}

void channelRate(benchmark::State& state, double pixels) {
  state.counters["GB/s"] = benchmark::Counter(pixels * 4, benchmark::Counter::kIsIterationInvariantRate,
                                              benchmark::Counter::kIs1000);
}

void BM_applyMark16bit(benchmark::State& state) {
  static const channelImage image = clusteredImage(megapixels());
  selection chosen = paintedSelection();
  std::string error;
  matchChannels(chosen, image, error);
  const std::vector<shapeIndex> runs = indexSelection(chosen);
  std::vector<unsigned char> overlay(image.pixelCount(), 0);
  const unsigned threads = usableThreads();
  pairedRounds(
      state,
      [&] {
        const double start = seconds();
        markSelection(runs, image, overlay, threads);
        return seconds() - start;
      },
      [&] { return readSamples(image, threads); });
  channelRate(state, image.pixelCount());
  size_t marked = 0;
  for (unsigned char v : overlay) marked += v != 0;
  state.counters["marked"] = (double)marked / image.pixelCount();
}

const std::string& benchTiff() {
  static std::string path;
  if (!path.empty()) return path;
  path = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/bivhist-apply-bench-" +
         std::to_string(getpid()) + ".tif";
  const channelImage image = clusteredImage(megapixels());
  const uint16_t* x = std::get<std::vector<uint16_t>>(image.channels[0]).data();
  const uint16_t* y = std::get<std::vector<uint16_t>>(image.channels[1]).data();
  TIFF* tif = TIFFOpen(path.c_str(), "w8");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, image.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, image.height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 2);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 64);
  std::vector<uint16_t> row((size_t)image.width * 2);
  for (int r = 0; r < image.height; r++) {
    for (int c = 0; c < image.width; c++)
      row[c * 2] = x[(size_t)r * image.width + c], row[c * 2 + 1] = y[(size_t)r * image.width + c];
    TIFFWriteScanline(tif, row.data(), r, 0);
  }
  TIFFClose(tif);
  atexit([] { remove(path.c_str()); });
  return path;
}

double readFileBytes(const std::string& path, std::vector<char>& buffer) {
  const double start = seconds();
  int fd = open(path.c_str(), O_RDONLY);
  size_t done = 0;
  for (ssize_t got; done < buffer.size() &&
                    (got = ::read(fd, buffer.data() + done, buffer.size() - done)) > 0;)
    done += (size_t)got;
  close(fd);
  benchmark::DoNotOptimize(buffer.data());
  return seconds() - start;
}

// bivhist-apply's run on the TIFF by the selection (or none) and the
// options, against a read() of the file's bytes.
void applyRun(benchmark::State& state, const selection* chosen, const applyOptions& options) {
  const std::string& path = benchTiff();
  struct stat info;
  stat(path.c_str(), &info);
  std::vector<char> buffer((size_t)info.st_size, 1);
  double pixels = 0, rejected = 0;
  pairedRounds(
      state,
      [&] {
        imageOutcome outcome;
        const double start = seconds();
        if (!applyToImageFile(chosen, path, options, outcome))
          state.SkipWithError(outcome.error.c_str());
        const double took = seconds() - start;
        pixels = 0;
        for (size_t v : chosen ? outcome.counts : outcome.classCounts) pixels += (double)v;
        rejected = (double)outcome.classCounts[0];
        remove(outcome.mask.c_str()), remove(outcome.statistics.c_str());
        remove(outcome.classes.c_str());
        return took;
      },
      [&] { return readFileBytes(path, buffer); });
  channelRate(state, pixels);
  if (options.signatures) state.counters["rejected"] = rejected / std::max(1.0, pixels);
}

void applyFile(benchmark::State& state, bool inBands) {
  // The file names no channel: the selection takes them by number.
  selection chosen = paintedSelection();
  for (selectionStroke& stroke : chosen.strokes) stroke.xName.clear(), stroke.yName.clear();
  applyOptions options;
  options.force = true, options.inBands = inBands;
  applyRun(state, &chosen, options);
}

// The goal's part of the run: the file read and marked, no more.
void BM_applyReadMark16bit(benchmark::State& state) {
  const std::string& path = benchTiff();
  struct stat info;
  stat(path.c_str(), &info);
  std::vector<char> buffer((size_t)info.st_size, 1);
  selection chosen = paintedSelection();
  for (selectionStroke& stroke : chosen.strokes) stroke.xName.clear(), stroke.yName.clear();
  double pixels = 0;
  pairedRounds(
      state,
      [&] {
        const double start = seconds();
        channelImage image;
        std::string error;
        std::vector<unsigned char> overlay;
        if (!loadImageFile(path.c_str(), image, error) ||
            !marksOf(chosen, image, usableThreads(), overlay, error))
          state.SkipWithError(error.c_str());
        const double took = seconds() - start;
        pixels = (double)overlay.size();
        return took;
      },
      [&] { return readFileBytes(path, buffer); });
  channelRate(state, pixels);
}

// Maximum likelihood over six 16-bit bands and five classes, of
// BIVHIST_CLASSIFY_MP megapixels (120 unless set: 1.4 GB of samples, run
// it under flock /tmp/bivhist-big.lock), against a read of the samples on
// as many threads.
void BM_classifyML6bands16bit(benchmark::State& state) {
  const char* asked = getenv("BIVHIST_CLASSIFY_MP");
  const double mp = asked && *asked ? atof(asked) : 120;
  const size_t n = (size_t)(mp * 1e6);
  channelImage image;
  image.width = (int)n, image.height = 1;
  for (int c = 0; c < 6; c++) {
    std::vector<uint16_t> samples(n);
    inPixelBands(n, usableThreads(), [&](size_t from, size_t to, size_t) {
      uint32_t s = 2463534242u + (uint32_t)from * 7919u + c;
      for (size_t i = from; i < to; i++) {
        s ^= s << 13, s ^= s >> 17, s ^= s << 5;
        const int k = (int)(s % 5);
        samples[i] = (uint16_t)(8000 * (k + 1) + c * 1500 * k + (s >> 20) % 4000);
      }
    });
    image.channels.push_back(std::move(samples));
  }
  std::vector<trainedClass> signatures;
  for (int k = 0; k < 5; k++) {
    trainedClass s;
    s.value = k + 1;
    for (int c = 0; c < 6; c++) s.mean.push_back(8000 * (k + 1) + c * 1500 * k + 2000);
    for (int r = 0; r < 6; r++)
      for (int c = 0; c < 6; c++) s.covariance.push_back(r == c ? 1.4e6 : 2e5);
    signatures.push_back(s);
  }
  classifyOptions options;
  options.channels = {0, 1, 2, 3, 4, 5};
  options.rejectLevel = 0.999;
  std::vector<unsigned char> classes;
  const unsigned threads = usableThreads();
  pairedRounds(
      state,
      [&] {
        std::string error;
        const double start = seconds();
        if (!classifyPixels(image, signatures, options, classes, error))
          state.SkipWithError(error.c_str());
        return seconds() - start;
      },
      [&] {
        std::atomic<uint64_t> total(0);
        const double start = seconds();
        inPixelBands(n, threads, [&](size_t from, size_t to, size_t) {
          uint64_t sum = 0;
          for (const channelSamples& c : image.channels) {
            const uint16_t* v = std::get<std::vector<uint16_t>>(c).data();
            for (size_t i = from; i < to; i++) sum += v[i];
          }
          total += sum;
        });
        benchmark::DoNotOptimize(total.load());
        return seconds() - start;
      });
  state.counters["MP"] = mp;
}

// bivhist-apply --classify without a selection: the file read (whole, or a
// band of rows at a time), each pixel classified by maximum likelihood
// into the four clusters with a 99 % reject, the class map written;
// against a read() of the file's bytes.
void classifyFile(benchmark::State& state, bool inBands) {
  signatureSet set;
  set.rule = maximumLikelihood, set.rejectLevel = 0.99;
  set.channels = {0, 1}, set.names = {"", ""};
  const double centres[4][2] = {{16000, 20000}, {47000, 17000}, {30000, 44000}, {52000, 50000}};
  for (int k = 0; k < 4; k++)
    set.classes.push_back(trainedClass{k + 1, {centres[k][0], centres[k][1]},
                                       {9000.0 * 9000 / 6, 0, 0, 9000.0 * 9000 / 6}});
  applyOptions options;
  options.force = true, options.inBands = inBands, options.signatures = &set;
  applyRun(state, nullptr, options);
}

void BM_classifyFile16bit(benchmark::State& s) { classifyFile(s, false); }
void BM_classifyFileInBands16bit(benchmark::State& s) { classifyFile(s, true); }

void BM_applyFile16bit(benchmark::State& s) { applyFile(s, false); }
void BM_applyFileInBands16bit(benchmark::State& s) { applyFile(s, true); }

BENCHMARK(BM_applyMark16bit)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);
BENCHMARK(BM_applyReadMark16bit)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
BENCHMARK(BM_classifyML6bands16bit)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_applyFile16bit)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);
BENCHMARK(BM_applyFileInBands16bit)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);
BENCHMARK(BM_classifyFile16bit)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);
BENCHMARK(BM_classifyFileInBands16bit)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);

}  // namespace

BENCHMARK_MAIN();
