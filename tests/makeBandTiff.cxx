// Writes a two-band 16-bit TIFF with the ranges of an elevation model and
// a near-infrared band: band 0 rises by rows from 1200 to 1280, a slope of
// 80 metres, and band 1 scatters over 0 to 17000 at every pixel, so that
// their plot is filled evenly. Prints the two ranges.
#include <stdio.h>

#include <random>
#include <vector>

#include <tiffio.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: make_band_tiff OUT.tif\n");
    return 2;
  }
  const int width = 320, height = 240, lowest = 1200, relief = 80, brightest = 17000;
  TIFF* tif = TIFFOpen(argv[1], "w");
  if (!tif) return 1;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, (uint32_t)width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, (uint32_t)height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 2);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
  // mt19937's numbers are the same everywhere; a distribution's are not.
  std::mt19937 rng(80);
  std::vector<uint16_t> row(width * 2);
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      row[x * 2] = (uint16_t)(lowest + (relief * y + (height - 1) / 2) / (height - 1));
      row[x * 2 + 1] = (uint16_t)(rng() % (brightest + 1));
    }
    // Both ends of the infrared range, so that it is the range printed.
    if (y == 0) row[1] = 0;
    if (y == height - 1) row[width * 2 - 1] = brightest;
    if (TIFFWriteScanline(tif, row.data(), y, 0) != 1) return 1;
  }
  TIFFClose(tif);
  printf("%d %d %d %d\n", lowest, lowest + relief, 0, brightest);
  return 0;
}
