// Where a pixel of a georeferenced image lies on the map: the coordinates of
// its centre in the image's own system, and its longitude and latitude
// where that system is projected, as the status line tells them.
#ifndef BIVHIST_VIEWER_STORE_MAPPLACE_H
#define BIVHIST_VIEWER_STORE_MAPPLACE_H

#include <string>
#include <vector>

#include "viewer/store/channelImage.h"

class mapPlace {
public:
  // The georeferencing this place was made from, so that it is made again
  // only when the image's changes.
  std::vector<channelImage::tiffTag> madeFrom;

  mapPlace() : placed(false), geographic(false), toLonLat(0), decimals(0) {}
  ~mapPlace();
  mapPlace(const mapPlace&) = delete;
  mapPlace& operator=(const mapPlace&) = delete;

  // GDAL's geotransform (pixel and line to map: x = t0 + px t1 + line t2,
  // y = t3 + px t4 + line t5, from the corner of the first pixel) and the
  // system as WKT, "" when the file names none. The transformation to
  // longitude and latitude is made here, once, not at each pixel.
  void set(const double transform[6], const std::string& wkt);
  void clear();
  bool isPlaced() const { return placed; }
  // "map 401195, 4999585 (WGS 84 / UTM zone 33N), lon 13.743246, lat
  // 45.142826" for the pixel at column x, row y; "" for an image not placed.
  std::string textAt(int x, int y) const;

private:
  bool placed;
  double transform[6];
  std::string systemName;
  bool geographic;  // the system's coordinates are longitude and latitude
  void* toLonLat;   // OGRCoordinateTransformationH: projected to its datum's lon/lat
  int decimals;     // of map coordinates: a tenth of a pixel shows
};

#endif
