// GeoTIFFs and stacks as GIS tools write them: overview and mask pages
// beside the image, GDAL's no-data value, pages that carry their own names,
// and stacks of mixed sample types. The tests write every file with libtiff.
#include <gtest/gtest.h>

#include <float.h>
#include <math.h>
#include <string.h>
#include <unistd.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <tiffio.h>

#include "host/host.h"
#include "tests/viewerFixture.h"
#include "viewer/files/imageFiles.h"
#include "viewer/store/channelImage.h"
#include "viewer/store/viewerIO.h"

#include "bivhistDialog.h"
#include <FL/Fl_Box.H>
#include <FL/Fl_Input_.H>

namespace {

std::string tempPath(const char* name) {
  return std::string("/tmp/bivhist-geotiff-") + std::to_string(getpid()) + "-" + name;
}

const double NaN = std::numeric_limits<double>::quiet_NaN();

// One page: its layout, its kind (NewSubfileType), the text tags a GIS tool
// or a microscope writes, and a value for each sample of each pixel.
struct geoPage {
  uint32_t width, height;
  uint16_t samples, bits, format;
  uint32_t kind;
  const char* pageName;
  const char* description;
  const char* noData;
  std::function<double(int sample, int x, int y)> value;
};

const TIFFFieldInfo noDataField = {42113, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII,
                                   FIELD_CUSTOM, 1, 0, (char*)"GDALNoDataValue"};

template <class T>
void put(std::vector<unsigned char>& bytes, size_t index, double v) {
  T t = (T)v;
  memcpy(&bytes[index * sizeof(T)], &t, sizeof(T));
}

// Samples of types the viewer does not read (half floats, complex) stay 0.
void putSample(const geoPage& p, std::vector<unsigned char>& bytes, size_t index, double v) {
  const int kind = p.format * 100 + p.bits;
  switch (kind) {
    case SAMPLEFORMAT_IEEEFP * 100 + 32: put<float>(bytes, index, v); break;
    case SAMPLEFORMAT_IEEEFP * 100 + 64: put<double>(bytes, index, v); break;
    case SAMPLEFORMAT_INT * 100 + 8: put<int8_t>(bytes, index, v); break;
    case SAMPLEFORMAT_INT * 100 + 16: put<int16_t>(bytes, index, v); break;
    case SAMPLEFORMAT_UINT * 100 + 8: put<uint8_t>(bytes, index, v); break;
    case SAMPLEFORMAT_UINT * 100 + 16: put<uint16_t>(bytes, index, v); break;
  }
}

// One strip a page, samples interleaved; a 1-bit page (a mask) is all set.
// With `subIfds`, the pages after the first hang from it as SubIFDs, where
// other tools keep their overviews, instead of following it in the chain.
void writeGeoTiff(const std::string& path, const std::vector<geoPage>& pages,
                  bool subIfds = false) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_TRUE(tif);
  for (size_t i = 0; i < pages.size(); i++) {
    const geoPage& p = pages[i];
    // Fields of one's own are forgotten with each new directory.
    TIFFMergeFieldInfo(tif, &noDataField, 1);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, p.samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, p.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, p.format);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                 p.bits == 1 ? PHOTOMETRIC_MASK
                 : p.samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, p.height);
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, p.kind);
    if (p.pageName) TIFFSetField(tif, TIFFTAG_PAGENAME, p.pageName);
    if (p.description) TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, p.description);
    if (p.noData) TIFFSetField(tif, 42113, p.noData);
    uint64_t subIfdOffsets[8] = {0};
    if (subIfds && i == 0 && pages.size() > 1)
      TIFFSetField(tif, TIFFTAG_SUBIFD, (uint16_t)(pages.size() - 1), subIfdOffsets);
    std::vector<unsigned char> strip;
    if (p.bits == 1) {
      strip.assign((p.width + 7) / 8 * p.height, 0xff);
    } else {
      strip.assign((size_t)p.width * p.height * p.samples * (p.bits / 8), 0);
      for (uint32_t y = 0; y < p.height; y++)
        for (uint32_t x = 0; x < p.width; x++)
          for (int s = 0; s < p.samples; s++)
            putSample(p, strip, ((size_t)y * p.width + x) * p.samples + s, p.value(s, x, y));
    }
    ASSERT_EQ(TIFFWriteEncodedStrip(tif, 0, strip.data(), (tmsize_t)strip.size()),
              (tmsize_t)strip.size());
    ASSERT_TRUE(TIFFWriteDirectory(tif));
  }
  TIFFClose(tif);
}

