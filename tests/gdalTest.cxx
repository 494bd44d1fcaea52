// Files of the formats the viewer reads through GDAL, written here by GDAL's
// own drivers: their bands come back as channels with their values, types,
// names, no-data values and scale; what is wrong with a file is said.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <math.h>
#include <stdint.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gdal.h>
#include <cpl_string.h>
#include <ogr_srs_api.h>

#include <regex>
#include <string>
#include <variant>
#include <vector>

#include "tests/fileFailures.h"
#include "tests/gdalFixtures.h"
#include "tests/scratchFiles.h"
#include "tests/viewerFixture.h"
#include "viewer/commandLine.h"
#include "viewer/files/imageFiles.h"
#include "viewer/store/channelImage.h"

namespace {

const int W = 5, H = 3;

GDALDatasetH create(const char* driver, const std::string& path, int bands, GDALDataType type,
                    const char* const* options = 0) {
  GDALAllRegister();
  GDALDriverH d = GDALGetDriverByName(driver);
  return d ? GDALCreate(d, path.c_str(), W, H, bands, type, (char**)options) : 0;
}

// Values that tell the bands and the pixels apart, and reach both ends of
// the type where it has them.
std::vector<double> valuesOf(int band, double low, double high) {
  std::vector<double> v(W * H);
  for (int i = 0; i < W * H; i++) v[i] = low + (high - low) * ((i + band) % (W * H)) / (W * H - 1);
  return v;
}

void writeBand(GDALDatasetH ds, int band, const std::vector<double>& values) {
  GDALRasterBandH b = GDALGetRasterBand(ds, band);
  ASSERT_EQ(GDALRasterIO(b, GF_Write, 0, 0, W, H, (void*)values.data(), W, H, GDT_Float64, 0, 0),
            CE_None);
}

struct loaded {
  bool ok;
  channelImage image;
  std::string error;
};

loaded load(const std::string& path, const char* subdataset = 0) {
  loaded l;
  l.ok = loadImageFile(path.c_str(), l.image, l.error, subdataset);
  return l;
}

TEST(GdalTest, EachTypeIsKeptAsItsOwnWithItsExtremes) {
  scratchFolder folder;
  struct Case { GDALDataType type; double low, high; const char* typeName; } cases[] = {
      {GDT_Byte, 0, 255, "8-bit"},
      {GDT_Byte, -128, 127, "8-bit signed"},
      {GDT_UInt16, 0, 65535, "16-bit"},
      {GDT_Int16, -32768, 32767, "16-bit signed"},
      {GDT_UInt32, 0, 4294967295.0, "32-bit"},
      {GDT_Int32, -2147483648.0, 2147483647.0, "32-bit signed"},
      {GDT_Float32, -1.5e38, 0.25, "32-bit float"},
      {GDT_Float64, -1e300, 1e-300, "64-bit float"},
  };
  for (const Case& c : cases) {
    const std::string path = folder.path + "/" + c.typeName + ".img";
    // This GDAL writes signed bytes as bytes that say so, from their bit patterns.
    const bool signedBytes = c.low == -128;
    const char* signedOption[] = {"PIXELTYPE=SIGNEDBYTE", 0};
    GDALDatasetH ds = create("HFA", path, 2, signedBytes ? GDT_Byte : c.type,
                             signedBytes ? signedOption : 0);
    ASSERT_TRUE(ds) << GDALGetDataTypeName(c.type);
    for (int b = 1; b <= 2; b++) {
      std::vector<double> v = valuesOf(b, c.low, c.high);
      if (signedBytes)
        for (double& s : v) s = (uint8_t)(int8_t)round(s);
      writeBand(ds, b, v);
    }
    GDALClose(ds);
    loaded l = load(path);
    ASSERT_TRUE(l.ok) << GDALGetDataTypeName(c.type) << ": " << l.error;
    ASSERT_EQ(l.image.width, W);
    ASSERT_EQ(l.image.height, H);
    ASSERT_EQ(l.image.channelCount(), 2);
    for (int b = 0; b < 2; b++) {
      EXPECT_EQ(l.image.typeName(b), c.typeName) << GDALGetDataTypeName(c.type);
      const std::vector<double> want = valuesOf(b + 1, c.low, c.high);
      for (int i = 0; i < W * H; i++) {
        const double expected = c.type == GDT_Float32 ? (double)(float)want[i]
                                : c.type == GDT_Float64 ? want[i] : round(want[i]);
        ASSERT_EQ(l.image.value(b, i), expected) << GDALGetDataTypeName(c.type) << " band " << b;
      }
    }
  }
}

// ENVI keeps band names and one no-data value for all bands; a VRT over
// it gives each band its own name, no-data value, units, scale and offset.
// The ENVI file's path and the VRT's.
std::pair<std::string, std::string> enviAndVrt(const std::string& folder) {
  const std::string raw = folder + "/bands.bin";
  GDALDatasetH ds = create("ENVI", raw, 2, GDT_Int16);
  writeBand(ds, 1, valuesOf(0, -100, 100));
  writeBand(ds, 2, valuesOf(1, -9999, 40));
  GDALSetDescription(GDALGetRasterBand(ds, 1), "red edge");
  GDALSetRasterNoDataValue(GDALGetRasterBand(ds, 1), -9999);
  GDALClose(ds);

  const std::string vrt = folder + "/scaled.vrt";
  writeText(vrt, "<VRTDataset rasterXSize=\"5\" rasterYSize=\"3\">"
                  "<VRTRasterBand dataType=\"Int16\" band=\"1\"><Description>NDVI</Description>"
                  "<NoDataValue>-100</NoDataValue><UnitType>W m-2</UnitType><Scale>0.01</Scale><Offset>1</Offset>"
                  "<SimpleSource><SourceFilename relativeToVRT=\"1\">bands.bin</SourceFilename>"
                  "<SourceBand>1</SourceBand></SimpleSource></VRTRasterBand>"
                  "<VRTRasterBand dataType=\"Int16\" band=\"2\">"
                  "<SimpleSource><SourceFilename relativeToVRT=\"1\">bands.bin</SourceFilename>"
                  "<SourceBand>2</SourceBand></SimpleSource></VRTRasterBand></VRTDataset>");
  return {raw, vrt};
}

TEST(GdalTest, NamesNoDataAndScaleComeFromTheFile) {
  scratchFolder folder;
  const auto [raw, vrt] = enviAndVrt(folder.path);
  loaded envi = load(raw);
  ASSERT_TRUE(envi.ok) << envi.error;
  EXPECT_EQ(envi.image.channelName(0), "red edge");
  EXPECT_EQ(envi.image.typeName(1), "16-bit signed");
  ASSERT_TRUE(envi.image.hasNoData(1));
  EXPECT_EQ(envi.image.value(1, W * H - 1), -9999);
  EXPECT_TRUE(envi.image.isNoData(1, envi.image.value(1, W * H - 1)));

  loaded l = load(vrt);
  ASSERT_TRUE(l.ok) << l.error;
  ASSERT_EQ(l.image.channelCount(), 2);
  EXPECT_EQ(l.image.channelName(0), "NDVI");
  EXPECT_EQ(l.image.channelName(1), "band 2");
  EXPECT_EQ(l.image.channelUnits(0), "W m-2");
  EXPECT_EQ(l.image.channelUnits(1), "");
  // Scaled: physical values in doubles, the raw no-data value a NaN.
  EXPECT_EQ(l.image.typeName(0), "64-bit float");
  const std::vector<double> raw1 = valuesOf(0, -100, 100);
  for (int i = 0; i < W * H; i++) {
    const double v = round(raw1[i]);
    if (v == -100) EXPECT_TRUE(l.image.isNoData(0, l.image.value(0, i)));
    else EXPECT_DOUBLE_EQ(l.image.value(0, i), v * 0.01 + 1) << i;
  }
  // Not scaled: integers stay integers of their own type.
  EXPECT_EQ(l.image.typeName(1), "16-bit signed");
  EXPECT_FALSE(l.image.hasNoData(1));
}

TEST(GdalTest, ASubdatasetIsChosenByNameAndAWrongOneRefusedWithTheList) {
  scratchFolder folder;
  const std::string path = twoVariableNetcdf(folder.path);
  ASSERT_FALSE(path.empty());
  loaded none = load(path);
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.error,
            "the file holds 2 subdatasets; choose one with -s NAME: temperature, salinity");
  loaded salinity = load(path, "salinity");
  ASSERT_TRUE(salinity.ok) << salinity.error;
  ASSERT_EQ(salinity.image.channelCount(), 1);
  EXPECT_EQ(salinity.image.typeName(0), "32-bit float");
  // Without coordinates GDAL takes netCDF's rows for running from the south.
  for (int i = 0; i < W * H; i++)
    ASSERT_EQ(salinity.image.value(0, i), 100 + (H - 1 - i / W) * W + i % W) << i;
  // The full name GDAL gives works as well as the variable's.
  loaded full = load(path, ("NETCDF:\"" + path + "\":temperature").c_str());
  ASSERT_TRUE(full.ok) << full.error;
  EXPECT_EQ(full.image.value(0, W * H - 1), W - 1);
  loaded wrong = load(path, "pressure");
  EXPECT_FALSE(wrong.ok);
  EXPECT_EQ(wrong.error, "the file has no subdataset 'pressure'; it holds temperature, salinity");
  EXPECT_EQ(wrong.image.channelCount(), 0);
}

