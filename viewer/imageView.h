// The main view: the image with its marks, at one screen pixel per pixel.
#ifndef BIVHIST_VIEWER_IMAGEVIEW_H
#define BIVHIST_VIEWER_IMAGEVIEW_H

#include <FL/Fl_Widget.H>

#include "host/imageViewer.h"

class viewerIO;

class imageView : public Fl_Widget, public imageViewer {
public:
  viewerIO* io;

  imageView(int X, int Y, viewerIO* source);
  void draw();
  // Follows the image's size after a new image has been set.
  void fitImage();
  void displayCurrentImage();
};

#endif
