#include "viewer/store/selectionMarks.h"

#include <math.h>

#include <algorithm>
#include <type_traits>

#include "viewer/store/markMixer.h"
#include "viewer/store/pixelBands.h"

namespace {

// Entries the grid may hold before it is made coarser.
const size_t mostFiled = (size_t)1 << 24;

int overlayValue(BHPColour paint) {
  const unsigned char v = (unsigned char)(paint & 0xff);
  return isMark(v) ? v : 0;
}

// Bounds a little wider than the shape, so that no rounding of its own
// test takes a point outside them; infinite where the reach is.
void discBounds(const brushDisc& d, double& left, double& right, double& bottom, double& top) {
  const long double r = d.wide ? d.wideRadius : (long double)d.radius;
  const double reach = (double)(r * (1 + 1e-9L)) + 1e-300;
  left = d.mx - reach, right = d.mx + reach, bottom = d.my - reach, top = d.my + reach;
}

void capsuleBounds(const brushCapsule& c, double& left, double& right, double& bottom,
                   double& top) {
  const long double wx = c.rX * c.wider * (1 + 1e-9L), wy = c.rY * c.wider * (1 + 1e-9L);
  left = (double)(std::min(c.ax, c.bx) - wx) - 1e-300;
  right = (double)(std::max(c.ax, c.bx) + wx) + 1e-300;
  bottom = (double)(std::min(c.ay, c.by) - wy) - 1e-300;
  top = (double)(std::max(c.ay, c.by) + wy) + 1e-300;
}

bool finiteBounds(double a, double b, double c, double d) {
  return isfinite(a) && isfinite(b) && isfinite(c) && isfinite(d);
}

}  // namespace

shapeIndex::shapeIndex(int x, int y, const std::vector<const brushShape*>& taken)
    : xChannel(x), yChannel(y), columns(0), rows(0), left(0), right(-1), bottom(0), top(-1),
      columnsPerUnit(0), rowsPerUnit(0) {
  for (const brushShape* s : taken) fileShape(*s);
  buildGrid();
}

shapeIndex::shapeIndex(int x, int y, const std::vector<const selectionStroke*>& strokes)
    : xChannel(x), yChannel(y), columns(0), rows(0), left(0), right(-1), bottom(0), top(-1),
      columnsPerUnit(0), rowsPerUnit(0) {
  for (const selectionStroke* stroke : strokes) {
    for (const brushShape& s : stroke->shapes) fileShape(s);
    for (const selectionOutline& o : stroke->outlines) fileOutline(o);
  }
  buildGrid();
}

void shapeIndex::fileShape(const brushShape& s) {
  filed f;
  f.value = overlayValue(s.paint);
  f.isOutline = false;
  if (s.kind == brushShape::disc) {
    f.isDisc = true, f.at = (uint32_t)discs.size();
    discs.emplace_back(s.ax, s.ay, s.radius, s.rX, s.rX);
    discBounds(discs.back(), f.left, f.right, f.bottom, f.top);
  } else {
    f.isDisc = false, f.at = (uint32_t)capsules.size();
    capsules.emplace_back(s.ax, s.ay, s.bx, s.by, s.rX, s.rY);
    capsuleBounds(capsules.back(), f.left, f.right, f.bottom, f.top);
  }
  shapes.push_back(f);
}

void shapeIndex::fileOutline(const selectionOutline& o) {
  outlines.emplace_back(o.xs, o.ys);
  const closedOutline& held = outlines.back();
  // One of no vertex holds nothing, and is not filed.
  if (held.empty()) {
    outlines.pop_back();
    return;
  }
  filed f;
  f.value = overlayValue(o.paint);
  f.isDisc = false, f.isOutline = true, f.at = (uint32_t)(outlines.size() - 1);
  // Nothing outside its bounding box is held; its vertices are finite.
  f.left = held.minX, f.right = held.maxX, f.bottom = held.minY, f.top = held.maxY;
  shapes.push_back(f);
}

