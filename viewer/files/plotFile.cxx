// The plot exported as an 8-bit RGB PNG through libpng, or as SVG or PDF
// through Cairo, on our own descriptor, written whole beside the target
// and renamed over it (wholeFile.h).
#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <errno.h>
#include <png.h>
#include <stdint.h>
#include <stdio.h>
#include <math.h>
#include <setjmp.h>

#include <new>
#include <string>

#include "viewer/files/figurePage.h"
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
  const figurePage* page;  // null: the picture alone
};

cairo_status_t writeCairoBytes(void* writer, const unsigned char* data, unsigned int size) {
  return writeBytes(*(fileWriter*)writer, data, size) ? CAIRO_STATUS_SUCCESS
                                                      : CAIRO_STATUS_WRITE_ERROR;
}

cairo_status_t keepCairoBytes(void* text, const unsigned char* data, unsigned int size) {
  try {
    ((std::string*)text)->append((const char*)data, size);
  } catch (const std::bad_alloc&) {
    return CAIRO_STATUS_NO_MEMORY;
  }
  return CAIRO_STATUS_SUCCESS;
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

void setColour(cairo_t* cr, unsigned char r, unsigned char g, unsigned char b) {
  cairo_set_source_rgb(cr, r / 255.0, g / 255.0, b / 255.0);
}

std::string wholeCharacters(const std::string& text);

// A text in Cairo's sans face, stretched or narrowed to the width the
// screen measured, so that it stands where the screen's did.
void drawText(cairo_t* cr, const figureMark& m) {
  cairo_save(cr);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                         m.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, m.size);
  cairo_text_extents_t extents;
  const std::string text = wholeCharacters(m.text);
  cairo_text_extents(cr, text.c_str(), &extents);
  cairo_translate(cr, m.x0, m.y0);
  if (m.upwards) cairo_rotate(cr, -M_PI / 2);
  if (extents.x_advance > 0 && m.textWidth > 0) cairo_scale(cr, m.textWidth / extents.x_advance, 1);
  cairo_move_to(cr, 0, 0);
  cairo_show_text(cr, text.c_str());
  cairo_restore(cr);
}

void drawMark(cairo_t* cr, const figureMark& m, bool textAsText) {
  setColour(cr, m.red, m.green, m.blue);
  switch (m.what) {
    case figureMark::LINE: {
      cairo_set_line_width(cr, m.width);
      const double dash[2] = {3 * m.width, m.width};
      cairo_set_dash(cr, dash, m.dashed ? 2 : 0, 0);
      cairo_move_to(cr, m.x0, m.y0);
      cairo_line_to(cr, m.x1, m.y1);
      cairo_stroke(cr);
      break;
    }
    case figureMark::FILLED:
      cairo_rectangle(cr, m.x0, m.y0, m.x1, m.y1);
      cairo_fill(cr);
      break;
    case figureMark::OUTLINE:
      cairo_set_line_width(cr, 1);
      cairo_set_dash(cr, 0, 0, 0);
      cairo_rectangle(cr, m.x0 + 0.5, m.y0 + 0.5, m.x1 - 1, m.y1 - 1);
      cairo_stroke(cr);
      break;
    case figureMark::TEXT:
      if (!textAsText) drawText(cr, m);
      break;
  }
}

bool sameClip(const figureMark& a, const figureMark& b) {
  return a.clipped == b.clipped && (!a.clipped || (a.clip.x == b.clip.x && a.clip.y == b.clip.y &&
                                                   a.clip.w == b.clip.w && a.clip.h == b.clip.h));
}

// The background, the picture within its rectangles, then the marks, a
// clip set once for each run of marks that share it.
void drawPage(cairo_t* cr, cairo_surface_t* picture, const vectorContent& plot) {
  const figurePage& page = *plot.page;
  setColour(cr, page.background[0], page.background[1], page.background[2]);
  cairo_paint(cr);
  cairo_save(cr);
  for (const figureRectangle& r : page.pictureShown) cairo_rectangle(cr, r.x, r.y, r.w, r.h);
  if (!page.pictureShown.empty()) cairo_clip(cr);
  cairo_set_source_surface(cr, picture, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
  for (size_t i = 0; i < page.marks.size();) {
    size_t end = i + 1;
    while (end < page.marks.size() && sameClip(page.marks[i], page.marks[end])) end++;
    cairo_save(cr);
    if (page.marks[i].clipped) {
      const figureRectangle& c = page.marks[i].clip;
      cairo_rectangle(cr, c.x, c.y, c.w, c.h);
      cairo_clip(cr);
    }
    for (; i < end; i++) drawMark(cr, page.marks[i], plot.format == plotSvg);
    cairo_restore(cr);
  }
}

// The text's UTF-8 characters, a byte that is no part of one as "?":
// Cairo refuses a string that is not UTF-8, and XML a document.
std::string wholeCharacters(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = text[i];
    const int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool whole = length > 0 && i + length <= text.size();
    for (int k = 1; whole && k < length; k++) whole = ((unsigned char)text[i + k] & 0xC0) == 0x80;
    if (whole) out.append(text, i, length), i += length;
    else out += '?', i++;
  }
  return out;
}

