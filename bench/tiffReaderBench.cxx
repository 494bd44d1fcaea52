// The viewer's own TIFF reader against GDAL's, on the same GeoTIFFs of four
// 16-bit bands as GDAL writes them (georeferenced, the bands described):
// stripped, tiled, and tiled and deflated. BIVHIST_BENCH_MP sets the size
// (8 MP by default; 120 for a scene's). The ratio is the TIFF reader's time
// over GDAL's in the same alternating rounds: below 1, the TIFF reader is
// the faster.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gdal.h>
#include <ogr_srs_api.h>
#include <cpl_conv.h>

#include "bench/openFiles.h"
#include "bench/pairedRounds.h"
#include "viewer/files/imageFiles.h"

namespace {

double seconds() {
  // The monotonic clock doesn't jump when the system time is set, so a difference of two readings
  // is a true duration.
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

// The values index `paths` and appear in the file names, so a new layout also needs a larger
// array.
enum layout { STRIPPED, TILED, TILED_DEFLATE };
const int bands = 4;

// An empty entry means that layout's file has not been started yet; `pathOf` fills it on first
// use.
std::string paths[3];

void removeFiles() {
  for (const std::string& path : paths)
    if (!path.empty()) unlink(path.c_str());
}

// Unsigned wraparound is intended: the multiplication scatters neighbouring inputs and the shifts
// fold high bits into the low ones.
unsigned hash(unsigned v) {
  v *= 2654435761u;
  return v ^ (v >> 13) ^ (v >> 21);
}

void write(layout kind, const std::string& path) {
  GDALAllRegister();
  const int side = openBenchSide();
  std::vector<const char*> options = {"INTERLEAVE=PIXEL", "BIGTIFF=IF_SAFER",
                                      "NUM_THREADS=ALL_CPUS"};
  if (kind == STRIPPED) options.push_back("BLOCKYSIZE=16");
  else options.insert(options.end(), {"TILED=YES", "BLOCKXSIZE=512", "BLOCKYSIZE=512"});
  if (kind == TILED_DEFLATE) options.insert(options.end(), {"COMPRESS=DEFLATE", "PREDICTOR=2", "ZLEVEL=1"});
  // GDAL reads the options as a C string list, which ends at a null pointer.
  options.push_back(0);
  GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), side, side, bands,
                               GDT_UInt16, (char**)options.data());
  if (!ds) {
    fprintf(stderr, "cannot write %s\n", path.c_str());
    exit(1);
  }
  // In GDAL's order: x origin, x step per column, row rotation, y origin, column rotation, y step
  // per row. Column 2, row 3 starts at x 399980, y 5000010; the negative step puts north at the
  // top.
  double transform[6] = {399960, 10, 0, 5000040, 0, -10};
  GDALSetGeoTransform(ds, transform);
  OGRSpatialReferenceH system = OSRNewSpatialReference(0);
  OSRImportFromEPSG(system, 32633);
  char* wkt = 0;
  OSRExportToWkt(system, &wkt);
  GDALSetProjection(ds, wkt);
  CPLFree(wkt);
  OSRDestroySpatialReference(system);
  const char* names[bands] = {"blue", "green", "red", "nir"};
  for (int b = 0; b < bands; b++) GDALSetDescription(GDALGetRasterBand(ds, b + 1), names[b]);
  // Equal to the tile height, so each write fills complete rows of tiles and the buffer stays at
  // 512 image rows.
  const int rows = 512;
  std::vector<uint16_t> block((size_t)side * rows * bands);
  for (int top = 0; top < side; top += rows) {
    // The last block may be shorter: a side of 1200 gives 512, 512 and 176 rows.
    const int n = std::min(rows, side - top);
    // Each run of 64 samples, 16 pixels of four bands, shares one hash value, which leaves Deflate
    // repetition to find. Band 0 spans 0 to 3999 and band 3 spans 9000 to 12999, within 16 bits.
    for (size_t i = 0; i < (size_t)side * n * bands; i++)
      block[i] = (uint16_t)(hash((unsigned)(top * side * bands + i) / 64) % 4000 + (i % bands) * 3000);
    // The spacings describe the interleaved buffer: 8 bytes to the next pixel, 8 * side to the
    // next row, 2 to the next band.
    if (GDALDatasetRasterIO(ds, GF_Write, 0, top, side, n, block.data(), side, n, GDT_UInt16,
                            bands, 0, 2 * bands, 2 * bands * side, 2) != CE_None) {
      fprintf(stderr, "cannot write %s\n", path.c_str());
      exit(1);
    }
  }
  // Closing flushes what GDAL still caches; before that the file may be incomplete.
  GDALClose(ds);
}

const std::string& pathOf(layout kind) {
  std::string& path = paths[kind];
  if (path.empty()) {
    const char* folder = getenv("TMPDIR");
    path = std::string(folder && *folder ? folder : "/tmp") + "/bivhist-readers-" +
           std::to_string(getpid()) + "-" + std::to_string((int)kind) + ".tif";
    // The static registers the handler once for all layouts, and before writing, so that an `exit`
    // inside `write` still removes the partial file.
    static bool registered = atexit(removeFiles) == 0;
    (void)registered;
    write(kind, path);
  }
  return path;
}

// One load, timed; the image is freed after the clock stops.
template <class Load>
double timed(benchmark::State& state, Load load) {
  channelImage image;
  std::string error;
  const double start = seconds();
  if (!load(image, error)) state.SkipWithError(error.c_str());
  const double took = seconds() - start;
  if (image.channelCount() != bands) state.SkipWithError("not four channels");
  return took;
}

// The iterations' times are the TIFF reader's; GDAL's median is a counter.
void readers(benchmark::State& state, layout kind) {
  // Fetched before the rounds, so that creating the file is not timed.
  const std::string& path = pathOf(kind);
  std::vector<double> gdal;
  pairedRounds(
      state,
      [&] {
        return timed(state, [&](channelImage& i, std::string& e) {
          return loadTiffFile(path.c_str(), i, e);
        });
      },
      [&] {
        gdal.push_back(timed(state, [&](channelImage& i, std::string& e) {
          return loadGdalFile(path.c_str(), 0, i, e);
        }));
        return gdal.back();
      });
  // Sorted for the median, the upper middle one when the count is even: of six times, the fourth
  // smallest.
  std::sort(gdal.begin(), gdal.end());
  if (!gdal.empty()) state.counters["gdal_ms"] = gdal[gdal.size() / 2] * 1e3;
}

void BM_tiffReaderStripped(benchmark::State& s) { readers(s, STRIPPED); }
void BM_tiffReaderTiled(benchmark::State& s) { readers(s, TILED); }
void BM_tiffReaderTiledDeflate(benchmark::State& s) { readers(s, TILED_DEFLATE); }

#define READER_BENCHMARK(name) \
  BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6)
READER_BENCHMARK(BM_tiffReaderStripped);
READER_BENCHMARK(BM_tiffReaderTiled);
READER_BENCHMARK(BM_tiffReaderTiledDeflate);

}  // namespace
