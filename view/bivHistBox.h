// The plot widget: owns the point set of one pair of channels, maps it onto
// its own rectangle, follows the pointer and paints with the brush.
#ifndef BIVHIST_VIEW_BIVHISTBOX_H
#define BIVHIST_VIEW_BIVHISTBOX_H

#include <vector>

#include <FL/Fl_Box.H>

#include "view/BHPoint.h"
#include "view/densityCount.h"
#include "view/plotPicture.h"

class bivhist;
struct brushDisc;
struct brushCapsule;
struct shadingBrush;
struct pictureBrush;

class bivHistBox : public Fl_Box {
public:
  std::vector<BHPoint> points;  // sorted by cmpBHPoints once loaded
  // The number of the set of points setData made last, counted over every
  // view, so that what is kept of a set (the picture's indices, a host's
  // map of its points) knows it is still the set the view holds; 0 before.
  unsigned pointsMade;
  bivhist* owner;  // the dialog that made this view; not owned
  // The channels setData was given, so that a host with several views can
  // tell which pair each one shows; -1 before.
  int xChannel, yChannel;
  double minX, maxX, minY, maxY;  // ranges as the host reported them
  double xCorrection, yCorrection;  // pixels per data unit for integer data, else 1
  bool isInteger;
  int clipX, clipY, clipW, clipH;  // the viewport at the last draw()
  // Where the brush last was in this press, in data units, so that a drag
  // can paint the path between its positions.
  bool strokeStarted;
  double strokeX, strokeY;
  // The count the shading's darkest grey stands for: the most unpainted
  // points at one pixel when the scale was set, 0 when it is to be set at
  // the next draw, and in the point draw. The parts of the plot that are
  // drawn again (the brush's rectangle, an expose, a scroll) keep the
  // scale of the rest; a new view, a zoom and the end of a stroke set it
  // anew, and then draw the whole plot.
  uint32_t densityMaximum;
  // The shading as the last draw counted it, which the brush keeps up
  // point by point and shows by one image of what it changed.
  densityCount shading;
  // The point draw as the screen shows it, composed in memory and sent as
  // one image; the brush paints into it.
  plotPicture picture;
  // The points sent one by one instead, as the picture's pixels would be:
  // off by default; the picture falls back to it where an image cannot
  // stand for the points.
  bool drawPointByPoint;
  // Logarithmic axes, an option off by default: the axis then spaces
  // log10 of the values evenly, from the smallest positive value to the
  // largest finite one, and leaves out the points whose value on it is at
  // or below zero or not finite, counted below. Such an axis has no
  // integer cells: its points are placed and jittered as floating data's.
  // Set through setLogAxes, which works out the rest.
  bool logX, logY;
  double logMinX, logMaxX, logMinY, logMaxY;  // the log axes' ends, log10 of values
  // The points each log axis leaves out, and those either leaves out.
  size_t leftOutX, leftOutY, leftOut;

  bivHistBox(int X, int Y, int W, int H, const char* label);
  virtual ~bivHistBox();
  void draw();
  int handle(int event);

  // The damage of a part where points changed their colours and nothing
  // else did: the draw there sends the picture's points in their colours
  // now, where the picture holds them, instead of placing every point again.
  static const uchar recolourDamage = FL_DAMAGE_USER1;
  void recoloured(int X, int Y, int W, int H) { damage(recolourDamage, X, Y, W, H); }

  void setData(int xChannel, int yChannel);
  // Makes either axis logarithmic or linear again, its ends and the points
  // it leaves out worked out from the points; traces the count left out.
  void setLogAxes(bool onX, bool onY);
  // Where a value lies along each axis in the units the axis spaces
  // evenly: the value itself, or log10 of it on a log axis, where a value
  // at or below zero lies at minus infinity (off the axis, before every
  // other), and a NaN stays NaN.
  double alongX(double x) const;
  double alongY(double y) const;
  // Whether either axis is logarithmic.
  bool logAxes() const { return logX || logY; }

  void workoutCorrection();
  void drawPointWithJitter(double x, double y, BHPColour colour);
  // The dialog's Density toggle, off when it has none.
  bool densityShown() const;
  // The points counted at each pixel, shaded, and the painted ones over them.
  void drawDensity();
  // The inverse of drawPointWithJitter's mapping, without the jitter.
  void dataFromPointer(int ex, int ey, double& x, double& y) const;

  // Shows the pointer's position in data units and returns it (floored for
  // integer data).
  int handleMouseMoved(double& x, double& y);
  // Paints every point within the brush around the pointer.
  int handleMouseButtonPushed();

private:
  // A brush event's painting into `picture`; null when the brush draws its
  // points one by one, or the view shows the shading.
  pictureBrush* pictureBrushing;
  bool beginPictureBrush(BHPColour paint);
  void paintIntoPicture(const BHPoint& p, BHPColour paint);
  void finishPictureBrush();
  void dropPictureBrush();
  // What a brush event changes of `shading`, while it paints; null when
  // the brush draws its points, or the shading is to be drawn again.
  shadingBrush* shadingBrushing;
  // Whether `shading` is this view's as it now lies, and the event keeps it up.
  bool beginShadingBrush();
  void repaintShading(const BHPoint& p, BHPColour was);
  // Shows what the event changed of the shading, and ends it.
  void finishShadingBrush();
  void dropShadingBrush();
  // The shading of the viewport pixels [left, right) x [top, bottom).
  void showShading(int left, int top, int right, int bottom);
  void redrawBrushArea(double ax, double ay, double bx, double by, long double reachX,
                       long double reachY);
  void paintSwept(bool fromLast, double mx, double my, long double radiusX,
                  long double radiusY, long double rY, BHPColour paint);
  // The points of the band within the brush, or within the path a drag
  // swept, painted.
  void paintBand(std::vector<BHPoint>::iterator lower, std::vector<BHPoint>::iterator upper,
                 const brushDisc& disc, BHPColour paint);
  void paintBand(std::vector<BHPoint>::iterator lower, std::vector<BHPoint>::iterator upper,
                 const brushCapsule& capsule, BHPColour paint);
  void paintPoint(BHPoint& p, BHPColour paint);
  // The brush's band, told to the trace.
  void traceBounds(std::vector<BHPoint>::iterator lower, std::vector<BHPoint>::iterator upper);
  // The brush on log axes: the same disc and path, in the axes' even units.
  void paintOnLogAxes(bool round, bool noGaps, double mx, double my, double pen, BHPColour paint);
  std::vector<BHPoint>::iterator sortedEnd(std::vector<BHPoint>::iterator upper);
};

#endif
