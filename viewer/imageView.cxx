#include "viewer/imageView.h"

#include <FL/fl_draw.H>

#include "host/host.h"
#include "viewer/viewerIO.h"

imageView::imageView(int X, int Y, viewerIO* source)
    : Fl_Widget(X, Y, source->image.width, source->image.height), io(source) {
  box(FL_FLAT_BOX);
  color(FL_BLACK);
}

void imageView::draw() {
  const channelImage& image = io->image;
  if (io->display.size() != (size_t)image.pixelCount() * 3 || image.pixelCount() == 0) {
    draw_box();
    return;
  }
  fl_draw_image(io->display.data(), x(), y(), image.width, image.height, 3);
}

void imageView::fitImage() { size(io->image.width, io->image.height); }

void imageView::displayCurrentImage() {
  if (io->composedTransparency != fileprefs->transparency)
    io->composeDisplay(fileprefs->transparency);
  redraw();
}
