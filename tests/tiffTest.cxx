// TIFF files that the tests write with libtiff, read back through the
// viewer's loader: sample types, planes, tiles, pages, colour spaces, and
// bad files.
#include <gtest/gtest.h>

#include <float.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <tiffio.h>

#include "host/host.h"
#include "tests/fileFailures.h"
#include "viewer/files/imageFiles.h"
#include "viewer/store/channelImage.h"
#include "viewer/store/viewerIO.h"

namespace {

// The process number in the name keeps test programs that run side by side out of each other's
// files. Within one process the same name gives the same path, so a test writes the file anew
// before it reads it and unlinks it after.
std::string tempPath(const char* name) {
  return std::string("/tmp/bivhist-tiff-") + std::to_string(getpid()) + "-" + name;
}

// One page: its layout and a value for each sample of each pixel; unless
// told otherwise uncoded strips of 5 rows, or LZW tiles, in the machine's
// byte order.
struct pageSpec {
  // The cases fill this struct by position, so the order of the fields is part of the case tables:
  // a list that ends in COMPRESSION_LZW, 2, 5, false, 64 sets compression, predictor,
  // rowsPerStrip, bigEndian and tileSide.
  uint32_t width, height;
  uint16_t samples, bits, format;
  bool separate, tiled;
  // For pages in separate planes the sample is the plane. The same function gives the expected
  // value when the file is read back, so it must depend on nothing that changes between the two
  // calls.
  std::function<double(int sample, int x, int y)> value;
  // Zero stands for the choice by layout: LZW for tiles, no compression for strips. A caller that
  // wants uncoded data whatever the layout passes COMPRESSION_NONE, which is not zero.
  uint16_t compression = 0, predictor = 1;
  uint32_t rowsPerStrip = 5;
  // A file has one byte order, so writeTiff looks at this in the first page alone.
  bool bigEndian = false;
  uint32_t tileSide = 16;
};

// index counts samples, not bytes, and the sample lands in the machine's own byte order; libtiff
// swaps it when the file has the other one. memcpy serves because the buffer promises no alignment
// for T.
template <class T>
void putSample(std::vector<unsigned char>& buffer, size_t index, double v) {
  T t = (T)v;
  memcpy(&buffer[index * sizeof(T)], &t, sizeof(T));
}

// Picks the C++ type from format and width. The last branch of each format takes whatever width
// was not named before it, so a page should keep to 32 or 64 bits for floats and 8, 16 or 32 for
// integers, with values that fit.
void putAny(const pageSpec& p, std::vector<unsigned char>& buffer, size_t index, double v) {
  if (p.format == SAMPLEFORMAT_IEEEFP) {
    if (p.bits == 32) putSample<float>(buffer, index, v);
    else putSample<double>(buffer, index, v);
  } else if (p.format == SAMPLEFORMAT_INT) {
    if (p.bits == 8) putSample<int8_t>(buffer, index, v);
    else if (p.bits == 16) putSample<int16_t>(buffer, index, v);
    else putSample<int32_t>(buffer, index, v);
  } else {
    if (p.bits == 8) putSample<uint8_t>(buffer, index, v);
    else if (p.bits == 16) putSample<uint16_t>(buffer, index, v);
    else putSample<uint32_t>(buffer, index, v);
  }
}

// Strips of 5 rows or tiles of 16 x 16, so that images of odd sizes end in
// partial ones.
void writeTiff(const std::string& path, const std::vector<pageSpec>& pages) {
  // The b here is libtiff's own mode letter for a big-endian file, not stdio's for binary. An
  // empty page list is tested first because pages[0] would not exist.
  TIFF* tif = TIFFOpen(path.c_str(), !pages.empty() && pages[0].bigEndian ? "wb" : "w");
  ASSERT_TRUE(tif);
  for (const pageSpec& p : pages) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, p.samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, p.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, p.format);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, p.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, p.samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION,
                 p.compression ? p.compression : p.tiled ? COMPRESSION_LZW : COMPRESSION_NONE);
    // The predictor tag belongs to codecs such as LZW and Deflate, so libtiff accepts it only
    // after the compression has been set.
    if (p.predictor != 1) TIFFSetField(tif, TIFFTAG_PREDICTOR, p.predictor);
    if (pages.size() > 1) TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    // A strip is treated as a chunk as wide as the image, so one set of loops serves strips and
    // tiles; for strips the loop over left runs once.
    const uint32_t cw = p.tiled ? p.tileSide : p.width, ch = p.tiled ? p.tileSide : p.rowsPerStrip;
    if (p.tiled) {
      TIFFSetField(tif, TIFFTAG_TILEWIDTH, cw);
      TIFFSetField(tif, TIFFTAG_TILELENGTH, ch);
    } else {
      TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, ch);
    }
    // Separate planes give one round per sample, with one sample in each pixel of a chunk;
    // interleaved data gives a single round with all samples side by side.
    const int planes = p.separate ? p.samples : 1, per = p.separate ? 1 : p.samples;
    for (int plane = 0; plane < planes; plane++) {
      // For 37 x 23 pixels, strips of 5 rows start at rows 0, 5, 10, 15 and 20, and 16 x 16 tiles
      // at columns 0, 16 and 32 of rows 0 and 16, six in all.
      for (uint32_t top = 0; top < p.height; top += ch) {
        for (uint32_t left = 0; left < p.width; left += cw) {
          // Zeros fill the part of an edge tile that lies beyond the image, since the loops below
          // stop at its width and height.
          std::vector<unsigned char> chunk((size_t)cw * ch * per * (p.bits / 8), 0);
          for (uint32_t r = 0; r < ch && top + r < p.height; r++)
            for (uint32_t c = 0; c < cw && left + c < p.width; c++)
              for (int s = 0; s < per; s++)
                putAny(p, chunk, ((size_t)r * cw + c) * per + s,
                       p.value(p.separate ? plane : s, left + c, top + r));
          // A tile is written whole even at the edge, but the last strip holds just the rows that
          // are left: 23 - 20 = 3 of 5, which for one 16-bit sample makes 37 * 3 * 2 = 222 bytes.
          uint32_t rows = p.tiled ? ch : std::min(ch, p.height - top);
          tmsize_t bytes = p.tiled ? (tmsize_t)chunk.size()
                                   : (tmsize_t)((size_t)cw * rows * per * (p.bits / 8));
          tmsize_t written =
              p.tiled ? TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, left, top, 0, plane),
                                             chunk.data(), bytes)
                      : TIFFWriteEncodedStrip(tif, TIFFComputeStrip(tif, top, plane),
                                              chunk.data(), bytes);
          ASSERT_EQ(written, bytes);
        }
      }
    }
    ASSERT_TRUE(TIFFWriteDirectory(tif));
  }
  TIFFClose(tif);
}

