// A TIFF page as the reader describes it before reading it, and the walk
// that describes the pages holding the image.
#ifndef BIVHIST_VIEWER_FILES_TIFFPAGE_H
#define BIVHIST_VIEWER_FILES_TIFFPAGE_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include <tiffio.h>

#include "viewer/files/gdalMetadata.h"

struct tiffStack;

// The parts of the TIFF reader that its files (tiff*.cxx) share, and
// nothing else uses.
namespace tiffRead {

struct page {
  uint32_t width, height;
  uint16_t samples, bits, format, planar, photometric, compression;
  uint16_t chromaX, chromaY;  // YCbCr subsampling
  bool tiled;
  // Its strips or tiles: their size, how many, what the reader decodes of
  // one (the rows of it that lie in the image), and the largest coded one
  // as far as the file holds it.
  uint32_t chunkW, chunkH;
  size_t chunks;
  double decodedChunkBytes, codedChunkBytes;
  double directoryBytes;  // its entries and the values they point to
  tdir_t directory;  // its place among the file's pages, counted from 0
  std::string name;  // the page's own, cleaned; "" when it has none
  bool hasNoData;
  std::string noDataText;  // GDAL_NODATA as the file writes it
  std::string noDataUnread;  // why a GDAL_NODATA of numbers gives no value
  // Each sample's description, unit, scale and offset from GDAL's metadata
  // tag; empty without one. What of it was left out is said in the notes.
  std::vector<sampleMetadata> metadata;
  std::string metadataNotes;

  bool isYCbCr() const { return photometric == PHOTOMETRIC_YCBCR; }
  bool scaled(int sample) const {
    return sample < (int)metadata.size() && metadata[sample].hasScale &&
           metadata[sample].scale.applies();
  }
  // JPEG gives RGB itself once asked; other YCbCr is converted here.
  bool isJpegYCbCr() const { return isYCbCr() && compression == COMPRESSION_JPEG; }
  bool isSubsampled() const { return chromaX != 1 || chromaY != 1; }
  bool separate() const { return planar == PLANARCONFIG_SEPARATE && samples > 1; }
  int samplesPerChunk() const { return separate() ? 1 : samples; }
  double bytes() const { return (double)width * height * samples * (bits / 8); }
  // As kept: a scaled sample in physical values, a double.
  double keptBytes() const {
    double kept = 0;
    for (int s = 0; s < samples; s++) kept += scaled(s) ? 8 : bits / 8;
    return kept * width * height;
  }
};

// Each page becomes a channel with its own allocation and name. No stack in
// use comes near this many; a file that claims more is refused, not cut.
const size_t mostPages = 100000;

// False, `error` saying why, when a page cannot be read.
bool describePages(TIFF* tif, double fileSize, std::vector<page>& pages, int& reduced,
                   int& masks, std::string& error);
// "2 reduced-resolution pages skipped."; "" for none.
std::string skippedNote(int reduced, int masks);
bool readsAsStack(TIFF* tif, const std::vector<page>& pages, tiffStack& stack,
                  std::string& notes, bool marks = false);

}  // namespace tiffRead

#endif
