// The plot's other tools beside the brush: a lasso, whose dragged path is
// closed at the release, and a box spanned by the drag. Every point the
// outline holds then takes the paint colour (the erasing black with Paint
// off) as a stroke of the brush would give it: the points recoloured, their
// pixels written to the host's overlay, the stroke ended as the plot's
// release ends it, one step for undo. Escape drops the outline and changes
// nothing.
//
// The outline is kept in data units, so a zoom or a scroll during the drag
// leaves it on the values it was drawn round. For integer data each vertex
// is the value pair of the cell under the pointer, floored as the brush
// floors the pointer; each point is judged on its own data value, its
// cell's corner, as the brush judges it. A lasso that stays in one cell
// takes that cell's points, as a brush of radius 0 does.
//
// Drawn over the plot as it last showed, from a copy of the viewport taken
// after every flush: the outline goes without the points drawn again.
#ifndef BIVHIST_VIEWER_PLOTOUTLINE_H
#define BIVHIST_VIEWER_PLOTOUTLINE_H

#include <vector>

#include "view/BHPoint.h"

class bivhist;
class bivHistBox;

class plotOutline {
public:
  enum shape { lasso, box };

  plotOutline() : active(false), form(lasso), snapshot(0), snapX(0), snapY(0), snapW(0), snapH(0) {}
  ~plotOutline() { forgetSnapshot(); }

  bool underway() const { return active; }
  // A press at window position (ex, ey) on `dialog`'s plot.
  void begin(bivhist* dialog, shape s, int ex, int ey);
  void extend(int ex, int ey);
  // The release: paints what it holds. The number of points painted.
  size_t finish(int ex, int ey);
  // Nothing changes; the plot shows as it was.
  void cancel();
  // After the window drew: the copy of the viewport taken again, the outline over it.
  void redrawn();

  // The outline's vertices in data units, as drawn (not yet floored).
  const std::vector<double>& xs() const { return vx; }
  const std::vector<double>& ys() const { return vy; }

  // The points of `plot` inside the outline of these vertices (data
  // units, floored here for integer data) painted `paint`, their pixels
  // written to the host's overlay; the number painted.
  static size_t paintInside(bivHistBox& plot, std::vector<double> xs, std::vector<double> ys,
                            BHPColour paint, unsigned threads);
  // The vertices as the outline holds them on `plot`: floored for integer data.
  static void heldVertices(const bivHistBox& plot, std::vector<double>& xs, std::vector<double>& ys);

private:
  bool active;
  shape form;
  bivhist* dialog;
  double startX, startY;  // the press, for a box
  std::vector<double> vx, vy;
  unsigned char* snapshot;  // the viewport as the plot drew it, RGB
  int snapX, snapY, snapW, snapH;

  void dataAt(int ex, int ey, double& x, double& y) const;
  void screenAt(double x, double y, int& sx, int& sy) const;
  void takeSnapshot();
  void restoreSnapshot();
  void forgetSnapshot();
  void drawOutline(size_t from);
  void end();
  // The viewer's record of the marks takes the outline, in data units.
  void record(const bivHistBox& plot, BHPColour paint) const;
};

// The paint colour of the dialog's brush: FL_BLACK with Paint off, else
// the chosen colour's position plus one.
BHPColour dialogPaint(const bivhist& dialog);

#endif
