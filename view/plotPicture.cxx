#include "view/plotPicture.h"

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <typeinfo>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Device.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include "dialog/bivhist.h"
#include "view/bivHistBox.h"
#include "view/blockDistribution.h"
#include "view/densityCount.h"
#include "view/pixelMapping.h"
#include "view/randomStream.h"
#include "view/threads.h"

pixelArea pixelArea::within(const pixelArea& o) const {
  pixelArea a = {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
                 std::min(bottom, o.bottom)};
  if (a.empty()) a = pixelArea{0, 0, 0, 0};
  return a;
}

namespace {

// The largest rectangle of pixels that lie in either: where one spans the
// other's whole side and meets it, the other grown over it; else the
// larger of the two. Nothing in it is not on the screen (or composed) as
// well, when that is true of both.
pixelArea joined(const pixelArea& a, const pixelArea& b) {
  if (a.empty()) return b;
  if (b.empty() || a.holds(b)) return a;
  if (b.holds(a)) return b;
  auto area = [](const pixelArea& r) { return (long long)(r.right - r.left) * (r.bottom - r.top); };
  pixelArea best = area(a) >= area(b) ? a : b;
  auto grown = [&](const pixelArea& r, const pixelArea& over) {
    pixelArea g = r;
    if (over.left <= r.left && over.right >= r.right && over.top <= r.bottom && r.top <= over.bottom)
      g = pixelArea{r.left, std::min(r.top, over.top), r.right, std::max(r.bottom, over.bottom)};
    else if (over.top <= r.top && over.bottom >= r.bottom && over.left <= r.right && r.left <= over.right)
      g = pixelArea{std::min(r.left, over.left), r.top, std::max(r.right, over.right), r.bottom};
    if (area(g) > area(best)) best = g;
  };
  grown(a, b);
  grown(b, a);
  return best;
}

// The eight bits of a primary and where they lie, or false.
bool eightBits(unsigned long mask, int& shift) {
  if (!mask) return false;
  for (shift = 0; !(mask & 1); mask >>= 1) shift++;
  return mask == 0xff;
}

uint32_t heldPixel(unsigned char r, unsigned char g, unsigned char b) {
  const unsigned char bytes[4] = {r, g, b, 1};
  uint32_t pixel;
  memcpy(&pixel, bytes, 4);
  return pixel;
}

// Every index's pixel, looked up once a draw: an Fl_Color of red, green and
// blue makes its pixel directly on a true-colour visual, an index goes
// through the toolkit's colour map.
struct pixelColours {
  uint32_t indexed[256];
  pixelColours() {
    for (int i = 0; i < 256; i++) indexed[i] = plotPicture::pixelOf((Fl_Color)i);
  }
  uint32_t of(BHPColour c) const {
    if (c & 0xffffff00) return heldPixel((unsigned char)(c >> 24), (unsigned char)(c >> 16), (unsigned char)(c >> 8));
    return indexed[c];
  }
};

// Where the composing writes: row `top` of the window is at `pixels`, a
// row `stride` pixels on from the last, column `left` first.
struct pixelTarget {
  uint32_t* pixels;
  size_t stride;
  int left, top;
  uint32_t& at(int px, int py) const { return pixels[(size_t)(py - top) * stride + (px - left)]; }
};

// The loop of the point draw for the points [from, to), with the values of
// `jitter`, handing each visible point in rows [top, bottom) to `write`
// with its pixel and index. The values are drawn a block ahead, so that the
// generator's state stays apart from the stores of the pixels, which the
// compiler would otherwise assume change it. A cell's place is worked out
// again only when a value changes, as the sorted points repeat their
// values. Returns one past the index of the last point written, or 0.
template <bool halves, class Write>
size_t composeStretch(const pixelMapping& m, const BHPoint* begin, const BHPoint* from,
                      const BHPoint* to, randomStream& jitter, int top, int bottom, Write write) {
  const int block = 256;
  double jx[block], jy[block];
  double lastX = NAN, lastY = NAN, cellColumn = 0, cellRow = 0;
  size_t last = 0;
  for (const BHPoint* p = from; p < to;) {
    const int count = (int)std::min<ptrdiff_t>(block, to - p);
    for (int i = 0; i < count; i++) {
      jx[i] = jitter.next() / 2147483647.0 * m.xCorrection;
      jy[i] = jitter.next() / 2147483647.0 * m.yCorrection;
    }
    for (int i = 0; i < count; i++, p++) {
      if (!(p->x == lastX)) lastX = p->x, cellColumn = m.column<halves>(p->x);
      if (!(p->y == lastY)) lastY = p->y, cellRow = m.row<halves>(p->y);
      int px, py;
      if (!m.visibleAt(cellColumn, cellRow, jx[i], jy[i], px, py) || py < top || py >= bottom) continue;
      last = (size_t)(p - begin) + 1;
      write(px, py, last, p->colour);
    }
  }
  return last;
}

void fillRows(const pixelTarget& out, const pixelArea& region, int top, int bottom, uint32_t value) {
  for (int py = top; py < bottom; py++) {
    uint32_t* row = &out.at(region.left, py);
    std::fill(row, row + (region.right - region.left), value);
  }
}

pixelArea movedBy(const pixelArea& a, int dx, int dy) {
  if (a.empty()) return a;
  return pixelArea{a.left + dx, a.top + dy, a.right + dx, a.bottom + dy};
}

// The rows that points of [from, to) can reach: a row falls as y rises,
// the jitter moves a point down by up to yCorrection, and a pixel either
// way covers the truncation.
template <bool halves>
void rowsReached(const pixelMapping& m, const BHPoint* from, const BHPoint* to, int& top, int& bottom) {
  const double highest = m.row<halves>(to[-1].y) - 1, lowest = m.row<halves>(from->y) + m.yCorrection + 2;
  top = highest <= m.clipTop ? m.clipTop : highest >= m.clipBottom ? m.clipBottom : (int)highest;
  bottom = lowest >= m.clipBottom ? m.clipBottom : lowest <= m.clipTop ? m.clipTop : (int)lowest + 1;
}

// The points shared out in equal stretches, in order, each composed by a
// thread from its own stretch of the random sequence. Each pixel first
// holds 1 + the index of the last point there: a row only one stretch can
// reach takes its stores as they come, in order; where stretches meet, a
// store keeps the larger index, so that the later point wins whichever
// thread comes last.
template <bool halves>
size_t composeShared(const pixelMapping& m, const std::vector<BHPoint>& points, randomStream& jitter,
                     const pixelArea& region, unsigned threads, const BHPoint* first,
                     const BHPoint* last, const pixelTarget& out) {
  const BHPoint* begin = points.data();
  const int height = region.bottom - region.top;
  const unsigned stretches = 4 * threads;
  std::vector<const BHPoint*> ends(stretches + 1);
  for (unsigned k = 0; k <= stretches; k++) ends[k] = first + (size_t)(last - first) * k / stretches;
  // The stretch that alone reaches each row; -1 for none, -2 for several.
  std::vector<int> owner(height, -1);
  for (unsigned k = 0; k < stretches; k++) {
    if (ends[k] == ends[k + 1]) continue;
    int top, bottom;
    rowsReached<halves>(m, ends[k], ends[k + 1], top, bottom);
    for (int r = top; r < bottom; r++) owner[r - region.top] = owner[r - region.top] == -1 ? (int)k : -2;
  }
  fillRows(out, region, region.top, region.bottom, 0);
  std::vector<size_t> lastOf(stretches, 0);
  std::atomic<unsigned> next(0);
  runOnThreads(threads, [&] {
    for (unsigned k; (k = next++) < stretches;) {
      if (ends[k] == ends[k + 1]) continue;
      randomStream stretch(jitter, 2 * (uint64_t)(ends[k] - begin));
      lastOf[k] = composeStretch<halves>(
          m, begin, ends[k], ends[k + 1], stretch, region.top, region.bottom,
          [&](int px, int py, size_t index, BHPColour) {
            uint32_t* cell = &out.at(px, py);
            const uint32_t mine = (uint32_t)index;
            if (owner[py - region.top] == (int)k) {
              *cell = mine;
              return;
            }
            uint32_t held = __atomic_load_n(cell, __ATOMIC_RELAXED);
            while (held < mine &&
                   !__atomic_compare_exchange_n(cell, &held, mine, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
            }
          });
    }
  });
  jitter.skip(2 * (uint64_t)points.size());
  return *std::max_element(lastOf.begin(), lastOf.end());
}

// The point draw's tops in the region: on one thread where the points are
// few, the rows do not fall as y rises or the sequence cannot be jumped;
// else shared.
template <bool halves>
size_t compose(const pixelMapping& m, const std::vector<BHPoint>& points, randomStream& jitter,
               const pixelArea& region, const plotPicture& plan, const pixelTarget& out) {
  const BHPoint* begin = points.data();
  const BHPoint* end = begin + points.size();
  const BHPoint *first, *last;
  rowsThatCanShow<halves>(m, begin, end, first, last);
  const size_t shown = (size_t)(last - first);
  const unsigned threads = (unsigned)std::max<size_t>(
      1, std::min<size_t>(std::max(1u, plan.threads), shown / std::max<size_t>(1, plan.pointsPerThread)));
  if (threads > 1 && jitter.seekable() && m.rowsFallAsYRises())
    return composeShared<halves>(m, points, jitter, region, threads, first, last, out);
  fillRows(out, region, region.top, region.bottom, 0);
  jitter.skip(2 * (uint64_t)(first - begin));
  size_t drawn = composeStretch<halves>(m, begin, first, last, jitter, region.top, region.bottom,
                                        [&](int px, int py, size_t index, BHPColour) { out.at(px, py) = (uint32_t)index; });
  jitter.skip(2 * (uint64_t)(end - last));
  return drawn;
}

// The region's tops become the pixels of their points' colours now, over
// `ground`, a block of rows at a time between threads (`into` may be
// `tops` itself). Returns one past the largest index among them, or 0.
size_t colourTops(const pixelTarget& tops, const pixelTarget& into, const pixelArea& region,
                  const std::vector<BHPoint>& points, uint32_t ground, unsigned threads) {
  const pixelColours colours;
  const int height = region.bottom - region.top, width = region.right - region.left;
  const int rowsABlock = 16, blocks = (height + rowsABlock - 1) / rowsABlock;
  // A pixel costs a look at its point, a cache miss as like as not.
  const size_t pixelsPerThread = 1 << 14;
  const unsigned helpers = (unsigned)std::max<size_t>(
      1, std::min<size_t>({std::max(1u, threads), (size_t)blocks, (size_t)width * height / pixelsPerThread}));
  std::atomic<int> nextBlock(0);
  std::atomic<size_t> largest(0);
  runOnThreads(helpers, [&] {
    size_t mine = 0;
    for (int b; (b = nextBlock++) < blocks;)
      for (int py = region.top + b * rowsABlock; py < std::min(region.bottom, region.top + (b + 1) * rowsABlock); py++) {
        const uint32_t* from = &tops.at(region.left, py);
        uint32_t* row = &into.at(region.left, py);
        for (int i = 0; i < width; i++) {
          const uint32_t top = from[i];
          if (top > mine) mine = top;
          row[i] = top ? colours.of(points[top - 1].colour) : ground;
        }
      }
    for (size_t held = largest.load(); mine > held && !largest.compare_exchange_weak(held, mine);) {
    }
  });
  return largest;
}

pixelArea rectangleOf(int x, int y, int w, int h) { return pixelArea{x, y, x + w, y + h}; }

}  // namespace

plotPicture::plotPicture()
    : viewport{0, 0, 0, 0}, viewX(0), viewY(0), viewW(0), viewH(0), xCorrection(0),
      yCorrection(0), trusted{0, 0, 0, 0}, indexed{0, 0, 0, 0}, indexedPoints(0), indexedCount(0),
      indexedData(0), imagesSent(0), colourRedraws(0),
      threads(defaultDensityPlan().threads), pointsPerThread(defaultDensityPlan().pointsPerThread) {}

bool plotPicture::standsForPoints(const bivHistBox& view) {
  if (!fl_graphics_driver || typeid(*fl_graphics_driver) != typeid(Fl_Xlib_Graphics_Driver)) return false;
  if (!fl_display || !fl_visual || fl_visual->c_class != TrueColor) return false;
  int shift;
  if (!eightBits(fl_visual->red_mask, shift) || !eightBits(fl_visual->green_mask, shift) ||
      !eightBits(fl_visual->blue_mask, shift))
    return false;
  if (view.points.size() >= UINT32_MAX) return false;
  const bool labelled = (view.label() && *view.label()) || view.image();
  return view.box() == FL_FLAT_BOX && view.active_r() && !labelled;
}

bool plotPicture::drawsOnScreen(const bivHistBox& view) {
  if (Fl_Surface_Device::surface() != Fl_Display_Device::display_device()) return false;
  Fl_Window* window = view.window();
  return window && window->shown() && fl_window == fl_xid(window);
}

uint32_t plotPicture::pixelOf(Fl_Color colour) {
  const unsigned long pixel = fl_xpixel(colour);
  int red = 0, green = 0, blue = 0;
  eightBits(fl_visual->red_mask, red);
  eightBits(fl_visual->green_mask, green);
  eightBits(fl_visual->blue_mask, blue);
  return heldPixel((unsigned char)(pixel >> red), (unsigned char)(pixel >> green),
                   (unsigned char)(pixel >> blue));
}

void plotPicture::bytesOf(uint32_t pixel, unsigned char rgbMark[4]) { memcpy(rgbMark, &pixel, 4); }

pixelArea viewShown(const bivHistBox& view) {
  const Fl_Scroll* port = view.owner->scroll;
  pixelArea shown = rectangleOf(port->x(), port->y(), port->w(), port->h());
  const Fl_Scrollbar& down = port->scrollbar;
  const Fl_Scrollbar& across = port->hscrollbar;
  if (down.visible()) {
    if (down.x() <= shown.left) shown.left = std::max(shown.left, down.x() + down.w());
    else shown.right = std::min(shown.right, down.x());
  }
  if (across.visible()) {
    if (across.y() <= shown.top) shown.top = std::max(shown.top, across.y() + across.h());
    else shown.bottom = std::min(shown.bottom, across.y());
  }
  return shown.within(rectangleOf(view.x(), view.y(), view.w(), view.h()));
}

// The picture of the viewport the view draws in now. A view moved and no
// more, as a scroll moves it, finds the screen's pixels moved with it
// (Fl_Scroll copies them), and the picture's pixels and tops likewise;
// anything else that changed makes every one new.
void plotPicture::follow(const bivHistBox& view) {
  const pixelArea port = rectangleOf(view.clipX, view.clipY, view.clipW, view.clipH);
  const int width = port.right - port.left, height = port.bottom - port.top;
  const bool sameCells = view.w() == viewW && view.h() == viewH &&
                         view.xCorrection == xCorrection && view.yCorrection == yCorrection;
  const size_t count = (size_t)std::max(0, width) * std::max(0, height);
  const bool samePort = port.left == viewport.left && port.top == viewport.top &&
                        port.right == viewport.right && port.bottom == viewport.bottom &&
                        pixels.size() == count && tops.size() == count;
  if (!sameCells || !samePort) {
    forget();
    indexed = pixelArea{0, 0, 0, 0};
    pixels.assign(count, 0);
    tops.assign(count, 0);
  } else if (view.x() != viewX || view.y() != viewY) {
    const int dx = view.x() - viewX, dy = view.y() - viewY;
    trusted = movedBy(trusted, dx, dy).within(viewShown(view));
    // A point's pixel is its place truncated toward zero, so that window
    // row and column 0 take the points of two rows' and columns' width: a
    // row or column of tops moved there, or from there, is no compose's.
    pixelArea moved = movedBy(indexed, dx, dy);
    if (dx && (indexed.left == 0 || moved.left <= 0)) moved.left = std::max(moved.left, std::max(1, dx + 1));
    if (dy && (indexed.top == 0 || moved.top <= 0)) moved.top = std::max(moved.top, std::max(1, dy + 1));
    indexed = moved.within(port);
    // Every pixel that stays in the viewport, row by row in place, from
    // the side the rows move towards.
    const pixelArea kept = movedBy(port, dx, dy).within(port);
    for (int i = 0; i < kept.bottom - kept.top; i++) {
      const int py = dy > 0 ? kept.bottom - 1 - i : kept.top + i;
      const size_t to = (size_t)(py - port.top) * width + (kept.left - port.left);
      const size_t from = (size_t)(py - dy - port.top) * width + (kept.left - dx - port.left);
      memmove(&pixels[to], &pixels[from], (size_t)(kept.right - kept.left) * 4);
      memmove(&tops[to], &tops[from], (size_t)(kept.right - kept.left) * 4);
    }
  }
  viewport = port;
  viewX = view.x(), viewY = view.y(), viewW = view.w(), viewH = view.h();
  xCorrection = view.xCorrection, yCorrection = view.yCorrection;
}

bool plotPicture::indexes(const bivHistBox& view) const {
  return view.pointsMade == indexedPoints && view.points.size() == indexedCount &&
         view.points.data() == indexedData;
}

// The tops the region's compose wrote, of the view's points as they are.
void plotPicture::noteComposed(const bivHistBox& view, const pixelArea& region) {
  if (!indexes(view)) {
    indexed = pixelArea{0, 0, 0, 0};
    indexedPoints = view.pointsMade, indexedCount = view.points.size(), indexedData = view.points.data();
  }
  indexed = joined(indexed, region);
}

// Where the clip is no rectangle, the part of the region it leaves out
// keeps what the screen showed before, which the picture no longer does.
void plotPicture::noteSent(const bivHistBox& view, const pixelArea& region) {
  Fl_Region clip = fl_clip_region();
  if (!clip || XRectInRegion(clip, region.left, region.top, region.right - region.left,
                             region.bottom - region.top) == RectangleIn)
    shows(region.within(viewShown(view)));
  else
    forget();
}

void plotPicture::shows(const pixelArea& area) { trusted = joined(trusted, area); }

bool plotPicture::showsView(const bivHistBox& view, const pixelArea& shown) const {
  const pixelArea port = rectangleOf(view.clipX, view.clipY, view.clipW, view.clipH);
  return port.left == viewport.left && port.top == viewport.top && port.right == viewport.right &&
         port.bottom == viewport.bottom &&
         pixels.size() == (size_t)(port.right - port.left) * (port.bottom - port.top) &&
         tops.size() == pixels.size() &&
         view.x() == viewX && view.y() == viewY && view.w() == viewW && view.h() == viewH &&
         view.xCorrection == xCorrection && view.yCorrection == yCorrection && trusted.holds(shown);
}

// The view's part of the region goes as one image over the ground the box
// drew; a point that fell beyond the view, on the viewport's own ground,
// goes as a point, as in the loop.
static void sendRegion(const bivHistBox& view, const pixelTarget& out, const pixelArea& region,
                unsigned& imagesSent) {
  const pixelArea inView = region.within(rectangleOf(view.x(), view.y(), view.w(), view.h()));
  if (!inView.empty()) {
    fl_draw_image((const uchar*)&out.at(inView.left, inView.top), inView.left, inView.top,
                  inView.right - inView.left, inView.bottom - inView.top, 4, (int)(out.stride * 4));
    imagesSent++;
  }
  for (int py = region.top; py < region.bottom; py++) {
    const bool besideView = py >= inView.top && py < inView.bottom;
    for (int px = region.left; px < region.right; px++) {
      if (besideView && px >= inView.left && px < inView.right) {
        px = inView.right - 1;
        continue;
      }
      unsigned char bytes[4];
      plotPicture::bytesOf(out.at(px, py), bytes);
      if (!bytes[3]) continue;
      fl_color(bytes[0], bytes[1], bytes[2]);
      fl_point(px, py);
    }
  }
}

// The drawing colour is left as the loop leaves it, that of the last point drawn.
bool plotPicture::draw(const bivHistBox& view, const pixelArea& region, randomStream& jitter) {
  pixelMapping m(view);
  m.clipLeft = region.left, m.clipTop = region.top, m.clipRight = region.right, m.clipBottom = region.bottom;
  const bool onScreen = drawsOnScreen(view);
  std::vector<uint32_t> own;
  pixelTarget topsOut, out;
  // Memory refused for the picture is refused before any random value is
  // drawn, and the points can then go one by one instead.
  try {
    if (onScreen) {
      follow(view);
      const size_t stride = (size_t)(viewport.right - viewport.left);
      topsOut = pixelTarget{tops.data(), stride, viewport.left, viewport.top};
      out = pixelTarget{pixels.data(), stride, viewport.left, viewport.top};
    } else {
      forget();  // a back buffer that reaches the screen later, as like as not
      own.resize((size_t)std::max(0, region.right - region.left) * std::max(0, region.bottom - region.top));
      out = topsOut = pixelTarget{own.data(), (size_t)(region.right - region.left), region.left, region.top};
    }
  } catch (const std::bad_alloc&) {
    forget();
    viewW = viewH = -1;  // the next draw makes the picture anew
    return false;
  }
  if (region.empty()) {
    jitter.skip(2 * (uint64_t)view.points.size());
    return true;
  }
  const uint32_t ground = pixelOf(view.color()) & ~heldPixel(0, 0, 0);  // mark 0
  const size_t last = m.halved ? compose<true>(m, view.points, jitter, region, *this, topsOut)
                               : compose<false>(m, view.points, jitter, region, *this, topsOut);
  if (onScreen) noteComposed(view, region);
  colourTops(topsOut, out, region, view.points, ground, threads);
  sendRegion(view, out, region, imagesSent);
  if (last) fl_color((Fl_Color)view.points[last - 1].colour);
  if (onScreen) noteSent(view, region);
  return true;
}

bool plotPicture::redrawColours(const bivHistBox& view, const pixelArea& region, randomStream& jitter) {
  if (region.empty() || !drawsOnScreen(view)) return false;
  try {
    follow(view);
  } catch (const std::bad_alloc&) {
    forget();
    viewW = viewH = -1;
    return false;  // the draw tries again, and falls back if it must
  }
  if (!indexes(view) || !indexed.holds(region)) return false;
  const size_t stride = (size_t)(viewport.right - viewport.left);
  const pixelTarget topsIn = {tops.data(), stride, viewport.left, viewport.top};
  const pixelTarget out = {pixels.data(), stride, viewport.left, viewport.top};
  const uint32_t ground = pixelOf(view.color()) & ~heldPixel(0, 0, 0);
  const size_t last = colourTops(topsIn, out, region, view.points, ground, threads);
  sendRegion(view, out, region, imagesSent);
  if (last) fl_color((Fl_Color)view.points[last - 1].colour);
  jitter.skip(2 * (uint64_t)view.points.size());
  noteSent(view, region);
  colourRedraws++;
  return true;
}
