// Scenes as they come from the field: files of several subdatasets chosen
// from a list, netCDF bands named along time, Sentinel-2 products and
// Landsat scenes opened from their metadata files.
#include <gtest/gtest.h>

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <FL/Fl.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <math.h>
#include <stdarg.h>
#include <stdio.h>

#include <gdal.h>
#include <cpl_vsi.h>
#include <tiffio.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/fileFailures.h"
#include "tests/gdalFixtures.h"
#include "tests/viewerFixture.h"
#include "viewer/files/gdalBandNames.h"
#include "viewer/files/imageFiles.h"
#include "viewer/windows/subdatasetChooser.h"

namespace {

// Drives the real window on screen: a test offers a file through `offered`, sends clicks to the
// list with `clickLine`, and reads pixels back with `drawnSelected`. The last two share `lineY`,
// so a click and a pixel check for the same line land at the same height.
class SceneWindowTest : public viewerFixture {
protected:
  void SetUp() {
    // Expectations on `alerts` in the tests below need a recorded alert rather than a dialog,
    // which would wait for a user.
    makeWindow(recordAlert);
    window->show();
    // Nothing can be drawn to or read back from a window the X server has not yet exposed.
    window->wait_for_expose();
    window->openDialog();
  }
  // Offers the file's subdatasets as File > Open does, and waits for the list.
  subdatasetChooser* offered(const std::string& path) {
    // False is what a file with several subdatasets gives here: nothing is opened until one of
    // them is chosen. The check records a failure and goes on, since a gtest ASSERT cannot be used
    // in a function that returns a value.
    EXPECT_FALSE(window->openChosenFiles({path}));
    subdatasetChooser* chooser = window->subdatasets;
    // A null goes back to the test, which stops there with its own ASSERT before it touches the
    // list.
    if (!chooser) return 0;
    chooser->window->wait_for_expose();
    Fl::flush();
    return chooser;
  }
  // The middle of the list's line `line` (from 1), on its left.
  static int lineY(Fl_Browser* list, int line) {
    fl_font(list->textfont(), list->textsize());
    const int lineHeight = fl_height();
    return list->y() + Fl::box_dy(list->box()) + lineHeight * (line - 1) + lineHeight / 2;
  }
  // Whether the list draws line `line` as selected, in its selection colour.
  static bool drawnSelected(Fl_Browser* list, int line) {
    // A changed selection only marks the list as damaged; without the flush the pixel read would
    // still show the old state.
    Fl::flush();
    // `fl_read_image` reads from the current window, in that window's coordinates, which are also
    // those of `list->x()` and `lineY`.
    list->window()->make_current();
    // Inside the dotted frame the browser draws around the line with the focus.
    uchar* rgb = fl_read_image(nullptr, list->x() + Fl::box_dx(list->box()) + 3, lineY(list, line), 1, 1);
    // The selection colour may be an index into FLTK's colour map, so it is resolved to its three
    // components before it is compared with the bytes read.
    uchar r, g, b;
    Fl::get_color(list->selection_color(), r, g, b);
    const bool selected = rgb[0] == r && rgb[1] == g && rgb[2] == b;
    // Given no buffer, `fl_read_image` allocates one with `new[]` and leaves it to the caller.
    delete[] rgb;
    return selected;
  }
  // A click in the middle of the list's line `line`.
  void clickLine(Fl_Browser* list, int line) {
    // FLTK widgets read the mouse from these globals, not from arguments to `handle`, so they must
    // be set before the push. Zero clicks makes it a single click, and a zero state means that no
    // modifier key or button is held.
    Fl::e_x = list->x() + 30;
    Fl::e_y = lineY(list, line);
    Fl::e_clicks = 0;
    Fl::e_state = 0;
    // The push and the release go straight to the list, without passing through the window or the
    // event queue, so their effect is there on return.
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
  // The first line is selected before any click, so Open has something to act on at once.
  EXPECT_EQ(chooser->selected(), 1);
  EXPECT_TRUE(drawnSelected(chooser->list, 1));
  EXPECT_FALSE(drawnSelected(chooser->list, 2));

  chooser->cancelButton->do_callback();
  EXPECT_FALSE(chooser->window->shown());
  EXPECT_EQ(io.image.channelCount(), 3);
  EXPECT_EQ(window->imageName, "demo image");

  // The pointer is fetched again rather than reused, since the window may have made another
  // chooser for the second offer.
  chooser = offered(nc);
  ASSERT_TRUE(chooser && chooser->window->shown());
  clickLine(chooser->list, 2);
  EXPECT_EQ(chooser->selected(), 2);
  EXPECT_FALSE(drawnSelected(chooser->list, 1));
  EXPECT_TRUE(drawnSelected(chooser->list, 2));
  chooser->openButton->do_callback();
  EXPECT_FALSE(chooser->window->shown());
  // The streamed `alerts[0]` is evaluated only if the check fails, that is, when there is at least
  // one alert, so an empty list is not indexed.
  EXPECT_TRUE(alerts.empty()) << alerts[0];
  ASSERT_EQ(io.image.channelCount(), 1);
  // netCDF rows run from the south: GDAL gives them north up.
  EXPECT_EQ(io.image.value(0, 0), 110);
  // Pixel 14 ends the bottom row of the 3 x 5 grid, which is the file's first row. Both numbers
  // fit samples counting from 100 in the file's order: 100 + 2 * 5 = 110 starts its last row, and
  // 100 + 4 = 104 ends its first.
  EXPECT_EQ(io.image.value(0, 14), 104);
  EXPECT_EQ(window->imageName, nc);
  // `imageName` stays the bare path; the subdataset's name shows in the title only.
  EXPECT_EQ(std::string(window->label()), "bivhist-viewer: " + nc + ": salinity");
}

}  // namespace

namespace {

// A netCDF of `variable` over time (days since 2000-01-01: 0, 31, 60) and
// a 3 x 5 grid, written with GDAL's multidimensional API; "" if it cannot.
std::string netcdfAlongTime(const std::string& path, const char* variable, const char* dimension,
                            const char* units) {
  // Drivers can be looked up by name only after registration; calling it again does no harm.
  GDALAllRegister();
  GDALDatasetH ds = GDALCreateMultiDimensional(GDALGetDriverByName("netCDF"), path.c_str(), 0, 0);
  // The empty path lets the calling test stop with an ASSERT.
  if (!ds) return "";
  GDALGroupH root = GDALDatasetGetRootGroup(ds);
  GDALDimensionH along = GDALGroupCreateDimension(root, dimension, 0, 0, 3, 0);
  GDALDimensionH dims[3] = {along, GDALGroupCreateDimension(root, "y", 0, 0, 3, 0),
                            GDALGroupCreateDimension(root, "x", 0, 0, 5, 0)};
  GDALExtendedDataTypeH doubles = GDALExtendedDataTypeCreate(GDT_Float64);
  GDALExtendedDataTypeH text = GDALExtendedDataTypeCreateString(0);
  // The axis array bears the same name as its dimension, which is netCDF's convention for a
  // coordinate variable: this is how a reader finds the place of each band.
  GDALMDArrayH axis = GDALGroupCreateMDArray(root, dimension, 1, &along, doubles, 0);
  // The same three numbers serve all the units. As days from 2000-01-01, 31 is 1 February and 60
  // is 1 March, as 2000 is a leap year (31 + 29); as hours, 31 is 1 day 7 h and 60 is 2 days 12 h.
  const double places[3] = {0, 31, 60};
  // One start and one count for each dimension; the null step and stride that follow mean every
  // element, packed without gaps.
  GUInt64 start = 0;
  size_t count = 3;
  GDALMDArrayWrite(axis, &start, &count, 0, 0, doubles, places, 0, 0);
  // The units say whether the axis values are times, so this attribute decides between a date and
  // a plain `dimension=value` in the band names.
  GDALAttributeH a = GDALMDArrayCreateAttribute(axis, "units", 0, 0, text, 0);
  GDALAttributeWriteString(a, units);
  GDALAttributeRelease(a);
  GDALMDArrayH values = GDALGroupCreateMDArray(root, variable, 3, dims, doubles, 0);
  std::vector<double> v(3 * 3 * 5);
  // The samples count on through time, then y, then x, so band b holds 15 * b to 15 * b + 14, and
  // a band read at the wrong time shows in its values.
  for (size_t i = 0; i < v.size(); i++) v[i] = (double)i;
  GUInt64 starts[3] = {0, 0, 0};
  size_t counts[3] = {3, 3, 5};
  GDALMDArrayWrite(values, starts, counts, 0, 0, doubles, v.data(), 0, 0);
  // Each handle obtained from the C API is the caller's to release. They all go before the dataset
  // is closed, and closing it completes the file that the tests then read.
  GDALMDArrayRelease(values);
  GDALMDArrayRelease(axis);
  for (GDALDimensionH d : dims) GDALDimensionRelease(d);
  GDALExtendedDataTypeRelease(doubles);
  GDALExtendedDataTypeRelease(text);
  GDALGroupRelease(root);
  GDALClose(ds);
  return path;
}

// Writes one file for each case and loads it without naming a subdataset. Only the variable, the
// dimension and the units differ, so the differing band names come from those alone.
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
    // Named after its variable, so that the cases do not overwrite one another in the shared
    // folder.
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
    // Empty where the value must not be turned into a date.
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

namespace {

// A file's bytes, written where GDAL's virtual paths (/vsizip/) lead too.
void putFile(const std::string& path, const std::string& bytes) {
  // GDAL's own file calls are used because the standard ones cannot open a path such as
  // `/vsizip/...`. The function returns nothing so that it may use ASSERT.
  VSILFILE* f = VSIFOpenL(path.c_str(), "wb");
  ASSERT_TRUE(f) << path;
  ASSERT_EQ(VSIFWriteL(bytes.data(), 1, bytes.size(), f), bytes.size());
  // For a path inside a zip, closing is what finishes the entry, so it must come before the next
  // one is opened.
  VSIFCloseL(f);
}

// A 6 x 6 16-bit JPEG2000 band of the samples 100 * band + pixel, but for
// the first, 0, which the products keep for no data.
void putBand(const std::string& path, int band) {
  GDALAllRegister();
  // The JPEG2000 driver writes only by copying a whole dataset, so the band is built in memory
  // first.
  GDALDatasetH mem = GDALCreate(GDALGetDriverByName("MEM"), "", 6, 6, 1, GDT_UInt16, 0);
  std::vector<uint16_t> v(36);
  // Starts at 1, leaving pixel 0 as the 0 that stands for no data. The last sample of band 8 is
  // 100 * 8 + 35 = 835.
  for (int i = 1; i < 36; i++) v[i] = (uint16_t)(100 * band + i);
  ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(mem, 1), GF_Write, 0, 0, 6, 6, v.data(), 6, 6,
                         GDT_UInt16, 0, 0),
            CE_None);
  // Lossless compression, because the test compares exact samples; the default would alter them.
  // The null ends the option list.
  const char* lossless[] = {"REVERSIBLE=YES", "QUALITY=100", 0};
  GDALDatasetH jp2 = GDALCreateCopy(GDALGetDriverByName("JP2OpenJPEG"), path.c_str(), mem,
                                    FALSE, (char**)lossless, 0, 0);
  ASSERT_TRUE(jp2) << path;
  // Closing the copy completes its file, which must be whole before a test opens the product.
  GDALClose(jp2);
  GDALClose(mem);
}

// The smallest Sentinel-2 product GDAL's reader takes, of the level "1C"
// or "2A", in `folder`: one tile in UTM zone 32N whose 10 m bands B2, B3,
// B4 and B8 are there, 6 x 6 pixels; the bands of 20 m and 60 m are listed
// but their files left out. Its numbers are reflectances times 10,000, and
// the level-2A one's less 1,000 (baseline 04.00 on), the level-1C one's B4
// alone. The path of the SAFE
// folder.
std::string sentinel2Product(const std::string& folder, const std::string& level) {
  const std::string product = "S2A_MSIL" + level + "_20200101T100000_N0208_R000_T32TQM_20200101T120000";
  const std::string safe = folder + "/" + product + ".SAFE";
  const std::string granule = "GRANULE/L" + level + "_T32TQM_A000001_20200101T100000";
  const std::string images = granule + (level == "2A" ? "/IMG_DATA/R10m" : "/IMG_DATA");
  // Creates the parents as well: the SAFE folder and the granule folder that the two metadata
  // files go into.
  std::filesystem::create_directories(safe + "/" + images);
  const std::string root = "Level-" + level + "_User_Product";
  std::string files;
  const char* bands[] = {"02", "03", "04", "08"};
  for (int b = 0; b < 4; b++) {
    // Level 2A keeps its bands in a folder for each resolution and marks the resolution in the
    // file name; level 1C does neither. The metadata lists the path from the SAFE folder without
    // an extension, while the file itself ends in `.jp2`.
    const std::string file = images + "/T32TQM_20200101T100000_B" + bands[b] + (level == "2A" ? "_10m" : "");
    files += "<IMAGE_FILE>" + file + "</IMAGE_FILE>\n";
    // The band number sets the samples ("08" gives 801, 802 and so on), so a band opened under the
    // wrong name shows in its values.
    putBand(safe + "/" + file + ".jp2", atoi(bands[b]));
  }
  // Declares 0 as no data, which the check of pixel 0 in the test relies on.
  std::string characteristics =
      "<Product_Image_Characteristics>\n<Special_Values><SPECIAL_VALUE_TEXT>NODATA</SPECIAL_VALUE_TEXT>"
      "<SPECIAL_VALUE_INDEX>0</SPECIAL_VALUE_INDEX></Special_Values>\n";
  if (level == "2A") {
    characteristics += "<QUANTIFICATION_VALUES_LIST>\n<BOA_QUANTIFICATION_VALUE unit=\"none\">10000"
                       "</BOA_QUANTIFICATION_VALUE>\n</QUANTIFICATION_VALUES_LIST>\n<BOA_ADD_OFFSET_VALUES_LIST>\n";
    // One offset for each of the 13 bands, with ids counted from 0.
    for (int id = 0; id < 13; id++)
      characteristics += "<BOA_ADD_OFFSET band_id=\"" + std::to_string(id) + "\">-1000</BOA_ADD_OFFSET>\n";
    characteristics += "</BOA_ADD_OFFSET_VALUES_LIST>\n";
  } else {
    // An offset for B4 (band_id 3) alone: the others add none.
    characteristics += "<QUANTIFICATION_VALUE unit=\"none\">10000</QUANTIFICATION_VALUE>\n"
                       "<Radiometric_Offset_List>\n<RADIO_ADD_OFFSET band_id=\"3\">-1000</RADIO_ADD_OFFSET>\n"
                       "</Radiometric_Offset_List>\n";
  }
  characteristics += "</Product_Image_Characteristics>\n";
  // The product's main file: its identity, the granule with its image files, then the scaling. The
  // PRODUCT_URI and the granule's paths must agree with the folders made above, or the images are
  // not found.
  putFile(safe + "/MTD_MSIL" + level + ".xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<n1:" + root +
              " xmlns:n1=\"https://psd-14.sentinel2.eo.esa.int/PSD/User_Product_Level-" + level +
              ".xsd\">\n<n1:General_Info>\n<Product_Info>\n<PRODUCT_URI>" + product +
              ".SAFE</PRODUCT_URI>\n<PRODUCT_TYPE>S2MSI" + level +
              "</PRODUCT_TYPE>\n<Query_Options completeSingleTile=\"true\">\n"
              "<PRODUCT_FORMAT>SAFE_COMPACT</PRODUCT_FORMAT>\n</Query_Options>\n"
              "<Product_Organisation>\n<Granule_List>\n<Granule datastripIdentifier="
              "\"S2A_OPER_MSI_L" + level + "_DS_SGS__20200101T120000_S20200101T100000_N02.08\" "
              "granuleIdentifier=\"S2A_OPER_MSI_L" + level +
              "_TL_SGS__20200101T120000_A000001_T32TQM_N02.08\" imageFormat=\"JPEG2000\">\n" +
              files + "</Granule>\n</Granule_List>\n</Product_Organisation>\n</Product_Info>\n" +
              characteristics + "</n1:General_Info>\n</n1:" + root + ">\n");
  std::string geocoding;
  // The tile is 60 m across at each resolution: 6 pixels of 10 m, 3 of 20 m or 1 of 60 m.
  for (int r : {10, 20, 60}) {
    const std::string n = std::to_string(60 / r), m = std::to_string(r);
    geocoding += "<Size resolution=\"" + m + "\"><NROWS>" + n + "</NROWS><NCOLS>" + n +
                 "</NCOLS></Size>\n";
    // All the resolutions share one top left corner; YDIM is negative because rows run south.
    geocoding += "<Geoposition resolution=\"" + m + "\"><ULX>600000</ULX><ULY>5000040</ULY><XDIM>" +
                 m + "</XDIM><YDIM>-" + m + "</YDIM></Geoposition>\n";
  }
  // The tile's own file gives the grid and the coordinate system, and so the `EPSG_32632` in the
  // names of the subdatasets offered.
  putFile(safe + "/" + granule + "/MTD_TL.xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<n1:Level-" + level +
              "_Tile_ID xmlns:n1=\"https://psd-14.sentinel2.eo.esa.int/PSD/S2_PDI_Level-" + level +
              "_Tile_Metadata.xsd\">\n<n1:Geometric_Info>\n<Tile_Geocoding metadataLevel=\"Brief\">\n"
              "<HORIZONTAL_CS_NAME>WGS84 / UTM zone 32N</HORIZONTAL_CS_NAME>\n"
              "<HORIZONTAL_CS_CODE>EPSG:32632</HORIZONTAL_CS_CODE>\n" + geocoding +
              "</Tile_Geocoding>\n</n1:Geometric_Info>\n</n1:Level-" + level + "_Tile_ID>\n");
  return safe;
}

// The SAFE folder zipped as the products are handed out: "S2A_...zip" of
// the folder "S2A_....SAFE".
std::string zipped(const std::string& safe) {
  const std::string folder = safe.substr(0, safe.rfind('/'));
  const std::string name = safe.substr(folder.size() + 1);
  // Drops the five characters of ".SAFE".
  const std::string zip = folder + "/" + name.substr(0, name.size() - 5) + ".zip";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(safe)) {
    if (!entry.is_regular_file()) continue;
    // Cut relative to the parent folder, so that each entry begins with the SAFE folder's name and
    // the archive unpacks to that folder.
    const std::string inside = entry.path().string().substr(folder.size() + 1);
    // The first write creates the archive and the later ones add to it.
    putFile("/vsizip/" + zip + "/" + inside, readText(entry.path().string()));
  }
  return zip;
}

