// The main view: the image with its marks, fitted to the widget until the
// user zooms. Fitted, an image larger than the widget is shown reduced and a
// small one enlarged by a whole factor, so its pixels stay square; zoomed,
// it is shown at a power of two up to 64 screen pixels an image pixel, and
// panned with the middle button (or the left one with Space held), the wheel
// zooming about the pointer and scrollbars showing where the view lies.
// Of a microscopy stack it shows one plane, which the user chooses.
//
// The left button does what the tool says: Pan (the default) leaves it to
// Space + left, as the middle button pans whatever the tool; Brush marks
// the pixels within the pen's radius in screen pixels of the pointer's
// path; Lasso marks the pixels whose centres the path, closed at the
// release, holds. Marks take the dialog's paint (Paint off erases), and
// at the release they are one step for undo that every plot follows. A click
// without a drag at 8x or more marks the pixel under the pointer, of the
// plane shown.
#ifndef BIVHIST_VIEWER_IMAGEVIEW_H
#define BIVHIST_VIEWER_IMAGEVIEW_H

#include <stddef.h>

#include <functional>
#include <vector>

#include <FL/Fl_Group.H>

#include "host/imageViewer.h"
#include "viewer/windows/shownPicture.h"

class Fl_Scrollbar;
class markMixer;
class viewerIO;

class imageView : public Fl_Group, public imageViewer {
public:
  viewerIO* io;
  // Told the pixel under the pointer as it moves, -1 when it leaves the image.
  std::function<void(int pixel)> pointerMoved;
  // Told each time the image is redisplayed: after a stroke, an undo, a
  // clear or another image, the marks may have changed. May be null.
  std::function<void()> redisplayed;
  Fl_Scrollbar* hscrollbar;  // shown when the zoomed image is wider than the view
  Fl_Scrollbar* scrollbar;   // and this one when it is taller

  static const int maxZoom = 64;

  enum tool { panTool, brushTool, lassoTool };
  tool currentTool;
  // The paint as the overlay takes it, and the pen's radius in screen
  // pixels; empty: the first colour, and 8.
  std::function<unsigned char()> paintValue;
  std::function<double()> penRadius;

  imageView(int X, int Y, int W, int H, viewerIO* source);
  void draw();
  int handle(int event);
  void resize(int X, int Y, int W, int H);
  void displayCurrentImage();

  // Screen pixels per image pixel, and where the image's corner is drawn
  // (left of or above the view when it is scrolled).
  double scale() const;
  double fitScale() const;
  bool fitted() const { return isFitted; }
  void imageOrigin(int& ox, int& oy) const;
  // The image pixel drawn at window position (ex, ey); -1 where none is.
  int pixelAt(int ex, int ey) const;
  // The part of the widget the image shows in: all of it but the scrollbars.
  void imageArea(int& X, int& Y, int& W, int& H) const;

  // The wheel's steps keep the image pixel under (ex, ey) where it is;
  // the menu's zoom about the middle of the view.
  void zoomInAt(int ex, int ey);
  void zoomOutAt(int ex, int ey);
  void zoomIn();
  void zoomOut();
  void actualPixels();
  void fit();
  // Screen pixels of the drawn image to the left of and above the view,
  // kept within the image.
  void scrollTo(int left, int top);
  int scrollLeft() const { return left; }
  int scrollTop() const { return top; }
  // The plane of a stack shown (channelImage.h), 0 for any other image;
  // the pixels pixelAt gives are the plane's, among all of the stack.
  void showPlane(int plane);
  int shownPlane() const { return plane; }

private:
  int plane;
  bool isFitted;
  double zoom;    // the scale when not fitted
  int left, top;  // the scroll
  // What the screen shows: the scroll, the picture's version and the
  // transparency it was drawn with, so that a pan moves the pixels already
  // drawn and draws only the rest.
  int shownLeft, shownTop;
  unsigned shownVersion;
  double shownTransparency;
  // A pan under way: where the button went down, and the scroll then.
  bool panning;
  int panX, panY, panLeft, panTop;
  // A brush stroke or a lasso under way: the press, whether the pointer
  // moved since, and the path in image pixels.
  bool marking, markMoved;
  int markX, markY;
  std::vector<double> pathX, pathY;
  // The image column each screen column being drawn shows, whether they
  // follow on one from the next (at 1:1), the drawn row of the rectangle's
  // top and how marks are mixed, for the line callback.
  std::vector<int> columns;
  bool columnsRunOn;
  int linesTop;
  const markMixer* mixer;
  const markMixer* layerMixer;  // the class layer's, shown or not
  // Zoomed in, each image row shows as several screen lines alike: the
  // last one made, the image row and first column it was made from, and
  // the drawn line it went to.
  std::vector<unsigned char> lastLine;
  int lastRow, lastX, lastY;
  // The last whole draw, kept as it is made, for a change of transparency alone.
  shownPicture picture;
  bool keepingPicture;
  std::vector<unsigned char> lineBase, lineMarks;  // the line's, while it is kept

  int drawnWidth() const;
  int drawnHeight() const;
  int planeHeight() const;
  // The image row that the shown plane's first row is.
  int planeTop() const { return plane * planeHeight(); }
  void zoomTo(double s, int ex, int ey);
  void placeScrollbars();
  void tellPointer(int ex, int ey);
  // The window position (ex, ey) in image pixels, continuous.
  void imageAt(int ex, int ey, double& x, double& y) const;
  // Pixels of the plane shown, numbered within it, made the image's.
  std::vector<int>& inPlane(std::vector<int>& pixels) const;
  void beginMarking(int ex, int ey);
  void continueMarking(int ex, int ey);
  void finishMarking(int ex, int ey);
  // The pixels (in pixel order) written with the paint, and drawn again
  // as the marks show.
  void markPixels(const std::vector<int>& pixels);
  void drawPath();
  void tellPointerWhereItIs();
  // The screen rectangle of the changed pixels that shows; false when none does.
  bool changedOnScreen(int& X, int& Y, int& W, int& H) const;
  // Draws the window rectangle, the image where it covers it and black
  // elsewhere, mixing the marks into the pixels drawn and no others. A
  // whole draw, of all the image area, keeps what it draws.
  void drawArea(int X, int Y, int W, int H, bool whole = false);
  // fl_scroll's call for the strips a pan uncovers.
  static void drawUncovered(void* view, int X, int Y, int W, int H);
  static void drawnLine(void* view, int x, int y, int w, unsigned char* buffer);
  // Line `sourceRow` of the image as screen columns x to x + w of the area
  // being drawn show it, the marks mixed in.
  static void mixLine(imageView* view, int sourceRow, int x, int w, unsigned char* buffer);
  // The marks of that line, as those columns show them.
  static void mixMarks(imageView* view, const unsigned char* marks, int x, int w,
                       unsigned char* buffer);
};

#endif