const double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(TiffTest, SampleTypesPlanesTilesAndPagesReadBackExactly) {
  auto ramp = [](int s, int x, int y) { return (double)(s * 1000 + y * 37 + x); };
  struct Case {
    const char* what;
    std::vector<pageSpec> pages;
    std::vector<std::string> types;
    double lowest, highest;  // of the last channel
  } cases[] = {
      {"8-bit grey, strips", {{37, 23, 1, 8, SAMPLEFORMAT_UINT, false, false,
                               [](int, int x, int y) { return (double)((x * 7 + y) % 256); }}},
       {"8-bit"}, 0, 255},
      {"16-bit RGB", {{37, 23, 3, 16, SAMPLEFORMAT_UINT, false, false,
                       [](int s, int x, int y) { return s * 20000.0 + y * 600 + x * 10; }}},
       {"16-bit", "16-bit", "16-bit"}, 40000, 40000 + 22 * 600 + 360},
      {"16-bit, two samples in separate planes, tiled",
       {{37, 23, 2, 16, SAMPLEFORMAT_UINT, true, true, ramp}}, {"16-bit", "16-bit"}, 1000,
       1000 + 22 * 37 + 36},
      {"signed 16-bit", {{37, 23, 1, 16, SAMPLEFORMAT_INT, false, false,
                          [](int, int x, int y) { return -3000.0 + x * 100 + y; }}},
       {"16-bit signed"}, -3000, 600 + 22},
      {"32-bit float with NaN", {{37, 23, 1, 32, SAMPLEFORMAT_IEEEFP, false, false,
                                  [](int, int x, int y) { return x == 3 ? NaN : x * 0.5 - y; }}},
       {"32-bit float"}, -22, 18},
      {"64-bit float, 4 samples, tiled",
       {{37, 23, 4, 64, SAMPLEFORMAT_IEEEFP, false, true,
         [](int s, int x, int y) { return s + x * 1e-3 + y * 1e3; }}},
       {"64-bit float", "64-bit float", "64-bit float", "64-bit float"}, 3, 3 + 36e-3 + 22e3},
      {"three pages of different types",
       {{37, 23, 1, 8, SAMPLEFORMAT_UINT, false, false,
         [](int, int x, int y) { return (double)((y * 37 + x) % 256); }},
        {37, 23, 2, 32, SAMPLEFORMAT_UINT, true, false,
         [](int s, int x, int y) { return 4e9 + s * 1000 + y * 37 + x; }},
        {37, 23, 1, 8, SAMPLEFORMAT_INT, false, true,
         [](int, int x, int y) { return (double)(x - y - 10); }}},
       {"8-bit", "32-bit", "32-bit", "8-bit signed"}, -32, 26},
      {"tiles larger than the image, with a predictor",
       {{37, 23, 2, 16, SAMPLEFORMAT_UINT, false, true, ramp, COMPRESSION_LZW, 2, 5, false, 64}},
       {"16-bit", "16-bit"}, 1000, 1000 + 22 * 37 + 36},
  };
  for (const Case& c : cases) {
    std::string path = tempPath("read.tif");
    writeTiff(path, c.pages);
    channelImage image;
    std::string error;
    ASSERT_TRUE(loadImageFile(path.c_str(), image, error)) << c.what << ": " << error;
    EXPECT_EQ(image.width, 37) << c.what;
    EXPECT_EQ(image.height, 23) << c.what;
    ASSERT_EQ(image.channelCount(), (int)c.types.size()) << c.what;
    int channel = 0;
    for (const pageSpec& p : c.pages) {
      for (int s = 0; s < p.samples; s++, channel++) {
        EXPECT_EQ(image.typeName(channel), c.types[channel]) << c.what;
        for (int y = 0; y < 23; y++)
          for (int x = 0; x < 37; x++) {
            double expected = p.value(s, x, y), got = image.value(channel, y * 37 + x);
            // The file holds a float, so the expected double has to go through the same rounding
            // before an exact comparison.
            if (p.format == SAMPLEFORMAT_IEEEFP && p.bits == 32) expected = (float)expected;
            if (isnan(expected)) {
              EXPECT_TRUE(isnan(got)) << c.what;
            } else {
              ASSERT_EQ(got, expected) << c.what << " channel " << channel << " at " << x
                                       << "," << y;
            }
          }
      }
    }
    double lo, hi;
    // After the loop, channel is one past the last. In the float case column 3 is NaN, and the
    // range must pass over it: -22 comes from column 0 of row 22, and 18 from column 36 of row 0.
    image.channelRange(channel - 1, lo, hi);
    EXPECT_DOUBLE_EQ(lo, c.lowest) << c.what;
    EXPECT_DOUBLE_EQ(hi, c.highest) << c.what;
    unlink(path.c_str());
  }
}

// The threads that share a page each read whole strips or tiles: rows of one
// plane straight into it, rows of several samples taken apart a strip at a
// time, a large coded strip a row at a time. Every layout must come out as
// one thread reading it gives it, whichever thread reads which part.
TEST(TiffTest, EveryLayoutReadsAlikeOnAnyNumberOfThreads) {
  // Large enough in strips and tiles that every thread gets some.
  const uint32_t W = 301, H = 203;
  auto ramp = [](int s, int x, int y) { return (double)((s * 5000 + y * 97 + x * 3) % 65536); };
  // The remainder keeps the sign of what is divided in C++, so the values lie between -119 and 119
  // and fit a signed byte.
  auto signedRamp = [](int s, int x, int y) { return (double)((s * 40 + y * 3 - x) % 120); };
  // The sine leaves digits a float cannot hold, so the comparison below narrows the expected value
  // first for 32-bit pages.
  auto wave = [](int s, int x, int y) { return s - 2.5 + sin(x * 0.3) * 1e3 + y * 0.125; };
  const uint16_t none = COMPRESSION_NONE, lzw = COMPRESSION_LZW, deflate = COMPRESSION_ADOBE_DEFLATE;
  auto other = [](int s, int x, int y) { return (double)((s + 1) * 7 + x * y % 50); };
  struct Case {
    const char* what;
    std::vector<pageSpec> pages;
  } cases[] = {
      {"two 16-bit bands interleaved, uncoded strips",
       {{W, H, 2, 16, SAMPLEFORMAT_UINT, false, false, ramp, none}}},
      {"two 16-bit bands interleaved, one deflated strip with a predictor, read a row at a time",
       {{W, H, 2, 16, SAMPLEFORMAT_UINT, false, false, ramp, deflate, PREDICTOR_HORIZONTAL, H}}},
      {"two big-endian 16-bit planes, LZW strips with a predictor, each straight into its plane",
       {{W, H, 2, 16, SAMPLEFORMAT_UINT, true, false, ramp, lzw, PREDICTOR_HORIZONTAL, 5, true}}},
      {"big-endian 16-bit, uncoded strips straight into the plane",
       {{W, H, 1, 16, SAMPLEFORMAT_UINT, false, false, ramp, none, 1, 3, true}}},
      // Not big-endian: libtiff 4.5 writes such a file with its bytes swapped.
      {"two float bands interleaved, deflated tiles, the float predictor",
       {{W, H, 2, 32, SAMPLEFORMAT_IEEEFP, false, true, wave, deflate, PREDICTOR_FLOATINGPOINT}}},
      {"two big-endian float bands interleaved, deflated strips",
       {{W, H, 2, 32, SAMPLEFORMAT_IEEEFP, false, false, wave, deflate, 1, 5, true}}},
      {"three big-endian doubles, separate LZW tiles",
       {{W, H, 3, 64, SAMPLEFORMAT_IEEEFP, true, true, wave, lzw, 1, 5, true}}},
      {"three signed 8-bit samples interleaved, PackBits strips",
       {{W, H, 3, 8, SAMPLEFORMAT_INT, false, false, signedRamp, COMPRESSION_PACKBITS, 1, 4}}},
      {"two 32-bit planes, one deflated strip each, read a row at a time",
       {{W, H, 2, 32, SAMPLEFORMAT_UINT, true, false, ramp, deflate, PREDICTOR_HORIZONTAL, H}}},
      {"two 16-bit pages, a band each, uncoded strips",
       {{W, H, 1, 16, SAMPLEFORMAT_UINT, false, false, ramp, none},
        {W, H, 1, 16, SAMPLEFORMAT_UINT, false, false, other, none}}},
      {"an 8-bit page, then two float planes in deflated strips read a row at a time",
       {{W, H, 1, 8, SAMPLEFORMAT_UINT, false, false, other, none},
        {W, H, 2, 32, SAMPLEFORMAT_IEEEFP, true, false, wave, deflate, 1, H}}},
  };
  for (const Case& c : cases) {
    const std::string path = tempPath("layout.tif");
    writeTiff(path, c.pages);
    // Every page shared out; every coded strip read a row at a time, then
    // every one whole.
    for (unsigned threads : {1u, 2u, 3u, 8u})
    for (size_t wholeStrip : {(size_t)64, (size_t)1 << 20}) {
      // 64 bytes is less than any strip here decodes to, and 1 MiB is more than the largest, 301 *
      // 203 * 4 = 244,412 bytes, so the two limits put each coded strip first on one path and then
      // on the other. With four thread counts each file is loaded eight times.
      const tiffReadPlan plan = {threads, 0, wholeStrip};
      channelImage image;
      std::string error;
      ASSERT_TRUE(loadTiffFile(path.c_str(), image, error, plan))
          << c.what << ", " << threads << " threads, " << wholeStrip << ": " << error;
      int channel = 0;
      for (const pageSpec& p : c.pages)
        for (int s = 0; s < p.samples; s++, channel++)
          for (uint32_t y = 0; y < p.height; y++)
            for (uint32_t x = 0; x < p.width; x++) {
              double expected = p.value(s, x, y);
              if (p.bits == 32 && p.format == SAMPLEFORMAT_IEEEFP) expected = (float)expected;
              ASSERT_EQ(image.value(channel, y * p.width + x), expected)
                  << c.what << ", " << threads << " threads, channel " << channel << " at " << x
                  << "," << y;
            }
      EXPECT_EQ(image.channelCount(), channel) << c.what;
    }
    unlink(path.c_str());
  }
}

