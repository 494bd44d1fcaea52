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
#include <sys/stat.h>

#include <new>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "viewer/files/imageFiles.h"
#include "viewer/store/workProgress.h"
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

// Huffman codes each block's DC value in a bit at the least, whatever
// else it leaves out; arithmetic coding may take less.
double leastDataBytes(const jpeg_decompress_struct* info, double& blocks) {
  blocks = 0;
  for (int c = 0; c < info->num_components; c++)
    blocks += (double)info->comp_info[c].width_in_blocks * info->comp_info[c].height_in_blocks;
  return info->arith_code ? 0 : blocks / 8;
}

// The rows are kept as they come, so that a file that ends early is
// refused before the memory of the size it claims is used. A file of
// several scans is the exception: libjpeg keeps every block's coefficients
// of the whole image, zeroed as it starts (a 700-byte progressive file
// claiming 20000 x 20000 inks took 3.1 GB before it was refused), so such
// a file is refused when too short for its size, and its coefficients
// are in what opening it needs.
bool readJpeg(jpeg_decompress_struct* info, jpegErrors* errors, double fileSize,
              std::vector<unsigned char>& samples, std::string& error) {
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
  double blocks;
  const double leastBytes = leastDataBytes(info, blocks);
  const double pixels = (double)info->output_width * info->output_height;
  const double coefficients = jpeg_has_multiple_scans(info) ? blocks * sizeof(JBLOCK) : 0;
  if (!imageSizeFits(info->output_width, info->output_height, 3, 1, error, 6 * pixels + coefficients))
    return false;
  if (leastBytes > fileSize) {
    error = corrupt() + ": " + std::to_string((long long)fileSize) + " bytes cannot hold a " +
            std::to_string(info->image_width) + " x " + std::to_string(info->image_height) +
            " image";
    return false;
  }
  jpeg_start_decompress(info);
  const size_t rowBytes = (size_t)info->output_width * 3;
  std::vector<unsigned char> cmykRow(inks ? (size_t)info->output_width * 4 : 0);
  samples.reserve(rowBytes * info->output_height);
  // A cancel stops it short, as a truncated file would.
  while (info->output_scanline < info->output_height && !errors->dataLost &&
         workGoesOn((double)info->output_scanline / info->output_height)) {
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
    struct stat file;
    ok = fstat(fileno(f), &file) == 0 && readJpeg(&info, &errors, (double)file.st_size, samples, error);
    if (!ok && error.empty()) error = "the file cannot be read";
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