// What XML's text may hold: no control characters, the markup characters escaped.
std::string xmlText(const std::string& text) {
  std::string out;
  for (char c : wholeCharacters(text)) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"') out += "&quot;";
    else if ((unsigned char)c < 32 || c == 127) out += ' ';
    else out += c;
  }
  return out;
}

std::string number(double v) {
  char text[32];
  snprintf(text, sizeof text, "%.6g", v);
  return text;
}

// The page's texts as SVG text, each fitted to the width the screen gave
// it, within the clip of its mark where it has one.
std::string svgTexts(const figurePage& page) {
  std::string out = "<g font-family=\"Helvetica, Arial, sans-serif\">\n";
  for (const figureMark& m : page.marks) {
    if (m.what != figureMark::TEXT) continue;
    out += "<text x=\"" + number(m.x0) + "\" y=\"" + number(m.y0) + "\" font-size=\"" + number(m.size) + "\"";
    if (m.bold) out += " font-weight=\"bold\"";
    if (m.textWidth > 0)
      out += " textLength=\"" + number(m.textWidth) + "\" lengthAdjust=\"spacingAndGlyphs\"";
    char colour[32];
    snprintf(colour, sizeof colour, "#%02x%02x%02x", m.red, m.green, m.blue);
    out += std::string(" fill=\"") + colour + "\"";
    if (m.upwards) out += " transform=\"rotate(-90 " + number(m.x0) + " " + number(m.y0) + ")\"";
    out += ">" + xmlText(m.text) + "</text>\n";
  }
  return out + "</g>\n";
}

// Drawn unsmoothed, so that a reader enlarging the page shows the plot's
// cells as cells. An SVG is made whole in memory first, its texts put in
// before its end.
bool writeVector(fileWriter& writer, const void* content) {
  const vectorContent& plot = *(const vectorContent*)content;
  std::string svg;
  const bool texts = plot.format == plotSvg && plot.page;
  cairo_surface_t* page =
      plot.format == plotSvg
          ? cairo_svg_surface_create_for_stream(texts ? keepCairoBytes : writeCairoBytes,
                                                texts ? (void*)&svg : (void*)&writer, plot.width, plot.height)
          : cairo_pdf_surface_create_for_stream(writeCairoBytes, &writer, plot.width, plot.height);
  cairo_surface_t* picture = pictureSurface(plot);
  cairo_t* cr = cairo_create(page);
  if (plot.page) {
    drawPage(cr, picture, plot);
  } else {
    cairo_set_source_surface(cr, picture, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
  }
  const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS &&
                     cairo_surface_status(picture) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_destroy(picture);
  cairo_surface_finish(page);
  bool written = cairo_surface_status(page) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(page);
  if (texts && drawn && written) {
    const size_t end = svg.rfind("</svg>");
    written = end != std::string::npos;
    if (written) {
      try {
        svg.insert(end, svgTexts(*plot.page));
      } catch (const std::bad_alloc&) {
        if (!writer.firstError) writer.firstError = ENOMEM;
        return false;
      }
      written = writeBytes(writer, svg.data(), svg.size());
    }
  }
  if (!drawn && !writer.firstError) writer.firstError = ENOMEM;
  return drawn && written && !writer.firstError;
}

}  // namespace

bool savePlotVector(const char* path, plotVectorFormat format, int width, int height,
                    const unsigned char* rgb, std::string& error) {
  const vectorContent content = {format, width, height, rgb, 0};
  return writeFileWhole(path, writeVector, &content, error);
}

bool savePlotVector(const char* path, plotVectorFormat format, int width, int height,
                    const unsigned char* rgb, const figurePage& page, std::string& error) {
  const vectorContent content = {format, width, height, rgb, &page};
  return writeFileWhole(path, writeVector, &content, error);
}