// Of 100 pixels, channel 0 loses column 0 (10 pixels) and channel 1 loses columns 5 to 9 of row 9
// (5 pixels). The two sets do not overlap, so 15 are left out and 85 remain.
TEST(TiffTest, NonFinitePixelsAreLeftOutAndSaidSo) {
  std::string path = tempPath("nan.tif");
  const double inf = std::numeric_limits<double>::infinity();
  writeTiff(path, {{10, 10, 2, 32, SAMPLEFORMAT_IEEEFP, false, false, [=](int s, int x, int y) {
                      if (s == 0 && x == 0) return NaN;         // 10 pixels
                      if (s == 1 && y == 9 && x > 4) return inf;  // 5 more
                      return s * 100.0 + x + y * 0.5;
                    }}});
  channelImage image;
  std::string error;
  ASSERT_TRUE(loadImageFile(path.c_str(), image, error)) << error;
  viewerIO io;
  io.setImage(image);
  static std::string reported;
  io.report = [](const char* m) { reported = m; };
  std::vector<BHPoint> points;
  double minX, minY, maxX, maxY;
  io.subsetForBH(points, 0, 1, minX, minY, maxX, maxY);
  EXPECT_EQ(points.size(), 85u);
  EXPECT_EQ(reported,
            "Channels 0 and 1: 85 points. 15 pixels left out as not finite.");
  // Column 0 is gone, so the least x is at column 1 of row 0; the greatest is at column 9 of row
  // 8, 9 + 4 = 13.
  EXPECT_EQ(minX, 1);
  EXPECT_EQ(maxX, 9 + 4);  // (9, 9) is left out: infinite in channel 1
  // A pixel bad in one channel is left out of both: channel 1 holds 100 at column 0 of row 0, but
  // channel 0 is NaN there, so the least y is 101.
  EXPECT_EQ(minY, 101);
  EXPECT_EQ(maxY, 100 + 9 + 4);
  for (const BHPoint& p : points) EXPECT_TRUE(isfinite(p.x) && isfinite(p.y));
  unlink(path.c_str());
}

// Raw TIFF bytes, little-endian, one IFD of SHORT and LONG entries.
std::string tiffBytes(std::vector<std::vector<uint32_t>> entries, const std::string& data) {
  auto le = [](uint32_t v, int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += (char)((v >> (8 * i)) & 0xff);
    return s;
  };
  // Header 8 bytes, entry count 2, 12 for each entry, and 4 for the offset of a next directory.
  // grey8's ten entries put the pixel data at byte 8 + 2 + 120 + 4 = 134.
  uint32_t dataOffset = 8 + 2 + 12 * (uint32_t)entries.size() + 4;
  std::string ifd = le((uint32_t)entries.size(), 2);
  for (auto& e : entries) {
    if (e[0] == 273) e[3] = dataOffset;  // StripOffsets
    // A directory entry is tag, type, count and value. Writing the value in four bytes also suits
    // a SHORT: with the low byte first, its two bytes come first in the field and the rest is
    // zero. The count is written as 1 whatever the list says.
    ifd += le(e[0], 2) + le(e[1], 2) + le(1, 4) + le(e[3], 4);
  }
  // The length is given because the literal holds a zero byte, which would otherwise end the
  // string after three characters. The zero after the directory says that no other follows.
  return std::string("II*\0", 4) + le(8, 4) + ifd + le(0, 4) + data;
}

// One strip holds the whole image. A byteCount of 0 means the size worked out from the dimensions,
// e.g. 16 * 4 * 12 / 8 = 96 for the 12-bit case; the product is in 32 bits, so the 200000 x 200000
// case gives its own. The entries stand in rising tag order, as TIFF demands.
std::vector<std::vector<uint32_t>> grey8(uint32_t w, uint32_t h, uint32_t bits = 8,
                                         uint32_t format = 1, uint32_t byteCount = 0) {
  const uint32_t SHORT = 3, LONG = 4;
  return {{256, LONG, 1, w},   {257, LONG, 1, h},      {258, SHORT, 1, bits},
          {259, SHORT, 1, 1},  {262, SHORT, 1, 1},     {273, LONG, 1, 0},
          {277, SHORT, 1, 1},  {278, LONG, 1, h},
          {279, LONG, 1, byteCount ? byteCount : w * h * bits / 8},
          {339, SHORT, 1, format}};
}

TEST(TiffTest, BadFilesAreRefusedWithWhatIsWrong) {
  std::string good = tempPath("good.tif");
  writeTiff(good, {{37, 23, 1, 16, SAMPLEFORMAT_UINT, false, false,
                    [](int, int x, int y) { return (double)(x + y); }}});
  FILE* f = fopen(good.c_str(), "rb");
  std::string goodBytes(8000, '\0');
  goodBytes.resize(fread(&goodBytes[0], 1, goodBytes.size(), f));
  fclose(f);
  std::string differentPages = tempPath("pages.tif");
  writeTiff(differentPages, {{37, 23, 1, 8, SAMPLEFORMAT_UINT, false, false,
                              [](int, int, int) { return 1.0; }},
                             {20, 20, 1, 8, SAMPLEFORMAT_UINT, false, false,
                              [](int, int, int) { return 2.0; }}});
  struct Case { const char* what; std::string bytes; const char* errorStart; } cases[] = {
      {"zero width", tiffBytes(grey8(0, 4), std::string(16, 'x')),
       "the TIFF data is corrupt or truncated"},
      {"data cut short", tiffBytes(grey8(40, 40), std::string(100, 'x')),
       "the TIFF data is corrupt or truncated"},
      {"a header and nothing else", std::string("II*\0\x08\0\0\0", 8),
       "the TIFF data is corrupt or truncated"},
      {"half a file", goodBytes.substr(0, goodBytes.size() / 2),
       "the TIFF data is corrupt or truncated"},
      {"1-bit", tiffBytes(grey8(16, 4, 1), std::string(8, 'x')),
       "unsupported TIFF sample format: 1-bit unsigned integer"},
      {"12-bit", tiffBytes(grey8(16, 4, 12), std::string(96, 'x')),
       "unsupported TIFF sample format: 12-bit unsigned integer"},
      {"16-bit float", tiffBytes(grey8(4, 4, 16, 3), std::string(32, 'x')),
       "unsupported TIFF sample format: 16-bit floating point"},
      {"complex", tiffBytes(grey8(4, 4, 32, 5), std::string(64, 'x')),
       "unsupported TIFF sample format: 32-bit complex or undefined"},
      {"too large for memory", tiffBytes(grey8(200000, 200000, 8, 1, 0xffffffffu), std::string(16, 'x')),
       "the image is too large: 200000 x 200000 pixels would need"},
  };
  for (const Case& c : cases) {
    std::string path = tempPath("bad.tif");
    f = fopen(path.c_str(), "wb");
    fwrite(c.bytes.data(), 1, c.bytes.size(), f);
    fclose(f);
    // As long as such an image's coded data could be (sparse: no disk used).
    if (strcmp(c.what, "too large for memory") == 0) {
      // Here truncate makes the file longer, to 12 MiB, with zeros after the few bytes written;
      // the error expected is the one about size, not the one about truncated data.
      ASSERT_EQ(truncate(path.c_str(), 12 << 20), 0);
    }
    channelImage image;
    // A mark: a refused load must leave the caller's image as it was, which is checked by finding
    // the 9 again.
    image.width = 9;
    std::string error;
    EXPECT_FALSE(loadImageFile(path.c_str(), image, error)) << c.what;
    EXPECT_EQ(error.substr(0, strlen(c.errorStart)), c.errorStart) << c.what << ": " << error;
    EXPECT_EQ(image.width, 9) << c.what << ": the image it had was touched";
    unlink(path.c_str());
  }
  channelImage image;
  std::string error;
  EXPECT_FALSE(loadImageFile(differentPages.c_str(), image, error));
  EXPECT_EQ(error, "its pages differ in size: page 1 is 37 x 23, page 2 is 20 x 20");
  unlink(good.c_str());
  unlink(differentPages.c_str());
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST(TiffTest, ALimitOnTheDataOfTheProcessBoundsTheSize) {
  // 6000 x 6000 8-bit, which the viewer needs about 300 MB to open; the
  // limit leaves 300 MB, less than that with the headroom. Tiles of zeros
  // keep the file small.
  const std::string path = tempPath("limited.tif");
  writeTiff(path, {{6000, 6000, 1, 8, SAMPLEFORMAT_UINT, false, true,
                    [](int, int, int) { return 0.0; }}});
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_DATA, &saved), 0);
  struct rlimit limit = saved;
  // The limit is set from what the process uses at this moment, so what earlier tests have
  // allocated does not change the room left for this load.
  limit.rlim_cur = (rlim_t)(dataBytes() + 300e6);
  // A soft limit above the hard one would be refused by setrlimit, so the test is skipped; the
  // process's limit is still untouched at this point.
  if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < limit.rlim_cur) GTEST_SKIP();
  ASSERT_EQ(setrlimit(RLIMIT_DATA, &limit), 0);
  channelImage image;
  std::string error;
  bool loaded = loadImageFile(path.c_str(), image, error);
  // The old limit comes back before the expectations run, since reporting a failure allocates
  // memory and later tests may share the process.
  setrlimit(RLIMIT_DATA, &saved);
  EXPECT_FALSE(loaded);
  EXPECT_TRUE(std::regex_match(error, std::regex("the image is too large: 6000 x 6000 pixels "
                                                 "need 184 MB of memory; [0-9]+ MB is available")))
      << error;
  unlink(path.c_str());
}

