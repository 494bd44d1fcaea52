#include "viewer/store/mapPlace.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>

#include <cpl_error.h>
#include <ogr_srs_api.h>

mapPlace::~mapPlace() { clear(); }

void mapPlace::clear() {
  if (toLonLat) OCTDestroyCoordinateTransformation((OGRCoordinateTransformationH)toLonLat);
  toLonLat = 0;
  placed = geographic = false;
  systemName.clear();
}

namespace {

// The decimals that show a tenth of the smaller of a pixel's steps.
int decimalsFor(const double t[6]) {
  const double step = std::min(hypot(t[1], t[4]), hypot(t[2], t[5]));
  if (!(step > 0) || !isfinite(step)) return 0;
  return std::max(0, std::min(9, (int)ceil(1 - log10(step))));
}

// As long as the numbers need: a place of 1e300 has some 300 digits, which
// a buffer of a fixed size would cut into another number.
std::string pair(const char* a, double x, const char* b, double y, int decimals) {
  const int length = snprintf(0, 0, "%s%.*f, %s%.*f", a, decimals, x, b, decimals, y);
  std::string text(length + 1, '\0');
  snprintf(&text[0], text.size(), "%s%.*f, %s%.*f", a, decimals, x, b, decimals, y);
  text.pop_back();
  return text;
}

}  // namespace

void mapPlace::set(const double t[6], const std::string& wkt) {
  clear();
  for (int i = 0; i < 6; i++) transform[i] = t[i];
  bool finite = true;
  for (int i = 0; i < 6; i++) finite = finite && isfinite(t[i]);
  if (!finite) return;
  placed = true;
  decimals = decimalsFor(t);
  if (wkt.empty()) return;
  // What PROJ cannot make of the system is no error of the image: the
  // coordinates show without its name or the longitude and latitude.
  CPLPushErrorHandler(CPLQuietErrorHandler);
  OGRSpatialReferenceH system = OSRNewSpatialReference(0);
  const char* text = wkt.c_str();
  if (OSRImportFromWkt(system, (char**)&text) == OGRERR_NONE) {
    OSRSetAxisMappingStrategy(system, OAMS_TRADITIONAL_GIS_ORDER);
    const char* name = OSRGetName(system);
    systemName = name ? name : "";
    geographic = OSRIsGeographic(system);
    if (OSRIsProjected(system)) {
      // Its own datum's longitude and latitude: no shift between datums
      // comes in.
      OGRSpatialReferenceH lonLat = OSRCloneGeogCS(system);
      if (lonLat) {
        OSRSetAxisMappingStrategy(lonLat, OAMS_TRADITIONAL_GIS_ORDER);
        toLonLat = OCTNewCoordinateTransformation(system, lonLat);
        OSRDestroySpatialReference(lonLat);
      }
    }
  }
  OSRDestroySpatialReference(system);
  CPLPopErrorHandler();
}

std::string mapPlace::textAt(int x, int y) const {
  if (!placed) return "";
  const double px = x + 0.5, line = y + 0.5;
  double mx = transform[0] + px * transform[1] + line * transform[2];
  double my = transform[3] + px * transform[4] + line * transform[5];
  // Steps so large that the sum overflows place the pixel nowhere.
  if (!isfinite(mx) || !isfinite(my)) return "";
  const std::string named = systemName.empty() ? "" : " (" + systemName + ")";
  if (geographic) return pair("lon ", mx, "lat ", my, std::max(decimals, 6)) + named;
  std::string text = "map " + pair("", mx, "", my, decimals) + named;
  double lon = mx, lat = my;
  CPLPushErrorHandler(CPLQuietErrorHandler);
  const bool turned = toLonLat &&
                      OCTTransform((OGRCoordinateTransformationH)toLonLat, 1, &lon, &lat, 0) &&
                      isfinite(lon) && isfinite(lat);
  CPLPopErrorHandler();
  if (turned) text += ", " + pair("lon ", lon, "lat ", lat, 6);
  return text;
}
