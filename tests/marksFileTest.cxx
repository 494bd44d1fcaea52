// Marks opened again from their mask: equal pixel for pixel, one undoable
// step, and every file that is not the image's mask refused with what is
// wrong; the mask's legend, its coding, and the georeferencing it carries.
#include <gtest/gtest.h>

#include <stdarg.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <tiffio.h>

#include <FL/Fl_Box.H>
#include <FL/Fl_Input_.H>

#include "bivhistDialog.h"

#include "tests/fileFailures.h"
#include "tests/viewerFixture.h"
#include "view/bivHistBox.h"
#include "viewer/files/imageFiles.h"
#include "viewer/store/channelImage.h"
#include "viewer/store/viewerIO.h"

namespace {

// 64 x 48 is 3072 pixels. The expected messages below spell out both the size and that count, so a
// change here has to be carried into those texts.
const int W = 64, H = 48;

// Gives io a one-channel image of a single grey. Only its size matters to the masks, and no
// georeferencing is set on it, which the last part of the georeferencing test relies on.
void useImage(viewerIO& io, int w = W, int h = H) {
  channelImage image;
  std::vector<unsigned char> grey((size_t)w * h, 10);
  image.setInterleaved(w, h, 1, grey.data());
  io.setImage(image);
}

// A stroke as the brush leaves one, ended as a save or an open ends it.
void paint(viewerIO& io, const std::function<unsigned char(int pixel)>& colour) {
  // A colour of 0 is skipped, not painted, so a stroke adds to the marks already there. A test
  // that wants exactly the pattern it names has to start from an unmarked overlay.
  for (int i = 0; i < (int)io.marks.overlay.size(); i++)
    if (colour(i)) io.setPixelInOverlay(i, colour(i));
  io.marks.endStroke();
}

// Copies the store's running count of pixels for each of the 256 values, so that a count taken
// before a step can be compared with the one after it.
std::vector<size_t> counts(const viewerIO& io) {
  return std::vector<size_t>(io.marks.valueCount, io.marks.valueCount + 256);
}

// Counts the overlay from scratch, as a check independent of the counts that the store keeps for
// itself.
std::vector<size_t> countedByHand(const std::vector<unsigned char>& overlay) {
  std::vector<size_t> n(256, 0);
  for (unsigned char v : overlay) n[v]++;
  return n;
}

// One page of `bits`-bit samples of the value `fill`, or `pages` of them.
void writeTiff(const std::string& path, uint32_t w, uint32_t h, uint16_t samples = 1,
               uint16_t bits = 8, uint16_t format = SAMPLEFORMAT_UINT, int pages = 1,
               unsigned char fill = 2, uint32_t secondKind = 0) {
  // A failed ASSERT in this helper returns from the helper alone. The calling test runs on and
  // then fails again at whatever needed the file.
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_TRUE(tif);
  for (int page = 0; page < pages; page++) {
    // Pages after the first are halved only when secondKind is given: 64 x 48 is followed by 32 x
    // 24 for each later page, not by ever smaller ones. Without it they all have the full size.
    const uint32_t pw = page && secondKind ? w / 2 : w, ph = page && secondKind ? h / 2 : h;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, pw);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, ph);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, format);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    // The whole page is one strip, so the single write of strip 0 below holds all its rows.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, ph);
    if (page) TIFFSetField(tif, TIFFTAG_SUBFILETYPE, secondKind);
    // The buffer takes bits / 8 bytes a sample, so bits must be a multiple of 8. Samples wider
    // than 8 bits stay zero, since fill is a byte and is written for 8-bit pages alone.
    std::vector<unsigned char> strip((size_t)pw * ph * samples * (bits / 8), 0);
    for (size_t i = 0; bits == 8 && i < strip.size(); i++) strip[i] = fill;
    ASSERT_EQ(TIFFWriteEncodedStrip(tif, 0, strip.data(), (tmsize_t)strip.size()),
              (tmsize_t)strip.size());
    // Ends the page. The fields set in the next round of the loop then belong to a new directory,
    // which is why each of them is set again for every page.
    ASSERT_TRUE(TIFFWriteDirectory(tif));
  }
  TIFFClose(tif);
}

