// The GDAL and GeoTIFF tags libtiff is taught, and the entries of a
// directory read as the file has them.
#ifndef BIVHIST_VIEWER_FILES_TIFFTAGS_H
#define BIVHIST_VIEWER_FILES_TIFFTAGS_H

#include <stdint.h>

#include <optional>
#include <vector>

#include <tiffio.h>

#include "viewer/store/channelImage.h"

namespace tiffRead {

// GDAL's no-data value, which GIS tools write as text ("-9999", "nan"), and
// the GeoTIFF georeferencing: known to libtiff, they read as the values they
// are instead of as unknown tags, and a mask can be given them to write.
const ttag_t gdalNoDataTag = 42113, gdalMetadataTag = 42112;

// Teaches a handle the tags, then whatever the extender before did.
extern TIFFExtendProc previousExtender;
void addGdalTags(TIFF* tif);

void readGeoreferencing(TIFF* tif, std::vector<channelImage::tiffTag>& tags);

// An entry of a directory as the file has it: its values where they fit
// in the entry, else where they lie.
struct directoryEntry {
  uint16_t tag, type;
  uint64_t count;
  unsigned char field[8];
};

std::vector<directoryEntry> readEntries(TIFF* tif);
bool isNumberType(uint16_t type);
std::optional<double> entryNumber(TIFF* tif, const directoryEntry& e);

}  // namespace tiffRead

#endif
