// What GDAL writes of a GeoTIFF's bands into its metadata tag, read by the
// viewer's own TIFF reader: each band's description names its channel, its
// unit goes with it, and its scale and offset give the values in physical
// units, exactly as GDAL's reader of the same file gives them.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <gdal.h>
#include <tiffio.h>

#include <string>
#include <variant>
#include <vector>

#include "tests/fileFailures.h"
#include "viewer/files/imageFiles.h"
#include "viewer/store/channelImage.h"

namespace {

// Twelve pixels, numbered row by row, so pixel 5 is column 1 of row 1. The writers and the checks
// below address pixels 1 and 5 by number, so W * H has to stay above 5.
const int W = 4, H = 3;

struct band {
  GDALDataType type;
  const char* description;  // 0: none set
  const char* units;
  double scale, offset;     // 1 and 0: none set
  // Kept as text and converted with atof when written, so that a null pointer can mean no value
  // without reserving some number for it.
  const char* noData;
};

// Band b's samples: b + 7 i + 1, and at pixel 5 the no-data value, if any.
void writeWithGdal(const std::string& path, const std::vector<band>& bands,
                   const char* interleave) {
  GDALAllRegister();
  const char* options[] = {interleave, 0};
  // A GDAL GeoTIFF has one sample type, taken here from bands[0], so the list must not be empty
  // and the types of later bands must match the first.
  GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), W, H,
                               (int)bands.size(), bands[0].type, (char**)options);
  ASSERT_TRUE(ds);
  for (size_t b = 0; b < bands.size(); b++) {
    GDALRasterBandH h = GDALGetRasterBand(ds, (int)b + 1);
    const band& c = bands[b];
    // Only what differs from the neutral value is set, so the second band of the first case goes
    // into the file with no description, unit, scale or offset at all.
    if (c.description) GDALSetDescription(h, c.description);
    if (c.units) GDALSetRasterUnitType(h, c.units);
    if (c.scale != 1) GDALSetRasterScale(h, c.scale);
    if (c.offset != 0) GDALSetRasterOffset(h, c.offset);
    std::vector<double> v(W * H);
    for (int i = 0; i < W * H; i++) v[i] = (double)b + 7 * i + 1;
    // The assignment inside the call puts the same number in pixel 5 as is declared to be no data.
    // It comes before GDALRasterIO, which copies the buffer into the band.
    if (c.noData) GDALSetRasterNoDataValue(h, v[5] = atof(c.noData));
    // The buffer is in doubles and GDAL converts it to the band's type. The samples are whole
    // numbers of at most 80 (2 + 7 * 11 + 1 in a third band), so no type in the cases rounds them.
    ASSERT_EQ(GDALRasterIO(h, GF_Write, 0, 0, W, H, v.data(), W, H, GDT_Float64, 0, 0), CE_None);
  }
  // Closing writes out what GDAL still holds, so the file may be read back only after this.
  GDALClose(ds);
}

bool sameValue(double a, double b) { return a == b || (isnan(a) && isnan(b)); }

// The two readers agree on everything the image holds of each channel; a
// channel without a description each names in its own way ("sample 2",
// "band 2").
void expectSameImage(const channelImage& tiff, const channelImage& gdal) {
  ASSERT_EQ(tiff.channelCount(), gdal.channelCount());
  for (int c = 0; c < gdal.channelCount(); c++) {
    SCOPED_TRACE("channel " + std::to_string(c));
    // find gives 0 when the name starts with the prefix. Such names are skipped here and checked
    // against the case table by the caller.
    if (tiff.channelName(c).find("sample ") != 0) {
      EXPECT_EQ(tiff.channelName(c), gdal.channelName(c));
    }
    EXPECT_EQ(tiff.channelUnits(c), gdal.channelUnits(c));
    EXPECT_EQ(tiff.typeName(c), gdal.typeName(c));
    EXPECT_EQ(tiff.hasNoData(c), gdal.hasNoData(c));
    if (tiff.hasNoData(c) && gdal.hasNoData(c)) {
      EXPECT_TRUE(sameValue(*tiff.noData[c], *gdal.noData[c]));
    }
    for (int i = 0; i < W * H; i++)
      EXPECT_TRUE(sameValue(tiff.value(c, i), gdal.value(c, i)))
          << "pixel " << i << ": " << tiff.value(c, i) << " and " << gdal.value(c, i);
  }
}

