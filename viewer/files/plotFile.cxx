// The plot exported as an 8-bit RGB PNG through libpng, or as SVG or PDF
// through Cairo, on our own descriptor, written whole beside the target
// and renamed over it (wholeFile.h).
#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <errno.h>
#include <png.h>
#include <stdint.h>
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

namespace {

struct vectorContent {
  plotVectorFormat format;
  int width, height;
  const unsigned char* rgb;
};

cairo_status_t writeCairoBytes(void* writer, const unsigned char* data, unsigned int size) {
  return writeBytes(*(fileWriter*)writer, data, size) ? CAIRO_STATUS_SUCCESS
                                                      : CAIRO_STATUS_WRITE_ERROR;
}

// The pixels in Cairo's own layout: a 32-bit word each, 0xXXRRGGBB.
cairo_surface_t* pictureSurface(const vectorContent& plot) {
  cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, plot.width, plot.height);
  if (cairo_surface_status(picture) != CAIRO_STATUS_SUCCESS) return picture;
  cairo_surface_flush(picture);
  unsigned char* rows = cairo_image_surface_get_data(picture);
  const int stride = cairo_image_surface_get_stride(picture);
  for (int y = 0; y < plot.height; y++) {
    uint32_t* row = (uint32_t*)(rows + (size_t)y * stride);
    const unsigned char* from = plot.rgb + (size_t)y * plot.width * 3;
    for (int x = 0; x < plot.width; x++, from += 3)
      row[x] = (uint32_t)from[0] << 16 | (uint32_t)from[1] << 8 | from[2];
  }
  cairo_surface_mark_dirty(picture);
  return picture;
}

// Drawn unsmoothed, so that a reader enlarging the page shows the plot's
// cells as cells.
bool writeVector(fileWriter& writer, const void* content) {
  const vectorContent& plot = *(const vectorContent*)content;
  cairo_surface_t* page =
      plot.format == plotSvg
          ? cairo_svg_surface_create_for_stream(writeCairoBytes, &writer, plot.width, plot.height)
          : cairo_pdf_surface_create_for_stream(writeCairoBytes, &writer, plot.width, plot.height);
  cairo_surface_t* picture = pictureSurface(plot);
  cairo_t* cr = cairo_create(page);
  cairo_set_source_surface(cr, picture, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS &&
                     cairo_surface_status(picture) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_destroy(picture);
  cairo_surface_finish(page);
  const bool written = cairo_surface_status(page) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(page);
  if (!drawn && !writer.firstError) writer.firstError = ENOMEM;
  return drawn && written && !writer.firstError;
}

}  // namespace

bool savePlotVector(const char* path, plotVectorFormat format, int width, int height,
                    const unsigned char* rgb, std::string& error) {
  const vectorContent content = {format, width, height, rgb};
  return writeFileWhole(path, writeVector, &content, error);
}
