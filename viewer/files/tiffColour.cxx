// Colour that a TIFF codes otherwise than as samples to plot: YCbCr,
// checked as its page is described and converted to red, green and blue as
// it is read, and a palette page's colour map.
#include "viewer/files/tiffColour.h"

#include <math.h>

#include "viewer/files/tiffMessages.h"

namespace tiffRead {

namespace {

// libtiff's own YCbCr conversion divides by the green coefficient and
// takes the reference values as integers: what it would refuse is refused
// before anything is read.
bool validYCbCr(TIFF* tif) {
  float *luma = 0, *reference = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRCOEFFICIENTS, &luma);
  TIFFGetFieldDefaulted(tif, TIFFTAG_REFERENCEBLACKWHITE, &reference);
  if (!luma || !reference || !isfinite(luma[0]) || !isfinite(luma[1]) || !isfinite(luma[2]) ||
      luma[1] == 0)
    return false;
  for (int i = 0; i < 6; i++)
    if (!(reference[i] > -2147483520.0f && reference[i] < 2147483520.0f)) return false;
  return true;
}

}  // namespace

bool describeYCbCr(TIFF* tif, page& p, std::string& error, int index) {
  p.chromaX = p.chromaY = 1;
  if (p.isJpegYCbCr()) return true;
  if (p.samples != 3 || p.bits != 8 || p.format != SAMPLEFORMAT_UINT) {
    error = "unsupported TIFF: YCbCr of " + std::to_string(p.samples) + " " +
            std::to_string(p.bits) + "-bit samples" + pageName(index);
    return false;
  }
  TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &p.chromaX, &p.chromaY);
  if (!validYCbCr(tif)) {
    error = "the TIFF data is corrupt: invalid YCbCr coefficients or reference black and white" +
            pageName(index);
    return false;
  }
  char why[1024] = "";
  if (p.isSubsampled() && !TIFFRGBAImageOK(tif, why)) {
    error = "unsupported TIFF: subsampled YCbCr (" + std::string(why) + ")" + pageName(index);
    return false;
  }
  return true;
}

// The last three channels of `out`, read as Y, Cb and Cr, become red,
// green and blue. libtiff lays its tables out after the struct, in one block.
void convertYCbCr(TIFF* tif, std::vector<channelSamples>& out) {
  float *luma = 0, *reference = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRCOEFFICIENTS, &luma);
  TIFFGetFieldDefaulted(tif, TIFFTAG_REFERENCEBLACKWHITE, &reference);
  const size_t head = (sizeof(TIFFYCbCrToRGB) + sizeof(long) - 1) / sizeof(long) * sizeof(long);
  const size_t bytes = head + 4 * 256 * sizeof(TIFFRGBValue) + 2 * 256 * sizeof(int) +
                       3 * 256 * sizeof(int32_t);
  std::vector<long> block(bytes / sizeof(long) + 1);
  TIFFYCbCrToRGB* table = (TIFFYCbCrToRGB*)block.data();
  TIFFYCbCrToRGBInit(table, luma, reference);
  std::vector<uint8_t>& y = std::get<std::vector<uint8_t>>(out[out.size() - 3]);
  std::vector<uint8_t>& cb = std::get<std::vector<uint8_t>>(out[out.size() - 2]);
  std::vector<uint8_t>& cr = std::get<std::vector<uint8_t>>(out[out.size() - 1]);
  for (size_t i = 0; i < y.size(); i++) {
    uint32_t r, g, b;
    TIFFYCbCrtoRGB(table, y[i], cb[i], cr[i], &r, &g, &b);
    y[i] = (uint8_t)r, cb[i] = (uint8_t)g, cr[i] = (uint8_t)b;
  }
}

// Subsampled chroma through libtiff's RGBA reader, which knows every block
// layout; its alpha is always opaque here and is left out.
bool readThroughRgba(TIFF* tif, const page& p, std::vector<channelSamples>& out) {
  const size_t pixels = (size_t)p.width * p.height;
  std::vector<uint32_t> raster(pixels);
  if (!TIFFReadRGBAImageOriented(tif, p.width, p.height, raster.data(), ORIENTATION_TOPLEFT, 1))
    return false;
  std::vector<uint8_t> red(pixels), green(pixels), blue(pixels);
  for (size_t i = 0; i < pixels; i++) {
    red[i] = (uint8_t)TIFFGetR(raster[i]);
    green[i] = (uint8_t)TIFFGetG(raster[i]);
    blue[i] = (uint8_t)TIFFGetB(raster[i]);
  }
  out.push_back(std::move(red));
  out.push_back(std::move(green));
  out.push_back(std::move(blue));
  return true;
}

// A single palette page shows through its map, while its channel keeps the
// indices that the plot and the readout speak in. Maps whose entries all fit
// in 8 bits were written unscaled, as libtiff's own reader also assumes.
void readColourMap(TIFF* tif, const page& p, std::vector<unsigned char>& map) {
  uint16_t *red = 0, *green = 0, *blue = 0;
  if (p.photometric != PHOTOMETRIC_PALETTE || p.samples != 1 || p.format != SAMPLEFORMAT_UINT ||
      (p.bits != 8 && p.bits != 16) || !TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue))
    return;
  const size_t entries = (size_t)1 << p.bits;
  bool unscaled = true;
  for (size_t i = 0; i < entries && unscaled; i++)
    unscaled = red[i] < 256 && green[i] < 256 && blue[i] < 256;
  const int shift = unscaled ? 0 : 8;
  map.resize(entries * 3);
  for (size_t i = 0; i < entries; i++) {
    map[i * 3] = (unsigned char)(red[i] >> shift);
    map[i * 3 + 1] = (unsigned char)(green[i] >> shift);
    map[i * 3 + 2] = (unsigned char)(blue[i] >> shift);
  }
}

}  // namespace tiffRead
