// The graphics driver that a figure's widgets draw through for a page:
// it keeps each line, rectangle and text asked of it as a mark of the
// page, in the window's coordinates, with the colour, line style, font
// and clip it was asked in, and draws nothing. Fonts are still set, so
// that what is measured to lay out text measures as on the screen.
#ifndef BIVHIST_VIEWER_WINDOWS_FIGURERECORDER_H
#define BIVHIST_VIEWER_WINDOWS_FIGURERECORDER_H

#include <vector>

#include <FL/Fl_Device.H>

#include "viewer/files/figurePage.h"

class figureRecorder : public Fl_Xlib_Graphics_Driver {
public:
  std::vector<figureMark> marks;

  // In the display's place until stop() or destruction.
  figureRecorder();
  ~figureRecorder();
  void stop();

protected:
  void color(Fl_Color c);
  void color(uchar r, uchar g, uchar b);
  void line_style(int style, int width, char* dashes);
  void point(int x, int y);
  void line(int x, int y, int x1, int y1);
  void line(int x, int y, int x1, int y1, int x2, int y2);
  void xyline(int x, int y, int x1);
  void xyline(int x, int y, int x1, int y2);
  void xyline(int x, int y, int x1, int y2, int x3);
  void yxline(int x, int y, int y1);
  void yxline(int x, int y, int y1, int x2);
  void yxline(int x, int y, int y1, int x2, int y3);
  void rect(int x, int y, int w, int h);
  void rectf(int x, int y, int w, int h);
  void draw(const char* str, int n, int x, int y);
  void draw(int angle, const char* str, int n, int x, int y);
  void push_clip(int x, int y, int w, int h);
  void push_no_clip();
  void pop_clip();
  int not_clipped(int x, int y, int w, int h);
  int clip_box(int x, int y, int w, int h, int& X, int& Y, int& W, int& H);
  // What a widget draws as an image (none of the figure's) is no mark.
  void draw_image(const uchar*, int, int, int, int, int, int) {}
  void draw_image(Fl_Draw_Image_Cb, void*, int, int, int, int, int) {}

private:
  Fl_Graphics_Driver* previous;
  unsigned char red, green, blue;
  double lineWidth;
  bool dashed;
  std::vector<figureRectangle> clips;  // empty rectangles: no clip
  figureMark mark(figureMark::kind what, double x0, double y0, double x1, double y1) const;
  void segment(double x0, double y0, double x1, double y1);
};

#endif
