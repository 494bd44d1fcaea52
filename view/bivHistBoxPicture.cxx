// The brush painting into the plot's picture: each painted point's pixel,
// found with random()'s next two values as drawPointWithJitter finds it,
// takes the paint in the picture, and what changed goes to the screen as
// one image at the end of the event, rather than a point at a time.
#include <limits.h>

#include <algorithm>

#include <FL/fl_draw.H>

#include "view/bivHistBox.h"
#include "view/pixelMapping.h"
#include "view/plotPicture.h"
#include "view/randomStream.h"

struct pictureBrush {
  plotPicture& picture;
  const pixelMapping mapping;  // the viewport of the last draw, as drawPointWithJitter's
  randomStream jitter;
  const pixelArea shown;  // the view within what the viewport shows, as the picture holds it
  const uint32_t paint;
  pixelArea changed;

  pictureBrush(bivHistBox& view, BHPColour colour)
      : picture(view.picture), mapping(view), shown(viewShown(view)),
        paint(plotPicture::pixelOf((Fl_Color)colour)), changed{INT_MAX, INT_MAX, INT_MIN, INT_MIN} {}

  // A point under a scrollbar, or beside the view on the viewport's own
  // ground, is drawn where it falls, as the loop draws it: the picture
  // does not hold those pixels.
  void paintAt(double x, double y, BHPColour colour) {
    const double jx = jitter.next() / 2147483647.0 * mapping.xCorrection;
    const double jy = jitter.next() / 2147483647.0 * mapping.yCorrection;
    int px, py;
    if (!mapping.visiblePixel(x, y, jx, jy, px, py)) return;
    if (px < shown.left || px >= shown.right || py < shown.top || py >= shown.bottom) {
      fl_color((Fl_Color)colour);
      fl_point(px, py);
      return;
    }
    const pixelArea& port = picture.viewport;
    picture.pixels[(size_t)(py - port.top) * (port.right - port.left) + (px - port.left)] = paint;
    changed.left = std::min(changed.left, px), changed.right = std::max(changed.right, px + 1);
    changed.top = std::min(changed.top, py), changed.bottom = std::max(changed.bottom, py + 1);
  }

  void send() {
    if (changed.empty()) return;
    const pixelArea& port = picture.viewport;
    const uint32_t* from = &picture.pixels[(size_t)(changed.top - port.top) * (port.right - port.left) +
                                           (changed.left - port.left)];
    fl_draw_image((const uchar*)from, changed.left, changed.top, changed.right - changed.left,
                  changed.bottom - changed.top, 4, (port.right - port.left) * 4);
    picture.imagesSent++;
  }
};

// Only where the picture is what the screen shows, the whole of the view
// that shows, and the screen takes an image as it takes the points.
bool bivHistBox::beginPictureBrush(BHPColour paint) {
  dropPictureBrush();
  if (drawPointByPoint || !plotPicture::standsForPoints(*this) || !plotPicture::drawsOnScreen(*this) ||
      !picture.showsView(*this, viewShown(*this)))
    return false;
  pictureBrushing = new pictureBrush(*this, paint);
  return true;
}

void bivHistBox::paintIntoPicture(const BHPoint& p, BHPColour paint) { pictureBrushing->paintAt(p.x, p.y, paint); }

void bivHistBox::finishPictureBrush() {
  pictureBrushing->send();
  dropPictureBrush();
}

// Hands random()'s state back, moved on by the values the event drew.
void bivHistBox::dropPictureBrush() {
  delete pictureBrushing;
  pictureBrushing = 0;
}
