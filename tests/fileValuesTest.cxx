// The loaders give the file's own values: 16-bit PNG and PNM samples as
// they were written, the two formats alike; and only from regular files.
#include <gtest/gtest.h>

#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/scratchFiles.h"
#include "viewer/files/imageFiles.h"
#include "viewer/store/channelImage.h"
#include "viewer/store/displayChoice.h"

namespace {

const int W = 7, H = 3;

// Samples of W x H pixels, pixel by pixel, that differ in every channel
// and, at 16 bits, in both bytes: 1000 to 60999 with the extremes, a
// high byte of 0 and a low byte of 0 among them, so that a reader that
// drops, scales or swaps a byte shows.
std::vector<unsigned> samplesOf(int channels, int bits) {
  const size_t n = (size_t)W * H * channels;
  std::vector<unsigned> v(n);
  for (size_t i = 0; i < n; i++)
    v[i] = bits == 8 ? (unsigned)(i * 37 + 11) % 256 : 1000 + (unsigned)(i * 59999 / (n - 1));
  if (bits == 16) v[1] = 0, v[2] = 65535, v[3] = 255, v[4] = 256, v[5] = 61183;
  return v;
}

// A PNG of those samples, 16-bit ones most significant byte first as the
// format has them; grey with `transparentGrey` as its tRNS value.
std::string pngOf(int colourType, int bits, const std::vector<unsigned>& samples,
                  int transparentGrey = -1) {
  const std::string path = tempPath("made.png");
  FILE* f = fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, 0, 0, 0);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, W, H, bits, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (transparentGrey >= 0) {
    png_color_16 grey = {};
    grey.gray = (png_uint_16)transparentGrey;
    png_set_tRNS(png, info, 0, 0, &grey);
  }
  png_write_info(png, info);
  const size_t rowSamples = samples.size() / H;
  for (int row = 0; row < H; row++) {
    std::string bytes;
    for (size_t i = 0; i < rowSamples; i++) {
      const unsigned v = samples[row * rowSamples + i];
      if (bits == 16) bytes += (char)(v >> 8);
      bytes += (char)(v & 0xff);
    }
    png_write_row(png, (png_const_bytep)bytes.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  fclose(f);
  const std::string bytes = readFile(path);
  unlink(path.c_str());
  return bytes;
}

// A PGM or PPM of those samples: raw ones in one byte or, past a maximum
// of 255, two, most significant first; text ones as decimal numbers.
std::string pnmOf(int kind, unsigned maxval, const std::vector<unsigned>& samples) {
  std::string bytes = "P" + std::to_string(kind) + "\n# made by the test\n" + std::to_string(W) +
                      " " + std::to_string(H) + "\n" + std::to_string(maxval) + "\n";
  for (unsigned v : samples)
    if (kind <= 3) bytes += std::to_string(v) + (v % 3 ? " " : "\n");
    else if (maxval > 255) bytes += std::string(1, (char)(v >> 8)) + (char)(v & 0xff);
    else bytes += (char)v;
  return bytes;
}

channelImage load(const std::string& name, const std::string& bytes, std::string& error) {
  const std::string path = tempPath(name);
  writeFile(path, bytes);
  channelImage image;
  EXPECT_TRUE(loadImageFile(path.c_str(), image, error)) << name << ": " << error;
  unlink(path.c_str());
  return image;
}

std::vector<unsigned> interleaved(const channelImage& image) {
  std::vector<unsigned> samples;
  for (int i = 0; i < image.pixelCount(); i++)
    for (int c = 0; c < image.channelCount(); c++) samples.push_back((unsigned)image.value(c, i));
  return samples;
}

TEST(FileValuesTest, PngAndPnmSamplesAreTheValuesWrittenAtTheirDepth) {
  const std::vector<unsigned> grey8 = samplesOf(1, 8), rgb8 = samplesOf(3, 8),
                              grey16 = samplesOf(1, 16), rgb16 = samplesOf(3, 16),
                              greyAlpha16 = samplesOf(2, 16), rgba16 = samplesOf(4, 16);
  // Grey with a transparent value: alpha comes out at the image's depth.
  std::vector<unsigned> greyWithAlpha;
  for (unsigned v : grey16) greyWithAlpha.push_back(v), greyWithAlpha.push_back(v == 256 ? 0 : 65535);
  // Values as stored under a maximum that is not a power of two less one.
  std::vector<unsigned> twelveBit(rgb16.size());
  for (size_t i = 0; i < rgb16.size(); i++) twelveBit[i] = rgb16[i] % 4001;
  struct Case {
    const char* name;
    std::string bytes;
    int channels;
    const char* type;
    std::vector<unsigned> samples;
  } cases[] = {
      {"grey8.png", pngOf(PNG_COLOR_TYPE_GRAY, 8, grey8), 1, "8-bit", grey8},
      {"rgb8.png", pngOf(PNG_COLOR_TYPE_RGB, 8, rgb8), 3, "8-bit", rgb8},
      {"grey16.png", pngOf(PNG_COLOR_TYPE_GRAY, 16, grey16), 1, "16-bit", grey16},
      {"grey-alpha16.png", pngOf(PNG_COLOR_TYPE_GRAY_ALPHA, 16, greyAlpha16), 2, "16-bit",
       greyAlpha16},
      {"rgb16.png", pngOf(PNG_COLOR_TYPE_RGB, 16, rgb16), 3, "16-bit", rgb16},
      {"rgba16.png", pngOf(PNG_COLOR_TYPE_RGB_ALPHA, 16, rgba16), 4, "16-bit", rgba16},
      {"grey16-transparent.png", pngOf(PNG_COLOR_TYPE_GRAY, 16, grey16, 256), 2, "16-bit",
       greyWithAlpha},
      {"grey8.pgm", pnmOf(5, 255, grey8), 1, "8-bit", grey8},
      {"rgb8.ppm", pnmOf(6, 255, rgb8), 3, "8-bit", rgb8},
      {"grey16.pgm", pnmOf(5, 65535, grey16), 1, "16-bit", grey16},
      {"rgb16.ppm", pnmOf(6, 65535, rgb16), 3, "16-bit", rgb16},
      {"grey16-text.pgm", pnmOf(2, 65535, grey16), 1, "16-bit", grey16},
      {"rgb16-text.ppm", pnmOf(3, 65535, rgb16), 3, "16-bit", rgb16},
      {"rgb12.ppm", pnmOf(6, 4000, twelveBit), 3, "16-bit", twelveBit},
      {"rgb12-text.ppm", pnmOf(3, 4000, twelveBit), 3, "16-bit", twelveBit},
  };
  for (const Case& c : cases) {
    std::string error;
    const channelImage image = load(c.name, c.bytes, error);
    ASSERT_EQ(image.channelCount(), c.channels) << c.name;
    EXPECT_EQ(image.width, W) << c.name;
    EXPECT_EQ(image.height, H) << c.name;
    EXPECT_EQ(image.typeName(0), c.type) << c.name;
    EXPECT_EQ(interleaved(image), c.samples) << c.name;
    // Photographs show with their own colours; deeper ones through the
    // stretch, as a 16-bit TIFF does.
    displayChoice shown;
    shown.setDefault(image);
    EXPECT_EQ(shown.stretch, std::string(c.type) == "16-bit") << c.name;
  }
}

TEST(FileValuesTest, APngAndAPnmOfTheSameSamplesAgree) {
  const std::vector<unsigned> grey = samplesOf(1, 16), rgb = samplesOf(3, 16);
  struct Pair {
    const char* png;
    std::string pngBytes;
    const char* pnm;
    std::string pnmBytes;
  } pairs[] = {
      {"grey.png", pngOf(PNG_COLOR_TYPE_GRAY, 16, grey), "grey.pgm", pnmOf(5, 65535, grey)},
      {"rgb.png", pngOf(PNG_COLOR_TYPE_RGB, 16, rgb), "rgb.ppm", pnmOf(6, 65535, rgb)},
      {"rgb.png", pngOf(PNG_COLOR_TYPE_RGB, 16, rgb), "rgb-text.ppm", pnmOf(3, 65535, rgb)},
  };
  for (const Pair& p : pairs) {
    std::string error;
    const channelImage png = load(p.png, p.pngBytes, error), pnm = load(p.pnm, p.pnmBytes, error);
    ASSERT_EQ(png.channelCount(), pnm.channelCount()) << p.pnm;
    for (int c = 0; c < png.channelCount(); c++) {
      EXPECT_EQ(png.channels[c], pnm.channels[c]) << p.pnm << ", channel " << c;
      EXPECT_EQ(png.channelName(c), pnm.channelName(c)) << p.pnm;
      double pngLow, pngHigh, pnmLow, pnmHigh;
      png.channelRange(c, pngLow, pngHigh);
      pnm.channelRange(c, pnmLow, pnmHigh);
      EXPECT_EQ(pngLow, pnmLow) << p.pnm;
      EXPECT_EQ(pngHigh, pnmHigh) << p.pnm;
    }
  }
}

TEST(FileValuesTest, PnmFilesThatLieAboutTheirSamplesAreRefused) {
  const std::string corrupt = "the PNM data is corrupt or truncated";
  struct Case {
    const char* name;
    std::string bytes;
    std::string error;
  } cases[] = {
      {"maximum-too-large.pgm", "P5\n1 1\n65536\n\0\0", corrupt},
      {"maximum-of-none.pgm", "P5\n1 1\n0\n\0", corrupt},
      {"past-the-maximum.pgm", std::string("P5\n2 1\n1000\n\x03\xe8\x03\xe9", 17), corrupt},
      {"half-a-sample.pgm", std::string("P5\n2 1\n65535\n\x03\xe8\x03", 16), corrupt},
      {"text-past-a-wide-maximum.pgm", "P2\n2 1\n65535\n7 65536\n", corrupt},
      {"ten-digits.pgm", "P5\n4294967297 1\n255\n\0", corrupt},
      {"bits-not-bits.pbm", "P1\n2 1\n1 2\n", corrupt},
      {"no-data.ppm", "P6\n1 1\n65535", corrupt},
      {"wrapping.pgm", "P5\n99999 99999\n65535\n",
       "the image is too large: 99999 x 99999 pixels would need "},
  };
  for (const Case& c : cases) {
    const std::string path = tempPath(c.name);
    writeFile(path, c.bytes);
    channelImage image;
    image.width = 9;
    std::string error;
    EXPECT_FALSE(loadImageFile(path.c_str(), image, error)) << c.name;
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.name;
    EXPECT_EQ(image.width, 9) << c.name;
    unlink(path.c_str());
  }
}

// The path looked at by the loading, then made to name a FIFO before a
// format's reader opens it: refused, where opening it waited for a writer
// for ever.
TEST(FileValuesTest, AReaderGivenAFifoRefusesItWithoutWaiting) {
  const std::string path = tempPath("fifo");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  typedef bool (*reader)(const char*, channelImage&, std::string&);
  const reader readers[] = {
      loadJpegFile,
      loadGifFile,
      [](const char* p, channelImage& image, std::string& error) {
        return loadPngFile(p, 1e6, image, error);
      },
      [](const char* p, channelImage& image, std::string& error) {
        return loadPnmFile(p, 1e6, image, error);
      },
  };
  for (reader read : readers) {
    channelImage image;
    std::string error;
    EXPECT_FALSE(read(path.c_str(), image, error));
    EXPECT_EQ(error, "is not a regular file");
  }
  unlink(path.c_str());
}

}  // namespace
