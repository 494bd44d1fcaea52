// What GDAL writes of each band of a GeoTIFF into its metadata tag
// (42112, an XML of <Item> elements), read as GDAL reads it back.
#ifndef BIVHIST_VIEWER_FILES_GDALMETADATA_H
#define BIVHIST_VIEWER_FILES_GDALMETADATA_H

#include <string>
#include <vector>

#include "viewer/files/bandScale.h"

struct sampleMetadata {
  std::string description;  // as the file has it: uncut, unchecked
  std::string units;
  bool hasScale = false;  // a scale or an offset given
  bandScale scale;
};

// Each of the `samples` samples' entries. What is not well-formed, names a
// sample the page does not have, or gives a scale that is no number, is
// left out and `notes` says so; the items of the whole file and those of
// other roles are GDAL's own and not read.
std::vector<sampleMetadata> readGdalMetadata(const char* xml, int samples, std::string& notes);

#endif
