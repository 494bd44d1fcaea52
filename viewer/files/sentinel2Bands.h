// A Sentinel-2 product's spectral bands as reflectances: GDAL's reader
// gives the digital numbers, and the product's metadata says how they map.
#ifndef BIVHIST_VIEWER_FILES_SENTINEL2BANDS_H
#define BIVHIST_VIEWER_FILES_SENTINEL2BANDS_H

#include <gdal.h>

// Reflectance = scale x DN + offset, (DN + the band's offset) over the
// quantification value, for a spectral band (B1 ... B12, B8A) of a dataset
// GDAL's SENTINEL2 driver opened, and the DN that is no data; false for
// other bands and datasets, or where the product gives no quantification
// or an offset that is not a number: their numbers stay as GDAL gives them.
bool sentinel2Reflectance(GDALDatasetH dataset, GDALRasterBandH band, double& scale,
                          double& offset, double& noData);

#endif
