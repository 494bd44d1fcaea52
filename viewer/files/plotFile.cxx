// The plot exported as an 8-bit RGB PNG, through libpng on our own
// descriptor, written whole beside the target and renamed over it
// (wholeFile.h).
#include <png.h>
#include <setjmp.h>

#include <string>

#include "viewer/files/imageFiles.h"
#include "viewer/files/wholeFile.h"

namespace {

struct plotContent {
  int width, height;
  const unsigned char* rgb;
};

// A failure goes back to writePng, which holds the writer's errno for it.
void pngFailed(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void ignorePngWarning(png_structp, png_const_charp) {}

void writePngBytes(png_structp png, png_bytep data, png_size_t size) {
  if (!writeBytes(*(fileWriter*)png_get_io_ptr(png), data, size)) png_error(png, "write");
}
void flushNothing(png_structp) {}  // the whole file is synced before it is renamed

bool writeRows(png_structp png, png_infop info, const plotContent& plot) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, plot.width, plot.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < plot.height; y++)
    png_write_row(png, (png_const_bytep)(plot.rgb + (size_t)y * plot.width * 3));
  png_write_end(png, info);
  return true;
}

bool writePng(fileWriter& writer, const void* content) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, 0, pngFailed, ignorePngWarning);
  png_infop info = png ? png_create_info_struct(png) : 0;
  bool ok = info != 0;
  if (ok) {
    png_set_write_fn(png, &writer, writePngBytes, flushNothing);
    ok = writeRows(png, info, *(const plotContent*)content);
  }
  png_destroy_write_struct(&png, &info);
  return ok && !writer.firstError;
}

}  // namespace

bool savePlotPng(const char* path, int width, int height, const unsigned char* rgb,
                 std::string& error) {
  const plotContent content = {width, height, rgb};
  return writeFileWhole(path, writePng, &content, error);
}
