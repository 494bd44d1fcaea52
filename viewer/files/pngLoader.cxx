// PNG through libpng rather than FLTK's reader, which believes the size a
// header claims (an image of more than 2 GB wraps its count and overruns
// its buffer) and leaks its table of rows when the data ends early. The
// samples come out in the file's own values, 16 bits kept as TIFF keeps
// them; the rest as FLTK's reader gave them: a palette as red, green and
// blue, a transparency table as an alpha channel, grey of fewer than 8
// bits spread over 8.
#include <errno.h>
#include <png.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <new>
#include <string>
#include <vector>

#include "viewer/files/imageFiles.h"
#include "viewer/store/channelImage.h"

namespace {

// Deflate codes at best 258 bytes in 2 bits: no PNG holds more than this
// many bytes of image data for each byte of its file.
const double deflateBestRatio = 1032;

void pngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void ignorePngWarning(png_structp, png_const_charp) {}

// Reads the header and sets the reading up for samples of 8 or 16 bits;
// `dataBytes` is what the file's image data comes to once inflated, at the
// least.
bool readHeader(png_structp png, png_infop info, double& dataBytes) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  dataBytes = (double)png_get_rowbytes(png, info) * png_get_image_height(png, info);
  png_set_expand(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return true;
}

bool readRows(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  return true;
}

std::string corrupt() { return "the PNG data is corrupt or truncated"; }

// libpng gives 16-bit samples as the file stores them, most significant
// byte first, whatever the machine's order.
void fromBigEndian(std::vector<uint16_t>& samples) {
  for (uint16_t& v : samples) {
    const unsigned char* bytes = (const unsigned char*)&v;
    v = (uint16_t)(bytes[0] << 8 | bytes[1]);
  }
}

// The rows straight into the samples the image is made from.
template <class T>
bool readSamples(png_structp png, png_uint_32 width, png_uint_32 height, int channels,
                 channelImage& image) {
  std::vector<T> samples((size_t)width * height * channels);
  std::vector<png_bytep> rows(height);
  for (png_uint_32 row = 0; row < height; row++)
    rows[row] = (png_bytep)&samples[(size_t)row * width * channels];
  if (!readRows(png, rows.data())) return false;
  if constexpr (sizeof(T) == 2) fromBigEndian(samples);
  image.setInterleaved((int)width, (int)height, channels, samples.data());
  return true;
}

bool readPng(png_structp png, png_infop info, double fileSize, channelImage& image,
             std::string& error) {
  double dataBytes = 0;
  if (!readHeader(png, info, dataBytes)) {
    error = corrupt();
    return false;
  }
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int channels = png_get_channels(png, info);
  const bool sixteenBits = png_get_bit_depth(png, info) == 16;
  if (!imageSizeFits(width, height, channels, sixteenBits ? 2 : 1, error)) return false;
  if (dataBytes > fileSize * deflateBestRatio) {
    error = corrupt() + ": " + std::to_string((long long)fileSize) + " bytes cannot hold a " +
            std::to_string(width) + " x " + std::to_string(height) + " image";
    return false;
  }
  if (!(sixteenBits ? readSamples<uint16_t>(png, width, height, channels, image)
                    : readSamples<unsigned char>(png, width, height, channels, image))) {
    error = corrupt();
    return false;
  }
  return true;
}

}  // namespace

bool loadPngFile(const char* path, double fileSize, channelImage& image, std::string& error) {
  FILE* f = openRegularFile(path, error);
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, 0, pngError, ignorePngWarning);
  png_infop info = png ? png_create_info_struct(png) : 0;
  channelImage loaded;
  bool ok = info != 0;
  if (ok) {
    png_init_io(png, f);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // The fuzzer cannot make checksums: unchecked, its changes reach the reading.
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#endif
    try {
      ok = readPng(png, info, fileSize, loaded, error);
    } catch (const std::bad_alloc&) {
      error = "there is not enough memory for the image";
      ok = false;
    }
  } else {
    error = "out of memory";
  }
  png_destroy_read_struct(&png, &info, 0);
  fclose(f);
  if (ok) image = std::move(loaded);
  return ok;
}
