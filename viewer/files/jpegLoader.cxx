// JPEG through libjpeg rather than FLTK's reader, which allocates for the
// size a header claims (more than 2 GB wraps its count and overruns its
// buffer) and, where the data ends early or is corrupt, takes what libjpeg
// fills in for it as the image: a 700-byte file read as 30000 x 20000 grey
// pixels. The pixels come out as FLTK's reader gave them: red, green, blue;
// a CMYK file's as the colours of its inks.
#include <errno.h>
#include <setjmp.h>
#include <stdio.h>
#include <string.h>

#include <new>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "viewer/files/imageFiles.h"
#include "viewer/store/channelImage.h"

namespace {

struct jpegErrors {
  jpeg_error_mgr manager;
  jmp_buf jump;
  bool dataLost;
};

void jpegError(j_common_ptr info) { longjmp(((jpegErrors*)info->err)->jump, 1); }

// libjpeg only warns where the data ends or does not decode, and goes on
// with made-up pixels; other warnings leave the pixels as they are.
void noteLostData(j_common_ptr info, int level) {
  jpegErrors* errors = (jpegErrors*)info->err;
  if (level >= 0) return;
  switch (errors->manager.msg_code) {
    case JWRN_JPEG_EOF:
      // A sequential file's pixels that are missing show as the marker
      // hit below; the end of the file alone is only its end marker
      // missing. A progressive file's missing scans show only so.
      if (((j_decompress_ptr)info)->progressive_mode) errors->dataLost = true;
      break;
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
      errors->dataLost = true;
      break;
    default:
      break;
  }
}

std::string corrupt() { return "the JPEG data is corrupt or truncated"; }

// A CMYK row as red, green and blue: each colour what its ink and the
// black leave of the paper. Adobe's files, told by their marker, store
// each ink inverted, 255 for none, as Photoshop writes them; libjpeg
// passes the values on as they are stored.
void cmykToRgb(const unsigned char* cmyk, unsigned width, bool inverted, unsigned char* rgb) {
  for (unsigned x = 0; x < width; x++, cmyk += 4, rgb += 3) {
    const unsigned black = inverted ? cmyk[3] : 255 - cmyk[3];
    for (int c = 0; c < 3; c++) {
      const unsigned paper = inverted ? cmyk[c] : 255 - cmyk[c];
      rgb[c] = (unsigned char)((paper * black + 127) / 255);
    }
  }
}

// The rows are kept as they come, so that a file that ends early is
// refused before the memory of the size it claims is used.
bool readJpeg(jpeg_decompress_struct* info, jpegErrors* errors, std::vector<unsigned char>& samples,
              std::string& error) {
  if (setjmp(errors->jump)) {
    error = errors->manager.msg_code == JERR_CONVERSION_NOTIMPL
                ? "the JPEG's colours are neither grey, RGB nor CMYK"
                : corrupt();
    return false;
  }
  jpeg_read_header(info, TRUE);
  // libjpeg makes no red, green and blue of inks: it gives them as CMYK.
  const bool inks = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
  info->out_color_space = inks ? JCS_CMYK : JCS_RGB;
  jpeg_calc_output_dimensions(info);
  if (!imageSizeFits(info->output_width, info->output_height, 3, 1, error)) return false;
  jpeg_start_decompress(info);
  const size_t rowBytes = (size_t)info->output_width * 3;
  std::vector<unsigned char> cmykRow(inks ? (size_t)info->output_width * 4 : 0);
  samples.reserve(rowBytes * info->output_height);
  while (info->output_scanline < info->output_height && !errors->dataLost) {
    samples.resize(samples.size() + rowBytes);
    JSAMPROW row = inks ? cmykRow.data() : &samples[samples.size() - rowBytes];
    if (jpeg_read_scanlines(info, &row, 1) != 1) break;
    if (inks)
      cmykToRgb(row, info->output_width, info->saw_Adobe_marker,
                &samples[samples.size() - rowBytes]);
  }
  if (errors->dataLost || info->output_scanline < info->output_height) {
    error = corrupt();
    return false;
  }
  return true;
}

}  // namespace

bool loadJpegFile(const char* path, channelImage& image, std::string& error) {
  FILE* f = openRegularFile(path, error);
  if (!f) return false;
  jpeg_decompress_struct info;
  jpegErrors errors;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jpegError;
  errors.manager.emit_message = noteLostData;
  errors.dataLost = false;
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, f);
  channelImage loaded;
  bool ok = false;
  try {
    std::vector<unsigned char> samples;
    ok = readJpeg(&info, &errors, samples, error);
    if (ok) loaded.setInterleaved((int)info.output_width, (int)info.output_height, 3, samples.data());
    // The readout's values are then the colours, not the file's inks.
    if (ok && info.out_color_space == JCS_CMYK)
      loaded.loadNotes = "CMYK inks shown as red, green and blue.";
  } catch (const std::bad_alloc&) {
    error = "there is not enough memory for the image";
    ok = false;
  }
  jpeg_destroy_decompress(&info);
  fclose(f);
  if (ok) image = std::move(loaded);
  return ok;
}
