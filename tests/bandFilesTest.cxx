// Files of one size read as one image: what joins, what is refused, and
// what each file keeps of its own.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <tiffio.h>

#include <string>
#include <vector>

#include "tests/fileFailures.h"
#include "tests/scratchFiles.h"
#include "viewer/files/imageFiles.h"

namespace {

struct bandTiff {
  uint32_t width, height;
  uint16_t samples = 1, bits = 8;
  double scale = 0;             // pixel size on the map; 0: no georeferencing
  const char* noData = 0;       // GDAL_NODATA
  bool palette = false;
  const char* pageName = 0;
  bool zeros = false;  // all 0 and deflated: a large image in a small file
  const char* gdalMetadata = 0;
};

// Sample s of pixel i is 10 s + i + `base`, so every channel of every
// file is told apart by its values.
void writeBand(const std::string& path, const bandTiff& b, int base) {
  knowGeoTiffTags();
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_TRUE(tif);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, b.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, b.height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, b.samples);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, b.bits);
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
               b.palette ? PHOTOMETRIC_PALETTE
               : b.samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, b.height);
  std::vector<uint16_t> map(256);
  for (int i = 0; i < 256; i++) map[i] = (uint16_t)(i * 257);
  if (b.palette) TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
  if (b.pageName) TIFFSetField(tif, TIFFTAG_PAGENAME, b.pageName);
  if (b.zeros) TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  if (b.noData) TIFFSetField(tif, 42113, b.noData);
  if (b.gdalMetadata) TIFFSetField(tif, 42112, b.gdalMetadata);
  if (b.scale) {
    double scale[3] = {b.scale, b.scale, 0}, tie[6] = {0, 0, 0, 500000, 4000000, 0};
    TIFFSetField(tif, 33550, 3, scale);
    TIFFSetField(tif, 33922, 6, tie);
  }
  const size_t n = (size_t)b.width * b.height * b.samples;
  std::vector<unsigned char> strip(n * b.bits / 8);
  for (size_t i = 0; i < n; i++) {
    const unsigned v = b.zeros ? 0 : (unsigned)(10 * (i % b.samples) + i / b.samples + base);
    if (b.bits == 16) ((uint16_t*)strip.data())[i] = (uint16_t)v;
    else strip[i] = (unsigned char)v;
  }
  ASSERT_EQ(TIFFWriteEncodedStrip(tif, 0, strip.data(), (tmsize_t)strip.size()),
            (tmsize_t)strip.size());
  TIFFClose(tif);
}

// An RGB PNG whose red, green and blue are 1, 2 and 3 at every pixel.
void writePng(const std::string& path, int w, int h) {
  std::vector<unsigned char> rgb((size_t)w * h * 3);
  for (size_t i = 0; i < rgb.size(); i++) rgb[i] = (unsigned char)(i % 3 + 1);
  std::string error;
  ASSERT_TRUE(savePlotPng(path.c_str(), w, h, rgb.data(), error)) << error;
}

std::string baseName(const std::string& path) {
  const std::string name = path.substr(path.rfind('/') + 1);
  return name.substr(0, name.rfind('.'));
}

