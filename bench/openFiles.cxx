/*
 * Generates the benchmarks' scenes from a position hash, so a given size and kind always gets the
 * same pixels. A request for a path writes the file on first use and remembers its name in a
 * table, which the exit handler later walks to delete the files. Strips and tiles take their
 * samples from one value function, so the kinds differ in storage and scale but not in scene.
 */
#include "bench/openFiles.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include <tiffio.h>

int openBenchSide() {
  const char* wanted = getenv("BIVHIST_BENCH_MP");
  const double megapixels = wanted && *wanted ? atof(wanted) : 8;
  // The fraction is dropped: 8 megapixels give sqrt(8000000) = 2828.4, so a side of 2828.
  return (int)sqrt(megapixels * 1e6);
}

const char* openFileName(openFileKind kind) {
  return kind == SIXTEEN_BIT ? "16-bit" : kind == FLOATING ? "float" : "16-bit deflate";
}

namespace {

// Indexed by openFileKind, so a new kind needs another slot; an empty string means not yet
// written.
std::string paths[3];

void removeFiles() {
  for (const std::string& path : paths)
    if (!path.empty()) unlink(path.c_str());
}

unsigned hash(unsigned v) {
  v *= 2654435761u;
  return v ^ (v >> 13) ^ (v >> 21);
}

// Fields of a few kinds of ground, each a cluster of the two bands' values.
double bandValue(int band, int x, int y) {
  static const double centres[4][2] = {{800, 1500}, {2500, 3000}, {5000, 1200}, {12000, 9000}};
  // Both bands share the field of their 300 x 300 block, which is what makes their values cluster
  // together.
  const int field = hash((unsigned)(x / 300) * 7919 + (unsigned)(y / 300)) % 4;
  const unsigned noise = hash((unsigned)y * 65537u + (unsigned)x * 2 + band);
  // The noise runs from -300 to 299, so values stay within 500 and 12299 and fit 16 bits unsigned.
  return centres[field][band] + (double)(noise % 600) - 300;
}

template <class T>
void writeRows(TIFF* tif, int side, uint32_t top, uint32_t rows, double scale, T* out) {
  for (uint32_t r = 0; r < rows; r++)
    for (int x = 0; x < side; x++)
      for (int band = 0; band < 2; band++)
        *out++ = (T)(bandValue(band, x, (int)(top + r)) * scale);
  (void)tif;
}

void write(openFileKind kind, const std::string& path) {
  const int side = openBenchSide();
  // At 8 bytes a pixel, a float file of side 23000 takes 4.23 GB, just under the 4 GiB that
  // classic TIFF offsets reach; "w8" writes BigTIFF.
  TIFF* tif = TIFFOpen(path.c_str(), side > 23000 ? "w8" : "w");
  if (!tif) {
    fprintf(stderr, "cannot write %s\n", path.c_str());
    exit(1);
  }
  const bool floating = kind == FLOATING, tiled = kind == SIXTEEN_BIT_DEFLATE;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, side);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, side);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 2);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, floating ? 32 : 16);
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, floating ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  const uint16_t extra = EXTRASAMPLE_UNSPECIFIED;
  TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
  if (tiled) {
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    // Predictor and quality are the codec's own tags, so the compression must be set before them.
    TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(tif, TIFFTAG_ZIPQUALITY, 1);
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, 512);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, 512);
    std::vector<uint16_t> tile(512 * 512 * 2);
    for (int top = 0; top < side; top += 512)
      for (int left = 0; left < side; left += 512) {
        // Edge tiles are still written whole, padded with zeros: at side 2828 the sixth tile
        // starts at 2560 and holds 268 image columns.
        for (int r = 0; r < 512; r++)
          for (int c = 0; c < 512; c++)
            for (int band = 0; band < 2; band++)
              tile[((size_t)r * 512 + c) * 2 + band] =
                  top + r < side && left + c < side
                      ? (uint16_t)bandValue(band, left + c, top + r)
                      : 0;
        TIFFWriteTile(tif, tile.data(), left, top, 0, 0);
      }
  } else {
    const uint32_t rowsPerStrip = 16;
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    std::vector<float> strip((size_t)side * rowsPerStrip * 2);
    for (uint32_t top = 0; top < (uint32_t)side; top += rowsPerStrip) {
      // The last strip may be short: 2828 rows leave 12 after 176 full strips.
      const uint32_t rows = std::min<uint32_t>(rowsPerStrip, side - top);
      const size_t samples = (size_t)side * rows * 2;
      if (floating) writeRows(tif, side, top, rows, 1e-3, strip.data());
      else writeRows(tif, side, top, rows, 1, (uint16_t*)strip.data());
      TIFFWriteEncodedStrip(tif, TIFFComputeStrip(tif, top, 0), strip.data(),
                            (tmsize_t)(samples * (floating ? 4 : 2)));
    }
  }
  TIFFClose(tif);
}

}  // namespace

const std::string& openFilePath(openFileKind kind) {
  std::string& path = paths[kind];
  if (path.empty()) {
    const char* folder = getenv("TMPDIR");
    path = std::string(folder && *folder ? folder : "/tmp") + "/bivhist-open-" +
           std::to_string(getpid()) + "-" + std::to_string((int)kind) + ".tif";
    // Registered once, and before the write, so a file left by a failed write is removed too.
    static bool registered = atexit(removeFiles) == 0;
    (void)registered;
    write(kind, path);
  }
  return path;
}
