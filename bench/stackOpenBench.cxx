// Opening a microscopy stack, against the same pages in a file without the
// ImageJ description, which opens them as channels of their own: what
// placing each page among its channel's planes costs. 2 channels x 25
// slices x 4 frames of 1024 x 1024 16-bit pages, 400 MB, in the temporary
// folder, removed when the process ends.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <tiffio.h>

#include "bench/pairedRounds.h"
#include "viewer/files/imageFiles.h"

namespace {

const int side = 1024, channels = 2, slices = 25, frames = 4;

double seconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

struct stackFiles {
  std::string stack, flat;
  stackFiles() {
    const std::string folder = getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp";
    const std::string base = folder + "/bivhist-bench-" + std::to_string(getpid());
    stack = base + "-stack.tif", flat = base + "-pages.tif";
    const std::string description = "ImageJ=1.54f\nimages=" +
                                    std::to_string(channels * slices * frames) +
                                    "\nchannels=2\nslices=25\nframes=4\nhyperstack=true\n";
    write(stack, description.c_str());
    write(flat, 0);
  }
  ~stackFiles() {
    unlink(stack.c_str());
    unlink(flat.c_str());
  }
  static void write(const std::string& path, const char* description) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    std::vector<uint16_t> row(side);
    for (int page = 0; page < channels * slices * frames; page++) {
      TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, side);
      TIFFSetField(tif, TIFFTAG_IMAGELENGTH, side);
      TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
      TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
      TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
      TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, side);
      if (description && page == 0) TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, description);
      for (int y = 0; y < side; y++) {
        for (int x = 0; x < side; x++) row[x] = (uint16_t)(x * 7 + y * 3 + page * 11);
        TIFFWriteScanline(tif, row.data(), y, 0);
      }
      TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
  }
};

const stackFiles& files() {
  static stackFiles made;
  return made;
}

double timedLoad(benchmark::State& state, const std::string& path) {
  channelImage image;
  std::string error;
  const double start = seconds();
  if (!loadImageFile(path.c_str(), image, error)) state.SkipWithError(error.c_str());
  return seconds() - start;  // the image is freed after the clock stops
}

void BM_openStack(benchmark::State& state) {
  pairedRounds(
      state, [&] { return timedLoad(state, files().stack); },
      [&] { return timedLoad(state, files().flat); });
}

BENCHMARK(BM_openStack)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

}  // namespace