// Opens each level in three forms: by its metadata file, by its folder and by a zip. All of them
// must offer the same subdatasets and give the same bands and values.
TEST(SceneTest, ASentinel2ProductOffersItsResolutionsAndOpensItsBandsByName) {
  enum { metadataFile, safeFolder, zipFile };
  for (const char* level : {"1C", "2A"})
    for (int form : {metadataFile, safeFolder, zipFile}) {
      SCOPED_TRACE(std::string("level ") + level + ", form " + std::to_string(form));
      scratchFolder folder;
      const std::string safe = sentinel2Product(folder.path, level);
      const std::string path = form == zipFile      ? zipped(safe)
                               : form == safeFolder ? safe
                                                    : safe + "/MTD_MSIL" + level + ".xml";
      // With the folder gone, whatever is read must come from the zip.
      if (form == zipFile) std::filesystem::remove_all(safe);
      const std::vector<subdatasetEntry> offered = subdatasetsToChoose(path.c_str());
      // Three resolutions and the true colour image (TCI); the loop below indexes all four.
      ASSERT_EQ(offered.size(), 4u);
      const char* names[] = {"10m:EPSG_32632", "20m:EPSG_32632", "60m:EPSG_32632", "TCI:EPSG_32632"};
      for (int i = 0; i < 4; i++) EXPECT_EQ(offered[i].shortName, names[i]);
      EXPECT_EQ(offered[0].description, "Bands B2, B3, B4, B8 with 10m resolution, UTM 32N");

      channelImage image;
      std::string error;
      // By the resolution alone too, the product lying in one zone.
      ASSERT_TRUE(loadImageFile(path.c_str(), image, error, form == safeFolder ? "10m" : "10m:EPSG_32632"))
          << error;
      ASSERT_EQ(image.channelCount(), 4);
      EXPECT_EQ(image.width, 6);
      EXPECT_EQ(image.height, 6);
      // Red, green and blue come first, then the near infrared, not the order of the band numbers.
      const char* bands[] = {"B4", "B3", "B2", "B8"};
      const int numbers[] = {4, 3, 2, 8};
      for (int c = 0; c < 4; c++) {
        EXPECT_EQ(image.channelName(c), bands[c]);
        EXPECT_EQ(image.typeName(c), "32-bit float");
        EXPECT_TRUE(image.isNoData(c, image.value(c, 0)));
        // Level 2A has the offset on all its bands, level 1C on B4 alone, which is channel 0 here.
        const double added = std::string(level) == "2A" || c == 0 ? -1000 : 0;
        // Pixel 35 of B4 is (435 - 1000) / 10000 = -0.0565 at both levels. For B8 it is (835 -
        // 1000) / 10000 = -0.0165 at level 2A and 0.0835 at level 1C.
        EXPECT_FLOAT_EQ(image.value(c, 35), (float)((100 * numbers[c] + 35 + added) / 10000));
      }
      EXPECT_FALSE(image.georeferencing.empty());

      // Bands without their files would read as zeros.
      EXPECT_FALSE(loadImageFile(path.c_str(), image, error, "20m:EPSG_32632"));
      EXPECT_EQ(error.find("a band's file is missing from the product: GDAL: "), 0u) << error;
      EXPECT_NE(error.find("_B05"), std::string::npos) << error;
      // The failed load leaves the four bands opened before it as they were.
      EXPECT_EQ(image.channelCount(), 4);
    }
}

}  // namespace

