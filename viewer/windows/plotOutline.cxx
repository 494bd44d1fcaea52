#include "viewer/windows/plotOutline.h"

#include <math.h>

#include <algorithm>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include "dialog/bivhist.h"
#include "host/host.h"
#include "view/bivHistBox.h"
#include "view/pixelMapping.h"
#include "viewer/store/closedOutline.h"
#include "viewer/store/outlinedPoints.h"
#include "viewer/store/pixelBands.h"
#include "viewer/store/plotColours.h"
#include "viewer/store/viewerIO.h"
#include "viewer/windows/plotMarks.h"

BHPColour dialogPaint(const bivhist& dialog) {
  if (dialog.paintButton && !dialog.paintButton->value()) return FL_BLACK;
  return dialog.colourChoice ? dialog.colourChoice->value() + 1 : 1;
}

namespace {

// On log axes the outline is straight on the screen, so in the axes' even
// units (log10 of the values on a log axis): the points of its band are
// judged there, taken a chunk at a time into that copy and their paint
// handed back. Points at or below zero on a log Y lie below every outline.
size_t paintOutlinedOnLogAxes(bivHistBox& plot, const closedOutline& outline, BHPColour paint,
                              unsigned threads, std::vector<uint64_t>& held) {
  if (outline.empty()) return 0;
  std::vector<BHPoint>& points = plot.points;
  const auto ordered = std::partition_point(points.begin(), points.end(),
                                            [](const BHPoint& q) { return !hasNaNCoordinate(q); });
  const double low = plot.logY ? pow(10, outline.minY) * (1 - 1e-9) : outline.minY;
  const double high = plot.logY ? pow(10, outline.maxY) * (1 + 1e-9) : outline.maxY;
  auto from = std::partition_point(points.begin(), ordered, [&](const BHPoint& q) {
    return plot.logY ? !(q.y > 0 && q.y >= low) : q.y < low;
  });
  const auto to = std::partition_point(from, ordered, [&](const BHPoint& q) { return !(q.y > high); });
  const size_t chunk = (size_t)1 << 20;
  std::vector<BHPoint> even;
  size_t painted = 0;
  for (; from < to; from += std::min<ptrdiff_t>(chunk, to - from)) {
    const auto end = from + std::min<ptrdiff_t>(chunk, to - from);
    even.assign(from, end);
    for (BHPoint& q : even) q.x = plot.alongX(q.x), q.y = plot.alongY(q.y);
    const size_t taken = paintOutlined(even, outline, paint, threads, held);
    painted += taken;
    for (size_t i = 0; taken && i < even.size(); i++)
      if (even[i].colour == paint) from[i].colour = paint;
  }
  return painted;
}

}  // namespace

size_t plotOutline::paintInside(bivHistBox& plot, std::vector<double> xs, std::vector<double> ys,
                                BHPColour paint, unsigned threads) {
  heldVertices(plot, xs, ys);
  if (plot.logAxes()) {
    for (double& x : xs) x = plot.alongX(x);
    for (double& y : ys) y = plot.alongY(y);
  }
  const closedOutline outline(xs, ys);
  viewerIO* viewer = dynamic_cast<viewerIO*>(IOBlackBox);
  // The bits cover every pixel of the viewer's image, or every point's of
  // another host's.
  size_t pixelCount = 0;
  if (viewer) pixelCount = viewer->marks.overlay.size();
  else for (const BHPoint& p : plot.points) pixelCount = std::max(pixelCount, (size_t)std::max(0, p.pixelIndex) + 1);
  std::vector<uint64_t> held = zerosFaultedInParallel<uint64_t>((pixelCount + 63) / 64, threads);
  const size_t painted = plot.logAxes() ? paintOutlinedOnLogAxes(plot, outline, paint, threads, held)
                                         : paintOutlined(plot.points, outline, paint, threads, held);
  if (painted == 0) return 0;
  const unsigned char value = (unsigned char)(paint & 0xff);
  // The viewer's own host takes them all at once, between threads.
  if (viewer) viewer->marks.setPixelsInOverlay(held, value);
  else for (int pixel : pixelsOfBits(held)) IOBlackBox->setPixelInOverlay(pixel, value);
  if (plot.densityShown() || plot.logAxes()) {
    // The counts the scale was set from changed; on log axes the box is
    // in log units, and the whole plot is drawn again.
    plot.densityMaximum = 0;
    plot.redraw();
  } else {
    recolouredPoints where;
    where.count = painted;
    where.minX = outline.minX, where.maxX = outline.maxX;
    where.minY = outline.minY, where.maxY = outline.maxY;
    redrawPointsWhere(&plot, where);
  }
  return painted;
}

void plotOutline::heldVertices(const bivHistBox& plot, std::vector<double>& xs,
                               std::vector<double>& ys) {
  if (!plot.isInteger) return;
  // A log axis has no cells to floor to.
  if (!plot.logX) for (double& x : xs) x = floor(x);
  if (!plot.logY) for (double& y : ys) y = floor(y);
}