void shapeIndex::buildGrid() {
  double gl = HUGE_VAL, gr = -HUGE_VAL, gb = HUGE_VAL, gt = -HUGE_VAL;
  for (const filed& f : shapes)
    if (finiteBounds(f.left, f.right, f.bottom, f.top)) {
      gl = std::min(gl, f.left), gr = std::max(gr, f.right);
      gb = std::min(gb, f.bottom), gt = std::max(gt, f.top);
    }
  for (uint32_t k = 0; k < shapes.size(); k++)
    if (!finiteBounds(shapes[k].left, shapes[k].right, shapes[k].bottom, shapes[k].top))
      outside.push_back(k);
  if (!(gl <= gr && gb <= gt)) {
    // No shape with finite bounds: every pixel is "outside".
    cellStart.assign(1, 0);
    integerColumns.assign(integerOffset + 65536, -1), integerRows.assign(integerOffset + 65536, -1);
    return;
  }
  left = gl, right = gr, bottom = gb, top = gt;
  // About a cell a shape along each side, up to 512, coarser while the
  // shapes would be filed in too many cells.
  int side = (int)std::min<double>(1024, std::max<double>(16, 8 * sqrt((double)shapes.size())));
  for (;; side = std::max(1, side / 2)) {
    columns = rows = side;
    const double w = gr - gl, h = gt - gb;
    columnsPerUnit = w > 0 && isfinite(side / w) ? side / w : 0;
    rowsPerUnit = h > 0 && isfinite(side / h) ? side / h : 0;
    // A flat or boundless extent is one cell across.
    if (columnsPerUnit == 0) columns = 1;
    if (rowsPerUnit == 0) rows = 1;
    size_t filedCount = 0;
    for (const filed& f : shapes) {
      if (!finiteBounds(f.left, f.right, f.bottom, f.top)) {
        filedCount += (size_t)columns * rows;
        continue;
      }
      filedCount += (size_t)(columnOf(f.right) - columnOf(f.left) + 1) *
                    (size_t)(rowOf(f.top) - rowOf(f.bottom) + 1);
    }
    if (filedCount <= mostFiled || side == 1) break;
  }
  const size_t cells = (size_t)columns * rows;
  std::vector<uint32_t> counts(cells + 1, 0);
  auto eachCell = [&](const filed& f, auto work) {
    const bool everywhere = !finiteBounds(f.left, f.right, f.bottom, f.top);
    const int c0 = everywhere ? 0 : columnOf(f.left), c1 = everywhere ? columns - 1 : columnOf(f.right);
    const int r0 = everywhere ? 0 : rowOf(f.bottom), r1 = everywhere ? rows - 1 : rowOf(f.top);
    for (int r = r0; r <= r1; r++)
      for (int c = c0; c <= c1; c++) work((size_t)r * columns + c);
  };
  for (const filed& f : shapes) eachCell(f, [&](size_t cell) { counts[cell + 1]++; });
  cellStart.assign(cells + 1, 0);
  for (size_t k = 0; k < cells; k++) cellStart[k + 1] = cellStart[k] + counts[k + 1];
  cellShapes.resize(cellStart[cells]);
  std::vector<uint32_t> fill(cellStart.begin(), cellStart.end() - 1);
  for (uint32_t k = 0; k < shapes.size(); k++)
    eachCell(shapes[k], [&](size_t cell) { cellShapes[fill[cell]++] = k; });
  decideCells();
}

namespace {

// Less than 1 by far more than any rounding of a shape's test.
const long double inside = 1 - 1e-7L;

// The distance of (x, y) from the capsule's segment in its radii, as its
// holds() measures it; NaN where the radii measure nothing (zero, or
// beyond the doubles).
long double capsuleDistance(const brushCapsule& c, long double x, long double y) {
  if (!(c.rX > 0 && c.rY > 0 && isfinite(c.rX) && isfinite(c.rY))) return NAN;
  const long double u = (x - c.ax) / c.rX, v = (y - c.ay) / c.rY;
  long double t = 0;
  if (c.swept) t = std::min(1.0L, std::max(0.0L, (u * c.ux + v * c.uy) / c.length2));
  else if (c.ax != c.bx || c.ay != c.by) return NAN;
  const long double du = u - t * c.ux, dv = v - t * c.uy;
  return sqrtl(du * du + dv * dv);
}

}  // namespace

