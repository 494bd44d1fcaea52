// A closed outline drawn by hand (a lasso, a box), in whatever units its
// vertices are given: the plot's data units, or the image's pixels. It holds
// every position it winds round, by the non-zero rule, and every position on
// it. Non-zero rather than even-odd: a hand closing a lasso often goes round
// part of it twice, and the part it circled twice is no less meant than the
// rest; a figure of eight has both loops inside under either rule.
//
// Whether a position lies left of, on, or right of an edge is decided
// exactly (the sign of the cross product is never rounded the wrong way),
// so that a point on an edge or at a vertex is inside whatever the slope,
// and a box's points on its sides are inside as the box's own are.
//
// The edges are kept in horizontal strips, each listing those that reach
// into it: a position is tested against its strip's few edges, and an
// outline of 10^5 vertices costs about what one of 100 does.
#ifndef BIVHIST_VIEWER_CLOSEDOUTLINE_H
#define BIVHIST_VIEWER_CLOSEDOUTLINE_H

#include <stddef.h>

#include <vector>

class closedOutline {
public:
  // Vertices that are not finite numbers are left out; the last joins the first.
  closedOutline(const std::vector<double>& xs, const std::vector<double>& ys);

  // No vertex at all: it holds nothing.
  bool empty() const { return edges.empty(); }
  size_t vertexCount() const { return edges.size(); }
  // The box that bounds it; nothing outside it is held.
  double minX, maxX, minY, maxY;

  bool holds(double x, double y) const;

  // The row at height y, for a walk along it in rising x: where edges
  // cross it (sorted by x, each with +1 going up, -1 going down), so that
  // the winding number of a position is the sum of the turns to its right;
  // and the stretches, sorted, where a crossing's rounding or an edge
  // lying along the row leaves that in doubt, for holds() to decide.
  struct rowCrossing {
    double x;
    int turn;
  };
  struct doubtfulStretch {
    double from, to;
  };
  void row(double y, std::vector<rowCrossing>& crossings,
           std::vector<doubtfulStretch>& doubtful) const;

  // -1, 0 or 1 as (px, py) lies right of, on the line of, or left of the
  // line from a to b, exactly.
  static int side(double ax, double ay, double bx, double by, double px, double py);

private:
  struct edge {
    double ax, ay, bx, by;  // as drawn, from a to b
    double low, high;       // its extent in y
  };
  std::vector<edge> edges;
  // Strip s lists the edges stripEdges[stripStart[s]] to stripEdges[stripStart[s + 1]].
  std::vector<size_t> stripStart;
  std::vector<unsigned> stripEdges;
  size_t strips;
  double stripScale;  // strips per unit of y

  size_t stripOf(double y) const;
  void buildStrips();
};

#endif