namespace {

// A Landsat scene's metadata: each group's fields in order.
typedef std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> mtlGroups;

std::string mtlText(const mtlGroups& groups) {
  std::string text = "GROUP = LANDSAT_METADATA_FILE\n";
  for (const auto& g : groups) {
    text += "  GROUP = " + g.first + "\n";
    for (const auto& f : g.second) {
      // A value made up of number characters alone is written bare, and others in quotes: 2.75E-05
      // stays bare, while LANDSAT_8, "lots" and an empty value are quoted.
      const bool isNumber = !f.second.empty() && strspn(f.second.c_str(), "0123456789.E-+") == f.second.size();
      text += "    " + f.first + " = " + (isNumber ? f.second : "\"" + f.second + "\"") + "\n";
    }
    text += "  END_GROUP = " + g.first + "\n";
  }
  return text + "END_GROUP = LANDSAT_METADATA_FILE\nEND\n";
}

// As USGS writes it, every value a string.
std::string mtlJson(const mtlGroups& groups) {
  std::string text = "{\n  \"LANDSAT_METADATA_FILE\": {";
  for (size_t i = 0; i < groups.size(); i++) {
    text += std::string(i ? "," : "") + "\n    \"" + groups[i].first + "\": {";
    for (size_t j = 0; j < groups[i].second.size(); j++)
      text += std::string(j ? "," : "") + "\n      \"" + groups[i].second[j].first + "\": \"" +
              groups[i].second[j].second + "\"";
    text += "\n    }";
  }
  return text + "\n  }\n}\n";
}

// A 4 x 3 GeoTIFF band of the samples 1000 * band + pixel, its first pixel
// the fill, 0.
void putLandsatBand(const std::string& path, int band, int width = 4) {
  GDALAllRegister();
  GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), width, 3, 1, GDT_UInt16, 0);
  ASSERT_TRUE(ds);
  std::vector<uint16_t> v(width * 3);
  // The band number is in the thousands, so pixel 11 of band 5 is 5011; a band of another width
  // still starts with the fill.
  for (int i = 0; i < width * 3; i++) v[i] = i == 0 ? 0 : (uint16_t)(1000 * band + i);
  // Pixels of 30 m from the top left corner; the last term is negative because rows run south.
  double transform[6] = {300000, 30, 0, 4000000, 0, -30};
  GDALSetGeoTransform(ds, transform);
  ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Write, 0, 0, width, 3, v.data(), width, 3,
                         GDT_UInt16, 0, 0),
            CE_None);
  GDALClose(ds);
}

