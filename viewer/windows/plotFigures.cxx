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
#include "viewer/windows/linkedPlots.h"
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
    : io(source), dialog(0), plots(0), line(false), ellipses(false), histograms(false), level(0.95),
      withheld(false) {}

bool plotFigures::plotChannels(const bivHistBox* plot, int& x, int& y) const {
  if (!plot || plot->points.empty()) return false;
  x = plot->xChannel, y = plot->yChannel;
  return io->hasChannel(x) && io->hasChannel(y);
}

bool plotFigures::fresh(const cachedFigures& c, int x, int y) const {
  return c.x == x && c.y == y && c.state == io->marks.marksState && c.samples == &io->image.channels[x] &&
         c.typed == settings.typedThresholds && c.tx == settings.thresholdX &&
         c.ty == settings.thresholdY;
}

const colocalizationResult* plotFigures::figures() { return figuresOf(dialog ? dialog->histoBox : 0); }

const colocalizationResult* plotFigures::figuresOf(const bivHistBox* plot) {
  int x, y;
  if (!plotChannels(plot, x, y)) return 0;
  for (size_t i = 0; i < cache.size(); i++)
    if (fresh(cache[i], x, y)) {
      std::rotate(cache.begin(), cache.begin() + i, cache.begin() + i + 1);
      return &cache.front().result;
    }
  const colocalizationInput in = channelPair(*io, x, y);
  std::string shortfall;
  settings.threads = io->threads;
  if (!memoryFits(colocalizationBytes(*in.x, *in.y, io->image.pixelCount(),
                                      markStatistics::classesCounted(io->marks.valueCount), io->threads),
                  shortfall))
    return 0;
  cachedFigures c;
  try {
    c.result = computeColocalization(in, settings);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  c.x = x, c.y = y, c.state = io->marks.marksState, c.samples = &io->image.channels[x];
  c.typed = settings.typedThresholds, c.tx = settings.thresholdX, c.ty = settings.thresholdY;
  // As many as plots are likely open side by side; the stale ones go.
  const size_t kept = 8;
  cache.erase(std::remove_if(cache.begin(), cache.end(),
                             [&](const cachedFigures& o) { return o.x == x && o.y == y; }),
              cache.end());
  cache.insert(cache.begin(), std::move(c));
  if (cache.size() > kept) cache.resize(kept);
  return &cache.front().result;
}

void plotFigures::changed() {
  if (plots) {
    for (bivhist* each : plots->dialogs)
      if (each->histoBox) each->histoBox->redraw();
  } else if (dialog && dialog->histoBox) {
    dialog->histoBox->redraw();
  }
}

void plotFigures::marksChanged() {
  // Every redisplay comes here, through a stroke too: the plots are drawn
  // again only once the marks' state moved past what they show.
  auto stale = [&](const auto& kept) {
    if (kept.empty()) return true;
    for (const auto& c : kept)
      if (c.state != io->marks.marksState) return true;
    return false;
  };
  if ((histograms && stale(histogramCache)) || (ellipses && stale(cache))) changed();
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

void plotFigures::countAlongAxes(const bivHistBox& plot, axisHistogram& across, axisHistogram& down) {
  const pixelMapping m(plot);
  const int w = std::max(0, plot.w()), h = std::max(0, plot.h());
  // A slot a colour, the unmarked (FL_BLACK) first: the bottom of each stack.
  int slot[256];
  std::fill(slot, slot + 256, -1);
  std::vector<int> colours;
  // A colour that is no overlay value (a point the display colours by
  // itself) counts with the unmarked.
  auto colourOf = [](BHPColour c) { return c < 256 ? (int)c : (int)FL_BLACK; };
  for (const BHPoint& p : plot.points) {
    const int c = colourOf(p.colour);
    if (slot[c] < 0) slot[c] = 0, colours.push_back(c);
  }
  std::sort(colours.begin(), colours.end(), [](int a, int b) {
    return (a == FL_BLACK) != (b == FL_BLACK) ? a == FL_BLACK : a < b;
  });
  for (size_t i = 0; i < colours.size(); i++) slot[colours[i]] = (int)i;
  for (axisHistogram* a : {&across, &down}) {
    a->colours = colours;
    a->counts.assign(colours.size(), std::vector<uint32_t>(a == &across ? w : h, 0));
    a->tallest = 0;
  }
  for (const BHPoint& p : plot.points) {
    if (!isfinite(p.x) || !isfinite(p.y)) continue;
    int column, row;
    if (toPixel(floor(m.columnOf(p.x)) - plot.x(), column) && column >= 0 && column < w)
      across.counts[slot[colourOf(p.colour)]][column]++;
    if (toPixel(floor(m.rowOf(p.y)) - plot.y(), row) && row >= 0 && row < h)
      down.counts[slot[colourOf(p.colour)]][row]++;
  }
  for (axisHistogram* a : {&across, &down}) {
    const size_t bins = a->counts.empty() ? 0 : a->counts[0].size();
    for (size_t b = 0; b < bins; b++) {
      uint32_t total = 0;
      for (const auto& c : a->counts) total += c[b];
      a->tallest = std::max(a->tallest, total);
    }
  }
}

const plotFigures::cachedHistograms* plotFigures::histogramsOf(const bivHistBox* plot) {
  auto same = [&](const cachedHistograms& c) {
    return c.plot == plot && c.state == io->marks.marksState && c.points == plot->points.data() &&
           c.count == plot->points.size() && c.w == plot->w() && c.h == plot->h() &&
           c.minX == plot->minX && c.maxX == plot->maxX && c.minY == plot->minY && c.maxY == plot->maxY &&
           c.logX == plot->logX && c.logY == plot->logY;
  };
  for (const cachedHistograms& c : histogramCache)
    if (same(c)) return &c;
  // A plot's counts take the place of its last ones.
  histogramCache.erase(std::remove_if(histogramCache.begin(), histogramCache.end(),
                                      [&](const cachedHistograms& c) {
                                        return c.plot == plot || (plots && std::none_of(plots->dialogs.begin(), plots->dialogs.end(),
                                                                         [&](const bivhist* d) { return d->histoBox == c.plot; }));
                                      }),
                       histogramCache.end());
  cachedHistograms c;
  c.plot = plot, c.state = io->marks.marksState, c.points = plot->points.data(), c.count = plot->points.size();
  c.w = plot->w(), c.h = plot->h();
  c.minX = plot->minX, c.maxX = plot->maxX, c.minY = plot->minY, c.maxY = plot->maxY;
  c.logX = plot->logX, c.logY = plot->logY;
  try {
    countAlongAxes(*plot, c.across, c.down);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  histogramCache.push_back(std::move(c));
  return &histogramCache.back();
}

void plotFigures::draw() { draw(dialog); }

void plotFigures::draw(bivhist* which) {
  const bivHistBox* plot = which ? which->histoBox : 0;
  if (withheld || (!line && !ellipses && !histograms) || !plot || plot->points.empty() ||
      plot->clipW <= 0 || plot->clipH <= 0)
    return;
  fl_push_clip(plot->clipX, plot->clipY, plot->clipW, plot->clipH);
  if (histograms) drawHistograms(*plot);
  const colocalizationResult* r = line || ellipses ? figuresOf(plot) : 0;
  if (r && ellipses) drawEllipses(*plot, *r);
  if (r && line) drawLine(*plot, *r);
  fl_line_style(0);
  fl_pop_clip();
}

void plotFigures::drawEllipses(const bivHistBox& plot, const colocalizationResult& r) {
  const screenMapping s(plot);
  std::vector<const pairFigures*> shown;
  std::vector<Fl_Color> colours;
  for (size_t k = 0; k < r.classes.size(); k++)
    shown.push_back(&r.byClass[k]), colours.push_back(r.classes[k] ? (Fl_Color)r.classes[k] : FL_DARK3);
  if (r.classes.empty()) shown.push_back(&r.whole), colours.push_back(FL_DARK3);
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

void plotFigures::drawLine(const bivHistBox& plot, const colocalizationResult& r) {
  const screenMapping s(plot);
  const pairFigures& whole = r.whole;
  // Black on a white edge, over the points of any colour.
  for (int pass = 0; pass < 2; pass++) {
    fl_color(pass ? FL_BLACK : FL_WHITE);
    if (whole.slope && whole.intercept) {
      fl_line_style(FL_SOLID, pass ? 2 : 4);
      const double a = *whole.slope, b = *whole.intercept;
      if (plot.logAxes()) regressionOnLogAxes(s, plot, a, b);
      else clippedLine(s, s.px(plot.minX), s.py(a * plot.minX + b), s.px(plot.maxX), s.py(a * plot.maxX + b));
    }
    if (whole.thresholdX && whole.thresholdY) {
      fl_line_style(pass ? FL_DASH : FL_SOLID, pass ? 1 : 3);
      const double tx = s.px(*whole.thresholdX), ty = s.py(*whole.thresholdY);
      clippedLine(s, tx, s.m.clipTop, tx, s.m.clipBottom - 1);
      clippedLine(s, s.m.clipLeft, ty, s.m.clipRight - 1, ty);
    }
  }
}

namespace {

// The bars of one axis in view: bin b's stack from `base` along the
// axis's inward direction, each colour's share of `length` at the bins'
// tallest, over the bin's cell: `cell` pixels, or fewer where the next
// bin with points starts sooner.
template <class Bar>
void drawBars(const axisHistogram& a, int firstBin, int endBin, int length, int cell, Bar bar) {
  if (!a.tallest || a.counts.empty()) return;
  const int bins = (int)a.counts[0].size();
  firstBin = std::max(0, firstBin), endBin = std::min(bins, endBin);
  for (int b = firstBin; b < endBin; b++) {
    uint64_t below = 0;
    int next = b + 1;
    auto empty = [&](int at) {
      for (const auto& c : a.counts)
        if (c[at]) return false;
      return true;
    };
    while (next < b + cell && next < bins && empty(next)) next++;
    for (size_t k = 0; k < a.colours.size(); k++) {
      const uint32_t n = a.counts[k][b];
      if (!n) continue;
      const int from = (int)lround((double)below * length / a.tallest);
      const int to = (int)lround((double)(below + n) * length / a.tallest);
      below += n;
      if (to <= from) continue;
      fl_color(a.colours[k] == FL_BLACK ? FL_DARK2 : (Fl_Color)a.colours[k]);
      bar(b, next - b, from, to);
    }
  }
}

}  // namespace

// Bars standing on the viewport's bottom edge for X and on its left edge
// for Y, the tallest bin of the whole plot a sixth of the viewport (24 to
// 80 pixels), each bar a cell wide for integer data.
int plotFigures::histogramReach(int viewport) { return std::max(24, std::min(80, viewport / 6)); }

void plotFigures::drawHistograms(const bivHistBox& plot) {
  const cachedHistograms* c = histogramsOf(&plot);
  if (!c) return;
  // On the plot's own edges where they show, inside the viewport's frame.
  const int bottom = std::min(plot.clipY + plot.clipH, plot.y() + plot.h());
  const int left = std::max(plot.clipX, plot.x());
  const int cellW = std::max(1, (int)ceil(plot.xCorrection)), cellH = std::max(1, (int)ceil(plot.yCorrection));
  const int rise = histogramReach(plot.clipH), reach = histogramReach(plot.clipW);
  drawBars(c->across, plot.clipX - plot.x() - cellW, plot.clipX + plot.clipW - plot.x(), rise, cellW,
           [&](int b, int wide, int from, int to) { fl_rectf(plot.x() + b, bottom - to, wide, to - from); });
  drawBars(c->down, plot.clipY - plot.y() - cellH, plot.clipY + plot.clipH - plot.y(), reach, cellH,
           [&](int b, int tall, int from, int to) { fl_rectf(left + from, plot.y() + b, to - from, tall); });
}
