#include "viewer/store/closedOutline.h"

#include <math.h>

#include <algorithm>

namespace {

// a + b = sum + error, exactly, for any two finite doubles whose sum does not overflow.
inline void twoSum(double a, double b, double& sum, double& error) {
  sum = a + b;
  const double virtualB = sum - a, virtualA = sum - virtualB;
  error = (a - virtualA) + (b - virtualB);
}

// a * b = product + error, exactly, while neither overflows nor underflows.
inline void twoProduct(double a, double b, double& product, double& error) {
  product = a * b;
  error = fma(a, b, -product);
}

// The exact sum of `terms`, as an expansion of non-overlapping parts of
// rising size grown one term at a time; its sign is that of its largest part.
int signOfSum(const double* terms, int n) {
  double parts[64];
  int count = 0;
  for (int t = 0; t < n; t++) {
    double q = terms[t];
    int kept = 0;
    for (int i = 0; i < count; i++) {
      double sum, error;
      twoSum(q, parts[i], sum, error);
      q = sum;
      if (error != 0) parts[kept++] = error;
    }
    parts[kept++] = q;
    count = kept;
  }
  for (int i = count - 1; i >= 0; i--)
    if (parts[i] != 0) return parts[i] > 0 ? 1 : -1;
  return 0;
}

// The sign of (bx - ax)(py - ay) - (by - ay)(px - ax) without rounding:
// each difference is split into its rounded value and its error, and the
// sixteen products of the parts summed exactly.
int exactSide(double ax, double ay, double bx, double by, double px, double py) {
  double d[4][2];
  twoSum(bx, -ax, d[0][0], d[0][1]);
  twoSum(py, -ay, d[1][0], d[1][1]);
  twoSum(by, -ay, d[2][0], d[2][1]);
  twoSum(px, -ax, d[3][0], d[3][1]);
  double terms[16];
  int n = 0;
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 2; j++) {
      twoProduct(d[0][i], d[1][j], terms[n], terms[n + 1]);
      n += 2;
      twoProduct(-d[2][i], d[3][j], terms[n], terms[n + 1]);
      n += 2;
    }
  for (int i = 0; i < n; i++)
    if (!isfinite(terms[i])) {
      // Beyond what the doubles' products hold (values near 1e154 and up):
      // long double's wider exponent, rounded, at such extremes only.
      const long double l = ((long double)bx - ax) * ((long double)py - ay);
      const long double r = ((long double)by - ay) * ((long double)px - ax);
      return l > r ? 1 : l < r ? -1 : 0;
    }
  return signOfSum(terms, n);
}

}  // namespace

int closedOutline::side(double ax, double ay, double bx, double by, double px, double py) {
  const double l = (bx - ax) * (py - ay), r = (by - ay) * (px - ax);
  const double det = l - r;
  // The bound on the rounding of the two differences, products and their
  // difference; beyond it the sign is certain.
  const double bound = 3.3306690738754716e-16 * (fabs(l) + fabs(r));
  if (det > bound) return 1;
  if (-det > bound) return -1;
  return exactSide(ax, ay, bx, by, px, py);
}

closedOutline::closedOutline(const std::vector<double>& xs, const std::vector<double>& ys)
    : minX(HUGE_VAL), maxX(-HUGE_VAL), minY(HUGE_VAL), maxY(-HUGE_VAL), strips(0), stripScale(0) {
  const size_t n = std::min(xs.size(), ys.size());
  edges.reserve(n);
  // Each finite vertex begins an edge; its end is filled in by the next.
  for (size_t i = 0; i < n; i++) {
    const double x = xs[i], y = ys[i];
    if (!isfinite(x) || !isfinite(y)) continue;
    minX = std::min(minX, x), maxX = std::max(maxX, x);
    minY = std::min(minY, y), maxY = std::max(maxY, y);
    edges.push_back(edge{x, y, x, y, y, y});
  }
  for (size_t i = 0; i < edges.size(); i++) {
    edge& e = edges[i];
    const edge& next = edges[i + 1 == edges.size() ? 0 : i + 1];
    e.bx = next.ax, e.by = next.ay;
    e.low = std::min(e.ay, e.by), e.high = std::max(e.ay, e.by);
  }
  buildStrips();
}

size_t closedOutline::stripOf(double y) const {
  // Rises with y, never falls, whatever the rounding: an edge listed in the
  // strips of its two ends is in the strip of every y between them.
  const double s = (y - minY) * stripScale;
  if (!(s > 0)) return 0;
  return s >= (double)(strips - 1) ? strips - 1 : (size_t)s;
}

