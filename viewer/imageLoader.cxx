// Reading image files through FLTK's image library. The format is taken from
// the file's first bytes, not its name, so that the error can say what the
// file really is.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <memory>
#include <utility>

#include <FL/Fl_BMP_Image.H>
#include <FL/Fl_GIF_Image.H>
#include <FL/Fl_JPEG_Image.H>
#include <FL/Fl_PNG_Image.H>
#include <FL/Fl_PNM_Image.H>

#include "viewer/channelImage.h"

enum fileFormat { UNKNOWN_FORMAT, PNG_FORMAT, JPEG_FORMAT, BMP_FORMAT, GIF_FORMAT, PNM_FORMAT };

// Each test checks n first, so a short file is never compared against bytes of head that were not
// read. A two-byte file "BM" still counts as BMP, and fails later in the decoder.
static fileFormat formatOf(const unsigned char* head, size_t n) {
  if (n >= 8 && memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0) return PNG_FORMAT;
  if (n >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return JPEG_FORMAT;
  if (n >= 2 && head[0] == 'B' && head[1] == 'M') return BMP_FORMAT;
  if (n >= 6 && (memcmp(head, "GIF87a", 6) == 0 || memcmp(head, "GIF89a", 6) == 0))
    return GIF_FORMAT;
  // P1 to P6 are taken; a file that starts with P7 falls through to UNKNOWN_FORMAT.
  if (n >= 2 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6') return PNM_FORMAT;
  return UNKNOWN_FORMAT;
}

static const char* formatName(fileFormat f) {
  switch (f) {
    case PNG_FORMAT: return "PNG";
    case JPEG_FORMAT: return "JPEG";
    case BMP_FORMAT: return "BMP";
    case GIF_FORMAT: return "GIF";
    case PNM_FORMAT: return "PNM";
    default: return "image";
  }
}

// The FLTK constructors read the file at once and report trouble through fail(), not by throwing,
// so the caller has to ask. The caller owns the result. UNKNOWN_FORMAT gives a null pointer, which
// loadImageFile avoids by turning that format away first.
static Fl_Image* decode(const char* path, fileFormat f) {
  switch (f) {
    case PNG_FORMAT: return new Fl_PNG_Image(path);
    case JPEG_FORMAT: return new Fl_JPEG_Image(path);
    case BMP_FORMAT: return new Fl_BMP_Image(path);
    case GIF_FORMAT: return new Fl_GIF_Image(path);
    case PNM_FORMAT: return new Fl_PNM_Image(path);
    default: return 0;
  }
}

static bool readHead(const char* path, unsigned char* head, size_t size, size_t& n,
                     std::string& error) {
  FILE* f = fopen(path, "rb");
  if (!f) {
    error = strerror(errno);
    return false;
  }
  // Fewer than size bytes is no error here: n tells formatOf how much of head is filled.
  n = fread(head, 1, size, f);
  fclose(f);
  if (n == 0) {
    error = "the file is empty";
    return false;
  }
  return true;
}

// GIF comes as a pixmap; the RGB conversion gives it an alpha channel that
// says nothing about the picture, so only red, green and blue are kept.
static void copyPixels(const Fl_Image& img, int keepChannels, channelImage& out) {
  int d = img.d();
  // FLTK gives a line size of 0 when rows are packed. At width 5 and depth 3 a packed row takes 15
  // bytes; an ld() of 16 means one padding byte to step over after each row.
  int ld = img.ld() ? img.ld() : img.w() * d;
  const unsigned char* data = (const unsigned char*)img.data()[0];
  out.width = img.w();
  out.height = img.h();
  out.channels = keepChannels;
  out.samples.resize((size_t)out.width * out.height * keepChannels);
  unsigned char* dst = out.samples.data();
  for (int row = 0; row < out.height; row++) {
    const unsigned char* src = data + (size_t)row * ld;
    // The source moves on by the full depth d while keepChannels bytes are copied, so with d = 4
    // and keepChannels = 3 the fourth byte is dropped. keepChannels must not exceed d.
    for (int col = 0; col < out.width; col++, src += d)
      for (int c = 0; c < keepChannels; c++) *dst++ = src[c];
  }
}

bool loadImageFile(const char* path, channelImage& image, std::string& error) {
  unsigned char head[16];
  size_t n = 0;
  if (!readHead(path, head, sizeof head, n, error)) return false;
  fileFormat format = formatOf(head, n);
  if (format == UNKNOWN_FORMAT) {
    error = "not a PNG, JPEG, BMP, GIF or PNM image";
    return false;
  }
  std::unique_ptr<Fl_Image> decoded(decode(path, format));
  if (decoded->fail() || decoded->w() <= 0 || decoded->h() <= 0) {
    error = decoded->fail() == Fl_Image::ERR_FILE_ACCESS
                ? std::string("the file cannot be read")
                : std::string("the ") + formatName(format) + " data is corrupt or truncated";
    return false;
  }
  // Filled apart from the caller's image, which is replaced in the last step and so stays as it
  // was on every failure.
  channelImage loaded;
  if (format == GIF_FORMAT) {
    Fl_RGB_Image rgb((Fl_Pixmap*)decoded.get(), FL_BLACK);
    copyPixels(rgb, 3, loaded);
  } else {
    copyPixels(*decoded, decoded->d(), loaded);
  }
  image = std::move(loaded);
  return true;
}
