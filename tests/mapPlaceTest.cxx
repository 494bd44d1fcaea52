// Where the pixel under the pointer lies on the map: its centre in the
// image's own system by the geotransform, and its longitude and latitude
// through PROJ where the system is projected, told after the status line's
// values. The longitudes and latitudes are gdaltransform's for the same
// pixel centres ("123.5 45.5" | gdaltransform -t_srs EPSG:4326), rounded.
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include <gdal.h>
#include <cpl_conv.h>
#include <ogr_srs_api.h>

#include <FL/Fl_Box.H>

#include "tests/fileFailures.h"
#include "tests/viewerFixture.h"
#include "viewer/files/imageFiles.h"
#include "viewer/store/mapPlace.h"

namespace {

std::string wktOf(int epsg) {
  OGRSpatialReferenceH s = OSRNewSpatialReference(0);
  OSRImportFromEPSG(s, epsg);
  char* wkt = 0;
  OSRExportToWkt(s, &wkt);
  std::string text = wkt ? wkt : "";
  CPLFree(wkt);
  OSRDestroySpatialReference(s);
  return text;
}

const double sentinelTile[6] = {399960, 10, 0, 5000040, 0, -10};
const char* const utm33 = "(WGS 84 / UTM zone 33N)";

TEST(MapPlaceTest, ThePixelCentreInTheSystemAndInLongitudeAndLatitude) {
  const double degrees[6] = {10, 0.001, 0, 50, 0, -0.001};
  const double fine[6] = {500000, 0.5, 0, 4000000, 0, -0.5};
  const double plain[6] = {0, 1, 0, 0, 0, 1};
  const double turned[6] = {100, 0, 2, 200, 2, 0};
  const double broken[6] = {NAN, 1, 0, 0, 0, 1};
  struct Case {
    const char* what;
    const double* transform;
    std::string wkt;
    int x, y;
    std::string text;
  } cases[] = {
      {"UTM 33N inside", sentinelTile, wktOf(32633), 123, 45,
       "map 401195, 4999585 " + std::string(utm33) + ", lon 13.743246, lat 45.142826"},
      {"UTM 33N first pixel", sentinelTile, wktOf(32633), 0, 0,
       "map 399965, 5000035 " + std::string(utm33) + ", lon 13.727515, lat 45.146703"},
      {"UTM 33N last pixel", sentinelTile, wktOf(32633), 199, 99,
       "map 401955, 4999045 " + std::string(utm33) + ", lon 13.753017, lat 45.138073"},
      {"geographic", degrees, wktOf(4326), 2, 3, "lon 10.002500, lat 49.996500 (WGS 84)"},
      {"half-metre pixels", fine, wktOf(32633), 1, 2,
       "map 500000.75, 3999998.75 " + std::string(utm33) + ", lon 15.000008, lat 36.144707"},
      {"no system", plain, "", 2, 3, "map 2.5, 3.5"},
      {"a system PROJ cannot read", plain, "PROJCS[nonsense", 2, 3, "map 2.5, 3.5"},
      {"rotated a quarter, 2 m pixels", turned, "", 1, 2, "map 105.0, 203.0"},
      {"a transform that is no number", broken, "", 2, 3, ""},
  };
  for (const Case& c : cases) {
    mapPlace place;
    place.set(c.transform, c.wkt);
    EXPECT_EQ(place.textAt(c.x, c.y), c.text) << c.what;
    EXPECT_EQ(place.isPlaced(), !c.text.empty()) << c.what;
  }
}

// Geotransforms of numbers at the ends of what a double holds: the text
// reads back as the pixel's place, digit for digit, or is empty where the
// place overflows.
TEST(MapPlaceTest, HugeGeotransformsAreToldWholeOrNotAtAll) {
  struct Case {
    const char* what;
    double transform[6];
    int x, y;
    double mapX, mapY;  // NAN: no text
  } cases[] = {
      {"far origin, fine pixels", {1e300, 1e-9, 0, -1e300, 0, -1e-9}, 0, 0, 1e300, -1e300},
      {"the largest double", {1.7976931348623157e308, 1, 0, 0, 0, 1}, 0, 0,
       1.7976931348623157e308, 0.5},
      {"steps that overflow", {1e308, 1e308, 0, 0, 0, 1}, 1, 0, NAN, NAN},
      {"a step that is infinite", {0, INFINITY, 0, 0, 0, 1}, 0, 0, NAN, NAN},
  };
  for (const Case& c : cases) {
    mapPlace place;
    place.set(c.transform, "");
    const std::string text = place.textAt(c.x, c.y);
    if (isnan(c.mapX)) {
      EXPECT_EQ(text, "") << c.what;
      continue;
    }
    ASSERT_EQ(text.compare(0, 4, "map "), 0) << c.what << ": " << text;
    char* end;
    EXPECT_EQ(strtod(text.c_str() + 4, &end), c.mapX) << c.what;
    ASSERT_EQ(std::string(end, 2), ", ") << c.what;
    EXPECT_EQ(strtod(end + 2, &end), c.mapY) << c.what;
    EXPECT_EQ(*end, 0) << c.what << ": " << text;
  }
}

class MapPlaceWindowTest : public viewerFixture {
protected:
  void SetUp() {
    makeWindow(recordAlert);
    window->show();
    window->openDialog();
  }
};

// A GeoTIFF that GDAL writes, 200 x 100 pixels of a 10 m grid in UTM 33N,
// each pixel x + y: through the TIFF reader and through GDAL's the status
// line tells the pixel's value, then where it lies.
TEST_F(MapPlaceWindowTest, TheStatusLineTellsWhereThePixelLies) {
  scratchFolder folder;
  GDALAllRegister();
  const std::string tif = folder.path + "/tile.tif", img = folder.path + "/tile.img";
  for (const std::string& path : {tif, img}) {
    GDALDatasetH ds = GDALCreate(GDALGetDriverByName(path == tif ? "GTiff" : "HFA"),
                                 path.c_str(), 200, 100, 1, GDT_Byte, 0);
    ASSERT_TRUE(ds);
    GDALSetGeoTransform(ds, (double*)sentinelTile);
    GDALSetProjection(ds, wktOf(32633).c_str());
    std::vector<unsigned char> v(200 * 100);
    for (int i = 0; i < 200 * 100; i++) v[i] = (unsigned char)(i % 200 + i / 200);
    ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Write, 0, 0, 200, 100, v.data(), 200, 100,
                           GDT_Byte, 0, 0), CE_None);
    GDALClose(ds);
  }
  const std::string named[] = {"", "Layer_1 = "};
  for (int i = 0; i < 2; i++) {
    const std::string& path = i ? img : tif;
    ASSERT_TRUE(window->openImage(path.c_str())) << (alerts.empty() ? "" : alerts.back());
    window->showPixel(45 * 200 + 123);
    EXPECT_EQ(std::string(window->status->label()),
              "x 123, y 45: " + named[i] + "168  map 401195, 4999585 " + utm33 +
                  ", lon 13.743246, lat 45.142826")
        << path;
  }
  // An image that lies nowhere tells its values alone.
  channelImage demo;
  makeDemoImage(demo);
  io.setImage(demo);
  window->showPixel(0);
  EXPECT_EQ(std::string(window->status->label()).find("map"), std::string::npos)
      << window->status->label();
  EXPECT_TRUE(alerts.empty());
}

}  // namespace
