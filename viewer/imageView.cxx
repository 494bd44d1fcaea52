/*
 * Draws the composed picture centred in an FLTK widget and tells a callback which image pixel the
 * pointer is over. Both directions go through scale() and imageOrigin(), so drawing and pointing
 * agree. displayCurrentImage recomposes the viewerIO's display bytes if the transparency has
 * changed, then asks for a redraw; it reads fileprefs, which must be set by then. draw keeps an
 * enlarged or reduced copy between calls.
 */
#include "viewer/imageView.h"

#include <math.h>

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include "host/host.h"
#include "viewer/viewerIO.h"

imageView::imageView(int X, int Y, int W, int H, viewerIO* source)
    : Fl_Widget(X, Y, W, H), io(source), pointerMoved(0), scaledW(0), scaledH(0),
      scaledVersion(0) {
  box(FL_FLAT_BOX);
  color(FL_BLACK);
}

// Enlarging is rounded down to whole factors, so that all pixels are equally large: 100 x 50 in a
// 350 x 200 view gives min(3.5, 4), hence 3. Reducing keeps the fraction.
double imageView::scale() const {
  const channelImage& image = io->image;
  if (image.width <= 0 || image.height <= 0 || w() <= 0 || h() <= 0) return 1;
  double s = fmin((double)w() / image.width, (double)h() / image.height);
  return s >= 1 ? floor(s) : s;
}

// Whole screen pixels, the last one showing what is left of the image.
static int drawnLength(int pixels, double scale) { return (int)ceil(pixels * scale - 1e-9); }

void imageView::imageOrigin(int& ox, int& oy) const {
  double s = scale();
  ox = x() + (w() - drawnLength(io->image.width, s)) / 2;
  oy = y() + (h() - drawnLength(io->image.height, s)) / 2;
}

int imageView::pixelAt(int ex, int ey) const {
  int ox, oy;
  imageOrigin(ox, oy);
  double s = scale();
  // floor, not a plain cast: one pixel left of the image at scale 3 is -0.33, which a cast would
  // turn into column 0.
  int px = (int)floor((ex - ox) / s), py = (int)floor((ey - oy) / s);
  if (px < 0 || py < 0 || px >= io->image.width || py >= io->image.height) return -1;
  return py * io->image.width + px;
}

void imageView::draw() {
  const channelImage& image = io->image;
  draw_box();
  if (io->display.size() != (size_t)image.pixelCount() * 3 || image.pixelCount() == 0) return;
  double s = scale();
  int ox, oy;
  imageOrigin(ox, oy);
  if (s == 1) {
    fl_draw_image(io->display.data(), ox, oy, image.width, image.height, 3);
    return;
  }
  int dw = drawnLength(image.width, s), dh = drawnLength(image.height, s);
  if (dw <= 0 || dh <= 0) return;
  // The copy is keyed by size and displayVersion; a moved origin needs no new one.
  if (dw != scaledW || dh != scaledH || scaledVersion != io->displayVersion) {
    // Nearest pixel: marks stay crisp and values are not mixed.
    scaled.resize((size_t)dw * dh * 3);
    std::vector<int> column(dw);
    // Byte offsets, worked out once for all rows. fmin keeps rounding in i / s from passing the
    // last column.
    for (int i = 0; i < dw; i++) column[i] = (int)fmin(image.width - 1, i / s) * 3;
    unsigned char* out = scaled.data();
    for (int j = 0; j < dh; j++) {
      int row = (int)fmin(image.height - 1, j / s);
      const unsigned char* in = io->display.data() + (size_t)row * image.width * 3;
      for (int i = 0; i < dw; i++, out += 3) {
        const unsigned char* p = in + column[i];
        out[0] = p[0], out[1] = p[1], out[2] = p[2];
      }
    }
    scaledW = dw, scaledH = dh, scaledVersion = io->displayVersion;
  }
  fl_draw_image(scaled.data(), ox, oy, dw, dh, 3);
}

int imageView::handle(int event) {
  switch (event) {
    // FLTK sends moves and the leave event to a widget that answered 1 to FL_ENTER.
    case FL_ENTER:
    case FL_MOVE:
      if (pointerMoved) pointerMoved(pixelAt(Fl::event_x(), Fl::event_y()));
      return 1;
    case FL_LEAVE:
      if (pointerMoved) pointerMoved(-1);
      return 1;
    default:
      return Fl_Widget::handle(event);
  }
}

void imageView::displayCurrentImage() {
  if (io->composedTransparency != fileprefs->transparency)
    io->composeDisplay(fileprefs->transparency);
  redraw();
}