TEST(BandFilesTest, FilesOfOneSizeJoinOrAreRefusedByName) {
  const std::string a = tempPath("B2.TIF"), b = tempPath("B3.tif"), rgb = tempPath("scene.tif"),
                    png = tempPath("photo.png"), big = tempPath("B8.TIF"),
                    cut = tempPath("cut.tif"), there = tempPath("there.tif"),
                    here = tempPath("here.tif"), alias = tempPath("alias.tif");
  writeBand(a, {4, 3}, 0);
  writeBand(b, {4, 3, 1, 16, 0, "7"}, 100);
  writeBand(rgb, {4, 3, 3}, 50);
  writePng(png, 4, 3);
  writeBand(big, {8, 6}, 0);
  writeFile(cut, readFile(a).substr(0, 12));
  writeBand(there, {4, 3, 1, 8, 30}, 0);
  writeBand(here, {4, 3, 1, 8, 10}, 0);
  ASSERT_EQ(symlink(there.c_str(), alias.c_str()), 0);
  const std::string B2 = baseName(a), B3 = baseName(b), scene = baseName(rgb),
                    photo = baseName(png);
  const std::string none = tempPath("none.tif");
  struct row {
    std::vector<std::string> paths;
    std::vector<std::string> names;  // empty: refused with `error` at the start of its message
    std::string error;
  } rows[] = {
      {{a, b}, {B2, B3}, ""},
      {{b, a}, {B3, B2}, ""},
      {{a, rgb}, {B2, scene + ":red", scene + ":green", scene + ":blue"}, ""},
      {{png, a}, {photo + ":red", photo + ":green", photo + ":blue", B2}, ""},
      // Georeferencing beside none, or the same twice, says nothing against itself.
      {{a, there}, {B2, baseName(there)}, ""},
      {{a, big}, {}, big + " is 8 x 6, " + a + " is 4 x 3"},
      {{big, b, a}, {}, b + " is 4 x 3, " + big + " is 8 x 6"},
      {{a, cut, b}, {}, cut + ": "},
      {{a, none}, {}, none + ": No such file or directory"},
      {{there, a, here}, {}, here + " lies elsewhere on the map than " + there +
                                 ": their georeferencing differs"},
      {{there, a, there}, {}, there + " is given twice"},
      {{there, alias}, {}, alias + " is the same file as " + there},
  };
  for (const row& r : rows) {
    std::string paths;
    for (const std::string& p : r.paths) paths += " " + p;
    channelImage image;
    makeDemoImage(image);
    std::string error;
    const bool loaded = loadBandFiles(r.paths, image, error);
    ASSERT_EQ(loaded, !r.names.empty()) << paths << ": " << error;
    if (!loaded) {
      EXPECT_EQ(error.compare(0, r.error.size(), r.error), 0) << paths << ": " << error;
      EXPECT_EQ(image.width, 380) << paths << ": the image open stays";
      EXPECT_EQ(image.channelCount(), 3) << paths;
      continue;
    }
    EXPECT_EQ(image.names, r.names) << paths;
    EXPECT_TRUE(image.namedByFile);
    EXPECT_EQ(image.width, 4);
    EXPECT_EQ(image.height, 3);
  }
  for (const std::string& p : {a, b, rgb, png, big, cut, there, here, alias}) unlink(p.c_str());
}

// Each channel keeps its file's values, type and no-data value in the
// order given; the map position is the first georeferenced file's, and a
// palette among other bands is its indices.
TEST(BandFilesTest, EachChannelKeepsWhatItsFileSaidOfIt) {
  const std::string plain = tempPath("plain.tif"), deep = tempPath("deep.tif"),
                    placed = tempPath("placed.tif"), indexed = tempPath("indexed.tif");
  writeBand(plain, {5, 2}, 0);
  writeBand(deep, {5, 2, 2, 16, 0, "101"}, 100);
  writeBand(placed, {5, 2, 1, 8, 30}, 20);
  writeBand(indexed, {5, 2, 1, 8, 0, 0, true}, 40);
  channelImage image;
  std::string error;
  ASSERT_TRUE(loadBandFiles({plain, deep, placed, indexed}, image, error)) << error;
  ASSERT_EQ(image.channelCount(), 5);
  const int firsts[] = {0, 100, 110, 20, 40};
  const char* types[] = {"8-bit", "16-bit", "16-bit", "8-bit", "8-bit"};
  for (int c = 0; c < 5; c++) {
    EXPECT_EQ(image.value(c, 0), firsts[c]) << c;
    EXPECT_EQ(image.value(c, 9), firsts[c] + 9) << c;
    EXPECT_EQ(image.typeName(c), types[c]) << c;
    EXPECT_EQ(image.hasNoData(c), c == 1 || c == 2) << c;
  }
  EXPECT_TRUE(image.isNoData(2, 101));
  EXPECT_EQ(image.names[1], baseName(deep) + ":sample 1");
  channelImage alone;
  ASSERT_TRUE(loadImageFile(placed.c_str(), alone, error));
  ASSERT_FALSE(alone.georeferencing.empty());
  ASSERT_EQ(image.georeferencing.size(), alone.georeferencing.size());
  for (size_t i = 0; i < alone.georeferencing.size(); i++)
    EXPECT_EQ(image.georeferencing[i].values, alone.georeferencing[i].values);
  EXPECT_TRUE(image.colourMap.empty());
  EXPECT_NE(image.loadNotes.find(baseName(indexed) + "'s palette is not shown"), std::string::npos)
      << image.loadNotes;
  for (const std::string& p : {plain, deep, placed, indexed}) unlink(p.c_str());
}