bool shapeIndex::coversCell(const filed& s, double x0, double x1, double y0, double y1) const {
  // An outline need not be convex: its cells' values are tested one by one.
  if (s.isOutline) return false;
  const double xs[2] = {x0, x1}, ys[2] = {y0, y1};
  // Both shapes are convex: holding the corners, they hold the rectangle.
  if (s.isDisc) {
    const brushDisc& d = discs[s.at];
    const long double r = d.wide ? d.wideRadius : (long double)d.radius;
    if (!(r > 1e-100L && isfinite(r))) return false;
    for (double x : xs)
      for (double y : ys) {
        const long double dx = (long double)x - d.mx, dy = (long double)y - d.my;
        if (!(sqrtl(dx * dx + dy * dy) <= r * inside)) return false;
      }
    return true;
  }
  const brushCapsule& c = capsules[s.at];
  for (double x : xs)
    for (double y : ys)
      if (!(capsuleDistance(c, x, y) <= inside)) return false;
  return true;
}

bool shapeIndex::missesCell(const filed& s, double x0, double x1, double y0, double y1) const {
  if (s.right < x0 || s.left > x1 || s.top < y0 || s.bottom > y1) return true;
  if (!s.isDisc) return false;
  const brushDisc& d = discs[s.at];
  const long double r = d.wide ? d.wideRadius : (long double)d.radius;
  const long double dx = d.mx < x0 ? x0 - (long double)d.mx : d.mx > x1 ? (long double)d.mx - x1 : 0;
  const long double dy = d.my < y0 ? y0 - (long double)d.my : d.my > y1 ? (long double)d.my - y1 : 0;
  return sqrtl(dx * dx + dy * dy) > r * (2 - inside) + 1e-300L;
}

void shapeIndex::decideCells() {
  integerColumns.resize(integerOffset + 65536), integerRows.resize(integerOffset + 65536);
  for (int v = -integerOffset; v < 65536; v++) {
    integerColumns[v + integerOffset] = (int16_t)columnOf((double)v);
    integerRows[v + integerOffset] = (int16_t)rowOf((double)v);
  }
  const size_t cells = (size_t)columns * rows;
  decided.assign(cells, (int16_t)undecided);
  for (int r = 0; r < rows; r++)
    for (int c = 0; c < columns; c++) {
      const size_t cell = (size_t)r * columns + c;
      const uint32_t from = cellStart[cell], to = cellStart[cell + 1];
      if (from == to) {
        decided[cell] = -1;
        continue;
      }
      // The values cellAlong puts in this cell, and a hundredth of a cell
      // more on every side for its roundings; the last takes all to the end.
      const double x0 = columnsPerUnit > 0 ? left + (c - 0.01) / columnsPerUnit : left;
      const double x1 = columnsPerUnit > 0 && c + 1 < columns ? left + (c + 1.01) / columnsPerUnit : right;
      const double y0 = rowsPerUnit > 0 ? bottom + (r - 0.01) / rowsPerUnit : bottom;
      const double y1 = rowsPerUnit > 0 && r + 1 < rows ? bottom + (r + 1.01) / rowsPerUnit : top;
      // From the latest shape back: one that misses the cell is passed
      // over; one that holds all of it decides the cell, if every shape
      // after it that reaches into the cell paints as it does.
      int partly = -1;
      for (uint32_t k = to; k-- > from;) {
        const filed& s = shapes[cellShapes[k]];
        if (missesCell(s, x0, x1, y0, y1)) continue;
        if (partly >= 0 && s.value != partly) break;
        if (coversCell(s, x0, x1, y0, y1)) {
          decided[cell] = (int16_t)s.value;
          break;
        }
        partly = s.value;
      }
    }
}

// The cell of a value within the grid's bounds, -1 for one beyond the
// bounds of every shape. It rises with the value, so that a shape filed
// from the cell of its lower bound to that of its upper is filed in the
// cell of every value between them.
static int cellAlong(double v, double low, double high, double perUnit, int cells) {
  if (!(v >= low && v <= high)) return -1;
  const double at = (v - low) * perUnit;
  return at < cells ? (int)at : cells - 1;
}

int shapeIndex::columnOf(double x) const { return cellAlong(x, left, right, columnsPerUnit, columns); }
int shapeIndex::rowOf(double y) const { return cellAlong(y, bottom, top, rowsPerUnit, rows); }

