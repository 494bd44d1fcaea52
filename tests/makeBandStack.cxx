// Writes a Landsat-like stack of six 16-bit bands (bands 1 to 6 as channels
// 0 to 5: coastal, blue, green, red, near infrared, short-wave infrared) of
// water, a field of vegetation, a town and bare soil, with a few saturated
// pixels; and beside it, as raw RGB, the picture of bands 5, 4, 3 stretched
// from each band's 0.5 % to its 99.5 % percentile, found by a sort.
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include <tiffio.h>

namespace {

const int width = 380, height = 280, bands = 6;

// Each cover's reflectance in the six bands, as scaled 16-bit values.
const int water[bands] = {9000, 9500, 9000, 8000, 7500, 7300};
const int vegetation[bands] = {8000, 8200, 9500, 8300, 20000, 13000};
const int town[bands] = {12000, 12500, 13000, 13500, 14000, 15000};
const int soil[bands] = {9500, 9800, 10000, 11000, 16000, 17000};

const int* coverAt(int x, int y) {
  if (x < 120) return water;
  if ((x - 250) * (x - 250) + (y - 100) * (y - 100) < 60 * 60) return vegetation;
  if (x >= 150 && x < 230 && y >= 190 && y < 260) return town;
  return soil;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: make_band_stack OUT.tif OUT.rgb\n");
    return 2;
  }
  std::vector<std::vector<uint16_t>> band(bands, std::vector<uint16_t>(width * height));
  unsigned seed = 12345;
  for (int i = 0; i < width * height; i++) {
    const int* cover = coverAt(i % width, i / width);
    bool saturated = i % 331 == 7;  // 0.3 %: fewer than the stretch leaves out
    for (int b = 0; b < bands; b++) {
      seed = seed * 1103515245 + 12345;
      int noise = (int)((seed >> 16) % 601) - 300;
      band[b][i] = saturated ? 65535 : (uint16_t)(cover[b] + noise);
    }
  }

  TIFF* tif = TIFFOpen(argv[1], "w");
  if (!tif) return 1;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, (uint32_t)width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, (uint32_t)height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, bands);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  uint16_t extra[bands - 1] = {0};
  TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, bands - 1, extra);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
  std::vector<uint16_t> row(width * bands);
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++)
      for (int b = 0; b < bands; b++) row[x * bands + b] = band[b][y * width + x];
    if (TIFFWriteScanline(tif, row.data(), y, 0) != 1) return 1;
  }
  TIFFClose(tif);

  std::vector<unsigned char> rgb(width * height * 3);
  const int shown[3] = {4, 3, 2};
  for (int c = 0; c < 3; c++) {
    std::vector<uint16_t> sorted = band[shown[c]];
    std::sort(sorted.begin(), sorted.end());
    size_t rank = (size_t)(0.005 * (sorted.size() - 1));
    double lo = sorted[rank], hi = sorted[sorted.size() - 1 - rank];
    for (int i = 0; i < width * height; i++) {
      double s = (band[shown[c]][i] - lo) * (255.0 / (hi - lo));
      rgb[i * 3 + c] = (unsigned char)(s < 0 ? 0 : s > 255 ? 255 : s + 0.5);
    }
  }
  FILE* out = fopen(argv[2], "wb");
  if (!out || fwrite(rgb.data(), 1, rgb.size(), out) != rgb.size() || fclose(out) != 0) return 1;
  return 0;
}