double full(int s, int x, int y) { return 1000.0 * s + 40 * y + x; }
double seven(int, int, int) { return 7; }

const uint32_t W = 40, H = 30;
const uint16_t UINT = SAMPLEFORMAT_UINT, INT = SAMPLEFORMAT_INT, FLOAT = SAMPLEFORMAT_IEEEFP;

geoPage image16(uint16_t samples = 1) {
  return {W, H, samples, 16, UINT, 0, 0, 0, 0, full};
}
geoPage overview(uint32_t w, uint32_t h, uint16_t bits, uint16_t format) {
  return {w, h, 1, bits, format, FILETYPE_REDUCEDIMAGE, 0, 0, 0, seven};
}
geoPage mask(uint32_t w, uint32_t h, uint32_t kind) {
  return {w, h, 1, 1, UINT, kind, 0, 0, 0, seven};
}

// Overviews, pyramids and thumbnails of any size and type, and masks, are
// left out, and the file opens with its full-resolution pages; SubIFDs,
// which are not pages, are not read at all.
TEST(GeoTiffTest, ReducedResolutionAndMaskPagesAreSkipped) {
  struct Case {
    const char* what;
    std::vector<geoPage> pages;
    bool subIfds;
    int channels;
    const char* notes;
  } cases[] = {
      {"three bands, then overviews of other sizes and types",
       {image16(3), overview(20, 15, 8, UINT), overview(10, 8, 32, FLOAT),
        overview(5, 4, 16, FLOAT)},
       false, 3, "3 reduced-resolution pages skipped."},
      {"an overview between two pages",
       {image16(), overview(20, 15, 8, UINT), image16()}, false, 2,
       "1 reduced-resolution page skipped."},
      {"a mask of the image and a mask of its overview",
       {image16(2), mask(W, H, FILETYPE_MASK), overview(20, 15, 16, UINT),
        mask(20, 15, FILETYPE_MASK | FILETYPE_REDUCEDIMAGE)},
       false, 2, "2 reduced-resolution pages and 1 mask page skipped."},
      {"an overview of complex samples", {image16(), overview(20, 15, 64, SAMPLEFORMAT_COMPLEXIEEEFP)},
       false, 1, "1 reduced-resolution page skipped."},
      {"overviews as SubIFDs", {image16(), overview(20, 15, 8, UINT), overview(10, 8, 8, UINT)},
       true, 1, ""},
      // Nothing but a reduced image: read as a reader that knows no kinds of
      // page reads it, rather than refused.
      {"only an overview", {overview(W, H, 8, UINT)}, false, 1, ""},
  };
  for (const Case& c : cases) {
    std::string path = tempPath("overviews.tif"), error;
    writeGeoTiff(path, c.pages, c.subIfds);
    channelImage image;
    ASSERT_TRUE(loadImageFile(path.c_str(), image, error)) << c.what << ": " << error;
    EXPECT_EQ(image.width, (int)W) << c.what;
    EXPECT_EQ(image.height, (int)H) << c.what;
    ASSERT_EQ(image.channelCount(), c.channels) << c.what;
    EXPECT_EQ(image.loadNotes, c.notes) << c.what;
    // Each channel holds its full-resolution page's own values.
    const bool stack = c.pages[0].samples == 1 && c.channels > 1;
    for (int channel = 0; channel < c.channels; channel++)
      for (uint32_t y = 0; y < H; y++)
        for (uint32_t x = 0; x < W; x++)
          ASSERT_EQ(image.value(channel, y * W + x),
                    c.pages[0].value(stack ? 0 : channel, x, y))
              << c.what << " channel " << channel;
    unlink(path.c_str());
  }
}

// The full-resolution pages must still agree in size, and the refusal names
// the pages as the file numbers them.
TEST(GeoTiffTest, FullResolutionPagesOfDifferentSizesAreStillRefused) {
  std::string path = tempPath("sizes.tif"), error;
  geoPage small = image16();
  small.width = 20;
  writeGeoTiff(path, {image16(), overview(20, 15, 8, UINT), small});
  channelImage image;
  image.width = 9;
  EXPECT_FALSE(loadImageFile(path.c_str(), image, error));
  EXPECT_EQ(error, "its pages differ in size: page 1 is 40 x 30, page 3 is 20 x 30");
  EXPECT_EQ(image.width, 9);
  unlink(path.c_str());
}

// Channel 0 holds the no-data value along its first column and channel 1
// along its first row, where the file puts one.
struct noDataCase {
  const char* what;
  uint16_t bits, format;
  const char* noData;
  double stored;  // what the no-data pixels hold
  bool nanColumn;  // channel 1's last column NaN as well
  const char* report;
  const char* notes;
};