// A scene of the sensor (OLI_TIRS or TM) and processing level (L2SP,
// L1TP), its band files written beside its metadata, with `changed`
// fields put in or replaced.
mtlGroups landsatScene(const std::string& folder, const std::string& sensor,
                       const std::string& level,
                       const std::vector<std::pair<std::string, std::string>>& changed = {}) {
  // Band 6 of TM is thermal, not reflective, so its list goes from 5 to 7.
  const std::vector<int> bands =
      sensor == "TM" ? std::vector<int>{1, 2, 3, 4, 5, 7} : std::vector<int>{1, 2, 3, 4, 5, 6, 7};
  // The order is relied on: the loop below adds file names to group 0 and scales to group 2, and a
  // test removes the scales by dropping the last group.
  mtlGroups g = {{"PRODUCT_CONTENTS", {{"PROCESSING_LEVEL", level}}},
                 {"IMAGE_ATTRIBUTES", {{"SPACECRAFT_ID", sensor == "TM" ? "LANDSAT_5" : "LANDSAT_8"},
                                       {"SENSOR_ID", sensor},
                                       {"SUN_ELEVATION", "30.0"}}},
                 {level == "L1TP" ? "LEVEL1_RADIOMETRIC_RESCALING" : "LEVEL2_SURFACE_REFLECTANCE_PARAMETERS", {}}};
  for (int b : bands) {
    const std::string name = "LC08_" + level + "_B" + std::to_string(b) + ".TIF";
    g[0].second.push_back({"FILE_NAME_BAND_" + std::to_string(b), name});
    putLandsatBand(folder + "/" + name, b);
    g[2].second.push_back({"REFLECTANCE_MULT_BAND_" + std::to_string(b), level == "L1TP" ? "2.0000E-05" : "2.75E-05"});
    g[2].second.push_back({"REFLECTANCE_ADD_BAND_" + std::to_string(b), level == "L1TP" ? "-0.100000" : "-0.2"});
  }
  // Each change goes to the first group that holds a field of that name; the search for it ends
  // there.
  for (const auto& c : changed)
    for (auto& group : g) {
      bool found = false;
      for (auto& f : group.second)
        if (f.first == c.first) f.second = c.second, found = true;
      if (found) break;
    }
  return g;
}