TEST(MarksFileTest, SavedMarksOpenAgainPixelForPixelAndUndoPutsBackWhatWasThere) {
  // A few pixels that differ from the marks before the open, and most of
  // them: undo takes either back whole, the second from a byte a pixel.
  struct Case {
    const char* what;
    // saved is painted and written to the mask; before is what lies in the store when the mask is
    // opened. In the first case they differ only where i is a multiple of 97, which is 32 of the
    // 3072 pixels; in the last case they differ at every pixel.
    std::function<unsigned char(int)> saved, before;
  } cases[] = {
      {"a few pixels differ", [](int i) { return (unsigned char)(i % 97 == 0 ? 4 : i % 5 ? 0 : 1); },
       [](int i) { return (unsigned char)(i % 5 ? 0 : 1); }},
      {"most pixels differ",
       [](int i) { return (unsigned char)(i % 7 == 0 ? 0 : i % 7 < 6 ? i % 7 : 200); },
       [](int i) { return (unsigned char)(i % 3 ? 3 : 0); }},
      {"no marks over marks", [](int) { return (unsigned char)0; },
       [](int i) { return (unsigned char)(1 + i % 6); }},
  };
  scratchFolder folder;
  const std::string path = folder.path + "/marks.tif";
  for (const Case& c : cases) {
    // A new store for each case, so that neither marks nor undo steps carry over from the case
    // before.
    viewerIO io;
    useImage(io);
    paint(io, c.saved);
    std::string note, error;
    ASSERT_TRUE(io.marks.saveMarks(path.c_str(), error)) << c.what << ": " << error;
    const std::vector<unsigned char> saved = io.marks.overlay;
    // Needed because paint skips zeros: without it the saved marks would show through wherever
    // before is 0.
    io.marks.clearMarks();
    paint(io, c.before);
    const std::vector<unsigned char> before = io.marks.overlay;
    // Taken after the clearing and the painting, so whatever steps these left are counted in and
    // the open has to add exactly one more.
    const size_t steps = io.marks.strokes.size();

    ASSERT_TRUE(io.marks.openMarks(path.c_str(), note, error)) << c.what << ": " << error;
    EXPECT_EQ(io.marks.overlay, saved) << c.what;
    EXPECT_EQ(counts(io), countedByHand(saved)) << c.what;
    EXPECT_EQ(note, "") << c.what;
    ASSERT_EQ(io.marks.strokes.size(), steps + 1) << c.what << ": the open is one step";
    // Caps the cost of the undo step at 3072 + 64 = 3136 bytes here. A step that kept a four-byte
    // position and a value for every changed pixel would need 15360 bytes when all pixels differ.
    EXPECT_LE(io.marks.strokes.back().bytes(), io.marks.overlay.size() + 64) << c.what;

    // One undo has to restore the pixels and the counts together, and take its own step off the
    // list.
    EXPECT_TRUE(io.marks.undoStroke()) << c.what;
    EXPECT_EQ(io.marks.overlay, before) << c.what;
    EXPECT_EQ(counts(io), countedByHand(before)) << c.what;
    EXPECT_EQ(io.marks.strokes.size(), steps) << c.what;
  }
}

