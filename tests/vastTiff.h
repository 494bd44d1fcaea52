// A TIFF of zeros that claims gigabytes in a file of a few megabytes: every
// tile is the same few deflated bytes, compressed once and written raw, so
// that making it costs no more than its size on disk.
#ifndef BIVHIST_TESTS_VASTTIFF_H
#define BIVHIST_TESTS_VASTTIFF_H

#include <stdint.h>
#include <zlib.h>

#include <string>
#include <vector>

#include <tiffio.h>

// width x height pixels of `bands` 16-bit samples, in tiles of 256 x 256.
inline bool writeVastTiff(const std::string& path, uint32_t width, uint32_t height, int bands) {
  const uint32_t side = 256;
  std::vector<unsigned char> zeros((size_t)side * side * bands * 2, 0);
  uLongf size = compressBound(zeros.size());
  std::vector<unsigned char> tile(size);
  if (compress(tile.data(), &size, zeros.data(), zeros.size()) != Z_OK) return false;
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) return false;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, bands);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  TIFFSetField(tif, TIFFTAG_TILEWIDTH, side);
  TIFFSetField(tif, TIFFTAG_TILELENGTH, side);
  bool ok = true;
  for (uint32_t t = 0; ok && t < TIFFNumberOfTiles(tif); t++)
    ok = TIFFWriteRawTile(tif, t, tile.data(), (tmsize_t)size) == (tmsize_t)size;
  ok = ok && TIFFWriteDirectory(tif);
  TIFFClose(tif);
  return ok;
}

#endif
