// The main view: the image with its marks, fitted to the widget. An image
// larger than the widget is shown reduced; a small one is enlarged by a
// whole factor, so its pixels stay square.
#ifndef BIVHIST_VIEWER_IMAGEVIEW_H
#define BIVHIST_VIEWER_IMAGEVIEW_H

#include <vector>

#include <FL/Fl_Widget.H>

#include "host/imageViewer.h"

class viewerIO;

class imageView : public Fl_Widget, public imageViewer {
public:
  viewerIO* io;
  // Told the pixel under the pointer as it moves, -1 when it leaves the image.
  void (*pointerMoved)(int pixel);
  // Told each time the image is redisplayed: after a stroke, an undo, a
  // clear or another image, the marks may have changed. May be null.
  void (*redisplayed)();

  imageView(int X, int Y, int W, int H, viewerIO* source);
  void draw();
  int handle(int event);
  void displayCurrentImage();

  // Screen pixels per image pixel, and where the image's corner is drawn.
  double scale() const;
  void imageOrigin(int& ox, int& oy) const;
  int pixelAt(int ex, int ey) const;

private:
  std::vector<unsigned char> scaled;  // `display` resampled to the drawn size
  int scaledW, scaledH;
  unsigned scaledVersion;  // the `display` that the screen (and `scaled`) shows
  // Resamples the screen rectangle [x0, x1) x [y0, y1) of the drawn image.
  void resample(int x0, int y0, int x1, int y1);
  // The screen rectangle, relative to the image's corner, of the changed pixels.
  void changedOnScreen(int& x0, int& y0, int& x1, int& y1) const;
};

#endif
