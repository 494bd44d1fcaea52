// A TIFF read a band of rows at a time, for work over an image larger than
// the memory: the same channels, names, no-data values and georeferencing
// as loadTiffFile gives the whole image, and their samples row by row.
// YCbCr pages, which the whole load converts, are not read so.
#ifndef BIVHIST_VIEWER_FILES_TIFFBANDS_H
#define BIVHIST_VIEWER_FILES_TIFFBANDS_H

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "viewer/store/channelImage.h"

class tiffBands {
public:
  // The image without its samples: each channel an empty vector of its type.
  channelImage header;

  tiffBands();
  ~tiffBands();
  bool open(const char* path, std::string& error);
  // The rows a band is best read in: whole tiles, about `bytes` of the
  // channels read.
  uint32_t bandRows(double bytes, int channelsRead) const;
  // Rows [top, top + rows) of the channels `wanted` says, into `band` (a
  // channel each, rows x width samples; those not wanted left empty).
  // Bands are read fastest from the top down.
  bool read(uint32_t top, uint32_t rows, const std::vector<bool>& wanted,
            std::vector<channelSamples>& band, std::string& error);

  struct state;

private:
  std::unique_ptr<state> pages;
};

#endif
