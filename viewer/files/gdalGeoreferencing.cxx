// GDAL's GeoTIFF writer is the one that knows how every coordinate system
// becomes GeoTIFF keys: it writes them into a file of one pixel, whose tags
// the TIFF reader takes as it takes any GeoTIFF's. The geotransform names
// pixel (0, 0), so one pixel holds the whole image's georeferencing. The
// other way, GDAL's GeoTIFF reader makes a geotransform and a system of a
// pixel given the tags.
#include "viewer/files/gdalGeoreferencing.h"

#include <stdlib.h>
#include <unistd.h>

#include <mutex>

#include <cpl_conv.h>
#include <cpl_error.h>

#include "viewer/files/imageFiles.h"

namespace {

std::string scratchPath() {
  const char* folder = getenv("TMPDIR");
  std::string path = std::string(folder && *folder ? folder : "/tmp") + "/bivhist-geo-XXXXXX";
  const int fd = mkstemp(&path[0]);
  if (fd < 0) return "";
  close(fd);
  return path;
}

bool writeOnePixel(const std::string& path, const double* transform, const char* wkt) {
  GDALDriverH gtiff = GDALGetDriverByName("GTiff");
  GDALDatasetH one = gtiff ? GDALCreate(gtiff, path.c_str(), 1, 1, 1, GDT_Byte, 0) : 0;
  if (!one) return false;
  bool ok = GDALSetGeoTransform(one, (double*)transform) == CE_None;
  if (wkt && *wkt) ok = ok && GDALSetProjection(one, wkt) == CE_None;
  GDALClose(one);
  return ok;
}

// GDAL reads the one pixel as it reads any GeoTIFF, and would look through
// the scratch folder for files beside it: there are none to find.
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
  const std::string path = scratchPath();
  if (path.empty()) return false;
  const unsigned char pixel = 0;
  std::string error;
  const bool ok = saveMaskTiff(path.c_str(), 1, 1, &pixel, "", tags, error) &&
                  readOnePixel(path, transform, wkt);
  unlink(path.c_str());
  return ok;
}

void readGdalGeoreferencing(GDALDatasetH dataset, std::vector<channelImage::tiffTag>& tags,
                            std::string& notes) {
  double transform[6];
  if (GDALGetGeoTransform(dataset, transform) != CE_None) return;
  const std::string path = scratchPath();
  channelImage onePixel;
  std::string error;
  const bool kept = !path.empty() && writeOnePixel(path, transform, GDALGetProjectionRef(dataset)) &&
                    loadTiffFile(path.c_str(), onePixel, error);
  if (!path.empty()) unlink(path.c_str()), unlink((path + ".aux.xml").c_str());
  if (kept) tags = onePixel.georeferencing;
  else notes += "The georeferencing could not be kept for the saved marks. ";
}
