// Writes a GeoTIFF stack as GIS software leaves one: three named 16-bit
// bands with GDAL's no-data value 9999 around a frame of data, then an
// 8-bit overview of each band and a mask. The data are four quadrants in
// red, green, blue and yellow once each band is stretched over its range;
// the overviews are white, so that a viewer showing one shows white. Prints
// how many pixels hold data in every band.
#include <stdio.h>

#include <vector>

#include <tiffio.h>

namespace {

const uint32_t width = 800, height = 450, border = 20;
const uint16_t noData = 9999;
const TIFFFieldInfo noDataField = {42113, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII,
                                   FIELD_CUSTOM, 1, 0, (char*)"GDALNoDataValue"};

// Which bands are high in each quadrant: red, green, blue, yellow.
const bool high[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}};

uint16_t bandValue(int band, uint32_t x, uint32_t y) {
  const bool frame = x < border || y < border || x >= width - border || y >= height - border ||
                     x + y < 4 * border;  // a corner cut, as a tilted scene leaves
  if (frame) return noData;
  const int quadrant = (x >= width / 2) + 2 * (y >= height / 2);
  return high[quadrant][band] ? 5000 : 1000;
}

bool writePage(TIFF* tif, uint32_t w, uint32_t h, int bits, uint32_t kind, const char* name,
               int band) {
  TIFFMergeFieldInfo(tif, &noDataField, 1);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, bits == 1 ? PHOTOMETRIC_MASK : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(tif, TIFFTAG_SUBFILETYPE, kind);
  if (name) TIFFSetField(tif, TIFFTAG_PAGENAME, name);
  if (bits == 16) TIFFSetField(tif, 42113, "9999");
  std::vector<unsigned char> row((w * bits + 7) / 8, 0xff);
  for (uint32_t y = 0; y < h; y++) {
    if (bits == 16)
      for (uint32_t x = 0; x < w; x++) ((uint16_t*)row.data())[x] = bandValue(band, x, y);
    if (TIFFWriteScanline(tif, row.data(), y, 0) != 1) return false;
  }
  return TIFFWriteDirectory(tif);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: make_geotiff OUT.tif\n");
    return 2;
  }
  TIFF* tif = TIFFOpen(argv[1], "w");
  if (!tif) return 1;
  const char* names[] = {"SR_B4 red", "SR_B3 green", "SR_B2 blue"};
  bool ok = true;
  for (int band = 0; band < 3; band++)
    ok = ok && writePage(tif, width, height, 16, FILETYPE_PAGE, names[band], band);
  for (int band = 0; band < 3; band++)
    ok = ok && writePage(tif, width / 2, height / 2, 8, FILETYPE_REDUCEDIMAGE, 0, band);
  ok = ok && writePage(tif, width, height, 1, FILETYPE_MASK, 0, 0);
  TIFFClose(tif);
  long measured = 0;
  for (uint32_t y = 0; y < height; y++)
    for (uint32_t x = 0; x < width; x++) measured += bandValue(0, x, y) != noData;
  printf("%ld\n", measured);
  return ok ? 0 : 1;
}
