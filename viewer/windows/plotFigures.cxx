#include "viewer/windows/plotFigures.h"

#include <math.h>

#include <algorithm>
#include <new>

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include "dialog/bivhist.h"
#include "view/bivHistBox.h"
#include "view/pixelMapping.h"
#include "viewer/store/memoryBudget.h"
#include "viewer/store/viewerIO.h"
#include "viewer/windows/statisticsPanel.h"

namespace {

const int ellipseSegments = 160;

// Where a value's cell is on the screen, its middle: integer data's cell
// spans the correction's pixels from where the mapping puts it.
struct screenMapping {
  pixelMapping m;
  double halfX, halfY;
  explicit screenMapping(const bivHistBox& plot)
      : m(plot), halfX(plot.xCorrection / 2), halfY(plot.yCorrection / 2) {}
  double px(double x) const { return m.columnOf(x) + halfX; }
  double py(double y) const { return m.rowOf(y) + halfY; }
};

// The part of the segment within the viewport (Liang and Barsky), drawn:
// zoomed in, its ends can lie far beyond what a pixel coordinate holds.
void clippedLine(const screenMapping& s, double x0, double y0, double x1, double y1) {
  if (!(isfinite(x0) && isfinite(y0) && isfinite(x1) && isfinite(y1))) return;
  const double left = s.m.clipLeft, right = s.m.clipRight - 1;
  const double top = s.m.clipTop, bottom = s.m.clipBottom - 1;
  double t0 = 0, t1 = 1;
  const double dx = x1 - x0, dy = y1 - y0;
  const double p[4] = {-dx, dx, -dy, dy}, q[4] = {x0 - left, right - x0, y0 - top, bottom - y0};
  for (int i = 0; i < 4; i++) {
    if (p[i] == 0) {
      if (q[i] < 0) return;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
    if (t0 > t1) return;
  }
  fl_line((int)lround(x0 + t0 * dx), (int)lround(y0 + t0 * dy), (int)lround(x0 + t1 * dx),
          (int)lround(y0 + t1 * dy));
}

// The line y = a x + b is a curve on log axes: drawn as short segments,
// evenly spaced along the X axis as it shows, each mapped as the points are.
void regressionOnLogAxes(const screenMapping& s, const bivHistBox& plot, double a, double b) {
  const int segments = 256;
  const double from = plot.logX ? plot.logMinX : plot.minX, to = plot.logX ? plot.logMaxX : plot.maxX;
  double lastX = NAN, lastY = NAN;
  for (int i = 0; i <= segments; i++) {
    const double along = from + (to - from) * i / segments;
    const double x = plot.logX ? pow(10, along) : along;
    const double px = s.px(x), py = s.py(a * x + b);
    clippedLine(s, lastX, lastY, px, py);
    lastX = px, lastY = py;
  }
}

}  // namespace

plotFigures::plotFigures(viewerIO* source)
    : io(source), dialog(0), line(false), ellipses(false), level(0.95), cached(false), cachedX(-1),
      cachedY(-1), cachedState(0), cachedSamples(0), cachedTyped(false), cachedTX(0), cachedTY(0) {}

bool plotFigures::plotChannels(int& x, int& y) const {
  const bivHistBox* plot = dialog ? dialog->histoBox : 0;
  if (!plot || plot->points.empty()) return false;
  x = plot->xChannel, y = plot->yChannel;
  return io->hasChannel(x) && io->hasChannel(y);
}

bool plotFigures::fresh() const {
  int x, y;
  return cached && plotChannels(x, y) && cachedX == x && cachedY == y &&
         cachedState == io->marksState && cachedSamples == &io->image.channels[x] &&
         cachedTyped == settings.typedThresholds && cachedTX == settings.thresholdX &&
         cachedTY == settings.thresholdY;
}

const colocalizationResult* plotFigures::figures() {
  int x, y;
  if (!plotChannels(x, y)) return 0;
  if (fresh()) return &result;
  cached = false;
  const colocalizationInput in = channelPair(*io, x, y);
  std::string shortfall;
  settings.threads = io->threads;
  if (!memoryFits(colocalizationBytes(*in.x, *in.y, io->image.pixelCount(),
                                      markStatistics::classesCounted(io->valueCount), io->threads),
                  shortfall))
    return 0;
  try {
    result = computeColocalization(in, settings);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  cached = true;
  cachedX = x, cachedY = y, cachedState = io->marksState;
  cachedSamples = &io->image.channels[x];
  cachedTyped = settings.typedThresholds, cachedTX = settings.thresholdX, cachedTY = settings.thresholdY;
  return &result;
}

void plotFigures::changed() {
  if (dialog && dialog->histoBox) dialog->histoBox->redraw();
}

void plotFigures::marksChanged() {
  if (ellipses && !fresh()) changed();
}

bool plotFigures::ellipsePoints(const pairFigures& f, double level, int count, double* xs, double* ys) {
  if (!f.meanX || !f.varianceX || !f.varianceY || !f.covariance) return false;
  const double vx = *f.varianceX, vy = *f.varianceY, c = *f.covariance;
  const double middle = (vx + vy) / 2, reach = hypot((vx - vy) / 2, c);
  const double major = middle + reach, minor = std::max(0.0, middle - reach);
  if (!(major > 0) || !isfinite(major)) return false;
  // The share `level` of a two-dimensional normal lies within the
  // chi-square quantile of two degrees of freedom, -2 ln(1 - level).
  const double q = -2 * log(1 - level), a = sqrt(q * major), b = sqrt(q * minor);
  const double angle = 0.5 * atan2(2 * c, vx - vy), ca = cos(angle), sa = sin(angle);
  for (int i = 0; i < count; i++) {
    const double t = 2 * M_PI * i / count, u = a * cos(t), v = b * sin(t);
    xs[i] = *f.meanX + u * ca - v * sa, ys[i] = *f.meanY + u * sa + v * ca;
  }
  return true;
}

void plotFigures::draw() {
  const bivHistBox* plot = dialog ? dialog->histoBox : 0;
  if ((!line && !ellipses) || !plot || plot->points.empty() || plot->clipW <= 0 || plot->clipH <= 0)
    return;
  const colocalizationResult* r = figures();
  if (!r) return;
  const screenMapping s(*plot);
  fl_push_clip(plot->clipX, plot->clipY, plot->clipW, plot->clipH);
  if (ellipses) {
    std::vector<const pairFigures*> shown;
    std::vector<Fl_Color> colours;
    for (size_t k = 0; k < r->classes.size(); k++)
      shown.push_back(&r->byClass[k]), colours.push_back(r->classes[k] ? (Fl_Color)r->classes[k] : FL_DARK3);
    if (r->classes.empty()) shown.push_back(&r->whole), colours.push_back(FL_DARK3);
    double xs[ellipseSegments], ys[ellipseSegments];
    for (size_t k = 0; k < shown.size(); k++) {
      if (!ellipsePoints(*shown[k], level, ellipseSegments, xs, ys)) continue;
      // A white edge first, which keeps the outline in sight over points of its colour.
      for (int pass = 0; pass < 2; pass++) {
        fl_color(pass ? colours[k] : FL_WHITE);
        fl_line_style(FL_SOLID, pass ? 2 : 4);
        for (int i = 0; i < ellipseSegments; i++) {
          const int j = (i + 1) % ellipseSegments;
          clippedLine(s, s.px(xs[i]), s.py(ys[i]), s.px(xs[j]), s.py(ys[j]));
        }
      }
    }
  }
  const pairFigures& whole = r->whole;
  // Black on a white edge, over the points of any colour.
  for (int pass = 0; line && pass < 2; pass++) {
    fl_color(pass ? FL_BLACK : FL_WHITE);
    if (whole.slope && whole.intercept) {
      fl_line_style(FL_SOLID, pass ? 2 : 4);
      const double a = *whole.slope, b = *whole.intercept;
      if (plot->logAxes()) regressionOnLogAxes(s, *plot, a, b);
      else clippedLine(s, s.px(plot->minX), s.py(a * plot->minX + b), s.px(plot->maxX), s.py(a * plot->maxX + b));
    }
    if (whole.thresholdX && whole.thresholdY) {
      fl_line_style(pass ? FL_DASH : FL_SOLID, pass ? 1 : 3);
      const double tx = s.px(*whole.thresholdX), ty = s.py(*whole.thresholdY);
      clippedLine(s, tx, s.m.clipTop, tx, s.m.clipBottom - 1);
      clippedLine(s, s.m.clipLeft, ty, s.m.clipRight - 1, ty);
    }
  }
  fl_line_style(0);
  fl_pop_clip();
}
