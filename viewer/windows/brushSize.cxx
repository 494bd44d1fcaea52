#include "viewer/windows/brushSize.h"

#include <math.h>

#include <algorithm>

#include "view/bivHistBox.h"

namespace {

// On log axes the brush is round in the axes' even units, log10 of the
// values on a log axis, which has no cells.
void onLogAxes(const bivHistBox& plot, double pen, double& across, double& down) {
  const double rangeX = plot.logX ? plot.logMaxX - plot.logMinX : plot.maxX - plot.minX;
  const double rangeY = plot.logY ? plot.logMaxY - plot.logMinY : plot.maxY - plot.minY;
  const double radius = std::min(pen * rangeX / plot.w(), pen * rangeY / plot.h());
  const double cells = 2 * floor(radius) + 1;
  across = plot.isInteger && !plot.logX ? cells * plot.w() / rangeX : 2 * radius * (plot.w() - 1) / rangeX;
  down = plot.isInteger && !plot.logY ? cells * plot.h() / rangeY : 2 * radius * (plot.h() - 1) / rangeY;
}

}  // namespace

void brushPixels(const bivHistBox& plot, double pen, double& across, double& down) {
  if (plot.logAxes()) return onLogAxes(plot, pen, across, down);
  const double rangeX = plot.maxX - plot.minX, rangeY = plot.maxY - plot.minY;
  // The brush's radius, as it works it out, in data units on both axes.
  const double rX = pen * rangeX / plot.w(), rY = rangeY * pen / plot.h();
  const double radius = rX < rY ? rX : rY;
  if (plot.isInteger) {
    // The cells whose value lies within the radius of the pointer's, each
    // W / range pixels wide (the draw's correction), the points jittered
    // over the whole cell.
    const double cells = 2 * floor(radius) + 1;
    across = cells * plot.w() / rangeX;
    down = cells * plot.h() / rangeY;
    return;
  }
  // Floating data span W - 1 by H - 1 pixels.
  across = 2 * radius * (plot.w() - 1) / rangeX;
  down = 2 * radius * (plot.h() - 1) / rangeY;
}
