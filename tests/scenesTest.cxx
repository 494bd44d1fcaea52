// Scenes as they come from the field: files of several subdatasets chosen
// from a list, netCDF bands named along time, Sentinel-2 products and
// Landsat scenes opened from their metadata files.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <math.h>

#include <gdal.h>

#include <string>
#include <vector>

#include "tests/fileFailures.h"
#include "tests/gdalFixtures.h"
#include "tests/viewerFixture.h"
#include "viewer/files/gdalBandNames.h"
#include "viewer/files/imageFiles.h"
#include "viewer/windows/subdatasetChooser.h"

namespace {

class SceneWindowTest : public viewerFixture {
protected:
  void SetUp() {
    makeWindow(recordAlert);
    window->show();
    window->wait_for_expose();
    window->openDialog();
  }
  // Offers the file's subdatasets as File > Open does, and waits for the list.
  subdatasetChooser* offered(const std::string& path) {
    EXPECT_FALSE(window->openChosenFiles({path}));
    subdatasetChooser* chooser = window->subdatasets;
    if (!chooser) return 0;
    chooser->window->wait_for_expose();
    Fl::flush();
    return chooser;
  }
  // A click in the middle of the list's line `line` (from 1).
  void clickLine(Fl_Browser* list, int line) {
    fl_font(list->textfont(), list->textsize());
    const int lineHeight = fl_height();
    Fl::e_x = list->x() + 30;
    Fl::e_y = list->y() + Fl::box_dy(list->box()) + lineHeight * (line - 1) + lineHeight / 2;
    Fl::e_clicks = 0;
    Fl::e_state = 0;
    list->handle(FL_PUSH);
    list->handle(FL_RELEASE);
  }
};

TEST_F(SceneWindowTest, FileOpenListsTheSubdatasetsCancelKeepsTheImageAndTheOneChosenOpens) {
  scratchFolder folder;
  const std::string nc = twoVariableNetcdf(folder.path);
  subdatasetChooser* chooser = offered(nc);
  ASSERT_TRUE(chooser);
  EXPECT_TRUE(chooser->window->shown());
  EXPECT_TRUE(alerts.empty());
  ASSERT_EQ(chooser->list->size(), 2);
  EXPECT_STREQ(chooser->list->text(1), "temperature\t[3x5] temperature (32-bit floating-point)");
  EXPECT_STREQ(chooser->list->text(2), "salinity\t[3x5] salinity (32-bit floating-point)");
  EXPECT_EQ(chooser->selected(), 1);

  chooser->cancelButton->do_callback();
  EXPECT_FALSE(chooser->window->shown());
  EXPECT_EQ(io.image.channelCount(), 3);
  EXPECT_EQ(window->imageName, "demo image");

  chooser = offered(nc);
  ASSERT_TRUE(chooser && chooser->window->shown());
  clickLine(chooser->list, 2);
  EXPECT_EQ(chooser->selected(), 2);
  chooser->openButton->do_callback();
  EXPECT_FALSE(chooser->window->shown());
  EXPECT_TRUE(alerts.empty()) << alerts[0];
  ASSERT_EQ(io.image.channelCount(), 1);
  // netCDF rows run from the south: GDAL gives them north up.
  EXPECT_EQ(io.image.value(0, 0), 110);
  EXPECT_EQ(io.image.value(0, 14), 104);
  EXPECT_EQ(window->imageName, nc);
  EXPECT_EQ(std::string(window->label()), "bivhist-viewer: " + nc + ": salinity");
}

}  // namespace

