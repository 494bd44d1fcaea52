// A selection made in value space: the brush's shapes in data units, in the
// order they were painted with, each stroke on its pair of channels. It
// holds no pixels, so that it marks any image with those channels by the
// same rule: a pixel takes the paint of the last shape that holds its pair
// of values, and keeps what it had when none does.
#ifndef BIVHIST_VIEWER_STORE_SELECTION_H
#define BIVHIST_VIEWER_STORE_SELECTION_H

#include <string>
#include <vector>

#include "view/brushShapes.h"

// A closed outline the plot's Lasso or Rectangle painted with, in data
// units: its vertices as closedOutline holds them (finite, floored for
// integer data), a rectangle's the four corners in the order its box goes
// round. It holds what closedOutline holds.
struct selectionOutline {
  enum kind_t { lasso, rectangle };
  kind_t kind = lasso;
  BHPColour paint = 1;  // FL_BLACK (56) erases
  std::vector<double> xs, ys;
};

struct selectionStroke {
  int xChannel = 0, yChannel = 1;
  // The channels' names in the image the strokes were painted on; "" where
  // it gave none.
  std::string xName, yName;
  std::vector<brushShape> shapes;  // in the order painted, each with its paint
  // Painted after the shapes: a stroke of the Lasso or Rectangle has these alone.
  std::vector<selectionOutline> outlines;
};

struct selection {
  std::vector<selectionStroke> strokes;

  size_t shapeCount() const {
    size_t n = 0;
    for (const selectionStroke& s : strokes) n += s.shapes.size() + s.outlines.size();
    return n;
  }
};

#endif