// Each band's unit stays with its channel, and a band without one has none.
TEST(BandFilesTest, UnitsStayWithTheirChannels) {
  const std::string kelvin = tempPath("kelvin.tif"), pair = tempPath("pair.tif"),
                    bare = tempPath("bare.tif");
  bandTiff k{5, 2};
  k.gdalMetadata = "<GDALMetadata><Item name=\"UNITTYPE\" sample=\"0\" role=\"unittype\">K"
                   "</Item></GDALMetadata>";
  bandTiff p{5, 2, 2};
  p.gdalMetadata = "<GDALMetadata><Item name=\"UNITTYPE\" sample=\"1\" role=\"unittype\">"
                   "W m-2</Item></GDALMetadata>";
  writeBand(kelvin, k, 0);
  writeBand(pair, p, 10);
  writeBand(bare, {5, 2}, 20);
  channelImage image;
  std::string error;
  ASSERT_TRUE(loadBandFiles({bare, kelvin, pair}, image, error)) << error;
  ASSERT_EQ(image.channelCount(), 4);
  const char* units[] = {"", "K", "", "W m-2"};
  for (int c = 0; c < 4; c++) EXPECT_EQ(image.channelUnits(c), units[c]) << c;
  for (const std::string& f : {kelvin, pair, bare}) unlink(f.c_str());
}

// Sanitizers reserve far more than the samples: no budget is met there.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// What loading `paths` says in a process whose data segment may grow by
// only `room` bytes: "loaded", or why not.
std::string loadWithRoom(const std::vector<std::string>& paths, double room) {
  return withDataRoom(room, [&]() -> std::string {
    channelImage image;
    std::string error;
    return loadBandFiles(paths, image, error) ? "loaded" : error;
  });
}

// Two 6000 x 6000 16-bit bands, each of which opens alone in 400 MB: the
// viewer needs about 362 MB for one with its headroom, and the first
// band's 72 MB more for the second, which is refused by name before it is
// read rather than failing half-way.
TEST(BandFilesTest, TheMemoryBudgetCoversTheBandsTogether) {
  const std::string first = tempPath("vast1.tif"), second = tempPath("vast2.tif");
  writeBand(first, {6000, 6000, 1, 16, 0, 0, false, 0, true}, 0);
  writeBand(second, {6000, 6000, 1, 16, 0, 0, false, 0, true}, 0);
  const std::string alone = loadWithRoom({second}, 400e6);
  if (alone == "no limit") GTEST_SKIP();
  EXPECT_EQ(alone, "loaded");
  const std::string both = loadWithRoom({first, second}, 400e6);
  EXPECT_EQ(both.compare(0, second.size() + 2, second + ": "), 0) << both;
  EXPECT_NE(both.find("the image is too large: 6000 x 6000 pixels need"), std::string::npos)
      << both;
  unlink(first.c_str());
  unlink(second.c_str());
}
#endif

}  // namespace
