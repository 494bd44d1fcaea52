// The plot's point draw composed in memory: the pixels that a loop of
// fl_color and fl_point over the points leaves on the screen, worked out
// on every core and sent as one image. A point sent to the X server costs
// some 50 ns; composed, a few, and the image costs what its pixels do,
// whatever the number of points. The brush paints into the same picture
// and sends what it changed.
#ifndef BIVHIST_VIEW_PLOTPICTURE_H
#define BIVHIST_VIEW_PLOTPICTURE_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include <FL/Enumerations.H>

#include "view/BHPoint.h"

class bivHistBox;
class randomStream;

// A rectangle of window pixels, [left, right) x [top, bottom).
struct pixelArea {
  int left, top, right, bottom;
  bool empty() const { return right <= left || bottom <= top; }
  bool holds(const pixelArea& o) const {
    return o.empty() || (o.left >= left && o.right <= right && o.top >= top && o.bottom <= bottom);
  }
  pixelArea within(const pixelArea& o) const;
};

class plotPicture {
public:
  // The viewport's pixels row by row, each the bytes red, green, blue and
  // a fourth that is 1 where a point lies and 0 on the background: what
  // the picture sent, and the brush painted into it.
  std::vector<uint32_t> pixels;
  // The point on top at each of the same pixels, as the composing left
  // it: 0 where no point lies, else 1 + the index of the point drawn last
  // there. Where only the points' colours change, their pixels are found
  // here again without placing any point; the brush leaves them alone.
  std::vector<uint32_t> tops;
  pixelArea viewport;
  // The view's place and cells when the picture was drawn.
  int viewX, viewY, viewW, viewH;
  double xCorrection, yCorrection;
  // The part of the viewport whose pixels are known to be those on the
  // screen: what the draws composed since the view last changed size or
  // cells, moved along when a scroll moves the view.
  pixelArea trusted;
  // The part whose tops are those a compose of the view as it lies
  // writes, and the set of points they index, by the view's count of the
  // sets it was given, their number and their place.
  pixelArea indexed;
  unsigned indexedPoints;
  size_t indexedCount;
  const BHPoint* indexedData;
  unsigned imagesSent;  // how many images the picture has sent, for a test to see
  unsigned colourRedraws;  // how many draws sent new colours without placing a point, likewise
  // How the composing shares its work: between up to `threads` threads,
  // each given no fewer points than `pointsPerThread`. The pixels are the
  // same whatever the plan.
  unsigned threads;
  size_t pointsPerThread;

  plotPicture();

  // Whether an image can stand for the points sent one by one here: the
  // toolkit's own X11 driver, which a printer or a recorder of the calls
  // is not, and a true-colour visual of 8 bits a primary, where both take
  // a colour to the same pixel; and a view whose box is its flat
  // background alone, which the image then stands for as well; and points
  // few enough for a top to hold the index of any.
  static bool standsForPoints(const bivHistBox& view);
  // Whether the drawing goes straight to the view's window on the screen,
  // whose pixels the picture keeps, rather than to a printer, an image, an
  // off-screen picture of the window or a back buffer. Whatever the screen
  // may come to show of those, the picture then no longer knows.
  static bool drawsOnScreen(const bivHistBox& view);
  // The pixel fl_color(colour) sets on this visual, as the picture holds
  // it: its red, green and blue bytes and a 1.
  static uint32_t pixelOf(Fl_Color colour);
  // The bytes of a held pixel.
  static void bytesOf(uint32_t pixel, unsigned char rgbMark[4]);

  // The point draw of `view` in `region` (within its viewport), `jitter`
  // taking random()'s values as the loop would: composed into the
  // picture, or into a buffer of its own when the drawing goes elsewhere
  // than the screen, and sent. False, having drawn nothing and taken no
  // value, when the memory for it is refused.
  bool draw(const bivHistBox& view, const pixelArea& region, randomStream& jitter);
  // The same draw where the points changed their colours and nothing else
  // since the tops of `region` were composed: each of its pixels sent in
  // the colour its point has now, `jitter` moved on by the values the draw
  // takes. False, having drawn nothing and taken no value, where a top of
  // the region may not be what a compose would find there.
  bool redrawColours(const bivHistBox& view, const pixelArea& region, randomStream& jitter);
  // What the screen shows of the plot no longer comes from the picture.
  void forget() { trusted = pixelArea{0, 0, 0, 0}; }
  // Whether the picture is what the screen shows of the view as it lies,
  // over all of `shown`, so that the brush can paint into it.
  bool showsView(const bivHistBox& view, const pixelArea& shown) const;

  // Notes that the screen shows `area` of the picture, as drawn or sent.
  void shows(const pixelArea& area);

private:
  void follow(const bivHistBox& view);
  // Whether the tops index the view's points as they are.
  bool indexes(const bivHistBox& view) const;
  void noteComposed(const bivHistBox& view, const pixelArea& region);
  void noteSent(const bivHistBox& view, const pixelArea& region);
};

// What the view shows of itself: its rectangle within the viewport,
// without the scrollbars that show over it.
pixelArea viewShown(const bivHistBox& view);

#endif