geoPage noDataPage(const noDataCase& c) {
  return {W, H, 3, c.bits, c.format, 0, 0, 0, c.noData,
          [c](int s, int x, int y) {
            if ((s == 0 && x == 0) || (s == 1 && y == 0)) return c.stored;
            if (c.nanColumn && s == 1 && x == (int)W - 1) return NaN;
            return 20.0 + s * 50 + x + y;
          }};
}

// A no-data pixel is left out of the points and the ranges like a NaN, is
// counted apart from the NaNs, shows black, and reads "no data"; a value of
// the tag that is not a number is ignored, and said so.
TEST(GeoTiffTest, NoDataPixelsAreLeftOutOfPointsRangesAndPicture) {
  const float below = -3.4e38f;  // not the double -3.4e38
  // 40 + 30 - 1 pixels hold no data in one channel or both.
  const noDataCase cases[] = {
      {"16-bit signed, -9999", 16, INT, "-9999", -9999, false,
       "Channels 0 and 1: 1131 points. 69 pixels left out as no data.",
       ""},
      {"32-bit float, the lowest float as GDAL writes it", 32, FLOAT,
       "-3.4028234663852886e+38", -FLT_MAX, true,
       "Channels 0 and 1: 1102 points. 98 pixels left out: 69 no data, 29 not finite.",
       ""},
      {"32-bit float, a value that is another as a double", 32, FLOAT, " -3.4e38 ", below, false,
       "Channels 0 and 1: 1131 points. 69 pixels left out as no data.",
       ""},
      {"64-bit float, NaN", 64, FLOAT, "nan", NaN, true,
       "Channels 0 and 1: 1102 points. 98 pixels left out as no data.",
       ""},
      {"8-bit, 255: unscaled, but black", 8, UINT, "255", 255, false,
       "Channels 0 and 1: 1131 points. 69 pixels left out as no data.",
       ""},
      {"32-bit float, a denormal", 32, FLOAT, "1e-40", 1e-40f, false,
       "Channels 0 and 1: 1131 points. 69 pixels left out as no data.",
       ""},
      {"64-bit float, a denormal", 64, FLOAT, "1e-310", 1e-310, false,
       "Channels 0 and 1: 1131 points. 69 pixels left out as no data.",
       ""},
  };
  for (const noDataCase& c : cases) {
    std::string path = tempPath("nodata.tif"), error;
    writeGeoTiff(path, {noDataPage(c)});
    channelImage image;
    ASSERT_TRUE(loadImageFile(path.c_str(), image, error)) << c.what << ": " << error;
    EXPECT_EQ(image.loadNotes, c.notes) << c.what;
    viewerIO io;
    io.setImage(image);
    static std::string reported;
    io.report = [](const char* m) { reported = m; };
    std::vector<BHPoint> points;
    double minX, minY, maxX, maxY;
    io.subsetForBH(points, 0, 1, minX, minY, maxX, maxY);
    EXPECT_EQ(reported, c.report) << c.what;
    int onNoData = 0;
    for (const BHPoint& p : points) onNoData += p.pixelIndex % W == 0 || p.pixelIndex / W == 0;
    EXPECT_EQ(onNoData, 0) << c.what;
    EXPECT_EQ(minX, 20 + 1 + 1) << c.what;
    EXPECT_EQ(minY, 70 + 1 + 1) << c.what;
    double lo, hi;
    io.image.channelRange(0, lo, hi);
    EXPECT_EQ(lo, 20 + 1) << c.what;  // (1, 0) holds data in channel 0
    EXPECT_EQ(hi, 20 + W - 1 + H - 1) << c.what;
    for (int pixel : {0, 5, 3 * (int)W}) {
      const int channel = pixel % W == 0 ? 0 : 1;
      EXPECT_TRUE(io.image.isNoData(channel, io.image.value(channel, pixel))) << c.what;
    }
    EXPECT_FALSE(io.image.isNoData(0, io.image.value(0, W + 1))) << c.what;
    EXPECT_FALSE(io.image.hasNoData(3)) << c.what;
    EXPECT_EQ(io.picture.base[3 * W * 3], 0) << c.what << ": channel 0's no data shows black";
    EXPECT_EQ(io.picture.base[5 * 3 + 1], 0) << c.what << ": channel 1's no data shows black";
    // The stretch starts among the data, not at the no-data value.
    if (c.bits != 8) {
      EXPECT_GE(io.picture.displayed.low[0], 20 + 1) << c.what;
    }
    // The brightest pixel, which no percentile stretch takes to black.
    EXPECT_NE(io.picture.base[(H * W - 1) * 3], 0) << c.what;
    unlink(path.c_str());
  }
}

