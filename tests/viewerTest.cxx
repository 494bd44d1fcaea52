// The viewer's side of the seam: loading images, collecting points, the
// overlay and the displayed picture, and the dialog its builder makes.
#include <gtest/gtest.h>

#include <png.h>
#include <stdio.h>
#include <string.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <jpeglib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <limits>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_JPEG_Image.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Valuator.H>
#include <FL/Fl_Window.H>

#include "bivhistDialog.h"
#include "host/HistoAxis.h"
#include "host/host.h"
#include "tests/scratchFiles.h"
#include "view/bivHistBox.h"
#include "viewer/files/imageFiles.h"
#include "tests/composedPicture.h"
#include "viewer/store/viewerIO.h"

namespace {

// Writes `bytes` as the file `name`, loads it, and expects it refused with
// `error`, the image it had left untouched.
void expectRefused(const char* name, const std::string& bytes, const std::string& error) {
  std::string path = tempPath(name);
  writeFile(path, bytes);
  channelImage image;
  image.width = 9;
  std::string said;
  EXPECT_FALSE(loadImageFile(path.c_str(), image, said)) << name;
  EXPECT_EQ(said, error) << name;
  EXPECT_EQ(image.width, 9) << name << ": the image it had was touched";
  unlink(path.c_str());
}

void writePng(const std::string& path, int w, int h, int channels,
              const std::vector<unsigned char>& samples) {
  FILE* f = fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, 0, 0, 0);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  static const int colourTypes[] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA,
                                    PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA};
  png_set_IHDR(png, info, w, h, 8, colourTypes[channels], PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int row = 0; row < h; row++)
    png_write_row(png, (png_const_bytep)&samples[(size_t)row * w * channels]);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  fclose(f);
}

// 3 x 2 pixels whose channels differ everywhere, so a mix-up shows.
const std::vector<unsigned char> rgbSamples = {10, 200, 7,  20, 190, 7,  30, 180, 9,
                                               40, 170, 7,  50, 160, 8,  60, 150, 7};

// An 8-bit image's samples as the file had them, pixel by pixel.
std::vector<unsigned char> interleaved(const channelImage& image) {
  std::vector<unsigned char> samples;
  for (int i = 0; i < image.pixelCount(); i++)
    for (int c = 0; c < image.channelCount(); c++)
      samples.push_back((unsigned char)image.value(c, i));
  return samples;
}

std::string pngBytes(int w, int h, int channels, const std::vector<unsigned char>& samples) {
  std::string path = tempPath("made.png");
  writePng(path, w, h, channels, samples);
  std::string bytes = readFile(path);
  unlink(path.c_str());
  return bytes;
}

std::string littleEndian(unsigned v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; i++, v >>= 8) s += (char)(v & 0xff);
  return s;
}

// Two pixels, 24 bits, bottom-up, rows padded to four bytes.
std::string bmpBytes() {
  std::string pixels = std::string("\x07\xc8\x0a\x07\xbe\x14", 6) + std::string(2, '\0');
  return "BM" + littleEndian(54 + 8, 4) + littleEndian(0, 4) + littleEndian(54, 4) +
         littleEndian(40, 4) + littleEndian(2, 4) + littleEndian(1, 4) + littleEndian(1, 2) +
         littleEndian(24, 2) + littleEndian(0, 4) + littleEndian(8, 4) +
         littleEndian(2835, 4) + littleEndian(2835, 4) + littleEndian(0, 4) +
         littleEndian(0, 4) + pixels;
}

// One white pixel: a two-colour table and the LZW codes clear, 0, end.
const std::string whiteGif(
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00"
    "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b", 35);

// A 3 x 2 PNG of any kind from its rows as the file holds them; a palette
// of red, green and blue, the first half transparent.
std::string pngOfKind(int colourType, int bitDepth, int interlace, const std::string& rows) {
  std::string path = tempPath("kind.png");
  FILE* f = fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, 0, 0, 0);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, 3, 2, bitDepth, colourType, interlace, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    png_color palette[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    png_byte alpha[] = {128};
    png_set_PLTE(png, info, palette, 3);
    png_set_tRNS(png, info, alpha, 1, 0);
  }
  png_write_info(png, info);
  png_set_interlace_handling(png);
  const size_t rowBytes = rows.size() / 2;
  png_bytep pointers[] = {(png_bytep)&rows[0], (png_bytep)&rows[rowBytes]};
  png_write_image(png, pointers);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  fclose(f);
  std::string bytes = readFile(path);
  unlink(path.c_str());
  return bytes;
}

