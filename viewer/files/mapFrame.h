// An image's GeoTIFF tags as GDAL reads them: the geotransform and the
// coordinate system that place its pixels on the map.
#ifndef BIVHIST_VIEWER_FILES_MAPFRAME_H
#define BIVHIST_VIEWER_FILES_MAPFRAME_H

#include <string>
#include <vector>

#include "viewer/store/channelImage.h"

// GDAL's geotransform of the tags and the system as WKT ("" when they name
// none). False when they give no geotransform, or no file of one pixel
// can be written to give GDAL.
bool readMapFrame(const std::vector<channelImage::tiffTag>& tags, double transform[6],
                  std::string& wkt);

#endif