// Runs the same checks over the text and JSON forms, two sensors and two processing levels. The
// band list, the names, the scaling and the note shown to the user must all follow from the
// metadata.
TEST(SceneTest, ALandsatSceneOpensFromItsMetadataAsItsReflectiveBandsInReflectance) {
  struct Case {
    const char *sensor, *level;
    bool json;
    std::vector<int> bands;
    // What the reader should end up applying, not what the file says. At level L1TP the file has
    // 2e-5 and -0.1, and dividing both by sin 30° = 0.5 gives 4e-5 and -0.2.
    double scale, offset;
    const char* note;
  } cases[] = {
      {"OLI_TIRS", "L2SP", false, {1, 2, 3, 4, 5, 6, 7}, 2.75e-5, -0.2, "Surface reflectance of the bands at 30 m."},
      {"OLI_TIRS", "L2SP", true, {1, 2, 3, 4, 5, 6, 7}, 2.75e-5, -0.2, "Surface reflectance of the bands at 30 m."},
      {"TM", "L2SP", false, {1, 2, 3, 4, 5, 7}, 2.75e-5, -0.2, "Surface reflectance of the bands at 30 m."},
      // Divided by the sine of the sun's elevation, 30 degrees.
      {"OLI_TIRS", "L1TP", true, {1, 2, 3, 4, 5, 6, 7}, 4e-5, -0.2, "Top-of-atmosphere reflectance of the bands at 30 m."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sensor) + " " + c.level + (c.json ? " JSON" : ""));
    scratchFolder folder;
    const mtlGroups g = landsatScene(folder.path, c.sensor, c.level);
    const std::string mtl = folder.path + "/LC08_" + c.level + "_MTL." + (c.json ? "json" : "txt");
    writeText(mtl, (c.json ? mtlJson(g) : mtlText(g)).c_str());
    channelImage image;
    std::string error;
    ASSERT_TRUE(loadImageFile(mtl.c_str(), image, error)) << error;
    ASSERT_EQ(image.channelCount(), (int)c.bands.size());
    EXPECT_EQ(image.width, 4);
    EXPECT_EQ(image.height, 3);
    EXPECT_EQ(image.loadNotes, c.note);
    EXPECT_FALSE(image.georeferencing.empty());
    for (int i = 0; i < image.channelCount(); i++) {
      const int b = c.bands[i];
      EXPECT_EQ(image.channelName(i), "B" + std::to_string(b));
      EXPECT_EQ(image.typeName(i), "32-bit float");
      EXPECT_TRUE(image.isNoData(i, image.value(i, 0)));
      // The last pixel of the 4 x 3 band. For B5 at level L2SP it is 2.75e-5 * 5011 - 0.2, about
      // -0.0622.
      EXPECT_FLOAT_EQ(image.value(i, 11), (float)(c.scale * (1000 * b + 11) + c.offset));
    }
  }
  // Without a scale, the samples as they are.
  scratchFolder folder;
  mtlGroups g = landsatScene(folder.path, "OLI_TIRS", "L2SP");
  // Drops the group of scales and offsets, the last one `landsatScene` makes.
  g.pop_back();
  writeText(folder.path + "/raw_MTL.txt", mtlText(g).c_str());
  channelImage image;
  std::string error;
  ASSERT_TRUE(loadImageFile((folder.path + "/raw_MTL.txt").c_str(), image, error)) << error;
  // Without scaling there is no conversion to float, so the band keeps its 16-bit type. Channel 4
  // is B5.
  EXPECT_EQ(image.typeName(4), "16-bit");
  EXPECT_EQ(image.value(4, 11), 5011);
  EXPECT_TRUE(image.isNoData(4, image.value(4, 0)));
  EXPECT_EQ(image.loadNotes, "The metadata gives no reflectance scale: raw values of the bands at 30 m.");
}