// What cannot be the no-data value of the samples is none: an integer page
// holds no -9999.5 or NaN, nor an 8-bit one -9999, so every pixel is
// plotted; a text that is no number at all is ignored, and said so.
TEST(GeoTiffTest, ANoDataValueTheSamplesCannotHoldLeavesNothingOut) {
  struct Case { const char* what; uint16_t bits, format; const char* noData, *notes; } cases[] = {
      {"8-bit, -9999", 8, UINT, "-9999", ""},
      {"16-bit, a fraction", 16, UINT, "20.5", ""},
      {"16-bit, NaN", 16, INT, "nan", ""},
      {"32-bit float, beyond the floats", 32, FLOAT, "1e39", ""},
      {"garbage", 16, INT, "-99x", "GDAL_NODATA \"-99x\" is not a number: ignored."},
      {"empty", 16, INT, "", "GDAL_NODATA \"\" is not a number: ignored."},
      {"long and hostile", 16, INT, "\x01\x02 no\tdata \xff value here and more of it",
       "GDAL_NODATA \"no data ? value here and...\" is not a number: ignored."},
  };
  for (const Case& c : cases) {
    const noDataCase layout = {c.what, c.bits, c.format, c.noData, 0, false, "", ""};
    std::string path = tempPath("nodata.tif"), error;
    writeGeoTiff(path, {noDataPage(layout)});
    channelImage image;
    ASSERT_TRUE(loadImageFile(path.c_str(), image, error)) << c.what << ": " << error;
    EXPECT_EQ(image.loadNotes, c.notes) << c.what;
    EXPECT_FALSE(image.hasNoData(0)) << c.what;
    viewerIO io;
    io.setImage(image);
    std::vector<BHPoint> points;
    double minX, minY, maxX, maxY;
    io.subsetForBH(points, 0, 1, minX, minY, maxX, maxY);
    EXPECT_EQ(points.size(), (size_t)(W * H)) << c.what;
    unlink(path.c_str());
  }
}

geoPage named(const char* pageName, const char* description) {
  return {2, 2, 1, 8, UINT, FILETYPE_PAGE, pageName, description, 0, seven};
}

// A page's PageName, or its ImageDescription when that is a line of text,
// names its channel; what a file may put there is cleaned and cut.
TEST(GeoTiffTest, PagesNameTheirChannelsCleanedAndCut) {
  const std::string tenKilobytes(10240, 'x');
  struct Case { const char* what; geoPage page; const char* name; } cases[] = {
      {"a page name", named("pr Jan", 0), "pr Jan"},
      {"a description", named(0, "tas Jul"), "tas Jul"},
      {"both", named("pr Feb", "precipitation in February"), "pr Feb"},
      {"ImageJ's description of the file", named(0, "ImageJ=1.53t\nimages=12\n"), 0},
      {"OME's XML", named(0, "<?xml version=\"1.0\"?><OME/>"), 0},
      {"tifffile's JSON", named(0, " {\"shape\": [12, 2, 2]}"), 0},
      {"tifffile's shape", named(0, "shape=(2,3,10,10)"), 0},
      {"tifffile's shape with blanks", named(0, "shape=(2, 3, 10, 10)"), 0},
      {"ImageJ's header on one line", named(0, "ImageJ=1.54f"), 0},
      {"OME's XML after a byte-order mark",
       named(0, "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-8\"?><OME/>"), 0},
      {"a byte-order mark and a name", named(0, "\xef\xbb\xbf" "NIR"), "NIR"},
      {"OME's XML without its declaration",
       named(0, "  <OME xmlns=\"http://www.openmicroscopy.org/Schemas/OME/2016-06\"/>"), 0},
      {"a person's equation", named(0, "ndvi=(nir-red)/(nir+red)"), "ndvi=(nir-red)/(nir+red)"},
      {"a person's shape", named(0, "shape of the coast"), "shape of the coast"},
      {"blanks and controls only", named(" \x01\t\x7f ", 0), 0},
      {"controls among words", named("  a\tb\x01\x7f c\r\n", 0), "a b c"},
      {"10 kB", named(tenKilobytes.c_str(), 0), "xxxxxxxxxxxxxxxxxxxxxxxx..."},
      {"invalid UTF-8", named("caf\xe9 \xc3\xa9t\xc3", 0), "caf? \xc3\xa9t?"},
      {"an overlong slash and a surrogate", named("a\xc0\xaf b\xed\xa0\x80", 0), "a?? b???"},
      {"a direction override", named("ab\xe2\x80\xae" "cd", 0), "ab cd"},
      {"an at sign", named("T@2m", 0), "T@2m"},
      {"long words of two-byte characters",
       named("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
             " \xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
             " \xc3\xa9\xc3\xa9\xc3\xa9",
             0),
       "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
       " \xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
       " \xc3\xa9\xc3\xa9..."},
  };
  // One page for each.
  std::vector<geoPage> pages;
  for (const Case& c : cases) pages.push_back(c.page);
  std::string path = tempPath("names.tif"), error;
  writeGeoTiff(path, pages);
  channelImage image;
  ASSERT_TRUE(loadImageFile(path.c_str(), image, error)) << error;
  ASSERT_EQ(image.channelCount(), (int)(sizeof cases / sizeof cases[0]));
  EXPECT_TRUE(image.namedByFile);
  for (int i = 0; i < image.channelCount(); i++) {
    const std::string expected = cases[i].name ? cases[i].name : "page " + std::to_string(i + 1);
    EXPECT_EQ(image.channelName(i), expected) << cases[i].what;
  }
  unlink(path.c_str());
}