// A width x height JPEG made with libjpeg of `components` samples a pixel
// in `space`, pixel by pixel; `tune` sets what the defaults do not.
std::string jpegOf(int width, int height, int components, J_COLOR_SPACE space,
                   const std::vector<unsigned char>& samples,
                   const std::function<void(jpeg_compress_struct&)>& tune = {}) {
  jpeg_compress_struct c;
  jpeg_error_mgr errors;
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  unsigned char* memory = 0;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &memory, &size);
  c.image_width = width, c.image_height = height, c.input_components = components;
  c.in_color_space = space;
  jpeg_set_defaults(&c);
  if (tune) tune(c);
  jpeg_start_compress(&c, TRUE);
  for (int row = 0; row < height; row++) {
    JSAMPROW pointer = (JSAMPROW)&samples[(size_t)row * width * components];
    jpeg_write_scanlines(&c, &pointer, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::string bytes((const char*)memory, size);
  free(memory);
  return bytes;
}

// A 3 x 2 JPEG of rgbSamples: RGB or, with one component, grey from their
// red; baseline or progressive.
std::string jpegBytes(int components = 3, bool progressive = false) {
  std::vector<unsigned char> samples;
  for (size_t i = 0; i < rgbSamples.size(); i += components == 3 ? 1 : 3)
    samples.push_back(rgbSamples[i]);
  return jpegOf(3, 2, components, components == 3 ? JCS_RGB : JCS_GRAYSCALE, samples,
                [&](jpeg_compress_struct& c) {
                  if (progressive) jpeg_simple_progression(&c);
                });
}

// A 16 x 8 CMYK JPEG of a few inks.
std::string cmykJpegBytes(bool progressive) {
  std::vector<unsigned char> samples(16 * 8 * 4);
  for (size_t i = 0; i < samples.size(); i++) samples[i] = (unsigned char)(i * 29);
  return jpegOf(16, 8, 4, JCS_CMYK, samples, [&](jpeg_compress_struct& c) {
    if (progressive) jpeg_simple_progression(&c);
  });
}

// That JPEG, or another, with its frame header, baseline or progressive,
// made to claim WIDTH x HEIGHT.
std::string jpegClaiming(unsigned width, unsigned height, std::string bytes = jpegBytes()) {
  size_t frame = std::min(bytes.find("\xff\xc0"), bytes.find("\xff\xc2"));
  bytes[frame + 5] = (char)(height >> 8), bytes[frame + 6] = (char)height;
  bytes[frame + 7] = (char)(width >> 8), bytes[frame + 8] = (char)width;
  return bytes;
}

TEST(LoadImageTest, EachFormatGivesItsChannelsSamplesAndRanges) {
  const std::vector<unsigned char> grey = {0, 5, 10, 250, 128, 3};
  struct Case {
    const char* name;
    std::string bytes;
    int width, height, channels;
    std::vector<unsigned char> samples;
  } cases[] = {
      {"rgb.png", pngBytes(3, 2, 3, rgbSamples), 3, 2, 3, rgbSamples},
      {"grey.png", pngBytes(3, 2, 1, grey), 3, 2, 1, grey},
      // As FLTK's reader gave them: a palette's colours, its transparency
      // as alpha.
      {"interlaced.png",
       pngOfKind(PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_ADAM7,
                 std::string(rgbSamples.begin(), rgbSamples.end())), 3, 2, 3, rgbSamples},
      {"grey-alpha.png",
       pngOfKind(PNG_COLOR_TYPE_GRAY_ALPHA, 8, PNG_INTERLACE_NONE,
                 std::string("\x00\x01\x05\x02\x0a\x03\xfa\x04\x80\x05\x03\x06", 12)),
       3, 2, 2, {0, 1, 5, 2, 10, 3, 250, 4, 128, 5, 3, 6}},
      {"palette.png", pngOfKind(PNG_COLOR_TYPE_PALETTE, 8, PNG_INTERLACE_NONE,
                                std::string("\x00\x01\x02\x02\x01\x00", 6)),
       3, 2, 4, {255, 0, 0, 128, 0, 255, 0, 255, 0, 0, 255, 255,
                 0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 128}},
      {"rgb.ppm", "P6\n# a comment\n3 2\n255\n" + std::string(rgbSamples.begin(), rgbSamples.end()),
       3, 2, 3, rgbSamples},
      {"grey.pgm", "P5\n3 2\n255\n" + std::string(grey.begin(), grey.end()), 3, 2, 1, grey},
      {"text.pgm", "P2\n3 2\n255\n0 5\t10\r\n250\n128 3", 3, 2, 1, grey},
      {"text.pbm", "P1\n3 2\n1 0 1\n0 1 1\n", 3, 2, 1, {0, 255, 0, 255, 0, 0}},
      {"bits-run-together.pbm", "P1\n3 2\n101010\n", 3, 2, 1, {0, 255, 0, 255, 0, 255}},
      {"rgb.bmp", bmpBytes(), 2, 1, 3, {10, 200, 7, 20, 190, 7}},
      {"white.gif", whiteGif, 1, 1, 3, {255, 255, 255}},
  };
  for (const Case& c : cases) {
    std::string path = tempPath(c.name);
    writeFile(path, c.bytes);
    channelImage image;
    std::string error;
    ASSERT_TRUE(loadImageFile(path.c_str(), image, error)) << c.name << ": " << error;
    EXPECT_EQ(image.width, c.width) << c.name;
    EXPECT_EQ(image.height, c.height) << c.name;
    EXPECT_EQ(image.channelCount(), c.channels) << c.name;
    EXPECT_EQ(interleaved(image), c.samples) << c.name;
    // The range of the last channel, worked out from the samples.
    int last = c.channels - 1;
    double lo = 255, hi = 0, minimum, maximum;
    for (size_t i = last; i < c.samples.size(); i += c.channels)
      lo = std::min(lo, (double)c.samples[i]), hi = std::max(hi, (double)c.samples[i]);
    image.channelRange(last, minimum, maximum);
    EXPECT_EQ(minimum, lo) << c.name;
    EXPECT_EQ(maximum, hi) << c.name;
    unlink(path.c_str());
  }
}

TEST(LoadImageTest, JpegPixelsAreThoseFltksReaderGave) {
  struct Case { const char* name; std::string bytes; } cases[] = {
      {"rgb.jpg", jpegBytes()},
      {"grey.jpg", jpegBytes(1)},
      {"progressive.jpg", jpegBytes(3, true)},
  };
  for (const Case& c : cases) {
    std::string path = tempPath(c.name);
    writeFile(path, c.bytes);
    channelImage image;
    std::string error;
    ASSERT_TRUE(loadImageFile(path.c_str(), image, error)) << c.name << ": " << error;
    Fl_JPEG_Image fltk(path.c_str());
    ASSERT_EQ(fltk.d(), 3);
    const unsigned char* samples = (const unsigned char*)fltk.data()[0];
    EXPECT_EQ(image.width, 3) << c.name;
    EXPECT_EQ(image.height, 2) << c.name;
    EXPECT_EQ(interleaved(image), std::vector<unsigned char>(samples, samples + 18)) << c.name;
    unlink(path.c_str());
  }
}

TEST(LoadImageTest, ACmykJpegShowsTheColoursOfItsInks) {
  // Orange: magenta and yellow on white paper; a dark teal under black.
  const unsigned char inks[2][4] = {{0, 128, 255, 0}, {200, 50, 0, 100}};
  const int colours[2][3] = {{255, 127, 0}, {33, 125, 155}};
  for (bool adobe : {true, false}) {
    const char* name = adobe ? "adobe-cmyk.jpg" : "plain-cmyk.jpg";
    // 16 x 8 pixels, two flat blocks of inks left and right, stored
    // inverted in Adobe's files as Photoshop writes them, as they are in
    // others.
    std::vector<unsigned char> samples;
    for (int i = 0; i < 16 * 8; i++)
      for (int k = 0; k < 4; k++) {
        const unsigned char ink = inks[i % 16 / 8][k];
        samples.push_back(adobe ? 255 - ink : ink);
      }
    std::string path = tempPath(name);
    writeFile(path, jpegOf(16, 8, 4, JCS_CMYK, samples, [&](jpeg_compress_struct& c) {
                jpeg_set_quality(&c, 100, TRUE);
                c.write_Adobe_marker = adobe;
              }));
    channelImage image;
    std::string error;
    ASSERT_TRUE(loadImageFile(path.c_str(), image, error)) << name << ": " << error;
    unlink(path.c_str());
    ASSERT_EQ(image.channelCount(), 3) << name;
    EXPECT_EQ(image.width, 16) << name;
    EXPECT_EQ(image.height, 8) << name;
    EXPECT_EQ(image.channelName(0) + " " + image.channelName(1) + " " + image.channelName(2),
              "red green blue") << name;
    EXPECT_EQ(image.loadNotes, "CMYK inks shown as red, green and blue.") << name;
    for (int i = 0; i < image.pixelCount(); i++)
      for (int c = 0; c < 3; c++)
        EXPECT_NEAR(image.value(c, i), colours[i % 16 / 8][c], 2) << name << ", pixel " << i;
  }
  // Two samples a pixel of no colour space that can be shown.
  std::vector<unsigned char> two(16 * 8 * 2);
  for (size_t i = 0; i < two.size(); i++) two[i] = (unsigned char)(i * 9);
  expectRefused("two-samples.jpg", jpegOf(16, 8, 2, JCS_UNKNOWN, two),
                "the JPEG's colours are neither grey, RGB nor CMYK");
}

TEST(LoadImageTest, FilesThatCannotBeReadAreRefusedWithTheReason) {
  std::string png = tempPath("full.png");
  writePng(png, 3, 2, 3, rgbSamples);
  std::string pngBytes = readFile(png);
  struct Case { const char* name; std::string bytes; const char* error; } cases[] = {
      {"empty.png", "", "the file is empty"},
      {"text.png", "hello, world\n", "not a TIFF, PNG, JPEG, BMP, GIF or PNM image, nor any format GDAL reads"},
      {"short.png", pngBytes.substr(0, 30), "the PNG data is corrupt or truncated"},
      {"garbled.ppm", "P6\n-3 x\n255\n", "the PNM data is corrupt or truncated"},
      {"garbled.gif", "GIF89a\x01", "the GIF data is corrupt or truncated"},
      {"garbled.bmp", "BM\x01\x02", "the BMP data is corrupt or truncated"},
      {"short.ppm", "P6\n300 300\n255\nabc", "the PNM data is corrupt or truncated"},
      // Text samples that FLTK's reader would take for other values.
      {"sample-missing.ppm", "P3\n2 1\n255\n1 2 3 4 5\n", "the PNM data is corrupt or truncated"},
      {"past-the-maximum.pgm", "P2\n2 1\n255\n7 300\n", "the PNM data is corrupt or truncated"},
      {"negative.pgm", "P2\n2 1\n255\n7 -5\n", "the PNM data is corrupt or truncated"},
      {"not-a-number.pgm", "P2\n2 1\n255\n7 x\n", "the PNM data is corrupt or truncated"},
      {"comment-among-samples.pgm", "P2\n2 1\n255\n7\n#c\n8\n", "the PNM data is corrupt or truncated"},
      {"short.bmp", bmpBytes().substr(0, 58), "the BMP data is corrupt or truncated"},
      {"pixels-in-the-header.bmp", bmpBytes().replace(10, 4, littleEndian(2, 4)),
       "the BMP data is corrupt or truncated"},
      {"short.gif", whiteGif.substr(0, 28), "the GIF data is corrupt or truncated"},
      {"short.jpg", jpegBytes().substr(0, jpegBytes().find("\xff\xda") + 16),
       "the JPEG data is corrupt or truncated"},
  };
  for (const Case& c : cases) expectRefused(c.name, c.bytes, c.error);
  // Inputs the fuzzer found, and others that broke a reader, kept as they were found.
  const char* found[][2] = {
      {"bmp-palette-of-billions.bmp", "the BMP data is corrupt or truncated"},
      {"pnm-width-of-hundreds-of-digits.pbm", "the PNM data is corrupt or truncated"},
      {"bmp-rle-claiming-millions-of-pixels.bmp", "the BMP data is corrupt or truncated"},
      {"tiff-vast-image-in-a-small-file.tif",
       "the TIFF data is corrupt or truncated (StripOffsets has fewer entries"},
      {"gif-screen-of-billions-of-pixels.gif", "the GIF image is too large or has no size"},
      {"tiff-byte-counts-beyond-the-file.tif", "the TIFF data is corrupt or truncated"},
      {"tiff-tiles-of-gigabytes-in-a-small-image.tif", "the TIFF data is corrupt or truncated"},
      {"tiff-tiles-far-wider-than-the-image.tif", "unsupported TIFF: tiles of 262144 x 1024"},
      {"pnm-magic-run-into-a-number.pbm", "not a TIFF, PNG, JPEG, BMP, GIF or PNM image"},
      {"png-rows-wrapping-the-byte-count.png", "the image is too large: 65536 x 21846 pixels"},
  };
  for (const auto& f : found) {
    channelImage image;
    std::string error;
    std::string path = std::string(BIVHIST_SOURCE_DIR "/tests/fuzz-regressions/") + f[0];
    EXPECT_FALSE(loadImageFile(path.c_str(), image, error)) << f[0];
    EXPECT_EQ(error.substr(0, strlen(f[1])), f[1]) << f[0];
  }
  channelImage image;
  std::string error;
  EXPECT_FALSE(loadImageFile(tempPath("missing.png").c_str(), image, error));
  EXPECT_EQ(error, "No such file or directory");
  unlink(png.c_str());
}

// A file that another program truncates while FLTK's reader reads it: the
// whole image or a refusal, never the missing end read as zeros.
TEST(LoadImageTest, APnmTruncatedWhileLoadingIsRefused) {
  const int side = 6000;
  std::string pixels((size_t)side * side, '\0');
  for (size_t i = 0; i < pixels.size(); i++) pixels[i] = (char)(1 + i % 251);
  const std::string whole = "P5\n" + std::to_string(side) + " " + std::to_string(side) +
                            "\n255\n" + pixels;
  const std::string path = tempPath("shrinking.pgm");
  writeFile(path, whole);
  channelImage image;
  std::string error;
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(loadImageFile(path.c_str(), image, error)) << error;
  const std::chrono::duration<double> loadTime = std::chrono::steady_clock::now() - start;
  for (int eighth = 0; eighth < 8; eighth++) {
    writeFile(path, whole);
    std::thread shrink([&]() {
      std::this_thread::sleep_for(loadTime * eighth / 8);
      EXPECT_EQ(truncate(path.c_str(), whole.size() / 2), 0);
    });
    channelImage loaded;
    loaded.width = 9;
    error.clear();
    bool ok = loadImageFile(path.c_str(), loaded, error);
    shrink.join();
    if (ok) {
      EXPECT_EQ(loaded.value(0, side * side - 1), (double)(unsigned char)pixels.back()) << eighth;
    } else {
      EXPECT_EQ(loaded.width, 9) << eighth;
      EXPECT_TRUE(error == "the file shrank while it was read" ||
                  error == "the PNM data is corrupt or truncated") << eighth << ": " << error;
    }
  }
  unlink(path.c_str());
}

// A PNG whose header claims WIDTH x HEIGHT but whose data, with valid
// checksums, holds only its first ROWS rows, all zero.
std::string shortPngBytes(png_uint_32 width, png_uint_32 height, int colourType, int rows) {
  std::string path = tempPath("short.png");
  FILE* f = fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, 0, 0, 0);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, width, height, 8, colourType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<unsigned char> raw((png_get_rowbytes(png, info) + 1) * rows, 0);
  uLongf size = compressBound(raw.size());
  std::vector<unsigned char> deflated(size);
  compress(deflated.data(), &size, raw.data(), raw.size());
  png_write_chunk(png, (png_const_bytep) "IDAT", deflated.data(), size);
  png_write_chunk(png, (png_const_bytep) "IEND", 0, 0);
  png_destroy_write_struct(&png, &info);
  fclose(f);
  std::string bytes = readFile(path);
  unlink(path.c_str());
  return bytes;
}