TEST(MarksFileTest, ValuesWithoutAPaintAreKeptAndTheErasingBlackIsNoMark) {
  scratchFolder folder;
  const std::string path = folder.path + "/other.tif";
  // Every pixel is 56, so the note has to name all 64 * 48 = 3072 of them, while the overlay ends
  // up all zero.
  writeTiff(path, W, H, 1, 8, SAMPLEFORMAT_UINT, 1, 56);
  viewerIO io;
  useImage(io);
  std::string note, error;
  ASSERT_TRUE(io.marks.openMarks(path.c_str(), note, error)) << error;
  EXPECT_EQ(io.marks.overlay, std::vector<unsigned char>(W * H, 0));
  EXPECT_EQ(note, "3072 pixels of value 56, the black the brush erases with, read as unmarked.");
  // The value 9 has no paint of its own, yet it must come through unchanged, be counted, and
  // appear in the legend under its number.
  writeTiff(path, W, H, 1, 8, SAMPLEFORMAT_UINT, 1, 9);
  ASSERT_TRUE(io.marks.openMarks(path.c_str(), note, error)) << error;
  EXPECT_EQ(io.marks.overlay, std::vector<unsigned char>(W * H, 9));
  EXPECT_EQ(io.marks.valueCount[9], (size_t)W * H);
  EXPECT_EQ(io.marks.marksLegend(), "9 colour 9");
}

TEST(MarksFileTest, AMaskWithOverviewsOpensItsFullResolutionPage) {
  scratchFolder folder;
  const std::string path = folder.path + "/overviews.tif";
  // Three pages: one of 64 x 48 and two of 32 x 24 flagged as reduced. The flag is what makes them
  // acceptable, since a second page without it is refused in the next test.
  writeTiff(path, W, H, 1, 8, SAMPLEFORMAT_UINT, 3, 5, FILETYPE_REDUCEDIMAGE);
  viewerIO io;
  useImage(io);
  std::string note, error;
  ASSERT_TRUE(io.marks.openMarks(path.c_str(), note, error)) << error;
  EXPECT_EQ(io.marks.overlay, std::vector<unsigned char>(W * H, 5));
  EXPECT_EQ(note, "2 reduced-resolution pages skipped.");
}

TEST(MarksFileTest, WhatIsNotTheImagesMaskIsRefusedWithWhatIsWrongAndTheMarksStay) {
  struct Case {
    const char* what;
    // Puts the offending thing at path: a file, a FIFO, a directory, or nothing at all.
    std::function<void(const std::string& path)> make;
    const char* error;  // its beginning
  } cases[] = {
      {"another size", [](const std::string& p) { writeTiff(p, 30, 20); },
       "the marks are 30 x 20 pixels; the image is 64 x 48"},
      {"16-bit samples", [](const std::string& p) { writeTiff(p, W, H, 1, 16); },
       "the marks have 16-bit unsigned integer samples; a mask has 8-bit unsigned ones"},
      {"float samples",
       [](const std::string& p) { writeTiff(p, W, H, 1, 32, SAMPLEFORMAT_IEEEFP); },
       "the marks have 32-bit floating-point samples; a mask has 8-bit unsigned ones"},
      {"signed samples", [](const std::string& p) { writeTiff(p, W, H, 1, 8, SAMPLEFORMAT_INT); },
       "the marks have 8-bit signed integer samples; a mask has 8-bit unsigned ones"},
      {"three samples", [](const std::string& p) { writeTiff(p, W, H, 3); },
       "the marks have 3 samples a pixel; a mask has one"},
      {"two pages", [](const std::string& p) { writeTiff(p, W, H, 1, 8, SAMPLEFORMAT_UINT, 2); },
       "the file has 2 pages; a mask has one"},
      {"a truncated mask",
       [](const std::string& p) {
         viewerIO io;
         useImage(io);
         // Neighbouring pixels differ (0, 138, 25 and so on), so PackBits finds no runs to
         // shorten. The file stays larger than its 3072 pixels, and a third of it cannot hold them
         // all.
         paint(io, [](int i) { return (unsigned char)(i * 7919 % 251); });
         std::string error;
         ASSERT_TRUE(io.marks.saveMarks(p.c_str(), error));
         struct stat st;
         ASSERT_EQ(stat(p.c_str(), &st), 0);
         ASSERT_EQ(truncate(p.c_str(), st.st_size / 3), 0);
       },
       "the TIFF data is corrupt or truncated"},
      {"not a TIFF", [](const std::string& p) { writeText(p, "\x89PNG\r\n\x1a\n and more"); },
       "not a TIFF mask"},
      {"an empty file", [](const std::string& p) { writeText(p, ""); }, "the file is empty"},
      {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       "is not a regular file"},
      {"a directory", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0700), 0); },
       "is a directory"},
      {"no file", [](const std::string&) {}, "No such file or directory"},
      {"an unreadable file",
       [](const std::string& p) {
         // The mask itself is a good one, so that the missing permission is the only reason left
         // to refuse it.
         writeTiff(p, W, H);
         chmod(p.c_str(), 0);
       },
       geteuid() == 0 ? "" : "Permission denied"},
  };
  for (const Case& c : cases) {
    // A folder for each case, because the cases leave a file, a FIFO or a directory under the same
    // name.
    scratchFolder folder;
    const std::string path = folder.path + "/mask.tif";
    c.make(path);
    viewerIO io;
    useImage(io);
    // Leaves marks of 1, 2 and 3 in the store, so that a refused open which cleared or partly
    // overwrote them would be noticed.
    paint(io, [](int i) { return (unsigned char)(i % 4); });
    const std::vector<unsigned char> before = io.marks.overlay;
    const std::vector<size_t> counted = counts(io);
    const size_t steps = io.marks.strokes.size();
    std::string note, error;
    if (!*c.error) continue;  // root reads any file
    // The FIFO case has no writer, so an ordinary blocking open for reading would hang the test
    // here. The kind of file has to be found out without waiting on it.
    EXPECT_FALSE(io.marks.openMarks(path.c_str(), note, error)) << c.what;
    // Only the beginning is compared, so a message may go on with more detail; the whole of it is
    // printed on a mismatch.
    EXPECT_EQ(error.substr(0, strlen(c.error)), c.error) << c.what << ": " << error;
    EXPECT_EQ(io.marks.overlay, before) << c.what;
    EXPECT_EQ(counts(io), counted) << c.what;
    EXPECT_EQ(io.marks.strokes.size(), steps) << c.what;
  }
}

