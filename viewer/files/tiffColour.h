// YCbCr pages checked and converted to RGB, and a palette page's map.
#ifndef BIVHIST_VIEWER_FILES_TIFFCOLOUR_H
#define BIVHIST_VIEWER_FILES_TIFFCOLOUR_H

#include <string>
#include <vector>

#include <tiffio.h>

#include "viewer/files/tiffPage.h"
#include "viewer/store/channelImage.h"

namespace tiffRead {

bool describeYCbCr(TIFF* tif, page& p, std::string& error, int index);
void convertYCbCr(TIFF* tif, std::vector<channelSamples>& out);
bool readThroughRgba(TIFF* tif, const page& p, std::vector<channelSamples>& out);
void readColourMap(TIFF* tif, const page& p, std::vector<unsigned char>& map);

}  // namespace tiffRead

#endif
