// A TIFF read in bands of rows gives what the whole load gives: the same
// channels, names and no-data values, and every sample, whatever the
// layout (strips or tiles, contiguous or separate planes, coded or not,
// a stack of pages) and wherever the bands cut it.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

#include <tiffio.h>

#include "tests/scratchFiles.h"
#include "viewer/files/imageFiles.h"
#include "viewer/files/tiffBands.h"

namespace {

struct layout {
  const char* name;
  bool tiled, separate;
  int compression, pages, samples;
};

// Samples of pixel i, sample s, page k, all different; 16-bit, with a
// no-data value and a page name on every page.
uint16_t sampleAt(size_t i, int s, int k) { return (uint16_t)(i * 7 + s * 1000 + k * 20000); }

void writeLayout(const std::string& path, const layout& l, int w, int h,
                 const char* description = nullptr) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  for (int k = 0; k < l.pages; k++) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, l.samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, l.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, l.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, l.compression);
    if (l.pages > 1) TIFFSetField(tif, TIFFTAG_PAGENAME, ("band " + std::to_string(k)).c_str());
    if (description && k == 0) TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, description);
    const int planes = l.separate ? l.samples : 1, per = l.separate ? 1 : l.samples;
    if (l.tiled) {
      TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
      TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
      std::vector<uint16_t> tile(16 * 16 * per);
      for (int p = 0; p < planes; p++)
        for (int ty = 0; ty < h; ty += 16)
          for (int tx = 0; tx < w; tx += 16) {
            for (int y = 0; y < 16; y++)
              for (int x = 0; x < 16; x++)
                for (int s = 0; s < per; s++) {
                  const size_t i = (size_t)std::min(ty + y, h - 1) * w + std::min(tx + x, w - 1);
                  tile[(y * 16 + x) * per + s] = sampleAt(i, p + s, k);
                }
            TIFFWriteTile(tif, tile.data(), tx, ty, 0, (uint16_t)p);
          }
    } else {
      TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 5);
      std::vector<uint16_t> row(w * per);
      for (int p = 0; p < planes; p++)
        for (int y = 0; y < h; y++) {
          for (int x = 0; x < w; x++)
            for (int s = 0; s < per; s++) row[x * per + s] = sampleAt((size_t)y * w + x, p + s, k);
          TIFFWriteScanline(tif, row.data(), y, (uint16_t)p);
        }
    }
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
}

TEST(TiffBandsTest, BandsOfRowsGiveWhatTheWholeLoadGives) {
  const layout layouts[] = {
      {"strips", false, false, COMPRESSION_NONE, 1, 3},
      {"coded strips", false, false, COMPRESSION_ADOBE_DEFLATE, 1, 2},
      {"separate coded strips", false, true, COMPRESSION_LZW, 1, 3},
      {"tiles", true, false, COMPRESSION_NONE, 1, 3},
      {"separate coded tiles", true, true, COMPRESSION_ADOBE_DEFLATE, 1, 2},
      {"a stack of pages", false, false, COMPRESSION_LZW, 3, 1},
  };
  const int w = 37, h = 29;
  for (const layout& l : layouts) {
    const std::string path = tempPath("bands.tif");
    writeLayout(path, l, w, h);
    channelImage whole;
    std::string error;
    ASSERT_TRUE(loadTiffFile(path.c_str(), whole, error)) << l.name << ": " << error;
    tiffBands bands;
    ASSERT_TRUE(bands.open(path.c_str(), error)) << l.name << ": " << error;
    ASSERT_EQ(bands.header.channelCount(), whole.channelCount()) << l.name;
    EXPECT_EQ(bands.header.names, whole.names) << l.name;
    EXPECT_EQ(bands.header.width, w);
    EXPECT_EQ(bands.header.height, h);
    // Bands of 1, 4 and 16 rows (whole tiles); every other channel only, then all.
    for (uint32_t rows : {1u, 4u, 16u}) {
      if (l.tiled && rows % 16) continue;
      for (int every : {2, 1}) {
        std::vector<bool> wanted(whole.channelCount());
        for (int c = 0; c < whole.channelCount(); c++) wanted[c] = c % every == 0;
        std::vector<channelSamples> band;
        for (uint32_t top = 0; top < (uint32_t)h; top += rows) {
          const uint32_t n = std::min<uint32_t>(rows, h - top);
          ASSERT_TRUE(bands.read(top, n, wanted, band, error)) << l.name << ": " << error;
          for (int c = 0; c < whole.channelCount(); c++) {
            const std::vector<uint16_t>& got = std::get<std::vector<uint16_t>>(band[c]);
            if (!wanted[c]) {
              EXPECT_TRUE(got.empty());
              continue;
            }
            const std::vector<uint16_t>& all = std::get<std::vector<uint16_t>>(whole.channels[c]);
            ASSERT_TRUE(std::equal(got.begin(), got.end(), all.begin() + (size_t)top * w))
                << l.name << ", channel " << c << ", rows from " << top << " by " << rows;
          }
        }
      }
    }
    remove(path.c_str());
  }
}

// An ImageJ hyperstack's pages are planes of its channels: the whole load
// reads them so, and the bands refuse to read them as channels.
TEST(TiffBandsTest, AMicroscopyStackIsLeftToTheWholeLoad) {
  const std::string path = tempPath("hyperstack.tif");
  writeLayout(path, {"stack", false, false, COMPRESSION_NONE, 6, 1}, 20, 10,
              "ImageJ=1.54f\nimages=6\nchannels=2\nslices=3\n");
  channelImage whole;
  std::string error;
  ASSERT_TRUE(loadTiffFile(path.c_str(), whole, error)) << error;
  EXPECT_EQ(whole.channelCount(), 2);
  tiffBands bands;
  EXPECT_FALSE(bands.open(path.c_str(), error));
  EXPECT_NE(error.find("read whole"), std::string::npos) << error;
  remove(path.c_str());
}

TEST(TiffBandsTest, AFileCutShortFailsItsBandWithAMessage) {
  const std::string path = tempPath("cut.tif");
  writeLayout(path, {"strips", false, false, COMPRESSION_ADOBE_DEFLATE, 1, 1}, 64, 64);
  std::string bytes = readFile(path);
  std::string error;
  tiffBands bands;
  // Cut inside the coded strips, which come before the directory at the end.
  writeFile(path, bytes.substr(0, bytes.size() / 2) + std::string(bytes.size() / 2, '\0'));
  if (bands.open(path.c_str(), error)) {
    std::vector<channelSamples> band;
    bool all = true;
    for (uint32_t top = 0; top < 64 && all; top += 8)
      all = bands.read(top, 8, {true}, band, error);
    EXPECT_FALSE(all);
  }
  EXPECT_FALSE(error.empty());
  remove(path.c_str());
}

}  // namespace
