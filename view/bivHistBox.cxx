#include "view/bivHistBox.h"

#include <math.h>

#include <algorithm>

#include "host/host.h"
#include "view/pointSort.h"

bivHistBox::bivHistBox(int X, int Y, int W, int H, const char* label)
    : Fl_Box(X, Y, W, H, label),
      pointsMade(0), owner(0), xChannel(-1), yChannel(-1),
      minX(0), maxX(0), minY(0), maxY(0),
      xCorrection(1.0), yCorrection(1.0),
      isInteger(true),
      clipX(0), clipY(0), clipW(0), clipH(0),
      strokeStarted(false), strokeX(0), strokeY(0),
      densityMaximum(0), drawPointByPoint(false), pictureBrushing(0), shadingBrushing(0) {
  box(FL_FLAT_BOX);
  color(FL_WHITE);
}

bivHistBox::~bivHistBox() {
  dropShadingBrush();
  dropPictureBrush();
}

void bivHistBox::setData(int xChannel, int yChannel) {
  this->xChannel = xChannel, this->yChannel = yChannel;
  // Counted for every view, so that no two sets share a number.
  static unsigned setsMade = 0;
  pointsMade = ++setsMade;
  IOBlackBox->subsetForBH(points, xChannel, yChannel, minX, minY, maxX, maxY);
  dbgprintf("Collected %d points, minX = %g, minY = %g\n"
            "                     maxX = %g, maxY = %g\n",
            (int)points.size(), minX, minY, maxX, maxY);

  // Judged from every point the sort surveys: a sample can miss whole
  // columns of fractions. Points with a NaN coordinate are no part of the
  // plot, and take no part in the verdict either.
  isInteger = true;
  if (!points.empty()) {
    // cmpBHPoints is no strict weak order for NaN coordinates, and std::sort
    // may then run off the vector; such points go last, unsorted.
    BHPoint* sortable = partitionNaNLast(points.data(), points.data() + points.size());
    isInteger = sortBHPoints(points.data(), sortable).allIntegral;
  }
  dbgprintf(isInteger ? "Data is integer\n" : "Data is floating point\n");
}