// A grey image whose every tile is `tile` as it stands in the file, coded
// as `compression` says: whatever the tiles' size claims, the file is small.
void writeTileClaim(const std::string& path, uint32_t width, uint32_t height, uint16_t bits,
                    uint16_t format, uint32_t tileW, uint32_t tileH, uint16_t compression,
                    const std::string& tile) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_TRUE(tif);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, format);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  TIFFSetField(tif, TIFFTAG_TILEWIDTH, tileW);
  TIFFSetField(tif, TIFFTAG_TILELENGTH, tileH);
  // The number of tiles follows from the sizes set above. TIFFWriteRawTile stores the bytes
  // without coding them, so a tile of 65536 x 65536 pixels can stand in the file as 256 bytes.
  for (uint32_t t = 0; t < TIFFNumberOfTiles(tif); t++)
    ASSERT_EQ(TIFFWriteRawTile(tif, t, (void*)tile.data(), (tmsize_t)tile.size()),
              (tmsize_t)tile.size());
  ASSERT_TRUE(TIFFWriteDirectory(tif));
  TIFFClose(tif);
}

std::string deflated(size_t zeros) {
  std::vector<unsigned char> in(zeros, 0);
  // compress takes size as the room in out and gives back the length it used. compressBound is the
  // most that length can be, so the output fits, and the cut at the end drops the rest.
  uLongf size = compressBound(in.size());
  std::string out(size, '\0');
  compress((Bytef*)&out[0], &size, in.data(), in.size());
  return out.substr(0, size);
}

// What loading `path` on sixteen threads says in a process whose data
// segment may grow by only `room` bytes: "loaded", or why not.
std::string loadWithLittleRoom(const std::string& path, double room) {
  return withDataRoom(room, [&]() -> std::string {
    channelImage image;
    std::string error;
    const tiffReadPlan plan = {16, 1024, (size_t)1 << 20};
    // A failed allocation gets a text of its own, which no case expects: a layout too large has to
    // be refused by the reader's own reckoning, not by running out of memory on the way.
    try {
      return loadTiffFile(path.c_str(), image, error, plan) ? "loaded" : error;
    } catch (const std::bad_alloc&) {
      return "ran out of memory";
    }
  });
}

// Tiles may be larger than the image, and a file may claim them vast: the
// reader decodes no more of a tile than the image holds, and refuses a
// layout that would need far more than that before it allocates anything,
// so a file of a few kilobytes never takes gigabytes.
TEST(TiffTest, TilesThatClaimVastSizesTakeNoMoreThanTheImageHolds) {
  struct Case {
    const char* what;
    uint32_t width, height;
    uint16_t bits, format;
    // A tile of 262144 x 1024 floats takes 262144 * 1024 * 4 = 1,073,741,824 bytes, the 1.1 GB of
    // the message. Tiles of 983040 x 16 bytes take 15.7 MB each, and sixteen of them 252 MB, more
    // than the 200 MB of room. The 16384 x 16384 tile loads, because the image reaches into its
    // first 16 rows alone: 16384 * 16 * 4 is 1 MiB.
    uint32_t tileW, tileH;
    uint16_t compression;
    std::string tile;
    const char* error;
  } cases[] = {
      {"4 GB tiles of a 16 x 16 image, their data cut short", 16, 16, 8, SAMPLEFORMAT_UINT,
       65536, 65536, COMPRESSION_NONE, std::string(256, 'x'),
       "the TIFF data is corrupt or truncated"},
      {"a 256 x 6250 float image in 1 GB tiles", 256, 6250, 32, SAMPLEFORMAT_IEEEFP, 262144,
       1024, COMPRESSION_NONE, std::string(1100, '\0'),
       "unsupported TIFF: tiles of 262144 x 1024 pixels, 1.1 GB each to decode, for a 256 x "
       "6250 image"},
      {"the same deflated", 256, 6250, 32, SAMPLEFORMAT_IEEEFP, 262144, 1024,
       COMPRESSION_ADOBE_DEFLATE, deflated((size_t)262144 * 4 * 2),
       "unsupported TIFF: tiles of 262144 x 1024 pixels, 1.1 GB each to decode, for a 256 x "
       "6250 image"},
      {"16 MB tiles of a 1 MB image, one for each of 16 threads", 256, 4096, 8,
       SAMPLEFORMAT_UINT, 983040, 16, COMPRESSION_NONE, std::string(64, 'x'),
       "the image is too large: 256 x 4096 pixels need"},
      {"1 GB tiles of a 16 x 16 image, deflated zeros for its rows", 16, 16, 32,
       SAMPLEFORMAT_IEEEFP, 16384, 16384, COMPRESSION_ADOBE_DEFLATE,
       deflated((size_t)16384 * 16 * 4), "loaded"},
  };
  for (const Case& c : cases) {
    const std::string path = tempPath("claim.tif");
    writeTileClaim(path, c.width, c.height, c.bits, c.format, c.tileW, c.tileH, c.compression,
                   c.tile);
    const std::string said = loadWithLittleRoom(path, 200e6);
    EXPECT_EQ(said.substr(0, strlen(c.error)), c.error) << c.what << ": " << said;
    unlink(path.c_str());
  }
}
#endif

std::string fileBytes(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  std::string bytes(1 << 20, '\0');
  bytes.resize(f ? fread(&bytes[0], 1, bytes.size(), f) : 0);
  if (f) fclose(f);
  return bytes;
}

// Writes `value` over the `n` bytes at `at` of the first directory's entry
// for `tag` (0: the tag, 4: the count), in a classic TIFF of either order.
void patchEntry(std::string& bytes, uint16_t tag, int at, uint32_t value, int n) {
  const bool bigEndian = bytes[0] == 'M';
  // i counts bytes from the least significant. In a big-endian field of 4 the lowest byte is at
  // place 3, in a little-endian one at place 0, so reading and writing can use the same loops for
  // either order.
  auto place = [&](int i, int length) { return bigEndian ? length - 1 - i : i; };
  auto number = [&](size_t from, int length) {
    uint32_t v = 0;
    for (int i = length - 1; i >= 0; i--)
      v = v << 8 | (unsigned char)bytes[from + place(i, length)];
    return v;
  };
  // Bytes 4 to 7 of the header hold the offset of the first directory, which opens with its number
  // of entries in two bytes; the entries follow at 12 bytes each.
  const uint32_t directory = number(4, 4), entries = number(directory, 2);
  for (uint32_t e = 0; e < entries; e++) {
    const size_t entry = directory + 2 + 12 * e;
    if (number(entry, 2) != tag) continue;
    // Offsets 0, 2, 4 and 8 within an entry are its tag, type, count and value. The first match
    // ends the search, and a tag the directory does not have leaves the bytes as they were.
    for (int i = 0; i < n; i++) bytes[entry + at + place(i, n)] = (char)(value >> (8 * i));
    return;
  }
}

