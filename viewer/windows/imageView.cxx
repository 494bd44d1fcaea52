#include "viewer/windows/imageView.h"

#include <math.h>

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include "host/host.h"
#include "viewer/store/viewerIO.h"

imageView::imageView(int X, int Y, int W, int H, viewerIO* source)
    : Fl_Widget(X, Y, W, H), io(source), pointerMoved(0), redisplayed(0), scaledW(0), scaledH(0),
      scaledVersion(0) {
  box(FL_FLAT_BOX);
  color(FL_BLACK);
}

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
  int px = (int)floor((ex - ox) / s), py = (int)floor((ey - oy) / s);
  if (px < 0 || py < 0 || px >= io->image.width || py >= io->image.height) return -1;
  return py * io->image.width + px;
}

void imageView::resample(int x0, int y0, int x1, int y1) {
  const channelImage& image = io->image;
  const double s = scale();
  for (int j = y0; j < y1; j++) {
    int row = (int)fmin(image.height - 1, j / s);
    const unsigned char* in = io->display.data() + (size_t)row * image.width * 3;
    unsigned char* out = scaled.data() + ((size_t)j * scaledW + x0) * 3;
    for (int i = x0; i < x1; i++, out += 3) {
      const unsigned char* p = in + (size_t)fmin(image.width - 1, i / s) * 3;
      out[0] = p[0], out[1] = p[1], out[2] = p[2];
    }
  }
}

void imageView::changedOnScreen(int& x0, int& y0, int& x1, int& y1) const {
  const double s = scale();
  x0 = (int)floor(io->changedLeft * s), y0 = (int)floor(io->changedTop * s);
  x1 = (int)ceil((io->changedRight + 1) * s), y1 = (int)ceil((io->changedBottom + 1) * s);
  int dw = drawnLength(io->image.width, s), dh = drawnLength(io->image.height, s);
  if (x1 > dw) x1 = dw;
  if (y1 > dh) y1 = dh;
}

void imageView::draw() {
  const channelImage& image = io->image;
  if (io->display.size() != (size_t)image.pixelCount() * 3 || image.pixelCount() == 0) {
    draw_box();
    return;
  }
  const double s = scale();
  int ox, oy;
  imageOrigin(ox, oy);
  const int dw = drawnLength(image.width, s), dh = drawnLength(image.height, s);
  if (dw <= 0 || dh <= 0) return;
  // After a stroke only the rectangle of its pixels is drawn again, when
  // nothing else asked for more.
  const bool partial = (damage() & ~FL_DAMAGE_USER1) == 0 && !io->allChanged &&
                       scaledVersion == io->displayVersion &&
                       (s == 1 || (dw == scaledW && dh == scaledH));
  int x0 = 0, y0 = 0, x1 = dw, y1 = dh;
  if (partial) {
    if (io->changedRight < io->changedLeft) return;
    changedOnScreen(x0, y0, x1, y1);
  } else {
    draw_box();
  }
  if (s != 1) {
    if (!partial) {
      // Nearest pixel: marks stay crisp and values are not mixed.
      scaled.resize((size_t)dw * dh * 3);
      scaledW = dw, scaledH = dh;
    }
    resample(x0, y0, x1, y1);
  }
  const unsigned char* shown = s == 1 ? io->display.data() : scaled.data();
  const int lineBytes = (s == 1 ? image.width : dw) * 3;
  if (x1 > x0 && y1 > y0)
    fl_draw_image(shown + (size_t)y0 * lineBytes + (size_t)x0 * 3, ox + x0, oy + y0, x1 - x0,
                  y1 - y0, 3, lineBytes);
  scaledVersion = io->displayVersion;
  io->takeChanges();
}

int imageView::handle(int event) {
  switch (event) {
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
  if (redisplayed) redisplayed();
  if (io->composedTransparency != fileprefs->transparency)
    io->composeDisplay(fileprefs->transparency);
  if (io->allChanged || scaledVersion != io->displayVersion) {
    redraw();
    return;
  }
  if (io->changedRight < io->changedLeft) return;
  int x0, y0, x1, y1, ox, oy;
  changedOnScreen(x0, y0, x1, y1);
  imageOrigin(ox, oy);
  damage(FL_DAMAGE_USER1, ox + x0, oy + y0, x1 - x0, y1 - y0);
}