// An 8-bit RLE BMP whose runs of 255 pixels, two bytes each, are as many
// as its claimed size lets the loader believe.
std::string rleBmpBytes(unsigned width, unsigned height) {
  std::string palette;
  for (int i = 0; i < 256; i++) palette += littleEndian(i * 0x010101, 4);
  std::string runs;
  for (double pixels = 0; pixels < (double)width * height; pixels += 256) runs += "\xff\x01";
  const unsigned offset = 54 + 1024;
  return "BM" + littleEndian(offset + runs.size(), 4) + littleEndian(0, 4) +
         littleEndian(offset, 4) + littleEndian(40, 4) + littleEndian(width, 4) +
         littleEndian(height, 4) + littleEndian(1, 2) + littleEndian(8, 2) + littleEndian(1, 4) +
         littleEndian(runs.size(), 4) + littleEndian(2835, 4) + littleEndian(2835, 4) +
         littleEndian(256, 4) + littleEndian(0, 4) + palette + runs;
}

TEST(LoadImageTest, ClaimedSizesBeyondWhatCanBeHeldAreRefusedBeforeAnyReaderAllocates) {
  // Each of these wraps the int that counts the image's bytes: the
  // readers allocated a few kilobytes and wrote gigabytes into them.
  const char* tooLarge = ", more than 2 GB of samples in one piece";
  struct Case { const char* name; std::string bytes; std::string error; } cases[] = {
      {"wrapping.png", shortPngBytes(65536, 21846, PNG_COLOR_TYPE_RGB, 16),
       std::string("the image is too large: 65536 x 21846 pixels would need 12.9 GB") + tooLarge},
      {"wrapping-rle8.bmp", rleBmpBytes(65535, 21846),
       std::string("the image is too large: 65535 x 21846 pixels would need 12.9 GB") + tooLarge},
      {"wrapping.jpg", jpegClaiming(65500, 21860),
       std::string("the image is too large: 65500 x 21860 pixels would need 12.9 GB") + tooLarge},
      // Within the machine, but no file this short can hold it.
      {"short-of-rows.png", shortPngBytes(5000, 5000, PNG_COLOR_TYPE_RGB, 16), ""},
      // The data of 3 x 2 pixels: the rest was grey pixels made up by libjpeg.
      {"short-of-rows.jpg", jpegClaiming(4000, 3000), ""},
      // libjpeg zeroes the coefficients of the whole image for a file of
      // several scans as it starts: gigabytes for these few hundred bytes.
      {"short-of-scans.jpg", jpegClaiming(20000, 20000, jpegBytes(3, true)), ""},
      {"short-of-ink-scans.jpg", jpegClaiming(20000, 20000, cmykJpegBytes(true)), ""},
  };
  cases[3].error = "the PNG data is corrupt or truncated: " +
                   std::to_string(cases[3].bytes.size()) + " bytes cannot hold a 5000 x 5000 image";
  for (int i : {4, 5, 6})
    cases[i].error = "the JPEG data is corrupt or truncated: " +
                     std::to_string(cases[i].bytes.size()) + " bytes cannot hold a " +
                     (i == 4 ? "4000 x 3000" : "20000 x 20000") + " image";
  for (const Case& c : cases) expectRefused(c.name, c.bytes, c.error);
  // Files of one colour, as small as a JPEG gets, are no shorter than that.
  for (bool progressive : {false, true}) {
    const std::string path = tempPath("flat.jpg");
    writeFile(path, jpegOf(1024, 1024, 1, JCS_GRAYSCALE, std::vector<unsigned char>(1 << 20, 77),
                           [&](jpeg_compress_struct& c) {
                             c.optimize_coding = TRUE;
                             if (progressive) jpeg_simple_progression(&c);
                           }));
    channelImage image;
    std::string error;
    EXPECT_TRUE(loadImageFile(path.c_str(), image, error)) << progressive << ": " << error;
    unlink(path.c_str());
  }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The bytes of data this process has now.
double dataBytes() {
  FILE* f = fopen("/proc/self/status", "r");
  char line[256];
  double kb = 0;
  while (f && fgets(line, sizeof line, f))
    if (strncmp(line, "VmData:", 7) == 0) sscanf(line + 7, "%lf", &kb);
  if (f) fclose(f);
  return kb * 1024;
}

TEST(LoadImageTest, ALimitOnTheDataOfTheProcessBoundsTheSizeLikeTheMachine) {
  // 6000 x 6000, which the viewer needs about 300 MB to open, its picture
  // and overlay with it; the limit leaves 300 MB, less than that with the
  // headroom. A real grey image of 36 MB, and a GIF of a few bytes whose
  // screen is that size.
  std::string png = tempPath("grey.png"), gif = tempPath("screen.gif");
  writePng(png, 6000, 6000, 1, std::vector<unsigned char>(36000000, 0));
  writeFile(gif, whiteGif.substr(0, 6) + littleEndian(6000, 2) + littleEndian(6000, 2) +
                     whiteGif.substr(10));
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_DATA, &saved), 0);
  struct rlimit limit = saved;
  limit.rlim_cur = (rlim_t)(dataBytes() + 300e6);
  if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < limit.rlim_cur) GTEST_SKIP();
  const std::regex refused("the image is too large: 6000 x 6000 pixels need [0-9]+ MB of "
                           "memory; [0-9]+ MB is available");
  for (const std::string& path : {png, gif}) {
    ASSERT_EQ(setrlimit(RLIMIT_DATA, &limit), 0);
    channelImage image;
    std::string error;
    bool loaded = loadImageFile(path.c_str(), image, error);
    setrlimit(RLIMIT_DATA, &saved);
    EXPECT_FALSE(loaded) << path;
    EXPECT_TRUE(std::regex_match(error, refused)) << path << ": " << error;
    unlink(path.c_str());
  }
}
#endif

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The pages of address space this process has mapped.
long mappedPages() {
  long pages = 0;
  FILE* f = fopen("/proc/self/statm", "r");
  if (f && fscanf(f, "%ld", &pages) != 1) pages = 0;
  if (f) fclose(f);
  return pages;
}