// Read back by libtiff: the description, the coding, the pixels.
struct readBack {
  std::string description;
  // 0 is no TIFF compression code, so a mask that could not be opened fails the comparison with
  // PackBits.
  uint16_t compression = 0;
  std::vector<unsigned char> pixels;
};

readBack readMask(const std::string& path) {
  readBack r;
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) return r;
  const char* text = 0;
  // The text belongs to the open TIFF handle and is copied into the string before the handle is
  // closed.
  if (TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &text) && text) r.description = text;
  TIFFGetField(tif, TIFFTAG_COMPRESSION, &r.compression);
  uint32_t w = 0, h = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  // One byte a pixel, which holds for the masks read here: one 8-bit sample each.
  r.pixels.resize((size_t)w * h);
  for (uint32_t y = 0; y < h; y++)
    if (TIFFReadScanline(tif, &r.pixels[(size_t)y * w], y, 0) != 1) r.pixels.clear();
  TIFFClose(tif);
  return r;
}

TEST(MarksFileTest, TheMaskIsPackBitsCodedWithALegendOfItsValues) {
  struct Case {
    const char* what;
    // The legend lists the values present in rising order, each with its name, and leaves out 0
    // and the erasing 56. So i % 7 gives six entries, and a picture with erased pixels only gives
    // none.
    std::function<unsigned char(int)> marks;
    const char* legend;
  } cases[] = {
      {"none", [](int) { return (unsigned char)0; }, "no marks"},
      {"erased only", [](int) { return (unsigned char)56; }, "no marks"},
      {"red and blue", [](int i) { return (unsigned char)(i % 3 == 0 ? 4 : i % 3 == 1 ? 1 : 0); },
       "1 red, 4 blue"},
      {"every paint", [](int i) { return (unsigned char)(i % 7); },
       "1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan"},
  };
  scratchFolder folder;
  for (const Case& c : cases) {
    viewerIO io;
    useImage(io);
    paint(io, c.marks);
    // All cases save to the same path, so each save after the first also has to replace an
    // existing mask.
    const std::string path = folder.path + "/legend.tif";
    std::string error;
    ASSERT_TRUE(io.marks.saveMarks(path.c_str(), error)) << error;
    readBack r = readMask(path);
    EXPECT_EQ(r.description, c.legend) << c.what;
    EXPECT_EQ(r.compression, COMPRESSION_PACKBITS) << c.what;
    EXPECT_EQ(r.pixels, io.marks.overlay) << c.what;
  }
}