// Agreement between the two readers would not show a mistake they share, so each case is also held
// against names, units, types and values written out in the table.
TEST(TiffMetadataTest, BandsWrittenByGdalReadAsGdalReadsThem) {
  struct Case {
    const char* what;
    const char* interleave;
    std::vector<band> bands;
    std::vector<std::string> names, units, types;
  } cases[] = {
      {"scaled 16-bit with units, one band of nothing, one offset only",
       "INTERLEAVE=PIXEL",
       {{GDT_UInt16, "NDVI & <x> \"q\"", "W m-2", 0.0001, -0.5, 0},
        {GDT_UInt16, 0, 0, 1, 0, 0},
        {GDT_UInt16, "offset", "K", 1, 273.15, 0}},
       {"NDVI & <x> \"q\"", "sample 2", "offset"},
       {"W m-2", "", "K"},
       {"64-bit float", "16-bit", "64-bit float"}},
      {"names only: integers stay integer, in separate planes", "INTERLEAVE=BAND",
       {{GDT_Int16, "red edge", 0, 1, 0, 0}, {GDT_Int16, "nir", "DN", 1, 0, 0}},
       {"red edge", "nir"},
       {"", "DN"},
       {"16-bit signed", "16-bit signed"}},
      {"the raw no-data value becomes NaN once scaled, and stays raw without a scale",
       "INTERLEAVE=PIXEL",
       {{GDT_Int16, "scaled", 0, 2, 1, "-9999"}, {GDT_Int16, "raw", 0, 1, 0, "-9999"}},
       {"scaled", "raw"},
       {"", ""},
       {"64-bit float", "16-bit signed"}},
      {"floats scaled", "INTERLEAVE=PIXEL",
       {{GDT_Float32, "sst", "degC", 0.01, 0, "-32768"}},
       {"sst"},
       {"degC"},
       {"64-bit float"}},
  };
  scratchFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = folder.path + "/bands.tif";
    writeWithGdal(path, c.bands, c.interleave);
    channelImage tiff, gdal;
    std::string error;
    ASSERT_TRUE(loadTiffFile(path.c_str(), tiff, error)) << error;
    ASSERT_TRUE(loadGdalFile(path.c_str(), 0, gdal, error)) << error;
    expectSameImage(tiff, gdal);
    for (int b = 0; b < (int)c.bands.size(); b++) {
      EXPECT_EQ(tiff.channelName(b), c.names[b]);
      EXPECT_EQ(tiff.channelUnits(b), c.units[b]);
      EXPECT_EQ(tiff.typeName(b), c.types[b]);
      const band& d = c.bands[b];
      // Band 0 of the first case holds 8 here, which the scale 0.0001 and offset -0.5 make
      // -0.4992. The comparison is exact, so the reader has to work out raw * scale + offset in
      // double as the next line does.
      const double raw = 7 + b + 1;  // pixel 1
      EXPECT_EQ(tiff.value(b, 1), raw * d.scale + d.offset);
      if (d.noData) {
        EXPECT_TRUE(tiff.isNoData(b, tiff.value(b, 5)));
        // With a scale or an offset the no-data pixel must come back as NaN, and isNoData must
        // still know it; with neither it stays -9999.
        EXPECT_EQ(isnan(tiff.value(b, 5)), d.scale != 1 || d.offset != 0);
      }
    }
    // Through the viewer's own way in: TIFF goes to its own reader.
    channelImage opened;
    ASSERT_TRUE(loadImageFile(path.c_str(), opened, error)) << error;
    expectSameImage(opened, gdal);
  }
}

// A TIFF of one 8-bit page of `samples` samples, 10 s + i, with `xml` as
// GDAL's metadata.
std::string tiffWithMetadata(const std::string& folder, int samples, const std::string& xml) {
  const std::string path = folder + "/metadata.tif";
  // TIFFSetField refuses a tag libtiff has no definition of, so this comes before the file is
  // opened and tag 42112 is set.
  knowGeoTiffTags();
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, W);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, H);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, H);
  TIFFSetField(tif, 42112, xml.c_str());
  std::vector<unsigned char> strip(W * H * samples);
  // i / samples is the pixel and i % samples the sample: with two samples, pixel 1 holds 1 and 11.
  // That 1 is the value1 the cases expect.
  for (size_t i = 0; i < strip.size(); i++) strip[i] = (unsigned char)(10 * (i % samples) + i / samples);
  TIFFWriteEncodedStrip(tif, 0, strip.data(), (tmsize_t)strip.size());
  TIFFClose(tif);
  return path;
}