std::vector<shapeIndex> indexSelection(const selection& chosen) {
  std::vector<shapeIndex> runs;
  for (size_t i = 0; i < chosen.strokes.size();) {
    const int x = chosen.strokes[i].xChannel, y = chosen.strokes[i].yChannel;
    std::vector<const selectionStroke*> taken;
    for (; i < chosen.strokes.size() && chosen.strokes[i].xChannel == x &&
           chosen.strokes[i].yChannel == y;
         i++)
      taken.push_back(&chosen.strokes[i]);
    runs.emplace_back(x, y, taken);
  }
  return runs;
}

int channelNamed(const channelImage& image, int number, const std::string& name) {
  if (name.empty()) return number >= 0 && number < image.channelCount() ? number : -1;
  // Its own number first: the same channel when a name repeats.
  if (number >= 0 && number < image.channelCount() && image.channelName(number) == name)
    return number;
  for (int c = 0; c < image.channelCount(); c++)
    if (image.channelName(c) == name) return c;
  return -1;
}

std::string channelNamedTitle(int number, const std::string& name) {
  return name.empty() ? "channel " + std::to_string(number)
                      : "channel '" + name + "' (" + std::to_string(number) + " where it was made)";
}

bool matchChannels(selection& chosen, const channelImage& image, std::string& error) {
  for (selectionStroke& s : chosen.strokes) {
    const int x = channelNamed(image, s.xChannel, s.xName), y = channelNamed(image, s.yChannel, s.yName);
    if (x < 0 || y < 0) {
      error = "the image has no " + (x < 0 ? channelNamedTitle(s.xChannel, s.xName)
                                           : channelNamedTitle(s.yChannel, s.yName)) +
              ", which the selection's strokes are on";
      return false;
    }
    s.xChannel = x, s.yChannel = y;
  }
  return true;
}

namespace {

template <class T>
bool isNoDataSample(T v, const std::optional<double>& noData) {
  if (!noData) return false;
  const double d = (double)v;
  return d == *noData || (isnan(d) && isnan(*noData));
}

template <class X, class Y>
void markTyped(const shapeIndex& index, const X* xs, const Y* ys,
               const std::optional<double>& noDataX, const std::optional<double>& noDataY,
               size_t from, size_t to, unsigned char* overlay) {
  const bool checks = noDataX || noDataY || std::is_floating_point<X>::value ||
                      std::is_floating_point<Y>::value;
  for (size_t i = from; i < to; i++) {
    const double x = (double)xs[i], y = (double)ys[i];
    if (checks && (!(isfinite(x) && isfinite(y)) || isNoDataSample(xs[i], noDataX) ||
                   isNoDataSample(ys[i], noDataY)))
      continue;
    int v;
    if constexpr (std::is_integral<X>::value && std::is_integral<Y>::value && sizeof(X) <= 2 &&
                  sizeof(Y) <= 2)
      v = index.paintAtInteger(xs[i], ys[i]);
    else
      v = index.paintAt(x, y);
    if (v >= 0) overlay[i] = (unsigned char)v;
  }
}

}  // namespace

void markSamples(const shapeIndex& index, const channelSamples& xs, const channelSamples& ys,
                 const std::optional<double>& noDataX, const std::optional<double>& noDataY,
                 size_t from, size_t to, unsigned char* overlay) {
  std::visit(
      [&](const auto& xv, const auto& yv) {
        markTyped(index, xv.data(), yv.data(), noDataX, noDataY, from, to, overlay);
      },
      xs, ys);
}

void markSelection(const std::vector<shapeIndex>& runs, const channelImage& image,
                   std::vector<unsigned char>& overlay, unsigned threads) {
  markSelection(runs, image, overlay.data(), threads);
}

void markSelection(const std::vector<shapeIndex>& runs, const channelImage& image,
                   unsigned char* overlay, unsigned threads) {
  for (const shapeIndex& run : runs) {
    const std::optional<double> nx =
        image.hasNoData(run.xChannel) ? image.noData[run.xChannel] : std::optional<double>();
    const std::optional<double> ny =
        image.hasNoData(run.yChannel) ? image.noData[run.yChannel] : std::optional<double>();
    inPixelBands((size_t)image.pixelCount(), threads, [&](size_t from, size_t to, size_t) {
      markSamples(run, image.channels[run.xChannel], image.channels[run.yChannel], nx, ny, from,
                  to, overlay);
    });
  }
}