// The GeoTIFF tags as a GIS tool writes them.
const TIFFFieldInfo geoFields[] = {
    {33550, -1, -1, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, (char*)"ModelPixelScale"},
    {33922, -1, -1, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, (char*)"ModelTiepoint"},
    {34264, -1, -1, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, (char*)"ModelTransformation"},
    {34735, -1, -1, TIFF_SHORT, FIELD_CUSTOM, 1, 1, (char*)"GeoKeyDirectory"},
    {34736, -1, -1, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, (char*)"GeoDoubleParams"},
    {34737, -1, -1, TIFF_ASCII, FIELD_CUSTOM, 1, 0, (char*)"GeoAsciiParams"},
};

// One member for each entry of geoFields: four lists of doubles, one of 16-bit keys, and one text.
struct geoTags {
  std::vector<double> scale, tiepoint, transformation, doubles;
  std::vector<uint16_t> keys;
  std::string ascii;
};

// Scaled by `k`, so that two pages carry tags of their own.
geoTags someTags(double k) {
  // With k = 1 the pixel scale is 30 and key 3072 holds 32612; with k = 2 they are 60 and 32613.
  // The transformation and the text do not depend on k. The fourth number of the key list is its
  // count of entries, four here, and must match the groups of four that follow.
  return {{30 * k, 30 * k, 0},
          {0, 0, 0, 440720 * k, 3751320.5, 0},
          {30, 0, 0, 440720, 0, -30, 0, 3751320, 0, 0, 1, 0, 0, 0, 0, 1},
          {6378137.0 * k, 298.257223563},
          {1, 1, 0, 4, 1024, 0, 1, 1, 1025, 0, 1, 1, 3072, 0, 1, (uint16_t)(32611 + k), 3076, 0, 1,
           9001},
          "WGS 84 / UTM zone 11N|WGS 84|"};
}

void setTags(TIFF* tif, const geoTags& t) {
  // libtiff refuses to set a tag it has no definition for, so the definitions are merged into this
  // handle first. The five numeric tags are passed with a count, the text without one.
  TIFFMergeFieldInfo(tif, geoFields, 6);
  TIFFSetField(tif, 33550, (uint16_t)t.scale.size(), t.scale.data());
  TIFFSetField(tif, 33922, (uint16_t)t.tiepoint.size(), t.tiepoint.data());
  TIFFSetField(tif, 34264, (uint16_t)t.transformation.size(), t.transformation.data());
  TIFFSetField(tif, 34735, (uint16_t)t.keys.size(), t.keys.data());
  TIFFSetField(tif, 34736, (uint16_t)t.doubles.size(), t.doubles.data());
  TIFFSetField(tif, 34737, t.ascii.c_str());
}

