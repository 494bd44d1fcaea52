// GDAL's GeoTIFF writer is the one that knows how every coordinate system
// becomes GeoTIFF keys: it writes them into a file of one pixel, whose tags
// the TIFF reader takes as it takes any GeoTIFF's. The geotransform names
// pixel (0, 0), so one pixel holds the whole image's georeferencing.
#include "viewer/files/gdalGeoreferencing.h"

#include <stdlib.h>
#include <unistd.h>

#include "viewer/files/imageFiles.h"

std::string scratchTiffPath() {
  const char* folder = getenv("TMPDIR");
  std::string path = std::string(folder && *folder ? folder : "/tmp") + "/bivhist-geo-XXXXXX";
  const int fd = mkstemp(&path[0]);
  if (fd < 0) return "";
  close(fd);
  return path;
}

namespace {

bool writeOnePixel(const std::string& path, const double* transform, const char* wkt) {
  GDALDriverH gtiff = GDALGetDriverByName("GTiff");
  GDALDatasetH one = gtiff ? GDALCreate(gtiff, path.c_str(), 1, 1, 1, GDT_Byte, 0) : 0;
  if (!one) return false;
  bool ok = GDALSetGeoTransform(one, (double*)transform) == CE_None;
  if (wkt && *wkt) ok = ok && GDALSetProjection(one, wkt) == CE_None;
  GDALClose(one);
  return ok;
}

}  // namespace

void readGdalGeoreferencing(GDALDatasetH dataset, std::vector<channelImage::tiffTag>& tags,
                            std::string& notes) {
  double transform[6];
  if (GDALGetGeoTransform(dataset, transform) != CE_None) return;
  const std::string path = scratchTiffPath();
  channelImage onePixel;
  std::string error;
  const bool kept = !path.empty() && writeOnePixel(path, transform, GDALGetProjectionRef(dataset)) &&
                    loadTiffFile(path.c_str(), onePixel, error);
  if (!path.empty()) unlink(path.c_str()), unlink((path + ".aux.xml").c_str());
  if (kept) tags = onePixel.georeferencing;
  else notes += "The georeferencing could not be kept for the saved marks. ";
}
