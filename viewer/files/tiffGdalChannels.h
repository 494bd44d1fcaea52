// GDAL's no-data value and metadata of a TIFF's pages, given to the
// channels made of them.
#ifndef BIVHIST_VIEWER_FILES_TIFFGDALCHANNELS_H
#define BIVHIST_VIEWER_FILES_TIFFGDALCHANNELS_H

#include <string>
#include <vector>

#include <tiffio.h>

#include "viewer/files/tiffPage.h"
#include "viewer/files/tiffTags.h"
#include "viewer/store/channelImage.h"

namespace tiffRead {

void readNoData(TIFF* tif, const std::vector<directoryEntry>& entries, page& p);
void setNoData(const std::vector<page>& pages, channelImage& image, std::string& notes);
void applyMetadata(const std::vector<page>& pages, channelImage& image, std::string& notes);

}  // namespace tiffRead

#endif