// An image that runs out of memory on its way in leaves the one that was
// open as it was: its overlay, its picture and its marks its own size.
TEST(ViewerIOLimitTest, AnImageWithoutRoomLeavesTheOpenOneWhole) {
  const int side = 4000;  // the picture alone needs 48 MB; 32 MB are left
  std::vector<unsigned char> grey((size_t)side * side, 7);
  viewerIO io;
  channelImage small, large;
  std::vector<unsigned char> pixels(6, 1);
  small.setInterleaved(3, 2, 1, pixels.data());
  large.setInterleaved(side, side, 1, grey.data());
  io.setImage(small);
  io.setPixelInOverlay(4, FL_RED);
  io.marks.endStroke();
  fflush(0);
  pid_t child = fork();
  if (child == 0) {
    rlimit limit;
    limit.rlim_cur = limit.rlim_max = (rlim_t)mappedPages() * sysconf(_SC_PAGESIZE) + (32 << 20);
    bool thrown = false;
    if (setrlimit(RLIMIT_AS, &limit) == 0) {
      try {
        io.setImage(large);
      } catch (const std::bad_alloc&) {
        thrown = true;
      }
    }
    const bool whole = io.image.width == 3 && io.marks.overlay.size() == 6 && io.picture.base.size() == 18 &&
                       io.marks.touched.size() == 6 && io.marks.overlay[4] == FL_RED && large.width == side;
    _exit(!thrown ? 2 : whole ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "the limit left room for the image";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

TEST(LoadImageTest, WhatIsNotARegularFileIsRefusedWithoutOpeningIt) {
  std::string fifo = tempPath("fifo"), folder = tempPath("folder"), link = tempPath("link.bmp"),
              target = tempPath("target.bmp");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  writeFile(target, bmpBytes());
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  struct Case { std::string path; const char* error; } cases[] = {
      {fifo, "is not a regular file"},
      {folder, "is a directory"},
      {"/dev/null", "is not a regular file"},
      {link, ""},  // a link to an image is the image
  };
  for (const Case& c : cases) {
    std::string error;
    std::promise<bool> loaded;
    std::thread loader([&] {
      channelImage image;
      loaded.set_value(loadImageFile(c.path.c_str(), image, error));
    });
    std::future<bool> result = loaded.get_future();
    bool finished = result.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!finished) {
      // Give the waiting open its writer, so that the loader ends.
      close(open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
    }
    loader.join();
    EXPECT_TRUE(finished) << c.path << ": the loader waited in open";
    EXPECT_EQ(result.get(), *c.error == 0) << c.path;
    EXPECT_EQ(error, c.error) << c.path;
  }
  unlink(fifo.c_str()), rmdir(folder.c_str()), unlink(link.c_str()), unlink(target.c_str());
}

class ViewerIOTest : public testing::Test {
protected:
  viewerIO io;
  preferences prefs;
  std::vector<std::string> reports;
  static ViewerIOTest* current;
  static void record(const char* message) { current->reports.push_back(message); }

  void SetUp() {
    channelImage image;
    image.setInterleaved(3, 2, 3, rgbSamples.data());
    io.setImage(image);
    current = this;
    io.report = record;
    prefs.transparency = 0;
    IOBlackBox = &io;
    fileprefs = &prefs;
  }
  void TearDown() { IOBlackBox = 0, fileprefs = 0; }
};
ViewerIOTest* ViewerIOTest::current = 0;

TEST_F(ViewerIOTest, EveryPixelBecomesAPointWithItsMarkAsColour) {
  io.setPixelInOverlay(4, FL_RED);
  io.setPixelInOverlay(2, FL_BLACK);
  std::vector<BHPoint> points;
  double minX, minY, maxX, maxY;
  EXPECT_TRUE(io.subsetForBH(points, 1, 0, minX, minY, maxX, maxY));
  ASSERT_EQ(points.size(), 6u);
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(points[i].pixelIndex, i);
    EXPECT_EQ(points[i].x, rgbSamples[i * 3 + 1]);
    EXPECT_EQ(points[i].y, rgbSamples[i * 3]);
    EXPECT_EQ(points[i].colour, i == 4 ? (BHPColour)FL_RED : (BHPColour)FL_BLACK);
  }
  EXPECT_EQ(minX, 150);
  EXPECT_EQ(maxX, 200);
  EXPECT_EQ(minY, 10);
  EXPECT_EQ(maxY, 60);
  // Collecting again, for another pair, keeps the marks.
  EXPECT_TRUE(io.subsetForBH(points, 2, 2, minX, minY, maxX, maxY));
  EXPECT_EQ(io.marks.overlay[4], FL_RED);
  EXPECT_EQ(points[4].colour, (BHPColour)FL_RED);
  EXPECT_EQ(minX, 7);
  EXPECT_EQ(maxY, 9);
}

TEST_F(ViewerIOTest, AChannelThatDoesNotExistGivesAnEmptySetAndSaysSo) {
  struct Case { int x, y; const char* report; } cases[] = {
      {3, 0, "Channel 3 does not exist: this image has channels 0 to 2."},
      {0, -1, "Channel -1 does not exist: this image has channels 0 to 2."},
      {2147483647, -2147483647 - 1,
       "Channel 2147483647 does not exist: this image has channels 0 to 2."},
  };
  for (const Case& c : cases) {
    std::vector<BHPoint> points(1);
    double minX = 5, minY = 5, maxX = 5, maxY = 5;
    reports.clear();
    EXPECT_FALSE(io.subsetForBH(points, c.x, c.y, minX, minY, maxX, maxY));
    EXPECT_TRUE(points.empty());
    EXPECT_EQ(minX, 0);
    EXPECT_EQ(maxY, 0);
    EXPECT_EQ(reports, std::vector<std::string>{c.report});
  }
}

// A channel of one value would leave its axis without width, and the plot
// empty: its range is widened around the value, a unit each side for a
// whole value and half a unit for a fraction, and the report says so,
// naming the value as the status line would.
TEST_F(ViewerIOTest, AChannelOfOneValueShowsInTheMiddleOfAWidenedRange) {
  const double M = std::numeric_limits<double>::max();
  channelImage image;
  image.width = 3, image.height = 1;
  image.channels = {std::vector<uint8_t>{255, 255, 255}, std::vector<uint8_t>{1, 2, 3},
                    std::vector<float>{NAN, 0.5f, 0.5f}, std::vector<double>{M, M, M}};
  io.setImage(image);
  const char* widened = ": shown mid-axis.";
  struct Case { int x, y; std::string report; double minX, maxX, minY, maxY; } cases[] = {
      {1, 1, "Channels 1 and 1: 3 points.", 1, 3, 1, 3},
      {1, 0, "Channels 1 and 0: 3 points. Channel 0 holds only 255" + std::string(widened),
       1, 3, 254, 256},
      {0, 0, "Channels 0 and 0: 3 points. Channel 0 holds only 255" + std::string(widened),
       254, 256, 254, 256},
      {2, 0, "Channels 2 and 0: 2 points. 1 pixels left out as not finite. Channel 2 holds only"
             " 0.5, channel 0 only 255" +
             std::string(widened), 0, 1, 254, 256},
      // The largest double: the range reaches down to the one below it.
      {3, 1, "Channels 3 and 1: 3 points. Channel 3 holds only " +
             io.image.valueText(3, 0) + widened, nextafter(M, 0), M, 1, 3},
  };
  for (const Case& c : cases) {
    std::vector<BHPoint> points;
    double minX, minY, maxX, maxY;
    reports.clear();
    EXPECT_TRUE(io.subsetForBH(points, c.x, c.y, minX, minY, maxX, maxY));
    EXPECT_EQ(reports, std::vector<std::string>{c.report});
    EXPECT_EQ(minX, c.minX) << c.x << ", " << c.y;
    EXPECT_EQ(maxX, c.maxX) << c.x << ", " << c.y;
    EXPECT_EQ(minY, c.minY) << c.x << ", " << c.y;
    EXPECT_EQ(maxY, c.maxY) << c.x << ", " << c.y;
    for (const BHPoint& p : points)
      EXPECT_TRUE(p.x >= minX && p.x <= maxX && p.y >= minY && p.y <= maxY);
  }
}

TEST_F(ViewerIOTest, OverlayWritesOutsideTheImageAreIgnored) {
  for (int index : {-1, 6, -2147483647 - 1, 2147483647}) io.setPixelInOverlay(index, FL_RED);
  EXPECT_EQ(io.marks.overlay, std::vector<unsigned char>(6, 0));
  io.setPixelInOverlay(5, FL_GREEN);
  EXPECT_EQ(io.marks.overlay[5], FL_GREEN);
}

TEST_F(ViewerIOTest, MarksAreMixedWithThePixelByTheTransparency) {
  io.setPixelInOverlay(0, FL_RED);     // drawn
  io.setPixelInOverlay(1, FL_BLACK);   // erased: no mark
  io.setPixelInOverlay(3, FL_BLUE);
  unsigned char red[3], blue[3];
  Fl::get_color(FL_RED, red[0], red[1], red[2]);
  Fl::get_color(FL_BLUE, blue[0], blue[1], blue[2]);
  struct Case { double transparency; } cases[] = {{0}, {1}, {0.25}};
  for (const Case& c : cases) {
    prefs.transparency = c.transparency;
    io.applyImageParameters(0, 0, 0, true);
    const std::vector<unsigned char> display = composedDisplay(io, c.transparency);
    for (int ch = 0; ch < 3; ch++) {
      double t = c.transparency;
      EXPECT_EQ(display[ch], (int)(red[ch] * (1 - t) + rgbSamples[ch] * t + 0.5));
      EXPECT_EQ(display[9 + ch], (int)(blue[ch] * (1 - t) + rgbSamples[9 + ch] * t + 0.5));
      for (int pixel : {1, 2, 4, 5})
        EXPECT_EQ(display[pixel * 3 + ch], rgbSamples[pixel * 3 + ch]);
    }
  }
  io.applyImageParameters(0, 0, 0, false);
  EXPECT_EQ(composedDisplay(io, prefs.transparency), rgbSamples);

}

// The picture of a channel spans 0 to 255 over its range, however wide or
// narrow the range is.
TEST_F(ViewerIOTest, ExtremeRangesAreShownFromBlackToWhite) {
  const double M = std::numeric_limits<double>::max();
  struct Case { std::vector<double> samples; std::vector<unsigned char> grey; } cases[] = {
      {{-M, 0, M}, {0, 128, 255}},
      {{0, M / 2, M}, {0, 128, 255}},
      {{-M, -M / 2, 0}, {0, 128, 255}},
      {{0, 5e-311, 1e-310}, {0, 128, 255}},
      {{-3e-320, 0, 3e-320}, {0, 128, 255}},
      {{1e15, 1e15 + 1, 1e15 + 3}, {0, 85, 255}},
  };
  for (const Case& c : cases) {
    channelImage image;
    image.width = 3, image.height = 1;
    image.channels.push_back(c.samples);
    io.setImage(image);
    std::vector<unsigned char> grey;
    for (int i = 0; i < 3; i++) grey.push_back(io.picture.base[i * 3]);
    EXPECT_EQ(grey, c.grey) << c.samples[0] << " to " << c.samples[2];
  }
}

// Pictures with alpha, or with a sample beside their colours, show as
// photographs; four 8-bit pages of a stack are measurements, each stretched
// over its own range.
TEST(PictureTest, PicturesShowTheirColoursAndStacksAreStretched) {
  std::vector<unsigned char> rgba, greyAlpha;
  for (int i = 0; i < 6; i++) {
    const unsigned char* p = &rgbSamples[i * 3];
    rgba.insert(rgba.end(), {p[0], p[1], p[2], (unsigned char)(40 * i)});
    greyAlpha.insert(greyAlpha.end(), {p[1], (unsigned char)(255 - 40 * i)});
  }
  std::vector<unsigned char> greyShown;
  for (int i = 0; i < 6; i++) greyShown.insert(greyShown.end(), 3, rgbSamples[i * 3 + 1]);
  // Red 10 to 60, green 200 to 150 and blue 7 to 9, each over 0 to 255.
  const std::vector<unsigned char> stretched = {0,   255, 0,   51,  204, 0, 102, 153, 255,
                                                153, 102, 0,   204, 51,  128, 255, 0, 0};
  struct Case {
    const char* name;
    int channels;
    const std::vector<unsigned char>& samples;
    std::vector<std::string> names;  // as a TIFF names them; none: as loaded
    const std::vector<unsigned char>& shown;
  } cases[] = {
      {"rgba.png", 4, rgba, {}, rgbSamples},
      {"grey-alpha.png", 2, greyAlpha, {}, greyShown},
      {"rgb-and-a-sample.png", 4, rgba, {"red", "green", "blue", "sample 4"}, rgbSamples},
      {"stack.png", 4, rgba, {"page 1", "page 2", "page 3", "page 4"}, stretched},
  };
  for (const Case& c : cases) {
    std::string path = tempPath(c.name);
    writePng(path, 3, 2, c.channels, c.samples);
    channelImage image;
    std::string error;
    ASSERT_TRUE(loadImageFile(path.c_str(), image, error)) << c.name << ": " << error;
    unlink(path.c_str());
    ASSERT_EQ(image.channelCount(), c.channels) << c.name;
    if (!c.names.empty()) image.names = c.names;
    viewerIO io;
    io.setImage(image);
    EXPECT_EQ(io.picture.base, c.shown) << c.name;
  }
}

TEST_F(ViewerIOTest, TheBuilderMakesAWiredDialogWithItsDefaults) {
  mainViewer = 0;
  prefs.transparency = 0.4;
  bivhist* bh = make_bivhist_dialog();
  ASSERT_TRUE(bh->window && bh->scroll && bh->paintButton && bh->xChannelInput &&
              bh->yChannelInput && bh->coordOutput && bh->penWidthOutput &&
              bh->transparencyOutput && bh->xAxis && bh->yAxis && bh->colourChoice);
  EXPECT_EQ(bh->histoBox, (bivHistBox*)0);
  EXPECT_TRUE(bh->window->shown());
  EXPECT_STREQ(bh->xChannelInput->value(), "0");
  EXPECT_STREQ(bh->yChannelInput->value(), "1");
  EXPECT_NE(bh->paintButton->value(), 0);
  EXPECT_EQ(bh->colourChoice->value(), 0);
  ASSERT_EQ(bh->colourChoice->size(), 7);  // six colours and the terminator
  for (int i = 0; i < 6; i++)
    EXPECT_EQ(bh->colourChoice->menu()[i].labelcolor(), (Fl_Color)(i + 1));
  EXPECT_EQ(bh->penWidthOutput->value(), 8);
  EXPECT_EQ(bh->transparencyOutput->value(), 0.4);
  EXPECT_EQ(bh->scroll->type(), 0);
  // Every callback has the dialog as its user data.
  Fl_Widget* wired[] = {bh->penWidthRoller, bh->transparencyRoller, bh->zoomInButton,
                        bh->zoomOutButton, bh->resetButton};
  for (Fl_Widget* w : wired) {
    ASSERT_NE(w, (Fl_Widget*)0);
    EXPECT_EQ(w->user_data(), bh);
  }
  // Compute through the dialog's own button, then dismiss through its own.
  Fl_Window* window = bh->window;
  int buttons = 0;
  for (int i = 0; i < window->children(); i++) {
    Fl_Widget* w = window->child(i);
    if (w->label() && std::string(w->label()).find("Compute") != std::string::npos) {
      w->do_callback();
      buttons++;
    }
  }
  EXPECT_EQ(buttons, 1);
  ASSERT_NE(bh->histoBox, (bivHistBox*)0);
  EXPECT_EQ(bh->histoBox->points.size(), 6u);
  EXPECT_EQ(bh->xAxis->minimum, 10);
  EXPECT_EQ(bh->yAxis->maximum, 200);

  // The zoom keys, as the toolkit delivers a key no widget took.
  struct Key { char key; const char* tooltipEnd; int width; } keys[] = {
      {'+', "(+)", 2 * 416}, {'-', "(-)", 416}, {'-', "(-)", 208}, {'0', "(0)", 416}};
  Fl_Widget* zoomButtons[] = {bh->zoomInButton, bh->zoomOutButton, bh->zoomOutButton,
                              bh->resetButton};
  for (int i = 0; i < 4; i++) {
    const Key& k = keys[i];
    std::string tooltip = zoomButtons[i]->tooltip();
    EXPECT_EQ(tooltip.substr(tooltip.size() - 3), k.tooltipEnd);
    char text[2] = {k.key, 0};
    Fl::e_keysym = k.key;
    Fl::e_text = text;
    Fl::e_length = 1;
    Fl::e_state = 0;
    EXPECT_EQ(Fl::handle(FL_SHORTCUT, window), 1) << k.key;
    EXPECT_EQ(bh->histoBox->w(), k.width) << k.key;
  }
  delete window;
  delete bh;
}

}  // namespace