TEST(GdalTest, ANetcdfOfOneVariableOpensAtOnce) {
  scratchFolder folder;
  const std::string path = folder.path + "/one.nc";
  GDALDatasetH ds = create("netCDF", path, 1, GDT_Float32);
  ASSERT_TRUE(ds);
  writeBand(ds, 1, valuesOf(0, -2, 30));
  GDALSetRasterNoDataValue(GDALGetRasterBand(ds, 1), -2);
  GDALClose(ds);
  loaded l = load(path);
  ASSERT_TRUE(l.ok) << l.error;
  EXPECT_EQ(l.image.typeName(0), "32-bit float");
  EXPECT_TRUE(l.image.isNoData(0, -2));
  // netCDF rows run from the south: GDAL gives them from the north, as written.
  EXPECT_EQ(l.image.value(0, 0), -2);
  EXPECT_FLOAT_EQ(l.image.value(0, W * H - 1), 30);
  // A -s for a file without subdatasets is a mistake, not ignored.
  EXPECT_FALSE(load(path, "Band1").ok);
}

// GDAL's own messages would go to standard error: they must come back as
// the refusal's reason instead.
std::string standardErrorDuring(const std::function<void()>& step) {
  fflush(stderr);
  const std::string captured = tempPath("stderr.txt");
  const int saved = dup(2), to = open(captured.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
  dup2(to, 2);
  close(to);
  step();
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  const std::string text = readText(captured);
  unlink(captured.c_str());
  return text;
}

TEST(GdalTest, FilesThatLieOrCannotBeReadAreRefusedWithAReason) {
  scratchFolder folder;
  const std::string truncated = folder.path + "/cut.bin";
  GDALDatasetH ds = create("ENVI", truncated, 2, GDT_UInt16);
  ASSERT_TRUE(ds);
  writeBand(ds, 1, valuesOf(0, 0, 9));
  writeBand(ds, 2, valuesOf(1, 0, 9));
  GDALClose(ds);
  ASSERT_EQ(truncate(truncated.c_str(), W * H * 2 + 4), 0);  // band 2 cut short

  // Headers that claim more than the file holds: a little more, which
  // GDAL reads as zeros, and far more, in a file as large as it claims.
  const std::string lying = folder.path + "/lying.bin", vast = folder.path + "/vast.bin";
  const char* header = "ENVI\nsamples = %d\nlines = %d\nbands = 4\nheader offset = 0\n"
                       "file type = ENVI Standard\ndata type = 4\ninterleave = bsq\nbyte order = 0\n";
  char text[512];
  writeText(lying, std::string(4 * 4 * 100 * 100 - 1, 'x').c_str());
  snprintf(text, sizeof text, header, 100, 100);
  writeText(folder.path + "/lying.hdr", text);
  writeText(vast, "");
  ASSERT_EQ(truncate(vast.c_str(), 4.0 * 4 * 200000 * 100000), 0);
  snprintf(text, sizeof text, header, 200000, 100000);
  writeText(folder.path + "/vast.hdr", text);
  const std::string complex = folder.path + "/complex.bin";
  ds = create("ENVI", complex, 1, GDT_CFloat32);
  ASSERT_TRUE(ds);
  GDALClose(ds);
  const std::string brokenVrt = folder.path + "/broken.vrt";
  writeText(brokenVrt, "<VRTDataset rasterXSize=\"5\" rasterYSize=\"3\"><VRTRasterBand");
  const std::string notes = folder.path + "/notes.xyz";
  writeText(notes, "not an image at all\n");

  struct Case { std::string path; const char* error; } cases[] = {
      {truncated, "the ENVI data is truncated: its samples need 60 bytes, the file holds 34"},
      {lying, "the ENVI data is truncated: its samples need 160000 bytes, the file holds 159999"},
      {vast, "the image is too large: 200000 x 100000 pixels"},
      {complex, "band 1 holds CFloat32 samples, which cannot be plotted"},
      {brokenVrt, "GDAL cannot open it: "},
      {notes, "not a TIFF, PNG, JPEG, BMP, GIF or PNM image, nor any format GDAL reads"},
  };
  for (const Case& c : cases) {
    channelImage image;
    image.width = 1;  // what was open stays
    std::string error;
    bool ok = true;
    const std::string said = standardErrorDuring(
        [&] { ok = loadImageFile(c.path.c_str(), image, error); });
    EXPECT_FALSE(ok) << c.path;
    EXPECT_EQ(error.substr(0, strlen(c.error)), c.error) << c.path << ": " << error;
    EXPECT_GT(error.size(), strlen("GDAL: ")) << c.path;
    EXPECT_EQ(image.width, 1) << c.path;
    EXPECT_EQ(said, "") << c.path;
  }
}

TEST(GdalTest, SixtyFourBitIntegersAreReadAsDoublesWithANote) {
  scratchFolder folder;
  const std::string path = folder.path + "/wide.nc";
  const char* nc4[] = {"FORMAT=NC4", 0};
  GDALDatasetH ds = create("netCDF", path, 1, GDT_Int64, nc4);
  ASSERT_TRUE(ds);
  writeBand(ds, 1, valuesOf(0, -4e15, 4e15));
  GDALClose(ds);
  loaded l = load(path);
  ASSERT_TRUE(l.ok) << l.error;
  EXPECT_EQ(l.image.typeName(0), "64-bit float");
  EXPECT_EQ(l.image.value(0, 0), -4e15);
  EXPECT_EQ(l.image.value(0, W * H - 1), 4e15);
  EXPECT_NE(l.image.loadNotes.find("Int64 samples read as doubles"), std::string::npos)
      << l.image.loadNotes;
}

// CTable2, a grid of raw samples behind a header, stored from the south
// up: its two bands of floats interleaved, its size at byte 128. A header
// that claims more samples than the file holds is refused by the file's
// size, before a line of them is read; under a limit on memory, the
// buffers GDAL reads them through count as well.
TEST(GdalTest, ARawGridIsReadWhereItsSamplesLieAndRefusedWhereTheFileHoldsFewer) {
  scratchFolder folder;
  const std::string grid = folder.path + "/shift.ct2";
  GDALDatasetH ds = create("CTable2", grid, 2, GDT_Float32);
  ASSERT_TRUE(ds);
  writeBand(ds, 1, valuesOf(0, -7, 7));
  writeBand(ds, 2, valuesOf(1, 100, 114));
  GDALClose(ds);
  loaded sound = load(grid);
  ASSERT_TRUE(sound.ok) << sound.error;
  ASSERT_EQ(sound.image.channels.size(), 2u);
  EXPECT_EQ(sound.image.width, W);
  EXPECT_EQ(sound.image.height, H);
  for (int i : {0, 7, W * H - 1}) {
    EXPECT_EQ(sound.image.value(0, i), valuesOf(0, -7, 7)[i]) << i;
    EXPECT_EQ(sound.image.value(1, i), valuesOf(1, 100, 114)[i]) << i;
  }
  const off_t fileBytes = 160 + W * H * 8;

  // The same 280 bytes, its header claiming a line of 10^8 points (800 MB
  // of samples) or a thousand lines.
  auto claim = [&](int32_t width, int32_t height) {
    const int fd = open(grid.c_str(), O_WRONLY);
    const int32_t size[2] = {width, height};
    const bool written = fd >= 0 && pwrite(fd, size, sizeof size, 128) == (ssize_t)sizeof size;
    if (fd >= 0) close(fd);
    return written;
  };
  struct Case { int32_t width, height; const char* error; } cases[] = {
      {100000000, 1, "the CTable2 data is truncated: its samples need 800000160 bytes, the file holds 280"},
      {W, 1000, "the CTable2 data is truncated: its samples need 40160 bytes, the file holds 280"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(claim(c.width, c.height));
    channelImage image;
    image.width = 1;  // what was open stays
    std::string error;
    bool ok = true;
    const std::string said = standardErrorDuring([&] { ok = loadImageFile(grid.c_str(), image, error); });
    EXPECT_FALSE(ok) << c.width;
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(image.width, 1);
    EXPECT_EQ(said, "");
  }
  struct stat info;
  ASSERT_EQ(stat(grid.c_str(), &info), 0);
  EXPECT_EQ(info.st_size, fileBytes);  // the header alone changed

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // The line of 10^8 points under a limit: 800 MB of channels, and beside
  // them not the 412 MB the viewer keeps a pixel but GDAL's buffers, a line
  // of both bands for each band, 1.6 GB.
  ASSERT_TRUE(claim(100000000, 1));
  const std::string limited = withDataRoom(1.7e9, [&] {
    channelImage image;
    std::string error;
    return loadImageFile(grid.c_str(), image, error) ? std::string("loaded") : error;
  });
  if (limited == "no limit") GTEST_SKIP() << limited;
  EXPECT_TRUE(std::regex_match(limited, std::regex("the image is too large: 100000000 x 1 pixels "
                                                   "need 2.4 GB of memory; [0-9.]+ [MG]B is available")))
      << limited;
#endif
}

// Checked with GDAL's own reading of both: the mask lies where the image does.
TEST(GdalTest, TheSavedMaskLiesOverTheImage) {
  scratchFolder folder;
  const std::string path = folder.path + "/utm.img";
  GDALDatasetH ds = create("HFA", path, 1, GDT_UInt16);
  ASSERT_TRUE(ds);
  double transform[6] = {500000, 30, 0, 4600020, 0, -30};
  OGRSpatialReferenceH utm = OSRNewSpatialReference(0);
  ASSERT_EQ(OSRImportFromEPSG(utm, 32633), OGRERR_NONE);
  char* wkt = 0;
  OSRExportToWkt(utm, &wkt);
  GDALSetGeoTransform(ds, transform);
  GDALSetProjection(ds, wkt);
  CPLFree(wkt);
  GDALClose(ds);
  loaded l = load(path);
  ASSERT_TRUE(l.ok) << l.error;
  EXPECT_FALSE(l.image.georeferencing.empty());
  const std::string mask = folder.path + "/mask.tif";
  std::vector<unsigned char> marks(W * H, 1);
  std::string error;
  ASSERT_TRUE(saveMaskTiff(mask.c_str(), W, H, marks.data(), "marks", l.image.georeferencing, error))
      << error;
  GDALDatasetH saved = GDALOpen(mask.c_str(), GA_ReadOnly);
  ASSERT_TRUE(saved);
  EXPECT_EQ(GDALGetRasterXSize(saved), W);
  EXPECT_EQ(GDALGetRasterYSize(saved), H);
  double got[6];
  ASSERT_EQ(GDALGetGeoTransform(saved, got), CE_None);
  for (int i = 0; i < 6; i++) EXPECT_EQ(got[i], transform[i]) << i;
  OGRSpatialReferenceH read = OSRNewSpatialReference(GDALGetProjectionRef(saved));
  EXPECT_TRUE(OSRIsSame(read, utm)) << GDALGetProjectionRef(saved);
  OSRDestroySpatialReference(read);
  OSRDestroySpatialReference(utm);
  GDALClose(saved);
  // Nothing to keep where the file says nothing.
  EXPECT_TRUE(load(enviAndVrt(folder.path).first).image.georeferencing.empty());
}

TEST(GdalTest, DashSNamesTheSubdataset) {
  const char* args[] = {"bivhist-viewer", "-s", "salinity", "ocean.nc"};
  commandLine line = readCommandLine(4, (char**)args);
  EXPECT_EQ(line.what, commandLine::run);
  EXPECT_STREQ(line.subdataset, "salinity");
  EXPECT_STREQ(line.image, "ocean.nc");
  const char* missing[] = {"bivhist-viewer", "ocean.nc", "-s"};
  EXPECT_EQ(readCommandLine(3, (char**)missing).what, commandLine::mistake);
  const char* several[] = {"bivhist-viewer", "-s", "salinity", "a.nc", "b.nc"};
  commandLine wrong = readCommandLine(5, (char**)several);
  EXPECT_EQ(wrong.what, commandLine::mistake);
  EXPECT_EQ(wrong.mistakeText, "-s chooses a subdataset of one image, not of several");
}

class GdalWindowTest : public viewerFixture {
protected:
  void SetUp() {
    makeWindow(recordAlert);
    window->show();
    window->openDialog();
  }
};

TEST_F(GdalWindowTest, TheReadoutGivesUnitsAndFileOpenListsTheSubdatasets) {
  scratchFolder folder;
  const std::string vrt = enviAndVrt(folder.path).second;
  ASSERT_TRUE(window->openImage(vrt.c_str()));
  window->showPixel(1);
  EXPECT_STREQ(window->status->label(), "x 1, y 0: NDVI = 0.14 W m-2, band 2 = -8565");
  window->showPixel(0);
  EXPECT_STREQ(window->status->label(), "x 0, y 0: NDVI = no data, band 2 = -9282");
  // File > Open has no -s: the refusal names what to choose from, and the
  // image stays.
  const std::string nc = twoVariableNetcdf(folder.path);
  EXPECT_FALSE(window->openImage(nc.c_str()));
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find("choose one with -s NAME: temperature, salinity"), std::string::npos)
      << alerts[0];
  EXPECT_EQ(io.image.channelName(0), "NDVI");
}

}  // namespace