// Fewer offsets or byte counts than chunks: libtiff pads them with zeros and
// only warns, and the chunks would read the file's header as pixels. More
// than there are chunks, or a tag no one knows, leave the image as it is.
TEST(TiffTest, AFileWithFewerChunkOffsetsThanChunksIsRefused) {
  const std::string good = tempPath("chunks.tif");
  auto value = [](int, int x, int y) { return (double)(x + y + 100); };
  writeTiff(good, {{37, 23, 1, 8, SAMPLEFORMAT_UINT, false, false, value}});  // 5 strips
  const std::string strips = fileBytes(good);
  writeTiff(good, {{37, 23, 1, 8, SAMPLEFORMAT_UINT, false, true, value}});  // 3 x 2 tiles
  const std::string tiles = fileBytes(good);
  // SampleFormat, the last entry, made one no one knows: the default it
  // then takes is what it said.
  std::string unknownTag = strips;
  patchEntry(unknownTag, TIFFTAG_SAMPLEFORMAT, 0, 65000, 2);
  struct Case {
    const char* what;
    std::string bytes;
    uint16_t tag, tag2;
    uint32_t count;
    const char* error;
  } cases[] = {
      {"StripOffsets of 3 strips of 5", strips, 273, 0, 3,
       "the TIFF data is corrupt or truncated (StripOffsets has fewer entries than the image "
       "has strips)"},
      {"StripByteCounts of 3", strips, 279, 0, 3,
       "the TIFF data is corrupt or truncated (StripByteCounts has fewer entries than the "
       "image has strips)"},
      {"both of 4", strips, 273, 279, 4,
       "the TIFF data is corrupt or truncated (StripOffsets has fewer entries than the image "
       "has strips)"},
      {"TileOffsets of 5 tiles of 6", tiles, 324, 0, 5,
       "the TIFF data is corrupt or truncated (TileOffsets has fewer entries than the image "
       "has tiles)"},
      {"both of 6, one more than the strips", strips, 273, 279, 6, ""},
      {"a tag no one knows", unknownTag, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    std::string bytes = c.bytes;
    // Offset 4 is the entry's count. The values it refers to stay where they are; just the number
    // claimed changes, here from 5 strips or 6 tiles.
    if (c.tag) patchEntry(bytes, c.tag, 4, c.count, 4);
    if (c.tag2) patchEntry(bytes, c.tag2, 4, c.count, 4);
    const std::string path = tempPath("fewer.tif");
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    channelImage image;
    std::string error;
    const bool loaded = loadImageFile(path.c_str(), image, error);
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(loaded, !*c.error) << c.what;
    if (loaded) {
      EXPECT_EQ(image.value(0, 22 * 37 + 36), 36 + 22 + 100) << c.what;
    }
    unlink(path.c_str());
  }
  unlink(good.c_str());
}

// Adds to the TIFF at `path` a tag of no meaning that `set` gives values of
// `info`'s type, then, once `patch` has changed its entry, makes it
// GDAL_NODATA, which libtiff would only write as text.
bool writeAsNoData(const std::string& path, const TIFFFieldInfo& info,
                   const std::function<void(TIFF*)>& set,
                   const std::function<void(std::string&)>& patch = {}) {
  TIFF* tif = TIFFOpen(path.c_str(), "r+");
  if (!tif) return false;
  // Tells libtiff the type and count of the tag for this handle; without that, TIFFSetField would
  // refuse it.
  TIFFMergeFieldInfo(tif, &info, 1);
  set(tif);
  const bool rewritten = TIFFRewriteDirectory(tif);
  TIFFClose(tif);
  // Read after TIFFClose, so that the bytes include the rewritten directory and the header that
  // points to it, which is the one patchEntry follows.
  std::string bytes = fileBytes(path);
  // patch runs while the entry still carries info's tag, by which it finds the entry. The new tag
  // 42113 comes last; it is above the tags writeTiff sets, so the directory stays in rising order.
  if (patch) patch(bytes);
  patchEntry(bytes, info.field_tag, 0, 42113, 2);
  FILE* f = fopen(path.c_str(), "wb");
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  return rewritten;
}

// GDAL writes GDAL_NODATA as text; other tools write the number itself,
// in any numeric type, which is read as that number. Pixel 0 holds it.
TEST(TiffTest, ANoDataValueStoredAsANumberIsThatNumber) {
  const uint16_t UINT = SAMPLEFORMAT_UINT, INT = SAMPLEFORMAT_INT, FLOAT = SAMPLEFORMAT_IEEEFP;
  struct Case {
    const char* what;
    uint16_t bits, format;
    TIFFDataType type;
    double noData;
    bool bigEndian;
  } cases[] = {
      {"SHORT 255, 8-bit", 8, UINT, TIFF_SHORT, 255, false},
      {"LONG 65535, 16-bit", 16, UINT, TIFF_LONG, 65535, false},
      {"SLONG -9999, 16-bit signed", 16, INT, TIFF_SLONG, -9999, false},
      {"SLONG -9999, 16-bit signed, big-endian", 16, INT, TIFF_SLONG, -9999, true},
      {"DOUBLE -9999, 16-bit signed", 16, INT, TIFF_DOUBLE, -9999, false},
      {"DOUBLE, the lowest float", 32, FLOAT, TIFF_DOUBLE, -FLT_MAX, false},
      {"DOUBLE, the lowest float, big-endian", 32, FLOAT, TIFF_DOUBLE, -FLT_MAX, true},
      {"FLOAT -9999.5, 64-bit float", 64, FLOAT, TIFF_FLOAT, -9999.5, false},
  };
  for (const Case& c : cases) {
    const std::string path = tempPath("numeric-nodata.tif");
    // The value function returns the no-data value at pixel 0 alone, where x + y is 0; the others
    // hold x + y. The tail 0, 1, 5 repeats the defaults so that the byte order can be given by
    // position.
    writeTiff(path, {{4, 3, 1, c.bits, c.format, false, false,
                      [&](int, int x, int y) { return x + y ? x + y : c.noData; },
                      0, 1, 5, c.bigEndian}});
    // One value read, one written, and no count passed along with it: TIFFSetField then takes the
    // value itself as an argument.
    const TIFFFieldInfo info = {65000, 1, 1, c.type, FIELD_CUSTOM, 1, 0, (char*)"numeric"};
    ASSERT_TRUE(writeAsNoData(path, info, [&](TIFF* tif) {
      // The value goes through a variable argument list, where libtiff fetches the C type that
      // belongs to the tag's type, so the argument must have that type: a double for FLOAT too,
      // and an int for SHORT, as both are promoted on the way.
      if (c.type == TIFF_FLOAT || c.type == TIFF_DOUBLE) TIFFSetField(tif, 65000, c.noData);
      else if (c.type == TIFF_SLONG) TIFFSetField(tif, 65000, (int32_t)c.noData);
      else if (c.type == TIFF_LONG) TIFFSetField(tif, 65000, (uint32_t)c.noData);
      else TIFFSetField(tif, 65000, (int)c.noData);
    })) << c.what;
    channelImage image;
    std::string error;
    ASSERT_TRUE(loadImageFile(path.c_str(), image, error)) << c.what << ": " << error;
    EXPECT_EQ(image.loadNotes, "") << c.what;
    ASSERT_TRUE(image.hasNoData(0)) << c.what;
    EXPECT_EQ(*image.noData[0], c.bits == 32 ? (float)c.noData : c.noData) << c.what;
    EXPECT_TRUE(image.isNoData(0, image.value(0, 0))) << c.what;
    EXPECT_FALSE(image.isNoData(0, image.value(0, 1))) << c.what;
    unlink(path.c_str());
  }
}

// A GDAL_NODATA of a numeric type that holds a fraction is that number;
// one that holds no single number is ignored with a note, not silently.
// Written as two LONGs, the layout of a fraction, then retyped or recounted.
TEST(TiffTest, ANoDataValueStoredAsNumbersThatAreNotOneIsSaidToBeIgnored) {
  const uint16_t INT = SAMPLEFORMAT_INT, FLOAT = SAMPLEFORMAT_IEEEFP;
  const double none = NAN;
  struct Case {
    const char* what;
    uint16_t bits, format;
    // Two LONGs take the same 8 bytes as one RATIONAL: numerator, then denominator, so after
    // patching 9999 and 2 read as 4999.5. A negative numerator is stored as its unsigned bit
    // pattern, which SRATIONAL reads as signed again.
    uint32_t values[2];
    uint16_t type;  // the entry's type once patched
    uint32_t count;
    double noData;  // NaN: none
    const char* notes;
    bool bigEndian;
  } cases[] = {
      {"RATIONAL 9999/2, 64-bit float", 64, FLOAT, {9999, 2}, TIFF_RATIONAL, 1, 4999.5, "", false},
      {"SRATIONAL -9999/1, 16-bit signed", 16, INT, {(uint32_t)-9999, 1}, TIFF_SRATIONAL, 1, -9999,
       "", false},
      {"SRATIONAL -9999/2, 64-bit float, big-endian", 64, FLOAT, {(uint32_t)-9999, 2},
       TIFF_SRATIONAL, 1, -4999.5, "", true},
      {"RATIONAL 1/0", 16, INT, {1, 0}, TIFF_RATIONAL, 1, none,
       "GDAL_NODATA is not a number: ignored.", false},
      {"two LONGs", 16, INT, {5, 6}, TIFF_LONG, 2, none,
       "GDAL_NODATA holds 2 numbers, not one: ignored.", false},
      {"no DOUBLE", 16, INT, {5, 6}, TIFF_DOUBLE, 0, none,
       "GDAL_NODATA holds 0 numbers, not one: ignored.", false},
  };
  for (const Case& c : cases) {
    const std::string path = tempPath("fraction-nodata.tif");
    writeTiff(path, {{4, 3, 1, c.bits, c.format, false, false,
                      [](int, int x, int y) { return x + y ? x + y : -9999; }, 0, 1, 5,
                      c.bigEndian}});
    // With a fixed count of 2 libtiff takes a pointer to the values, so values is passed as an
    // array.
    const TIFFFieldInfo info = {65000, 2, 2, TIFF_LONG, FIELD_CUSTOM, 1, 0, (char*)"pair"};
    ASSERT_TRUE(writeAsNoData(
        path, info, [&](TIFF* tif) { TIFFSetField(tif, 65000, c.values); },
        [&](std::string& bytes) {
          // Type at offset 2, two bytes, and count at offset 4, four bytes. Both calls look for
          // tag 65000, so they must run before writeAsNoData renames it.
          patchEntry(bytes, 65000, 2, c.type, 2);
          patchEntry(bytes, 65000, 4, c.count, 4);
        })) << c.what;
    channelImage image;
    std::string error;
    ASSERT_TRUE(loadImageFile(path.c_str(), image, error)) << c.what << ": " << error;
    EXPECT_EQ(image.loadNotes, c.notes) << c.what;
    EXPECT_EQ(image.hasNoData(0), !isnan(c.noData)) << c.what;
    if (image.hasNoData(0)) {
      EXPECT_EQ(*image.noData[0], c.noData) << c.what;
    }
    unlink(path.c_str());
  }
}

// A file that another program truncates while the viewer reads it: the
// whole image or a refusal, never a signal, and the image it had untouched.
TEST(TiffTest, AFileTruncatedWhileLoadingIsRefused) {
  const uint32_t side = 4096;
  std::string source = tempPath("whole.tif"), path = tempPath("shrinking.tif");
  writeTiff(source, {{side, side, 1, 16, SAMPLEFORMAT_UINT, false, false,
                      [](int, int x, int y) { return (double)((x + y) & 0xffff); }}});
  FILE* f = fopen(source.c_str(), "rb");
  std::string whole(40 << 20, '\0');
  whole.resize(fread(&whole[0], 1, whole.size(), f));
  fclose(f);
  auto fresh = [&]() {
    FILE* out = fopen(path.c_str(), "wb");
    fwrite(whole.data(), 1, whole.size(), out);
    fclose(out);
  };
  fresh();
  channelImage image;
  std::string error;
  // One undisturbed load gives the time by which the cuts are spread. It is also the check that
  // the whole file loads.
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(loadImageFile(path.c_str(), image, error)) << error;
  const std::chrono::duration<double> loadTime = std::chrono::steady_clock::now() - start;
  // Before the open, and at eighths of the time a whole load takes.
  for (int eighth = -1; eighth < 8; eighth++) {
    fresh();
    if (eighth < 0) {
      ASSERT_EQ(truncate(path.c_str(), whole.size() / 2), 0);
    }
    std::thread shrink([&]() {
      if (eighth < 0) return;
      std::this_thread::sleep_for(loadTime * eighth / 8);
      EXPECT_EQ(truncate(path.c_str(), whole.size() / 2), 0);
    });
    channelImage loaded;
    loaded.width = 9;
    error.clear();
    bool ok = loadImageFile(path.c_str(), loaded, error);
    // Joined before the result is looked at, so the next round's fresh cannot meet a cut that is
    // still to come.
    shrink.join();
    if (ok) {
      // Timing decides whether a round loads or is refused, so both are accepted. A load that
      // succeeded must have the last pixel, (2 * 4096 - 2) & 0xffff = 8190, which lies in the half
      // that is cut off.
      EXPECT_EQ(loaded.value(0, side * side - 1), (double)((2 * side - 2) & 0xffff)) << eighth;
    } else {
      EXPECT_EQ(error.rfind("the TIFF data is corrupt or truncated", 0), 0u)
          << eighth << ": " << error;
      EXPECT_EQ(loaded.width, 9) << eighth << ": the image it had was touched";
    }
    if (eighth < 0) {
      EXPECT_FALSE(ok) << "truncated before the open";
    }
  }
  unlink(source.c_str());
  unlink(path.c_str());
}

// 1 x 1 pages of 32-bit values, each its own page number; the last
// `overviews` of them reduced-resolution pages.
void writeNumberedPages(const std::string& path, uint32_t count, uint32_t overviews = 0) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_TRUE(tif);
  for (uint32_t page = 1; page <= count; page++) {
    // With 100001 pages and one overview, page 100001 alone passes the test. The subtraction is
    // unsigned, so overviews must not exceed count.
    if (page > count - overviews) TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 1u);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 32);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    ASSERT_EQ(TIFFWriteEncodedStrip(tif, 0, &page, 4), 4);
    ASSERT_TRUE(TIFFWriteDirectory(tif));
  }
  TIFFClose(tif);
}

