// Zoom and fit: the view itself doubles or halves inside the viewport, and
// the scroll group's scrollbars pan over it. X11 draws in 16-bit
// coordinates, so a zoom in that would make the view larger than 32767
// pixels or place it outside -32768..32767 does nothing, and so does a zoom
// out that would leave the view no pixel wide or tall.
#include <FL/Fl_Scroll.H>

#include "dialog/bivhist.h"
#include "host/host.h"
#include "view/bivHistBox.h"

static bool fitsWindowSystem(long long x, long long y, long long w, long long h) {
  const long long lowest = -32768, highest = 32767;
  return w <= highest && h <= highest && x >= lowest && y >= lowest && x + w <= highest &&
         y + h <= highest;
}

// Fl_Scroll draws its child again over the strip of each scrollbar that it
// hides as it draws, after drawing it whole. Hidden before the redraw, the
// scrollbars take no part in the one draw of the view, and those the view
// still needs come back over it without another.
static void hideScrollbars(Fl_Scroll* scroll) {
  scroll->scrollbar.clear_visible();
  scroll->hscrollbar.clear_visible();
}

// Keeps the data under the viewport's centre where it is.
void bivhist::enlargeHisto() {
  if (!histoBox) return;
  int bx = histoBox->x(), by = histoBox->y(), bw = histoBox->w(), bh = histoBox->h();
  int sx = scroll->x(), sy = scroll->y(), sw = scroll->w(), sh = scroll->h();
  long long newX = 2LL * bx - sx - sw / 2;
  long long newY = 2LL * by - sy - sh / 2;
  if (!fitsWindowSystem(newX, newY, 2LL * bw, 2LL * bh)) return;
  dbgprintf("oldx: %d, relx: %d, newx, %d\n", bx, sx - bx, (int)newX);
  histoBox->resize((int)newX, (int)newY, 2 * bw, 2 * bh);
  histoBox->densityMaximum = 0;  // the shading's scale follows the new size
  scroll->type(Fl_Scroll::BOTH);
  scroll->redraw();
}

void bivhist::shrinkHisto() {
  if (!histoBox) return;
  int bx = histoBox->x(), by = histoBox->y(), bw = histoBox->w(), bh = histoBox->h();
  int sx = scroll->x(), sy = scroll->y(), sw = scroll->w(), sh = scroll->h();
  int newX = sx - (sx - bx) / 2 + sw / 4;
  int newY = sy - (sy - by) / 2 + sh / 4;
  if (bw / 2 == 0 || bh / 2 == 0) return;
  histoBox->resize(newX, newY, bw / 2, bh / 2);
  histoBox->densityMaximum = 0;  // the shading's scale follows the new size
  hideScrollbars(scroll);  // a smaller view may need neither
  scroll->type(Fl_Scroll::BOTH);
  scroll->redraw();
}

// The geometry of a freshly computed view, without scrollbars.
void bivhist::fitHisto() {
  if (!histoBox) return;
  histoBox->resize(scroll->x() + 2, scroll->y() + 2, scroll->w() - 4, scroll->h() - 4);
  histoBox->densityMaximum = 0;  // the shading's scale follows the new size
  hideScrollbars(scroll);
  scroll->type(0);
  scroll->redraw();
}

void zoominbutton_cb(Fl_Button*, bivhist* bh) { bh->enlargeHisto(); }

void zoomoutbutton_cb(Fl_Button*, bivhist* bh) { bh->shrinkHisto(); }

void resetbutton_cb(Fl_Button*, bivhist* bh) { bh->fitHisto(); }