// A single page of one sample takes its name too; a photograph keeps its
// colours' names, whatever its description says.
TEST(GeoTiffTest, ASinglePageIsNamedUnlessItIsAPhotograph) {
  std::string path = tempPath("single.tif"), error;
  geoPage elevation = named("elevation", 0), photo = named(0, "OLYMPUS DIGITAL CAMERA");
  photo.samples = 3;
  for (const geoPage& page : {elevation, photo}) {
    writeGeoTiff(path, {page});
    channelImage image;
    ASSERT_TRUE(loadImageFile(path.c_str(), image, error)) << error;
    EXPECT_EQ(image.namedByFile, page.samples == 1);
    const std::vector<std::string> grey = {"elevation"}, colours = {"red", "green", "blue"};
    EXPECT_EQ(image.names, page.samples == 1 ? grey : colours);
  }
  unlink(path.c_str());
}

class GeoTiffWindowTest : public viewerFixture {
protected:
  void SetUp() {
    makeWindow([](const char* message) { FAIL() << message; });
    window->show();
    window->openDialog();
  }
};

// What the user reads of a GIS stack: the pages skipped at the opening, the
// pages' names and their own types in the dialog, the names in the
// compute's report and beside the values, and "no data" for a no-data pixel.
TEST_F(GeoTiffWindowTest, TheStatusLineAndTheDialogTellNamesTypesAndNoData) {
  std::string path = tempPath("stack.tif");
  geoPage january = named("pr Jan", 0), july = named("tas@2m Jul", 0), third = named(0, 0);
  january.width = july.width = third.width = W;
  january.height = july.height = third.height = H;
  january.value = [](int, int x, int y) { return x + y; };
  july.bits = 16;
  third.bits = 32, third.format = FLOAT, third.noData = "-9999";
  third.value = [](int, int x, int y) { return x == 0 ? -9999 : x * 0.5 + y; };
  writeGeoTiff(path, {january, july, third, overview(20, 15, 8, UINT)});
  ASSERT_TRUE(window->openImage(path.c_str()));
  EXPECT_EQ(window->statusText, "40 x 30 pixels, 3 channels. 1 reduced-resolution page "
                                "skipped. Enter two channels in the dialog and press Compute.");
  window->dialog->xChannelInput->value("0");
  window->dialog->yChannelInput->value("2");
  window->describeChannels();
  EXPECT_STREQ(channelInfoBox->label(), "3 channels, 0 to 2 of mixed types\n"
                                        "X: channel 0, pr Jan, 8-bit\n"
                                        "Y: channel 2, page 3, 32-bit float");
  window->dialog->computeNewBH();
  EXPECT_EQ(window->statusText,
            "Channels 0 (pr Jan) and 2 (page 3): 1170 points. 30 pixels left out as no data.");
  window->showPixel(0);
  EXPECT_STREQ(window->status->label(), "x 0, y 0: pr Jan = 0, tas@@2m Jul = 7, page 3 = no data");
  window->showPixel(W + 1);
  EXPECT_STREQ(window->status->label(), "x 1, y 1: pr Jan = 2, tas@@2m Jul = 7, page 3 = 1.5");
  unlink(path.c_str());
}

}  // namespace
