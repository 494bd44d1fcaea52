#include "view/bivHistBox.h"

#include <math.h>

#include <algorithm>

#include "host/host.h"
#include "view/pixelMapping.h"
#include "view/pointSort.h"

bivHistBox::bivHistBox(int X, int Y, int W, int H, const char* label)
    : Fl_Box(X, Y, W, H, label),
      pointsMade(0), owner(0), xChannel(-1), yChannel(-1),
      minX(0), maxX(0), minY(0), maxY(0),
      xCorrection(1.0), yCorrection(1.0),
      isInteger(true),
      clipX(0), clipY(0), clipW(0), clipH(0),
      strokeStarted(false), strokeX(0), strokeY(0),
      densityMaximum(0), drawPointByPoint(false),
      logX(false), logY(false), logMinX(NAN), logMaxX(NAN), logMinY(NAN), logMaxY(NAN),
      leftOutX(0), leftOutY(0), leftOut(0), pictureBrushing(0), shadingBrushing(0) {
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
    BHPoint* sortable;
    isInteger = sortBHPointsNaNLast(points.data(), points.data() + points.size(), sortable).allIntegral;
  }
  dbgprintf(isInteger ? "Data is integer\n" : "Data is floating point\n");
}

namespace {

// The ends of a log axis from the smallest positive and the largest finite
// value on it: one value gets a decade around it, and none leaves the axis
// without a range, on which nothing shows.
void logEnds(double lowest, double highest, double& logMin, double& logMax) {
  if (!(lowest <= highest)) {
    logMin = logMax = NAN;
    return;
  }
  logMin = log10(lowest), logMax = log10(highest);
  if (!(logMin < logMax)) logMin -= 0.5, logMax += 0.5;
}

bool onLogAxis(double v) { return v > 0 && v < HUGE_VAL; }

}  // namespace

double bivHistBox::alongX(double x) const { return logX ? logAlong(x) : x; }
double bivHistBox::alongY(double y) const { return logY ? logAlong(y) : y; }

// A pass over the points, only when an axis is made logarithmic: the
// host's ranges say nothing of the smallest positive value.
void bivHistBox::setLogAxes(bool onX, bool onY) {
  if (onX == logX && onY == logY) return;
  logX = onX, logY = onY;
  // What the screen shows was drawn on the other scale, and counted on it.
  picture.forget();
  densityMaximum = 0;
  leftOutX = leftOutY = leftOut = 0;
  logMinX = logMaxX = logMinY = logMaxY = NAN;
  if (!onX && !onY) return;
  double lowX = HUGE_VAL, highX = -HUGE_VAL, lowY = HUGE_VAL, highY = -HUGE_VAL;
  for (const BHPoint& p : points) {
    const bool xOn = onLogAxis(p.x), yOn = onLogAxis(p.y);
    if (xOn) lowX = std::min(lowX, p.x), highX = std::max(highX, p.x);
    if (yOn) lowY = std::min(lowY, p.y), highY = std::max(highY, p.y);
    leftOutX += onX && !xOn, leftOutY += onY && !yOn;
    leftOut += (onX && !xOn) || (onY && !yOn);
  }
  if (onX) logEnds(lowX, highX, logMinX, logMaxX);
  if (onY) logEnds(lowY, highY, logMinY, logMaxY);
  dbgprintf("Log axes: %d points left out, %d by X, %d by Y\n", (int)leftOut,
            (int)leftOutX, (int)leftOutY);
}