void closedOutline::buildStrips() {
  if (edges.empty()) return;
  const double height = maxY - minY;
  // How many edges cross a row on average: as many strips as keep about
  // that many listed in each, so that a zigzag of tall edges, which every
  // row crosses many times anyway, does not list each edge in every strip.
  double crossings = 0;
  for (const edge& e : edges) crossings += e.high - e.low;
  crossings = height > 0 && isfinite(height) ? crossings / height : (double)edges.size();
  const double wanted = edges.size() / std::max(1.0, crossings);
  strips = (size_t)std::max(1.0, std::min(wanted, (double)(1 << 20)));
  stripScale = height > 0 && isfinite(height) ? strips / height : 0;
  if (!(stripScale > 0 && isfinite(stripScale))) strips = 1, stripScale = 0;
  stripStart.assign(strips + 1, 0);
  for (const edge& e : edges)
    for (size_t s = stripOf(e.low), last = stripOf(e.high); s <= last; s++) stripStart[s + 1]++;
  for (size_t s = 0; s < strips; s++) stripStart[s + 1] += stripStart[s];
  stripEdges.resize(stripStart[strips]);
  std::vector<size_t> filled(stripStart.begin(), stripStart.end() - 1);
  for (unsigned i = 0; i < edges.size(); i++)
    for (size_t s = stripOf(edges[i].low), last = stripOf(edges[i].high); s <= last; s++)
      stripEdges[filled[s]++] = i;
}

bool closedOutline::holds(double x, double y) const {
  if (!(x >= minX && x <= maxX && y >= minY && y <= maxY)) return false;  // NaN too
  const size_t s = stripOf(y);
  int winding = 0;
  for (size_t k = stripStart[s], end = stripStart[s + 1]; k < end; k++) {
    const edge& e = edges[stripEdges[k]];
    if (y < e.low || y > e.high) continue;
    const int where = side(e.ax, e.ay, e.bx, e.by, x, y);
    if (where == 0) {
      // On the edge's line, within its extent in y: on the edge, unless
      // it is level, where x decides.
      if (e.low < e.high || (x >= std::min(e.ax, e.bx) && x <= std::max(e.ax, e.bx))) return true;
      continue;
    }
    // Upward edges take their lower end, downward ones their upper, so a
    // vertex between two edges is counted once.
    if (e.ay <= y && e.by > y && where > 0) winding++;
    else if (e.by <= y && e.ay > y && where < 0) winding--;
  }
  return winding != 0;
}

void closedOutline::row(double y, std::vector<rowCrossing>& crossings,
                        std::vector<doubtfulStretch>& doubtful) const {
  crossings.clear(), doubtful.clear();
  if (!(y >= minY && y <= maxY)) return;
  const size_t s = stripOf(y);
  for (size_t k = stripStart[s], end = stripStart[s + 1]; k < end; k++) {
    const edge& e = edges[stripEdges[k]];
    if (y < e.low || y > e.high) continue;
    if (e.low == e.high) {  // along the row: its points are on it
      doubtful.push_back({std::min(e.ax, e.bx), std::max(e.ax, e.bx)});
      continue;
    }
    const double x = e.ax + (y - e.ay) * ((e.bx - e.ax) / (e.by - e.ay));
    // A few roundings of the terms, generously: beyond this the side of
    // the crossing a position lies on is certain.
    const double margin = 1e-12 * (fabs(e.ax) + fabs(e.bx) + fabs(x)) + 1e-300;
    doubtful.push_back({x - margin, x + margin});
    if (e.ay <= y && e.by > y) crossings.push_back({x, 1});
    else if (e.by <= y && e.ay > y) crossings.push_back({x, -1});
  }
  std::sort(crossings.begin(), crossings.end(),
            [](const rowCrossing& a, const rowCrossing& b) { return a.x < b.x; });
  std::sort(doubtful.begin(), doubtful.end(),
            [](const doubtfulStretch& a, const doubtfulStretch& b) { return a.from < b.from; });
  // Joined where they overlap, so that a walk meets them in order.
  size_t kept = 0;
  for (const doubtfulStretch& d : doubtful) {
    if (kept > 0 && d.from <= doubtful[kept - 1].to) doubtful[kept - 1].to = std::max(doubtful[kept - 1].to, d.to);
    else doubtful[kept++] = d;
  }
  doubtful.resize(kept);
}