// Each tag's values as bytes, from the first page of `path`; "" for one
// that is not there.
std::vector<std::string> tagBytes(const std::string& path) {
  // The result has one entry for each of geoFields, in that order. It is empty altogether if the
  // file cannot be opened, which callers can tell from six empty entries.
  std::vector<std::string> bytes;
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) return bytes;
  TIFFMergeFieldInfo(tif, geoFields, 6);
  for (const TIFFFieldInfo& f : geoFields) {
    const char* values = 0;
    bool found;
    size_t size = 0;
    if (f.field_type == TIFF_ASCII) {
      found = TIFFGetField(tif, f.field_tag, &values) && values;
      // The terminating zero is counted, so that a tag present with an empty text differs from a
      // tag that is missing.
      size = found ? strlen(values) + 1 : 0;
    } else {
      // Whichever definition came first, the viewer's or these, counts.
      const size_t each = f.field_type == TIFF_SHORT ? 2 : 8;
      uint16_t count16 = 0;
      uint32_t count32 = 0;
      // The definition decides whether libtiff stores a 16-bit or a 32-bit count through the
      // pointer, so the variable passed has to be of the matching width.
      if (TIFFFieldReadCount(TIFFFieldWithTag(tif, f.field_tag)) == TIFF_VARIABLE2) {
        found = TIFFGetField(tif, f.field_tag, &count32, &values) && values;
      } else {
        found = TIFFGetField(tif, f.field_tag, &count16, &values) && values;
        count32 = count16;
      }
      // From values to bytes: three doubles of the pixel scale make 24 bytes, the 20 shorts of the
      // key list make 40.
      size = count32 * each;
    }
    bytes.push_back(found ? std::string(values, size) : "");
  }
  TIFFClose(tif);
  return bytes;
}

// Global because libtiff takes a plain function as its warning handler, which has no way to be
// given a counter.
int warnings = 0;
void countWarning(const char*, const char*, va_list) { warnings++; }

TEST(MarksFileTest, TheMaskCarriesTheGeoreferencingOfTheImagesFirstPage) {
  // Tags are read when a file opens: libtiff must know them by then.
  knowGeoTiffTags();
  scratchFolder folder;
  const std::string image = folder.path + "/bands.tif", mask = folder.path + "/marks.tif";
  TIFF* tif = TIFFOpen(image.c_str(), "w");
  ASSERT_TRUE(tif);
  // The two pages carry different tags, k = 1 and k = 2, so a mask that took those of the second
  // page would not match what tagBytes reads from the first.
  for (int page = 0; page < 2; page++) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, (uint32_t)W);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, (uint32_t)H);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, (uint32_t)H);
    setTags(tif, someTags(page + 1));
    std::vector<uint16_t> strip(W * H, (uint16_t)(1000 * page));
    ASSERT_GT(TIFFWriteEncodedStrip(tif, 0, strip.data(), W * H * 2), 0);
    ASSERT_TRUE(TIFFWriteDirectory(tif));
  }
  TIFFClose(tif);
  const std::vector<std::string> written = tagBytes(image);
  // Stops the test if the image could not be read back; otherwise two empty lists would compare
  // equal further down.
  ASSERT_EQ(written.size(), 6u);

  viewerIO io;
  channelImage loaded;
  std::string error;
  ASSERT_TRUE(loadImageFile(image.c_str(), loaded, error)) << error;
  io.setImage(loaded);
  paint(io, [](int i) { return (unsigned char)(i % 2); });
  ASSERT_TRUE(io.marks.saveMarks(mask.c_str(), error)) << error;
  EXPECT_EQ(tagBytes(mask), written);
  // Guards the comparison above, which six missing tags on both sides would also pass.
  for (const std::string& tag : written) EXPECT_FALSE(tag.empty());

  // The viewer knows the tags: reading them back warns of nothing unknown.
  TIFFErrorHandler previous = TIFFSetWarningHandler(countWarning);
  warnings = 0;
  // Opening is enough, as it reads the first directory. geoFields is not merged into this handle,
  // so the tags are known only if the viewer has defined them.
  TIFF* back = TIFFOpen(mask.c_str(), "r");
  EXPECT_TRUE(back);
  if (back) TIFFClose(back);
  // The handler is shared by the whole process, so the earlier one is put back for the tests that
  // follow.
  TIFFSetWarningHandler(previous);
  EXPECT_EQ(warnings, 0);

  // An image without georeferencing gives a mask without it.
  useImage(io);
  ASSERT_TRUE(io.marks.saveMarks(mask.c_str(), error)) << error;
  // The mask saved before had all six tags at this same path, so this also shows that none of them
  // outlives the new save.
  EXPECT_EQ(tagBytes(mask), std::vector<std::string>(6, ""));
}

