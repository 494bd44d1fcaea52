/*
 * Builds a two-band test image pixel by pixel and writes it strip by strip, so that memory holds
 * one strip and not the whole scene. writeScene sets the tags and picks the sample type,
 * writeStrips fills each strip from pixelFractions, and valueOf turns the fractions into samples.
 * One generator, seeded with the side, runs through the pixels in row order, so a given side
 * yields the same scene again.
 */
#include "bench/scaleScene.h"

#include <math.h>
#include <stdint.h>

#include <algorithm>
#include <vector>

#include <tiffio.h>

const sceneCluster lake = {0.12, 0.08, 0.008, 0.008};
const sceneCluster meadow = {0.80, 0.80, 0.07, 0.07};

namespace {

const sceneCluster fields[4] = {
    {0.25, 0.55, 0.05, 0.10},  // crops
    {0.55, 0.40, 0.06, 0.06},  // bare soil
    {0.40, 0.30, 0.12, 0.12},  // town
    meadow,
};
// The share of the fields each cover takes, summing to 1.
const double fieldShares[4] = {0.33, 0.33, 0.20, 0.14};

// A fast generator: the scene is hundreds of millions of samples.
struct sceneRandom {
  uint64_t state;
  // The + 1 keeps a seed of 0 from giving state 0, which xorshift would never leave.
  explicit sceneRandom(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
  double uniform() {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    // The top 53 bits times 2^-53: from 0 up to but not including 1.
    return (state >> 11) * (1.0 / 9007199254740992.0);
  }
  // Near enough to a normal deviate for a picture, and cheap.
  double around(double centre, double spread) {
    // Four uniforms sum to a mean of 2 and a variance of 4/12, so times the square root of 3 the
    // deviation is one spread; no value lies further out than about 3.46 spreads.
    return centre + spread * (uniform() + uniform() + uniform() + uniform() - 2) * 1.732;
  }
};

// Depends on the block alone and draws nothing from sceneRandom, so all pixels of a block agree on
// their cover without a table.
uint64_t blockHash(uint64_t bx, uint64_t by) {
  uint64_t h = bx * 0x9E3779B97F4A7C15ull ^ (by + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
  h ^= h >> 29, h *= 0xBF58476D1CE4E5B9ull, h ^= h >> 32;
  return h;
}

const sceneCluster& fieldOf(int x, int y, int block) {
  const double share = (blockHash(x / block, y / block) >> 11) * (1.0 / 9007199254740992.0);
  double sum = 0;
  // A share of 0.5 passes 0.33 and stops at 0.66, the second field; what exceeds the first three
  // sums falls to the last.
  for (int i = 0; i < 3; i++)
    if (share < (sum += fieldShares[i])) return fields[i];
  return fields[3];
}

// The pixel's two fractions: the lake's inside its disc, else mixed or the
// cover of its block.
void pixelFractions(int x, int y, int side, sceneRandom& random, double& fx, double& fy) {
  const double lakeRadius = side * sqrt(0.02 / M_PI);
  const double dx = x - 0.3 * side, dy = y - 0.6 * side;
  if (dx * dx + dy * dy <= lakeRadius * lakeRadius) {
    fx = random.around(lake.x, lake.spreadX), fy = random.around(lake.y, lake.spreadY);
    return;
  }
  if (random.uniform() < 0.1) {
    fx = random.uniform(), fy = random.uniform();
    return;
  }
  const sceneCluster& c = fieldOf(x, y, std::max(16, side / 40));
  fx = random.around(c.x, c.spreadX), fy = random.around(c.y, c.spreadY);
}

template <class T>
bool writeStrips(TIFF* tif, int side, bool floating) {
  // About 256 KiB a strip: a 16-bit side of 1000 has 4000 bytes a row, hence 65 rows. A row larger
  // than the strip still gets one.
  const int rowsPerStrip = std::max(1, 262144 / (side * 2 * (int)sizeof(T)));
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, (uint32_t)rowsPerStrip);
  std::vector<T> strip((size_t)rowsPerStrip * side * 2);
  sceneRandom random(side);
  for (int top = 0, number = 0; top < side; top += rowsPerStrip, number++) {
    const int rows = std::min(rowsPerStrip, side - top);
    T* sample = strip.data();
    for (int y = top; y < top + rows; y++)
      for (int x = 0; x < side; x++) {
        double fx, fy;
        pixelFractions(x, y, side, random, fx, fy);
        *sample++ = (T)valueOf(fx, floating);
        *sample++ = (T)valueOf(fy, floating);
      }
    const tmsize_t bytes = (tmsize_t)rows * side * 2 * sizeof(T);
    if (TIFFWriteEncodedStrip(tif, number, strip.data(), bytes) != bytes) return false;
  }
  return true;
}

}  // namespace

double valueOf(double fraction, bool floating) {
  // The clusters' tails can leave 0 to 1; clamped, 16-bit samples stay within 25 to 10475 and
  // cannot wrap in the cast.
  fraction = std::min(1.05, std::max(-0.05, fraction));
  if (floating) return 0.05 + 0.9 * fraction;
  return floor(500 + 9500 * fraction + 0.5);
}

bool writeScene(const std::string& path, int side, bool floating, std::string& error) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) {
    error = "cannot create " + path;
    return false;
  }
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, (uint32_t)side);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, (uint32_t)side);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 2);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, floating ? 32 : 16);
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, floating ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  const bool written = floating ? writeStrips<float>(tif, side, true)
                                : writeStrips<uint16_t>(tif, side, false);
  TIFFClose(tif);
  if (!written) error = "cannot write " + path + " (is the disk full?)";
  return written;
}