TEST(TiffTest, EveryPageOfALargeStackReadsItsOwnData) {
  std::string path = tempPath("stack.tif");
  writeNumberedPages(path, 70000);  // past what 16 bits can number
  channelImage image;
  std::string error;
  ASSERT_TRUE(loadImageFile(path.c_str(), image, error)) << error;
  ASSERT_EQ(image.channelCount(), 70000);
  // Channel c comes from page c + 1. A page number cut to 16 bits would make channel 65536 read
  // page 1 again, so the comparison covers the whole stack.
  for (int c = 0; c < 70000; c++) ASSERT_EQ(image.value(c, 0), c + 1.0) << "channel " << c;
  EXPECT_EQ(image.channelName(65536), "page 65537");

  // More pages than the viewer reads: refused, not cut.
  writeNumberedPages(path, 100001);
  image.width = 9;
  EXPECT_FALSE(loadImageFile(path.c_str(), image, error));
  EXPECT_EQ(error, "the TIFF has 100001 pages, more than the 100000 this viewer reads");
  EXPECT_EQ(image.width, 9);

  // As many as it reads, with an overview besides: the overview is no channel.
  writeNumberedPages(path, 100001, 1);
  // The limit of 100000 counts full pages: of 100001 in the file the last is reduced, so the file
  // loads and the skipped page is mentioned in the notes.
  ASSERT_TRUE(loadImageFile(path.c_str(), image, error)) << error;
  EXPECT_EQ(image.channelCount(), 100000);
  EXPECT_EQ(image.value(99999, 0), 100000.0);
  EXPECT_EQ(image.loadNotes, "1 reduced-resolution page skipped.");
  unlink(path.c_str());
}

// A smooth photograph, a different one on every page.
unsigned char photo(int page, int s, int x, int y) {
  // For 64 x 48 pixels the three ramps reach at most 166, 201 and 210, and the second page adds
  // 10, so no value wraps. The page also rotates which colour gets which ramp, so planes or pages
  // mixed up stand out.
  const int values[3] = {40 + 2 * x, 60 + 3 * y, 100 + x + y};
  return (unsigned char)(values[(s + page) % 3] + 10 * page);
}

