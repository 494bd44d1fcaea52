/*
 * Takes the place of FLTK's display driver and turns the drawing calls made meanwhile into a list
 * of marks. Colour, line style and clip are state that mark() copies into each new mark, so they
 * count only for what is drawn after they are set. Paths of several lines are split into single
 * segments. After stop() the display draws again and the marks can still be read.
 */
#include "viewer/windows/figureRecorder.h"

#include <algorithm>

#include <FL/Fl.H>
#include <FL/fl_draw.H>

figureRecorder::figureRecorder()
    : previous(fl_graphics_driver), red(0), green(0), blue(0), lineWidth(1), dashed(false) {
  Fl_Display_Device::display_device()->driver(this);
  fl_graphics_driver = this;
  // A new driver has no font yet: the previous one's lets text be measured before a widget sets
  // its own.
  font(previous->font(), previous->size());
}

figureRecorder::~figureRecorder() { stop(); }

void figureRecorder::stop() {
  // Nothing happens unless this recorder is in place, so the destructor may follow an explicit
  // stop().
  if (fl_graphics_driver != this) return;
  Fl_Display_Device::display_device()->driver(previous);
  fl_graphics_driver = previous;
}

// `x1` and `y1` are the far end of a line, but the width and height of a rectangle. The clip is
// copied, so later pops leave the mark as it was.
figureMark figureRecorder::mark(figureMark::kind what, double x0, double y0, double x1, double y1) const {
  figureMark m;
  m.what = what, m.x0 = x0, m.y0 = y0, m.x1 = x1, m.y1 = y1;
  m.red = red, m.green = green, m.blue = blue;
  m.width = lineWidth, m.dashed = dashed;
  m.size = 0, m.textWidth = 0, m.bold = false, m.upwards = false;
  m.clipped = !clips.empty();
  m.clip = m.clipped ? clips.back() : figureRectangle{0, 0, 0, 0};
  return m;
}

void figureRecorder::color(Fl_Color c) {
  // The base class keeps the colour for code that asks for the current one; the marks need it as
  // red, green and blue.
  Fl_Graphics_Driver::color(c);
  Fl::get_color(c, red, green, blue);
}

void figureRecorder::color(uchar r, uchar g, uchar b) {
  Fl_Graphics_Driver::color(fl_rgb_color(r, g, b));
  red = r, green = g, blue = b;
}

// A width of 0 is the thinnest line, a pixel.
void figureRecorder::line_style(int style, int width, char*) {
  lineWidth = std::max(1, width);
  // The low byte holds the dash pattern and the bits above it the caps and joins, so a solid line
  // with round caps is not dashed.
  dashed = (style & 0xff) != FL_SOLID;
}

// A pixel's line runs through the middle of the pixels it covers.
void figureRecorder::segment(double x0, double y0, double x1, double y1) {
  // A line from 10,5 to 20,5 is kept as 10.5,5.5 to 20.5,5.5.
  marks.push_back(mark(figureMark::LINE, x0 + 0.5, y0 + 0.5, x1 + 0.5, y1 + 0.5));
}

void figureRecorder::point(int x, int y) { marks.push_back(mark(figureMark::FILLED, x, y, 1, 1)); }
void figureRecorder::line(int x, int y, int x1, int y1) { segment(x, y, x1, y1); }
void figureRecorder::line(int x, int y, int x1, int y1, int x2, int y2) {
  segment(x, y, x1, y1), segment(x1, y1, x2, y2);
}
// The xyline calls go across first and then down or up; the yxline calls below begin the other
// way.
void figureRecorder::xyline(int x, int y, int x1) { segment(x, y, x1, y); }
void figureRecorder::xyline(int x, int y, int x1, int y2) { segment(x, y, x1, y), segment(x1, y, x1, y2); }
void figureRecorder::xyline(int x, int y, int x1, int y2, int x3) {
  segment(x, y, x1, y), segment(x1, y, x1, y2), segment(x1, y2, x3, y2);
}
void figureRecorder::yxline(int x, int y, int y1) { segment(x, y, x, y1); }
void figureRecorder::yxline(int x, int y, int y1, int x2) { segment(x, y, x, y1), segment(x, y1, x2, y1); }
void figureRecorder::yxline(int x, int y, int y1, int x2, int y3) {
  segment(x, y, x, y1), segment(x, y1, x2, y1), segment(x2, y1, x2, y3);
}
void figureRecorder::rect(int x, int y, int w, int h) {
  if (w > 0 && h > 0) marks.push_back(mark(figureMark::OUTLINE, x, y, w, h));
}
void figureRecorder::rectf(int x, int y, int w, int h) {
  if (w > 0 && h > 0) marks.push_back(mark(figureMark::FILLED, x, y, w, h));
}

void figureRecorder::draw(const char* str, int n, int x, int y) { draw(0, str, n, x, y); }

void figureRecorder::draw(int angle, const char* str, int n, int x, int y) {
  if (n <= 0) return;
  figureMark m = mark(figureMark::TEXT, x, y, 0, 0);
  // The text is `n` bytes long and need not end in a null.
  m.text.assign(str, n);
  m.size = size();
  m.textWidth = width(str, n);
  const Fl_Font face = Fl_Graphics_Driver::font();
  m.bold = face == FL_HELVETICA_BOLD || face == FL_TIMES_BOLD || face == FL_COURIER_BOLD;
  m.upwards = angle == 90;
  marks.push_back(m);
}

void figureRecorder::push_clip(int x, int y, int w, int h) {
  figureRectangle r = {(double)x, (double)y, (double)std::max(0, w), (double)std::max(0, h)};
  if (!clips.empty() && clips.back().w >= 0) {
    const figureRectangle& o = clips.back();
    // The clip kept is what both rectangles share: 80,90 of 50 by 50 within 0,0 of 100 by 100
    // leaves 80,90 of 20 by 10. Without overlap an empty clip is still pushed, so that each pop
    // matches its push.
    const double left = std::max(r.x, o.x), top = std::max(r.y, o.y);
    const double right = std::min(r.x + r.w, o.x + o.w), bottom = std::min(r.y + r.h, o.y + o.h);
    r = {left, top, std::max(0.0, right - left), std::max(0.0, bottom - top)};
  }
  clips.push_back(r);
}

// No clip within a clip: the page's whole.
void figureRecorder::push_no_clip() { clips.push_back(figureRectangle{-1e9, -1e9, 2e9, 2e9}); }

void figureRecorder::pop_clip() {
  if (!clips.empty()) clips.pop_back();
}

// Widgets are told that everything shows, here and by the 0 of clip_box(), so they skip nothing;
// the clip travels with each mark instead.
int figureRecorder::not_clipped(int, int, int, int) { return 1; }

int figureRecorder::clip_box(int x, int y, int w, int h, int& X, int& Y, int& W, int& H) {
  X = x, Y = y, W = w, H = h;
  return 0;
}