class MarksWindowTest : public viewerFixture {
protected:
  void SetUp() {
    makeWindow(recordAlert);
    window->show();
    window->openDialog();
    // Fills the plot before each test, so that its points are there to be recoloured by the marks.
    window->dialog->computeNewBH();
  }
  // Counts the plotted points of one colour. The test below expects one point for each marked
  // pixel.
  int plotted(BHPColour colour) {
    int n = 0;
    for (const BHPoint& p : window->dialog->histoBox->points) n += p.colour == colour;
    return n;
  }
};

// The plot, the counts and the status line follow the marks opened; a mask
// refused is said in an alert and leaves all three.
TEST_F(MarksWindowTest, OpenedMarksShowInThePlotAndTheCountsAndUndoTakesThemBack) {
  scratchFolder folder;
  const std::string path = folder.path + "/demo-marks.tif";
  const int n = (int)io.marks.overlay.size();
  // Marks every second pixel starting with 0, which is (n + 1) / 2 of them: for n = 5 the pixels
  // 0, 2 and 4.
  for (int i = 0; i < n; i += 2) io.setPixelInOverlay(i, 4);
  io.marks.endStroke();
  window->saveMarks(path.c_str());
  window->clearMarks();
  // The plot holds no blue at this point, so the blue points found after the open can only come
  // from the mask.
  ASSERT_EQ(plotted(4), 0);

  ASSERT_TRUE(window->openMarks(path.c_str()));
  EXPECT_EQ(window->statusText, "Marks opened from " + path + ".");
  EXPECT_EQ(plotted(4), (n + 1) / 2);
  EXPECT_EQ(io.marks.valueCount[4], (size_t)(n + 1) / 2);
  EXPECT_EQ(std::string(markCountBox->label()).substr(0, 5), "Blue ");
  // A single undo takes back the whole open and leaves the cleared marks from before it.
  window->undoStroke();
  EXPECT_EQ(plotted(4), 0);
  EXPECT_EQ(std::string(markCountBox->label()), "No pixels marked.");

  const std::string small = folder.path + "/small.tif";
  writeTiff(small, 30, 20);
  EXPECT_FALSE(window->openMarks(small.c_str()));
  // Exactly one alert also means that the save, the open and the undo above raised none. The text
  // is read only once it is known to be there.
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0], "Cannot open the marks '" + small + "': the marks are 30 x 20 pixels; " +
                           "the image is " + std::to_string(io.image.width) + " x " +
                           std::to_string(io.image.height) + ".\nThe marks are as they were.");
  // All n pixels are still unmarked, as the undo left them, so the refused mask changed nothing.
  EXPECT_EQ(io.marks.valueCount[0], (size_t)n);
}

TEST(MarksFileForTest, TheMarksAreProposedBesideTheImageNamedAfterIt) {
  char here[4096];
  ASSERT_TRUE(getcwd(here, sizeof here));
  // Deeper than the toolkit's 2048 bytes for a path, within the system's 4096.
  std::string deep;
  // 30 folders of 101 characters each, slash included, make 3030 characters. With the file name
  // added the path stays between the two limits.
  for (int i = 0; i < 30; i++) deep += "/" + std::string(100, 'a' + i % 26);
  struct Case {
    // Only the last extension is replaced, so scan.v2 keeps its dot, and a leading dot does not
    // count as the start of one. A bare file name is completed with the current folder.
    std::string image;
    std::string proposed;
  } cases[] = {
      {"/data/cells.tif", "/data/cells-marks.tif"},
      {"/data/scan.v2.tif", "/data/scan.v2-marks.tif"},
      {"/data/.hidden", "/data/.hidden-marks.tif"},
      {"cells.tif", std::string(here) + "/cells-marks.tif"},
      {deep + "/cells.tif", deep + "/cells-marks.tif"},
  };
  for (const Case& c : cases) EXPECT_EQ(marksFileFor(c.image), c.proposed) << c.image;
}

}  // namespace