// YCbCr as a file writes it from RGB, rounded and clamped.
void toYCbCr(const float luma[3], const unsigned char rgb[3], unsigned char ycc[3]) {
  // The divisors bring each colour difference to half the range on either side of 128. For pure
  // red with 0.299, y is 76.245 and Cr (255 - 76.245) / 1.402 + 128 = 255.5, which would round to
  // 256: hence the clamp.
  double y = luma[0] * rgb[0] + luma[1] * rgb[1] + luma[2] * rgb[2];
  double v[3] = {y, (rgb[2] - y) / (2 - 2 * luma[2]) + 128, (rgb[0] - y) / (2 - 2 * luma[0]) + 128};
  for (int i = 0; i < 3; i++)
    ycc[i] = (unsigned char)std::min(255.0, std::max(0.0, floor(v[i] + 0.5)));
}

struct yccSpec {
  const char* what;
  bool jpeg, tiled;
  int pages;
  uint16_t chromaX, chromaY;
  float luma[3];
  int tolerance;  // in 8-bit units, of any sample
};

// JPEG is given RGB and codes it as YCbCr itself, as tiffcp does; the
// others are coded here: chroma averaged over each block, blocks of Y
// then Cb and Cr, in strips of 16 rows.
void writeYCbCr(const std::string& path, const yccSpec& c, uint32_t w, uint32_t h) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_TRUE(tif);
  // Black and white points for Y, Cb and Cr in turn: Y uses the full 0 to 255, and chroma is
  // centred on 128, as in toYCbCr.
  float reference[6] = {0, 255, 128, 255, 128, 255};
  for (int page = 0; page < c.pages; page++) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, c.chromaX, c.chromaY);
    TIFFSetField(tif, TIFFTAG_YCBCRCOEFFICIENTS, c.luma);
    TIFFSetField(tif, TIFFTAG_REFERENCEBLACKWHITE, reference);
    if (c.pages > 1) TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    if (c.jpeg) {
      // Compression first: quality and colour mode are tags of the JPEG codec, which libtiff
      // accepts once that codec is chosen.
      TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
      TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 95);
      TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
      if (c.tiled) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
        std::vector<unsigned char> tile(16 * 16 * 3);
        for (uint32_t top = 0; top < h; top += 16)
          for (uint32_t left = 0; left < w; left += 16) {
            // i runs over the bytes of a tile: i % 3 is the sample, i / 3 % 16 the column, and i /
            // 48 the row, as a row has 16 pixels of 3 bytes. Byte 50 is sample 2 at column 0 of
            // row 1.
            for (int i = 0; i < 16 * 16 * 3; i++)
              tile[i] = photo(page, i % 3, left + i / 3 % 16, top + i / 48);
            ASSERT_GT(TIFFWriteTile(tif, tile.data(), left, top, 0, 0), 0);
          }
      } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
        std::vector<unsigned char> row(w * 3);
        for (uint32_t y = 0; y < h; y++) {
          for (uint32_t i = 0; i < w * 3; i++) row[i] = photo(page, i % 3, i / 3, y);
          ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, 0), 1);
        }
      }
    } else {
      TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
      TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
      const int bx = c.chromaX, by = c.chromaY, blockBytes = bx * by + 2;
      for (uint32_t top = 0; top < h; top += 16) {
        std::vector<unsigned char> strip;
        for (uint32_t y0 = top; y0 < top + 16; y0 += by)
          for (uint32_t x0 = 0; x0 < w; x0 += bx) {
            double cb = 0, cr = 0;
            for (int dy = 0; dy < by; dy++)
              for (int dx = 0; dx < bx; dx++) {
                unsigned char rgb[3], ycc[3];
                for (int s = 0; s < 3; s++) rgb[s] = photo(page, s, x0 + dx, y0 + dy);
                toYCbCr(c.luma, rgb, ycc);
                strip.push_back(ycc[0]);
                cb += ycc[1], cr += ycc[2];
              }
            strip.push_back((unsigned char)(cb / (bx * by) + 0.5));
            strip.push_back((unsigned char)(cr / (bx * by) + 0.5));
          }
        // For w = 64 and 2 x 2 chroma that is 16 / 2 * 64 / 2 = 256 blocks of 6 bytes, 1536 in a
        // strip. The strip is built as 16 rows whatever h is, so the height must be a multiple of
        // 16, and the width one of the block's.
        ASSERT_EQ((int)strip.size(), (int)(16 / by * w / bx) * blockBytes);
        ASSERT_EQ(TIFFWriteEncodedStrip(tif, TIFFComputeStrip(tif, top, 0), strip.data(),
                                        (tmsize_t)strip.size()),
                  (tmsize_t)strip.size());
      }
    }
    ASSERT_TRUE(TIFFWriteDirectory(tif));
  }
  TIFFClose(tif);
}

TEST(TiffTest, YCbCrReadsAsRedGreenAndBlue) {
  const uint32_t w = 64, h = 48;
  const yccSpec cases[] = {
      {"JPEG, 2 x 2 chroma, strips", true, false, 1, 2, 2, {0.299f, 0.587f, 0.114f}, 8},
      {"JPEG, 2 x 2 chroma, tiles", true, true, 1, 2, 2, {0.299f, 0.587f, 0.114f}, 8},
      {"JPEG, two pages", true, false, 2, 2, 2, {0.299f, 0.587f, 0.114f}, 8},
      {"uncompressed, full chroma, Rec. 709", false, false, 1, 1, 1,
       {0.2126f, 0.7152f, 0.0722f}, 2},
      {"uncompressed, 2 x 1 chroma", false, false, 1, 2, 1, {0.299f, 0.587f, 0.114f}, 4},
      {"uncompressed, 2 x 2 chroma", false, false, 1, 2, 2, {0.299f, 0.587f, 0.114f}, 6},
  };
  for (const yccSpec& c : cases) {
    std::string path = tempPath("ycbcr.tif");
    writeYCbCr(path, c, w, h);
    channelImage image;
    std::string error;
    ASSERT_TRUE(loadImageFile(path.c_str(), image, error)) << c.what << ": " << error;
    ASSERT_EQ(image.channelCount(), 3 * c.pages) << c.what;
    if (c.pages == 1) {
      EXPECT_EQ(image.names, std::vector<std::string>({"red", "green", "blue"})) << c.what;
    }
    int worst = 0;
    // channel / 3 is the page and channel % 3 the colour, so channel 4 is green of the second
    // page. The worst difference over all channels is kept, and one check at the end covers it.
    for (int channel = 0; channel < image.channelCount(); channel++) {
      EXPECT_EQ(image.typeName(channel), "8-bit") << c.what;
      for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++)
          worst = std::max(worst, (int)fabs(image.value(channel, y * w + x) -
                                            photo(channel / 3, channel % 3, x, y)));
    }
    EXPECT_LE(worst, c.tolerance) << c.what;
    unlink(path.c_str());
  }
  // libtiff's conversion divides by the green coefficient.
  std::string path = tempPath("ycbcr.tif"), error;
  // The two other coefficients are 0.5, so that they still add up to 1 and the zero for green is
  // what the refusal has to be about.
  writeYCbCr(path, {"no green", false, false, 1, 1, 1, {0.5f, 0, 0.5f}, 0}, w, h);
  channelImage image;
  EXPECT_FALSE(loadImageFile(path.c_str(), image, error));
  EXPECT_EQ(error,
            "the TIFF data is corrupt: invalid YCbCr coefficients or reference black and white");
  unlink(path.c_str());
}