void plotOutline::record(const bivHistBox& plot, BHPColour paint) const {
  viewerIO* viewer = dynamic_cast<viewerIO*>(IOBlackBox);
  // A plot of no channels of this image has no points to paint.
  if (!viewer || plot.xChannel < 0 || plot.yChannel < 0) return;
  // Straight on log axes, it is no outline in data units.
  if (plot.logAxes()) return viewer->marks.shapesLog.paintedOnLogAxes();
  selectionOutline taken;
  taken.kind = form == box ? selectionOutline::rectangle : selectionOutline::lasso;
  taken.paint = paint;
  std::vector<double> xs = vx, ys = vy;
  heldVertices(plot, xs, ys);
  // Only the finite ones, as closedOutline keeps them.
  for (size_t i = 0; i < std::min(xs.size(), ys.size()); i++)
    if (isfinite(xs[i]) && isfinite(ys[i])) taken.xs.push_back(xs[i]), taken.ys.push_back(ys[i]);
  if (taken.xs.size() != 4) taken.kind = selectionOutline::lasso;
  viewer->marks.shapesLog.take(plot.xChannel, plot.yChannel, taken);
}

void plotOutline::dataAt(int ex, int ey, double& x, double& y) const {
  dialog->histoBox->dataFromPointer(ex, ey, x, y);
}

// Where the pointer would be for the value (x, y): its cell's left and bottom edges.
void plotOutline::screenAt(double x, double y, int& sx, int& sy) const {
  const pixelMapping m(*dialog->histoBox);
  const double cx = m.columnOf(x), cy = m.rowOf(y) + dialog->histoBox->yCorrection;
  auto clamp = [](double v) { return v != v ? -30000 : (int)std::max(-30000.0, std::min(v, 30000.0)); };
  sx = clamp(cx), sy = clamp(cy);
}

void plotOutline::begin(bivhist* d, shape s, int ex, int ey) {
  dialog = d, form = s, active = true;
  vx.clear(), vy.clear();
  dataAt(ex, ey, startX, startY);
  vx.push_back(startX), vy.push_back(startY);
  if (form == box) vx.resize(4, startX), vy.resize(4, startY);
  takeSnapshot();
  drawOutline(0);
}

void plotOutline::extend(int ex, int ey) {
  if (!active) return;
  double x, y;
  dataAt(ex, ey, x, y);
  if (form == box) {
    vx = {startX, x, x, startX}, vy = {startY, startY, y, y};
    restoreSnapshot();
    drawOutline(0);
    return;
  }
  if (x == vx.back() && y == vy.back()) return;
  vx.push_back(x), vy.push_back(y);
  drawOutline(vx.size() - 2);
}

size_t plotOutline::finish(int ex, int ey) {
  if (!active) return 0;
  extend(ex, ey);
  restoreSnapshot();
  bivHistBox* plot = dialog->histoBox;
  const BHPColour paint = dialogPaint(*dialog);
  // Taken into the stroke under way, which the release below ends as one step.
  if (plot) record(*plot, paint);
  const size_t painted = plot && !plot->points.empty()
                             ? paintInside(*plot, vx, vy, paint, usableThreads())
                             : 0;
  end();
  // As the plot's own release: the stroke ends, one step, and the image shows it.
  IOBlackBox->applyImageParameters(0, 0, 0, true);
  mainViewer->displayCurrentImage();
  return painted;
}

void plotOutline::cancel() {
  if (!active) return;
  restoreSnapshot();
  end();
}

void plotOutline::end() {
  active = false;
  vx.clear(), vy.clear();
  forgetSnapshot();
}

void plotOutline::redrawn() {
  if (!active) return;
  forgetSnapshot();
  takeSnapshot();
  drawOutline(0);
}

void plotOutline::takeSnapshot() {
  bivHistBox* plot = dialog->histoBox;
  const Fl_Widget* viewport = (const Fl_Widget*)dialog->scroll;
  snapX = viewport->x(), snapY = viewport->y(), snapW = viewport->w(), snapH = viewport->h();
  if (!plot || snapW <= 0 || snapH <= 0 || !dialog->window->shown()) return;
  dialog->window->make_current();
  snapshot = fl_read_image(0, snapX, snapY, snapW, snapH);
}

void plotOutline::restoreSnapshot() {
  if (!snapshot) return;
  dialog->window->make_current();
  fl_draw_image(snapshot, snapX, snapY, snapW, snapH, 3);
}

void plotOutline::forgetSnapshot() {
  delete[] snapshot;
  snapshot = 0;
}

// The segments from vertex `from` on, and for a box or a finished lasso
// the one that closes it; orange, which no paint colour is.
void plotOutline::drawOutline(size_t from) {
  if (!dialog->window->shown() || !dialog->histoBox || vx.empty()) return;
  dialog->window->make_current();
  fl_push_clip(snapX, snapY, snapW, snapH);
  fl_color(fl_rgb_color(255, 128, 0));
  int ax, ay;
  screenAt(vx[from], vy[from], ax, ay);
  if (vx.size() == 1) fl_point(ax, ay);
  for (size_t i = from + 1; i <= vx.size(); i++) {
    if (i == vx.size() && form != box) break;
    int bx, by;
    screenAt(vx[i % vx.size()], vy[i % vy.size()], bx, by);
    fl_line(ax, ay, bx, by);
    ax = bx, ay = by;
  }
  fl_pop_clip();
}
