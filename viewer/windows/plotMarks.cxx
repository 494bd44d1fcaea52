#include "viewer/windows/plotMarks.h"

#include <math.h>

#include <algorithm>
#include <utility>

#include "dialog/bivhist.h"
#include "view/bivHistBox.h"
#include "view/pixelMapping.h"
#include "viewer/store/plotColours.h"
#include "viewer/store/viewerIO.h"
#include "viewer/windows/pixelPoints.h"

// The part of the viewport where the points of `box` are drawn: their
// cells' corners, the jitter's reach and a pixel for the rounding beyond.
// The next flush draws it again, in the colours the points have now: as
// only their colours changed, where the plot's picture knows which point
// is on top of each pixel, no point needs placing again.
void redrawPointsWhere(bivHistBox* plot, const recolouredPoints& box) {
  if (plot->clipW <= 0 || plot->clipH <= 0) return plot->redraw();  // never drawn yet
  const pixelMapping m(*plot);
  const double left = m.columnOf(box.minX) - 1, right = m.columnOf(box.maxX) + plot->xCorrection + 1;
  const double top = m.rowOf(box.maxY) - 1, bottom = m.rowOf(box.minY) + plot->yCorrection + 1;
  if (isnan(left) || isnan(right) || isnan(top) || isnan(bottom)) return plot->redraw();
  const int firstX = plot->clipX, lastX = plot->clipX + plot->clipW - 1;
  const int firstY = plot->clipY, lastY = plot->clipY + plot->clipH - 1;
  if (right < firstX || left > lastX || bottom < firstY || top > lastY) return;  // out of view
  auto within = [](double v, int low, int high) { return v <= low ? low : v >= high ? high : (int)v; };
  const int l = within(left, firstX, lastX), r = within(right, firstX, lastX);
  const int t = within(top, firstY, lastY), b = within(bottom, firstY, lastY);
  plot->recoloured(l, t, r - l + 1, b - t + 1);
}

bool plotFitsImage(const bivHistBox& plot, const viewerIO& io) {
  return io.hasChannel(io.plottedX) && io.hasChannel(io.plottedY) && io.hasChannel(plot.xChannel) &&
         io.hasChannel(plot.yChannel);
}

void plotChangedMarks(bivhist* dialog, viewerIO& io, const marksChange& change, pixelPoints* map) {
  bivHistBox* plot = dialog ? dialog->histoBox : 0;
  if (!plot || plot->points.empty()) return;
  if (!plotFitsImage(*plot, io)) {
    // Its pixel numbers are another image's; the compute makes the plot of this one.
    dialog->computeNewBH();
    return;
  }
  const plotOfImage of = {plot->points, io.image, plot->xChannel, plot->yChannel, io.marks.overlay};
  const bool anyMark = io.marks.valueCount[0] != io.marks.overlay.size();
  const recolouredPoints recoloured =
      change.all ? recolourAll(of, anyMark)
      : map && map->follow(*plot, io.marks.overlay.size()) ? map->recolour(plot->points, change.pixels, io.marks.overlay)
                                                     : recolourPixels(of, change.pixels);
  showRecoloured(plot, recoloured);
}

void showRecoloured(bivHistBox* plot, const recolouredPoints& recoloured) {
  if (recoloured.count == 0) return;
  if (plot->densityShown()) {
    // The counts of unpainted points changed, which the shading's scale was set from.
    plot->densityMaximum = 0;
    plot->redraw();
    return;
  }
  redrawPointsWhere(plot, recoloured);
}

void plotChangedMarks(bivhist* dialog, viewerIO& io) {
  changedMarks changed;
  std::swap(changed, io.marks.remarked);
  const marksChange change = {changed.pixels, changed.all, 0, 0, -1, -1};
  plotChangedMarks(dialog, io, change);
}