// The sample is passed as text so that a case can give one that is no number. The text goes in
// unescaped, which lets a case hand over character references such as a line feed.
std::string item(const char* role, const std::string& sample, const std::string& text) {
  return "<Item name=\"X\" sample=\"" + sample + "\" role=\"" + role + "\">" + text + "</Item>";
}

std::string metadata(const std::string& items) {
  return "<GDALMetadata>" + items + "</GDALMetadata>";
}

TEST(TiffMetadataTest, WhatCannotBeUsedIsLeftOutAndSaid) {
  const std::string huge(1 << 20, 'N');
  // A hundred thousand elements opened and not closed: a parser that called itself for each level
  // could run out of stack.
  std::string deep;
  for (int i = 0; i < 100000; i++) deep += "<a>";
  struct Case {
    const char* what;
    std::string xml;
    // Notes count samples from 1 and the XML from 0, so sample 2 in the tag is sample 3 in the
    // note, and -5 is -4.
    const char* note;             // what the image's notes hold; "" for nothing
    const char* name0;            // channel 0's name
    const char* units0;
    double value1;                // channel 0's pixel 1 (raw 2 samples: 1)
  } cases[] = {
      {"not XML", "<GDALMetadata><Item", "GDAL's metadata tag is not the XML GDAL writes: ignored.",
       "sample 1", "", 1},
      {"another root", "<Other/>", "GDAL's metadata tag is not the XML GDAL writes: ignored.",
       "sample 1", "", 1},
      {"nested a hundred thousand deep", deep, "GDAL's metadata tag is not the XML GDAL writes: ignored.",
       "sample 1", "", 1},
      {"a sample past the page's", metadata(item("description", "2", "ghost")),
       "GDAL's metadata names sample 3 of a page of 2: ignored.", "sample 1", "", 1},
      {"a negative sample", metadata(item("scale", "-5", "2")),
       "GDAL's metadata names sample -4 of a page of 2: ignored.", "sample 1", "", 1},
      {"a sample past any number", metadata(item("unittype", "99999999999999999999999", "K")),
       "GDAL's metadata names a sample \"99999999999999999999999\": ignored.", "sample 1", "", 1},
      {"a sample that is no number", metadata(item("description", "x", "ghost")),
       "GDAL's metadata names a sample \"x\": ignored.", "sample 1", "", 1},
      {"a scale of nan", metadata(item("scale", "0", "nan") + item("description", "0", "kept")),
       "Sample 1's scale nan and offset 0 are not both finite: ignored.", "kept", "", 1},
      {"an offset of inf", metadata(item("offset", "0", "inf")),
       "Sample 1's scale 1 and offset inf are not both finite: ignored.", "sample 1", "", 1},
      {"a scale that is no number", metadata(item("scale", "0", "two")),
       "GDAL's metadata gives sample 1 a scale that is not a number: ignored.", "sample 1", "", 1},
      {"a huge description and unit", metadata(item("description", "0", huge) + item("unittype", "0", huge)),
       "", "NNNNNNNNNNNNNNNNNNNNNNNN...", "NNNNNNNNNNNNNNNNNNNNNNNN...", 1},
      {"a description of control characters", metadata(item("description", "0", "a&#10;&#9;b")),
       "", "a b", "", 1},
      {"a scale of 0.5 on the second sample alone", metadata(item("scale", "1", "0.5")), "",
       "sample 1", "", 1},
      {"items of the whole file and of other roles", "<GDALMetadata><Item name=\"A\">1</Item>" +
       item("colorinterp", "0", "Red") + "</GDALMetadata>", "", "sample 1", "", 1},
  };
  scratchFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = tiffWithMetadata(folder.path, 2, c.xml);
    channelImage image;
    std::string error;
    ASSERT_TRUE(loadTiffFile(path.c_str(), image, error)) << error;
    ASSERT_EQ(image.channelCount(), 2);
    // A case with a note needs it somewhere in loadNotes; a case without one needs loadNotes to be
    // empty, so an unexpected note fails too.
    if (*c.note) EXPECT_NE(image.loadNotes.find(c.note), std::string::npos) << image.loadNotes;
    else EXPECT_EQ(image.loadNotes, "");
    EXPECT_EQ(image.channelName(0), c.name0);
    EXPECT_EQ(image.channelUnits(0), c.units0);
    EXPECT_EQ(image.value(0, 1), c.value1);
    EXPECT_EQ(image.typeName(0), "8-bit");
  }
}

}  // namespace
