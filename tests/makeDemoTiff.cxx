// Writes the demo image as a 16-bit three-channel TIFF (each value times
// 257, so 255 becomes 65535) and prints the ranges of its channels 1 and 2.
#include <stdio.h>

#include <vector>

#include <tiffio.h>

#include "viewer/store/channelImage.h"

// Fills a channelImage with makeDemoImage, interleaves its channels one scanline at a time into
// the file and, once that is closed, prints the ranges scaled by the same 257 as the samples, so
// that the numbers are in the file's units.
int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: make_demo_tiff OUT.tif\n");
    return 2;
  }
  channelImage demo;
  makeDemoImage(demo);
  TIFF* tif = TIFFOpen(argv[1], "w");
  if (!tif) return 1;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, (uint32_t)demo.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, (uint32_t)demo.height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
  // With PLANARCONFIG_CONTIG a scanline holds whole pixels: pixel x takes elements 3x to 3x + 2,
  // so pixel 2 is elements 6, 7 and 8.
  std::vector<uint16_t> row(demo.width * 3);
  for (int y = 0; y < demo.height; y++) {
    for (int x = 0; x < demo.width; x++)
      for (int c = 0; c < 3; c++) row[x * 3 + c] = (uint16_t)(demo.value(c, y * demo.width + x) * 257);
    if (TIFFWriteScanline(tif, row.data(), y, 0) != 1) return 1;
  }
  TIFFClose(tif);
  double lo1, hi1, lo2, hi2;
  demo.channelRange(1, lo1, hi1);
  demo.channelRange(2, lo2, hi2);
  printf("%g %g %g %g\n", lo1 * 257, hi1 * 257, lo2 * 257, hi2 * 257);
  return 0;
}