namespace {

// A netCDF of `variable` over time (days since 2000-01-01: 0, 31, 60) and
// a 3 x 5 grid, written with GDAL's multidimensional API; "" if it cannot.
std::string netcdfAlongTime(const std::string& path, const char* variable, const char* dimension,
                            const char* units) {
  GDALAllRegister();
  GDALDatasetH ds = GDALCreateMultiDimensional(GDALGetDriverByName("netCDF"), path.c_str(), 0, 0);
  if (!ds) return "";
  GDALGroupH root = GDALDatasetGetRootGroup(ds);
  GDALDimensionH along = GDALGroupCreateDimension(root, dimension, 0, 0, 3, 0);
  GDALDimensionH dims[3] = {along, GDALGroupCreateDimension(root, "y", 0, 0, 3, 0),
                            GDALGroupCreateDimension(root, "x", 0, 0, 5, 0)};
  GDALExtendedDataTypeH doubles = GDALExtendedDataTypeCreate(GDT_Float64);
  GDALExtendedDataTypeH text = GDALExtendedDataTypeCreateString(0);
  GDALMDArrayH axis = GDALGroupCreateMDArray(root, dimension, 1, &along, doubles, 0);
  const double places[3] = {0, 31, 60};
  GUInt64 start = 0;
  size_t count = 3;
  GDALMDArrayWrite(axis, &start, &count, 0, 0, doubles, places, 0, 0);
  GDALAttributeH a = GDALMDArrayCreateAttribute(axis, "units", 0, 0, text, 0);
  GDALAttributeWriteString(a, units);
  GDALAttributeRelease(a);
  GDALMDArrayH values = GDALGroupCreateMDArray(root, variable, 3, dims, doubles, 0);
  std::vector<double> v(3 * 3 * 5);
  for (size_t i = 0; i < v.size(); i++) v[i] = (double)i;
  GUInt64 starts[3] = {0, 0, 0};
  size_t counts[3] = {3, 3, 5};
  GDALMDArrayWrite(values, starts, counts, 0, 0, doubles, v.data(), 0, 0);
  GDALMDArrayRelease(values);
  GDALMDArrayRelease(axis);
  for (GDALDimensionH d : dims) GDALDimensionRelease(d);
  GDALExtendedDataTypeRelease(doubles);
  GDALExtendedDataTypeRelease(text);
  GDALGroupRelease(root);
  GDALClose(ds);
  return path;
}

TEST(SceneTest, NetcdfBandsAreNamedByTheVariableAndTheirDateOrPlace) {
  scratchFolder folder;
  struct Case {
    const char *variable, *dimension, *units;
    std::vector<std::string> names;
  } cases[] = {
      {"temperature", "time", "days since 2000-01-01 00:00:00",
       {"temperature 2000-01-01", "temperature 2000-02-01", "temperature 2000-03-01"}},
      {"flux", "time", "hours since 2000-01-01 00:00:00",
       {"flux 2000-01-01 00:00", "flux 2000-01-02 07:00", "flux 2000-01-03 12:00"}},
      // Months have no fixed length: the value as GDAL gives it.
      {"ice", "time", "months since 2000-01-01", {"ice time=0", "ice time=31", "ice time=60"}},
      {"wind", "level", "hPa", {"wind level=0", "wind level=31", "wind level=60"}},
  };
  for (const Case& c : cases) {
    const std::string path = netcdfAlongTime(folder.path + "/" + c.variable + ".nc", c.variable,
                                             c.dimension, c.units);
    ASSERT_FALSE(path.empty());
    channelImage image;
    std::string error;
    ASSERT_TRUE(loadImageFile(path.c_str(), image, error)) << error;
    ASSERT_EQ(image.channelCount(), 3) << c.variable;
    for (int b = 0; b < 3; b++) EXPECT_EQ(image.channelName(b), c.names[b]) << c.variable;
    // Each band its own time: the first row of the second holds 15 to 19,
    // north up.
    EXPECT_EQ(image.value(1, 10), 15) << c.variable;
  }
}

TEST(SceneTest, CfTimesAreGregorianDatesWhereTheUnitsAndCalendarMakeThemSo) {
  struct Case {
    double value;
    const char *units, *calendar;
    bool withTime;
    const char* text;
  } cases[] = {
      {0, "days since 1970-01-01", "", false, "1970-01-01"},
      {59, "days since 1900-01-01", "gregorian", false, "1900-03-01"},  // 1900 is no leap year
      {1.25, "days since 2020-02-28 12:00:00", "standard", true, "2020-02-29 18:00"},  // a leap year
      {90061, "seconds since 2000-01-01T00:00:00", "proleptic_gregorian", true, "2000-01-02 01:01:01"},
      {-1, "days since 2000-01-01", "", false, "1999-12-31"},
      {0.5, "hours since 2000-01-01 00:00", "", true, "2000-01-01 00:30"},
      {0, "days since 2000-01-01", "360_day", false, ""},
      {0, "days since 2000-01-01", "noleap", false, ""},
      {1, "months since 2000-01-01", "", false, ""},
      {1, "days after 2000-01-01", "", false, ""},
      {1, "days since 2000-13-01", "", false, ""},
      {1, "days since the start", "", false, ""},
      {1e300, "days since 2000-01-01", "", false, ""},
      {NAN, "days since 2000-01-01", "", false, ""},
      // The standard calendar is Julian there; the proleptic one is not.
      {0, "days since 1500-01-01", "standard", false, ""},
      {0, "days since 1500-01-01", "proleptic_gregorian", false, "1500-01-01"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cfTimeText(c.value, c.units, c.calendar, c.withTime), c.text) << c.units << " " << c.value;
}

}  // namespace
