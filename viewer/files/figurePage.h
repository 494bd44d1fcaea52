// A plot as a figure for a page: the points' picture, shown only within
// its rectangles, under the axes, titles and overlays as marks that a
// vector format keeps as lines, rectangles and text, in the picture's
// pixels (0, 0 its top left corner, y down).
#ifndef BIVHIST_VIEWER_FILES_FIGUREPAGE_H
#define BIVHIST_VIEWER_FILES_FIGUREPAGE_H

#include <string>
#include <vector>

struct figureRectangle {
  double x, y, w, h;
};

struct figureMark {
  enum kind { LINE, FILLED, OUTLINE, TEXT } what;
  // A line's ends through the middle of its pixels; a rectangle's corner
  // and size; a text's start on its baseline.
  double x0, y0, x1, y1;
  unsigned char red, green, blue;
  double width;  // of a line, in pixels
  bool dashed;
  std::string text;    // UTF-8
  double size;         // of a text's font, in pixels
  double textWidth;    // of the text as the screen measures it: the page's font is fitted to it
  bool bold;
  bool upwards;        // turned a quarter left, reading upwards
  bool clipped;
  figureRectangle clip;
};

struct figurePage {
  unsigned char background[3] = {255, 255, 255};
  std::vector<figureRectangle> pictureShown;  // where the picture shows; all of it when empty
  std::vector<figureMark> marks;              // drawn in turn over it
};

#endif