// Each case alters one field of a good scene and expects the exact message, with an image that
// stays empty. The names that lead out of the folder must be refused as names, before any file is
// opened.
TEST(SceneTest, ALandsatMetadataFileThatLiesOrLeadsElsewhereIsRefused) {
  scratchFolder folder;
  const std::string dir = folder.path + "/";
  // Opening a named pipe for reading waits until something writes to it, so a reader that did not
  // check the file type first would hang here.
  mkfifo((dir + "pipe.TIF").c_str(), 0600);
  // Two pixels wide where the scene's other bands have four, for the case of sizes that differ.
  putLandsatBand(dir + "narrow.TIF", 3, 2);
  struct Case {
    std::vector<std::pair<std::string, std::string>> changed;
    std::string error;
  } cases[] = {
      {{{"FILE_NAME_BAND_4", "gone.TIF"}}, dir + "gone.TIF: No such file or directory"},
      {{{"FILE_NAME_BAND_3", "../../etc/passwd"}},
       "the metadata's FILE_NAME_BAND_3 '../../etc/passwd' is not a file's name beside it: band files are read from its folder only"},
      {{{"FILE_NAME_BAND_3", "/etc/passwd"}},
       "the metadata's FILE_NAME_BAND_3 '/etc/passwd' is not a file's name beside it: band files are read from its folder only"},
      {{{"FILE_NAME_BAND_2", ".."}},
       "the metadata's FILE_NAME_BAND_2 '..' is not a file's name beside it: band files are read from its folder only"},
      {{{"FILE_NAME_BAND_5", ""}}, "the metadata names no file for band 5 (FILE_NAME_BAND_5)"},
      {{{"FILE_NAME_BAND_2", "pipe.TIF"}}, dir + "pipe.TIF: is not a regular file"},
      {{{"FILE_NAME_BAND_1", "scene_MTL.txt"}}, dir + "scene_MTL.txt: a band's file is a scene's metadata file itself"},
      {{{"FILE_NAME_BAND_3", "narrow.TIF"}}, dir + "narrow.TIF is 2 x 3, " + dir + "LC08_L2SP_B1.TIF is 4 x 3"},
      {{{"FILE_NAME_BAND_2", "LC08_L2SP_B1.TIF"}}, dir + "LC08_L2SP_B1.TIF is given twice"},
      {{{"SENSOR_ID", "MSS"}}, "the sensor MSS has no reflective bands at 30 m"},
      {{{"REFLECTANCE_MULT_BAND_6", "lots"}},
       "band 6's reflectance scale in LEVEL2_SURFACE_REFLECTANCE_PARAMETERS is not a number"},
  };
  for (const Case& c : cases) {
    // The whole scene is written afresh for each case, so that one case's change does not reach
    // the next.
    const mtlGroups g = landsatScene(folder.path, "OLI_TIRS", "L2SP", c.changed);
    writeText(dir + "scene_MTL.txt", mtlText(g).c_str());
    channelImage image;
    std::string error;
    EXPECT_FALSE(loadImageFile((dir + "scene_MTL.txt").c_str(), image, error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(image.channelCount(), 0);
  }
  // A huge file that begins as metadata does, and Collection 1's metadata.
  std::string huge = mtlText(landsatScene(folder.path, "OLI_TIRS", "L2SP"));
  // Puts 2 MB of spaces (2 << 20 bytes) before the closing line. The beginning still reads as a
  // valid scene, so only the size can be the reason for refusal.
  huge.insert(huge.find("END_GROUP = LANDSAT"), std::string(2 << 20, ' '));
  writeText(dir + "huge_MTL.txt", huge.c_str());
  writeText(dir + "old_MTL.txt", "GROUP = L1_METADATA_FILE\n  GROUP = METADATA_FILE_INFO\n  END_GROUP = METADATA_FILE_INFO\nEND_GROUP = L1_METADATA_FILE\nEND\n");
  struct Named { const char *file, *error; } named[] = {
      {"huge_MTL.txt", "the metadata file is larger than 1 MB, which no scene's MTL file is"},
      {"old_MTL.txt", "a Landsat Collection 1 metadata file: only Collection 2 scenes are read"},
  };
  for (const Named& n : named) {
    channelImage image;
    std::string error;
    EXPECT_FALSE(loadImageFile((dir + n.file).c_str(), image, error));
    EXPECT_EQ(error, n.error);
  }
  // JSON cut short: the parser's own words, where it stopped.
  writeText(dir + "cut_MTL.json", "{\n  \"LANDSAT_METADATA_FILE\": {\n    \"PRODUCT_CONTENTS\": {");
  channelImage image;
  std::string error;
  EXPECT_FALSE(loadImageFile((dir + "cut_MTL.json").c_str(), image, error));
  // Only the beginning is compared, since the rest is the parser's own wording.
  EXPECT_EQ(error.find("the JSON metadata cannot be read: GDAL: JSON parsing error: "), 0u) << error;
}

}  // namespace

namespace {

// What a function writes on standard error, while it runs.
template <class F>
std::string standardErrorOf(F run) {
  // Text still buffered from before would otherwise land in the file and count as the function's.
  fflush(stderr);
  char name[] = "/tmp/bivhist-stderr-XXXXXX";
  // `mkstemp` writes the name it chose into `name`, which therefore has to be a writable array.
  // `saved` keeps the real standard error open while descriptor 2 points to the file.
  const int file = mkstemp(name), saved = dup(2);
  dup2(file, 2);
  run();
  // Flushed before the descriptor is put back, or text still buffered would go to the real
  // standard error and be missed.
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  close(file);
  const std::string text = readText(name);
  unlink(name);
  return text;
}

// Has the signature of a libtiff handler; the module name may be null.
void sayOnStandardError(const char* module, const char* format, va_list args) {
  fprintf(stderr, "%s: ", module ? module : "");
  vfprintf(stderr, format, args);
}

// A scene's bands come through GDAL (a VRT of GeoTIFFs) and through the
// viewer's own TIFF reader in one run; GDAL's TIFF driver, once it has read
// a file, sets libtiff's handlers for the whole process to its own, as here
// one that writes on standard error: the reader still keeps its messages.
TEST(SceneTest, ATiffReadAfterAnotherLibrarySetLibtiffsHandlersStillSaysWhy) {
  scratchFolder folder;
  const std::string bad = folder.path + "/bad.tif";
  // A little-endian TIFF header pointing to a directory at offset 8, where two bytes claim 65535
  // entries and the file ends. The length is given because the zero bytes would otherwise end the
  // string early.
  putFile(bad, std::string("II*\0\x08\0\0\0\xff\xff", 10));
  const char* reason = "the TIFF data is corrupt or truncated (TIFFReadDirectory: Failed to read directory at offset 8)";
  channelImage image;
  std::string error;
  // The same file is read first with the handlers untouched, so the second read can be held to the
  // same message.
  EXPECT_FALSE(loadImageFile(bad.c_str(), image, error));
  EXPECT_EQ(error, reason);
  const TIFFErrorHandler error0 = TIFFSetErrorHandler(sayOnStandardError);
  const TIFFErrorHandler warning0 = TIFFSetWarningHandler(sayOnStandardError);
  // Starts as true, so that the check below passes only if the load ran and failed.
  bool loaded = true;
  // Cleared so that the message compared below must come from the second load.
  error.clear();
  const std::string said = standardErrorOf([&]() { loaded = loadImageFile(bad.c_str(), image, error); });
  // The handlers belong to the whole process, so they are put back before the checks and do not
  // carry over into other tests.
  TIFFSetErrorHandler(error0);
  TIFFSetWarningHandler(warning0);
  EXPECT_FALSE(loaded);
  EXPECT_EQ(error, reason);
  // Nothing may reach the handlers set above: the reader's messages go into `error` alone.
  EXPECT_EQ(said, "");
}

}  // namespace