// The picture through the colour map, the channel in indices.
TEST(TiffTest, PaletteImagesShowTheirColours) {
  struct Case { const char* what; uint16_t bits; bool unscaled; } cases[] = {
      {"8-bit indices", 8, false},
      {"16-bit indices", 16, false},
      {"8-bit indices, a map in 8-bit units", 8, true},
  };
  const uint32_t w = 16, h = 8;
  auto colour = [](uint32_t i, int s) {
    // Index 3 gives 21, 252 and 111. The cast to a byte wraps the larger results, and the
    // comparison below calls the same function, so the wrapping is the same on both sides.
    return (unsigned char)(s == 0 ? i * 7 : s == 1 ? 255 - i : i * 37 % 251);
  };
  for (const Case& c : cases) {
    const size_t entries = (size_t)1 << c.bits;
    std::vector<uint16_t> map[3];
    // A TIFF colour map holds 16-bit values. Multiplying by 257 spreads a byte over that range,
    // 255 to 65535 and 21 to 5397, while the unscaled case leaves bytes as they are, which the
    // viewer must recognise.
    for (int s = 0; s < 3; s++)
      for (size_t i = 0; i < entries; i++)
        map[s].push_back((uint16_t)(colour((uint32_t)i, s) * (c.unscaled ? 1 : 257)));
    // putAny needs just the format and the width of this page; the value function is left empty
    // and must not be called.
    const pageSpec layout = {w, h, 1, c.bits, SAMPLEFORMAT_UINT, false, false, 0};
    std::vector<uint32_t> indices;
    std::vector<unsigned char> samples(w * h * c.bits / 8);
    for (uint32_t i = 0; i < w * h; i++) {
      indices.push_back(c.bits == 8 ? i * 3 % 256 : i * 509 % 65536);
      putAny(layout, samples, i, indices[i]);
    }
    std::string path = tempPath("palette.tif");
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_TRUE(tif);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, c.bits);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
    // Set after the bits per sample, from which libtiff takes the length of the three arrays.
    TIFFSetField(tif, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
    ASSERT_EQ(TIFFWriteEncodedStrip(tif, 0, samples.data(), (tmsize_t)samples.size()),
              (tmsize_t)samples.size());
    TIFFClose(tif);
    channelImage image;
    std::string error;
    ASSERT_TRUE(loadImageFile(path.c_str(), image, error)) << c.what << ": " << error;
    ASSERT_EQ(image.channelCount(), 1) << c.what;
    viewerIO io;
    io.setImage(image);
    for (uint32_t i = 0; i < w * h; i++) {
      ASSERT_EQ(io.image.value(0, i), indices[i]) << c.what << " at " << i;
      for (int s = 0; s < 3; s++)
        ASSERT_EQ(io.picture.base[i * 3 + s], colour(indices[i], s)) << c.what << " at " << i;
    }
    unlink(path.c_str());
  }
}

TEST(TiffTest, SavedMarksReadBackEqualToTheOverlay) {
  viewerIO io;
  channelImage image;
  std::vector<unsigned char> grey(301 * 7, 10);
  image.setInterleaved(301, 7, 1, grey.data());
  io.setImage(image);
  // i is a multiple of 3, so i % 6 is 0 or 3 and the marks are 1 and 4. Pixel 9 gets 4 before the
  // next line erases it; pixel 12 keeps 1, as checked after the file is read back.
  for (int i = 0; i < 301 * 7; i += 3) io.setPixelInOverlay(i, (unsigned char)(1 + i % 6));
  io.setPixelInOverlay(9, 56);  // erased: no mark
  std::string path = tempPath("marks.tif"), error;
  ASSERT_TRUE(io.marks.saveMarks(path.c_str(), error)) << error;
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  ASSERT_TRUE(tif);
  uint32_t w = 0, h = 0;
  uint16_t bits = 0, samples = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  EXPECT_EQ(w, 301u);
  EXPECT_EQ(h, 7u);
  EXPECT_EQ(bits, 8);
  EXPECT_EQ(samples, 1);
  std::vector<unsigned char> mask(301 * 7);
  for (uint32_t y = 0; y < h; y++) TIFFReadScanline(tif, &mask[y * 301], y, 0);
  TIFFClose(tif);
  EXPECT_EQ(mask, io.marks.overlay);
  EXPECT_EQ(mask[9], 0);
  EXPECT_EQ(mask[12], 1);

  // A place that cannot be written: said, and nothing else changes.
  std::vector<unsigned char> before = io.marks.overlay;
  EXPECT_FALSE(io.marks.saveMarks("/nonexistent-folder/marks.tif", error));
  EXPECT_EQ(error, "no such folder");
  EXPECT_EQ(io.marks.overlay, before);
  EXPECT_EQ(access(path.c_str(), F_OK), 0);
  unlink(path.c_str());
}

TEST(TiffTest, StrokesAreUndoneInTurn) {
  viewerIO io;
  channelImage image;
  std::vector<unsigned char> grey(16, 0);
  image.setInterleaved(4, 4, 1, grey.data());
  io.setImage(image);
  preferences prefs = {0.5};
  // fileprefs outlives this test and points to a local here, so the old pointer goes back before
  // prefs ends.
  preferences* previous = fileprefs;
  fileprefs = &prefs;
  io.setPixelInOverlay(1, 1);
  io.setPixelInOverlay(2, 1);
  io.applyImageParameters(0, 0, 0, true);  // the release ends the stroke
  io.setPixelInOverlay(2, 3);
  io.setPixelInOverlay(2, 4);  // a drag paints the same pixel again
  io.setPixelInOverlay(1, 56);
  io.applyImageParameters(0, 0, 0, true);
  io.applyImageParameters(0, 0, 0, true);  // nothing painted: no stroke
  EXPECT_EQ(io.marks.strokes.size(), 2u);
  EXPECT_EQ(io.marks.overlay[1], 0);
  EXPECT_EQ(io.marks.overlay[2], 4);
  EXPECT_TRUE(io.marks.undoStroke());
  // One undo takes back the whole second stroke. Pixel 2 was painted 3 and then 4 in it, and
  // returns to 1, its value before the stroke, not to 3; the erased pixel 1 gets its mark back.
  EXPECT_EQ(io.marks.overlay[1], 1);
  EXPECT_EQ(io.marks.overlay[2], 1);
  EXPECT_TRUE(io.marks.undoStroke());
  EXPECT_EQ(io.marks.overlay, std::vector<unsigned char>(16, 0));
  EXPECT_FALSE(io.marks.undoStroke());
  fileprefs = previous;
}

// After a stroke only its pixels have changed: the changed rectangle must
// hold them, and nothing else may be taken as changed.
TEST(DisplayTest, AStrokesRedisplayChangesOnlyItsRectangle) {
  viewerIO io;
  channelImage image;
  std::vector<unsigned char> rgb(50 * 40 * 3);
  for (size_t i = 0; i < rgb.size(); i++) rgb[i] = (unsigned char)(i * 7);
  image.setInterleaved(50, 40, 3, rgb.data());
  io.setImage(image);
  preferences prefs = {0.25};
  preferences* previous = fileprefs;
  fileprefs = &prefs;
  // A first redisplay and takeChanges clear what setImage marked as changed, so that what is found
  // later comes from the stroke.
  io.applyImageParameters(0, 0, 0, true);
  io.picture.takeChanges();
  unsigned version = io.picture.displayVersion;
  // In rows of 50 these are columns 7 and 9 of row 3, column 30 of row 20, and the first again.
  // The rectangle around them spans columns 7 to 30 and rows 3 to 20, both ends included.
  const int written[] = {50 * 3 + 7, 50 * 3 + 9, 50 * 20 + 30, 50 * 3 + 7};
  const unsigned char colours[] = {1, 4, 56, 2};
  for (int i = 0; i < 4; i++) io.setPixelInOverlay(written[i], colours[i]);
  io.applyImageParameters(0, 0, 0, true);
  EXPECT_EQ(io.picture.displayVersion, version);  // not changed whole
  EXPECT_FALSE(io.picture.allChanged);
  EXPECT_EQ(io.picture.changedLeft, 7);
  EXPECT_EQ(io.picture.changedRight, 30);
  EXPECT_EQ(io.picture.changedTop, 3);
  EXPECT_EQ(io.picture.changedBottom, 20);
  // An undo changes the pixels of the stroke it takes back, and no others.
  io.picture.takeChanges();
  io.marks.undoStroke();
  io.applyImageParameters(0, 0, 0, true);
  EXPECT_EQ(io.picture.displayVersion, version);
  EXPECT_FALSE(io.picture.allChanged);
  EXPECT_EQ(io.picture.changedLeft, 7);
  EXPECT_EQ(io.picture.changedRight, 30);
  EXPECT_EQ(io.picture.changedTop, 3);
  EXPECT_EQ(io.picture.changedBottom, 20);
  fileprefs = previous;
}

}  // namespace
