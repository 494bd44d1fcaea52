// The names of a TIFF's pages and of the channels made of their samples.
#ifndef BIVHIST_VIEWER_FILES_TIFFCHANNELNAMES_H
#define BIVHIST_VIEWER_FILES_TIFFCHANNELNAMES_H

#include <string>
#include <vector>

#include <tiffio.h>

#include "viewer/files/tiffPage.h"
#include "viewer/store/channelImage.h"

namespace tiffRead {

// A name as the labels can show it; "" when nothing of it shows.
std::string cleanName(const char* text);
std::string nameOfPage(TIFF* tif);
void nameChannels(const std::vector<page>& pages, channelImage& image);

}  // namespace tiffRead

#endif
