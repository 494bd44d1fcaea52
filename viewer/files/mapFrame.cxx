// GDAL's GeoTIFF reader is the one that knows what every set of GeoKeys
// means: the tags go into a file of one pixel, which it reads as it reads
// any GeoTIFF. The geotransform names pixel (0, 0), so one pixel gives the
// whole image's.
#include "viewer/files/mapFrame.h"

#include <unistd.h>

#include <mutex>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>

#include "viewer/files/gdalGeoreferencing.h"
#include "viewer/files/imageFiles.h"

namespace {

// GDAL would look through the scratch folder for files beside the pixel:
// there are none to find.
bool readOnePixel(const std::string& path, double* transform, std::string& wkt) {
  static std::once_flag registered;
  std::call_once(registered, GDALAllRegister);
  CPLPushErrorHandler(CPLQuietErrorHandler);
  CPLSetThreadLocalConfigOption("GDAL_DISABLE_READDIR_ON_OPEN", "EMPTY_DIR");
  const char* const tiffOnly[] = {"GTiff", 0};
  GDALDatasetH one = GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, tiffOnly, 0, 0);
  CPLSetThreadLocalConfigOption("GDAL_DISABLE_READDIR_ON_OPEN", 0);
  bool ok = one && GDALGetGeoTransform(one, transform) == CE_None;
  if (ok) {
    const char* system = GDALGetProjectionRef(one);
    wkt = system ? system : "";
  }
  if (one) GDALClose(one);
  CPLPopErrorHandler();
  return ok;
}

}  // namespace

bool readMapFrame(const std::vector<channelImage::tiffTag>& tags, double transform[6],
                  std::string& wkt) {
  if (tags.empty()) return false;
  const std::string path = scratchTiffPath();
  if (path.empty()) return false;
  const unsigned char pixel = 0;
  std::string error;
  const bool ok = saveMaskTiff(path.c_str(), 1, 1, &pixel, "", tags, error) &&
                  readOnePixel(path, transform, wkt);
  unlink(path.c_str());
  return ok;
}
