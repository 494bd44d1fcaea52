// The X11 graphics driver with a record of the colours, points, clip
// regions and images asked of it: what a draw does is then known exactly, and it still
// reaches the window. Include <gtest/gtest.h> before this header.
#ifndef BIVHIST_TESTS_RECORDINGDRIVER_H
#define BIVHIST_TESTS_RECORDINGDRIVER_H

#include <string>
#include <vector>

#include <FL/Fl_Device.H>
#include <FL/fl_draw.H>

struct drawCall {
  enum kind { COLOUR, POINT, PUSH_CLIP, POP_CLIP, LINE, TEXT, IMAGE } what;
  // colour; x, y; the clip rectangle; a line's ends; a text's place and
  // its number in recordingDriver::texts; an image's rectangle
  int a, b, c, d;
  bool operator==(const drawCall& o) const {
    return what == o.what && a == o.a && b == o.b && c == o.c && d == o.d;
  }
};

class recordingDriver : public Fl_Xlib_Graphics_Driver {
public:
  std::vector<drawCall> calls;
  std::vector<std::string> texts;
  std::vector<int> textSizes;  // the font size of each text
  Fl_Graphics_Driver* previous;

  // Takes the display's place until stop() or destruction.
  recordingDriver() : previous(fl_graphics_driver) {
    Fl_Display_Device::display_device()->driver(this);
    fl_graphics_driver = this;
  }
  ~recordingDriver() { stop(); }
  void stop() {
    if (fl_graphics_driver != this) return;
    Fl_Display_Device::display_device()->driver(previous);
    fl_graphics_driver = previous;
  }

  // The texts drawn, in the order they were drawn.
  std::vector<std::string> textsDrawn() const {
    std::vector<std::string> drawn;
    for (const drawCall& d : calls)
      if (d.what == drawCall::TEXT) drawn.push_back(texts[d.c]);
    return drawn;
  }

  // The calls from the first clip push on: the points, without the box.
  std::vector<drawCall> fromClip() const {
    for (size_t i = 0; i < calls.size(); i++)
      if (calls[i].what == drawCall::PUSH_CLIP)
        return std::vector<drawCall>(calls.begin() + i, calls.end());
    return std::vector<drawCall>();
  }

protected:
  void color(Fl_Color c) {
    calls.push_back(drawCall{drawCall::COLOUR, (int)c, 0, 0, 0});
    Fl_Xlib_Graphics_Driver::color(c);
  }
  void point(int x, int y) {
    calls.push_back(drawCall{drawCall::POINT, x, y, 0, 0});
    Fl_Xlib_Graphics_Driver::point(x, y);
  }
  void push_clip(int x, int y, int w, int h) {
    calls.push_back(drawCall{drawCall::PUSH_CLIP, x, y, w, h});
    Fl_Xlib_Graphics_Driver::push_clip(x, y, w, h);
  }
  void line(int x, int y, int x1, int y1) {
    calls.push_back(drawCall{drawCall::LINE, x, y, x1, y1});
    Fl_Xlib_Graphics_Driver::line(x, y, x1, y1);
  }
  void draw(const char* str, int n, int x, int y) {
    calls.push_back(drawCall{drawCall::TEXT, x, y, (int)texts.size(), 0});
    texts.push_back(std::string(str, n));
    textSizes.push_back(size());
    Fl_Xlib_Graphics_Driver::draw(str, n, x, y);
  }
  void draw_image(const uchar* buf, int x, int y, int w, int h, int d, int l) {
    calls.push_back(drawCall{drawCall::IMAGE, x, y, w, h});
    Fl_Xlib_Graphics_Driver::draw_image(buf, x, y, w, h, d, l);
  }
  void draw_image(Fl_Draw_Image_Cb cb, void* data, int x, int y, int w, int h, int d) {
    calls.push_back(drawCall{drawCall::IMAGE, x, y, w, h});
    Fl_Xlib_Graphics_Driver::draw_image(cb, data, x, y, w, h, d);
  }
  void pop_clip() {
    calls.push_back(drawCall{drawCall::POP_CLIP, 0, 0, 0, 0});
    Fl_Xlib_Graphics_Driver::pop_clip();
  }
};

inline drawCall colourCall(int c) { return drawCall{drawCall::COLOUR, c, 0, 0, 0}; }
inline drawCall pointCall(int x, int y) { return drawCall{drawCall::POINT, x, y, 0, 0}; }

#endif
