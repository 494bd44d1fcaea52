// A GDAL dataset's place on the ground, kept as a TIFF image keeps it.
#ifndef BIVHIST_VIEWER_FILES_GDALGEOREFERENCING_H
#define BIVHIST_VIEWER_FILES_GDALGEOREFERENCING_H

#include <string>
#include <vector>

#include <gdal.h>

#include "viewer/store/channelImage.h"

// The dataset's geotransform and coordinate system as the GeoTIFF tags a
// saved mask carries; none when it has no geotransform. What cannot be
// kept is said in `notes`.
void readGdalGeoreferencing(GDALDatasetH dataset, std::vector<channelImage::tiffTag>& tags,
                            std::string& notes);

// A new empty file in the temporary folder for a one-pixel GeoTIFF, its
// path; "" when none can be made.
std::string scratchTiffPath();

#endif
