// Zoom and fit: the view itself doubles or halves inside the viewport, and
// the scroll group's scrollbars pan over it.
#include <FL/Fl_Scroll.H>

#include "dialog/bivhist.h"
#include "host/host.h"
#include "view/bivHistBox.h"

// Keeps the data under the viewport's centre where it is.
void bivhist::enlargeHisto() {
  if (!histoBox) return;
  int bx = histoBox->x(), by = histoBox->y(), bw = histoBox->w(), bh = histoBox->h();
  int sx = scroll->x(), sy = scroll->y(), sw = scroll->w(), sh = scroll->h();
  int newX = 2 * bx - sx - sw / 2;
  int newY = 2 * by - sy - sh / 2;
  dbgprintf("oldx: %d, relx: %d, newx, %d\n", bx, sx - bx, newX);
  histoBox->resize(newX, newY, 2 * bw, 2 * bh);
  scroll->type(Fl_Scroll::BOTH);
  scroll->redraw();
}

void bivhist::shrinkHisto() {
  if (!histoBox) return;
  int bx = histoBox->x(), by = histoBox->y(), bw = histoBox->w(), bh = histoBox->h();
  int sx = scroll->x(), sy = scroll->y(), sw = scroll->w(), sh = scroll->h();
  int newX = sx - (sx - bx) / 2 + sw / 4;
  int newY = sy - (sy - by) / 2 + sh / 4;
  histoBox->resize(newX, newY, bw / 2, bh / 2);
  scroll->type(Fl_Scroll::BOTH);
  scroll->redraw();
}

// The geometry of a freshly computed view, without scrollbars.
void bivhist::fitHisto() {
  if (!histoBox) return;
  histoBox->resize(scroll->x() + 2, scroll->y() + 2, scroll->w() - 4, scroll->h() - 4);
  scroll->type(0);
  scroll->redraw();
}

void zoominbutton_cb(Fl_Button*, bivhist* bh) { bh->enlargeHisto(); }

void zoomoutbutton_cb(Fl_Button*, bivhist* bh) { bh->shrinkHisto(); }

void resetbutton_cb(Fl_Button*, bivhist* bh) { bh->fitHisto(); }
