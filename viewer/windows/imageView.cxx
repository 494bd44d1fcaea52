#include "viewer/windows/imageView.h"

#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>

#include <FL/Fl.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include "host/host.h"
#include "viewer/store/markMixer.h"
#include "viewer/store/outlinedPixels.h"
#include "viewer/store/viewerIO.h"

namespace {

// Whole screen pixels, the last one showing what is left of the image.
int drawnLength(int pixels, double scale) { return (int)ceil(pixels * scale - 1e-9); }

// The image column (or row) that drawn column `d` shows: the nearest
// pixel, so that marks stay crisp and values are not mixed.
int sourceOf(int d, double scale, int pixels) {
  int i = (int)(d / scale);
  return i < pixels ? i : pixels - 1;
}

// Drawn lengths stay well within an int at any zoom: a zoom that would
// pass this is not taken.
const double longestDrawn = 1 << 30;

int within(double v, int most) { return (int)std::max(0.0, std::min(v, (double)most)); }

// The transparency the host keeps; none before it sets its preferences.
double wantedTransparency() { return fileprefs ? fileprefs->transparency : 0; }

void scrollbar_cb(Fl_Widget*, void* data) {
  imageView* view = (imageView*)data;
  view->scrollTo(view->hscrollbar->value(), view->scrollbar->value());
}

}  // namespace

imageView::imageView(int X, int Y, int W, int H, viewerIO* source)
    : Fl_Group(X, Y, W, H), io(source), currentTool(panTool), plane(0), isFitted(true), zoom(1),
      left(0), top(0), shownLeft(0), shownTop(0), shownVersion(0), shownTransparency(-1),
      panning(false), panX(0), panY(0), panLeft(0), panTop(0), marking(false), markMoved(false),
      markX(0), markY(0), columnsRunOn(false), linesTop(0),
      mixer(0), layerMixer(0), lastRow(-1), lastX(0), lastY(0), keepingPicture(false) {
  box(FL_FLAT_BOX);
  color(FL_BLACK);
  const int bar = Fl::scrollbar_size();
  hscrollbar = new Fl_Scrollbar(X, Y + H - bar, W, bar);
  hscrollbar->type(FL_HORIZONTAL);
  scrollbar = new Fl_Scrollbar(X + W - bar, Y, bar, H);
  for (Fl_Scrollbar* b : {hscrollbar, scrollbar}) {
    b->callback(scrollbar_cb, this);
    b->clear_visible();
  }
  end();
}

double imageView::fitScale() const {
  const channelImage& image = io->image;
  const int height = planeHeight();
  if (image.width <= 0 || height <= 0 || w() <= 0 || h() <= 0) return 1;
  double s = fmin((double)w() / image.width, (double)h() / height);
  return s >= 1 ? floor(s) : s;
}

double imageView::scale() const { return isFitted ? fitScale() : zoom; }
int imageView::drawnWidth() const { return drawnLength(io->image.width, scale()); }
int imageView::drawnHeight() const { return drawnLength(planeHeight(), scale()); }
int imageView::planeHeight() const { return io->image.planeHeight(); }

void imageView::showPlane(int newPlane) {
  newPlane = std::max(0, std::min(newPlane, io->image.planes() - 1));
  if (newPlane == plane) return;
  plane = newPlane;
  // What was kept of the last draw is another plane's.
  picture.forget();
  redraw();
  tellPointerWhereItIs();
}

void imageView::imageArea(int& X, int& Y, int& W, int& H) const {
  X = x(), Y = y(), W = w(), H = h();
  if (isFitted) return;
  // One scrollbar can take the room that makes the other needed.
  const int bar = Fl::scrollbar_size(), dw = drawnWidth(), dh = drawnHeight();
  bool across = dw > W, down = dh > H;
  if (across && !down) down = dh > H - bar;
  if (down && !across) across = dw > W - bar;
  if (across) H = std::max(0, H - bar);
  if (down) W = std::max(0, W - bar);
}

void imageView::imageOrigin(int& ox, int& oy) const {
  int X, Y, W, H;
  imageArea(X, Y, W, H);
  const int dw = drawnWidth(), dh = drawnHeight();
  ox = dw <= W ? X + (W - dw) / 2 : X - std::min(left, dw - W);
  oy = dh <= H ? Y + (H - dh) / 2 : Y - std::min(top, dh - H);
}

int imageView::pixelAt(int ex, int ey) const {
  int X, Y, W, H, ox, oy;
  imageArea(X, Y, W, H);
  if (ex < X || ey < Y || ex >= X + W || ey >= Y + H) return -1;
  imageOrigin(ox, oy);
  const int dx = ex - ox, dy = ey - oy;
  if (dx < 0 || dy < 0 || dx >= drawnWidth() || dy >= drawnHeight()) return -1;
  const double s = scale();
  return (planeTop() + sourceOf(dy, s, planeHeight())) * io->image.width +
         sourceOf(dx, s, io->image.width);
}

void imageView::zoomInAt(int ex, int ey) {
  int e;
  frexp(scale(), &e);
  zoomTo(ldexp(1, e), ex, ey);  // the next power of two up
}

void imageView::zoomOutAt(int ex, int ey) {
  const double s = scale(), fitted = fitScale();
  if (s <= fitted) return;
  int e;
  const double down = ldexp(1, frexp(s, &e) == 0.5 ? e - 2 : e - 1);
  if (down <= fitted) fit();
  else zoomTo(down, ex, ey);
}

void imageView::zoomIn() {
  int X, Y, W, H;
  imageArea(X, Y, W, H);
  zoomInAt(X + W / 2, Y + H / 2);
  tellPointerWhereItIs();
}

void imageView::zoomOut() {
  int X, Y, W, H;
  imageArea(X, Y, W, H);
  zoomOutAt(X + W / 2, Y + H / 2);
  tellPointerWhereItIs();
}

void imageView::actualPixels() {
  int X, Y, W, H;
  imageArea(X, Y, W, H);
  zoomTo(1, X + W / 2, Y + H / 2);
  tellPointerWhereItIs();
}

void imageView::fit() {
  isFitted = true;
  left = top = 0;
  placeScrollbars();
  redraw();
  tellPointerWhereItIs();
}

void imageView::zoomTo(double s, int ex, int ey) {
  const channelImage& image = io->image;
  if (s > maxZoom || std::max(image.width, planeHeight()) * s > longestDrawn) return;
  if (!isFitted && s == zoom) return;
  // The middle of the screen pixel under the pointer, in image pixels.
  int ox, oy;
  imageOrigin(ox, oy);
  const double was = scale(), u = (ex - ox + 0.5) / was, v = (ey - oy + 0.5) / was;
  isFitted = false;
  zoom = s;
  int X, Y, W, H;
  imageArea(X, Y, W, H);
  left = within(floor(u * s) - (ex - X), drawnWidth() - W);
  top = within(floor(v * s) - (ey - Y), drawnHeight() - H);
  placeScrollbars();
  redraw();
}

void imageView::scrollTo(int newLeft, int newTop) {
  int X, Y, W, H;
  imageArea(X, Y, W, H);
  newLeft = within(newLeft, drawnWidth() - W), newTop = within(newTop, drawnHeight() - H);
  if (newLeft == left && newTop == top) return;
  left = newLeft, top = newTop;
  damage(FL_DAMAGE_SCROLL);
  placeScrollbars();
}

void imageView::placeScrollbars() {
  int X, Y, W, H;
  imageArea(X, Y, W, H);
  const int bar = Fl::scrollbar_size();
  if (H < h()) {
    hscrollbar->resize(X, Y + H, W, bar);
    hscrollbar->value(left, W, 0, drawnWidth());
    hscrollbar->set_visible();
  } else {
    hscrollbar->clear_visible();
  }
  if (W < w()) {
    scrollbar->resize(X + W, Y, bar, H);
    scrollbar->value(top, H, 0, drawnHeight());
    scrollbar->set_visible();
  } else {
    scrollbar->clear_visible();
  }
}

void imageView::resize(int X, int Y, int W, int H) {
  Fl_Widget::resize(X, Y, W, H);
  // A zoomed view keeps its scale and as much of its scroll as still fits.
  int AX, AY, AW, AH;
  imageArea(AX, AY, AW, AH);
  left = within(left, drawnWidth() - AW), top = within(top, drawnHeight() - AH);
  placeScrollbars();
  redraw();
}

void imageView::tellPointer(int ex, int ey) {
  if (pointerMoved) pointerMoved(pixelAt(ex, ey));
}

// After a zoom from the menu the pixel under a pointer resting on the image
// is another one.
void imageView::tellPointerWhereItIs() {
  if (!pointerMoved || Fl::belowmouse() != this || !window()) return;
  int mx, my;
  Fl::get_mouse(mx, my);
  tellPointer(mx - window()->x_root(), my - window()->y_root());
}

bool imageView::changedOnScreen(int& X, int& Y, int& W, int& H) const {
  if (io->picture.changedRight < io->picture.changedLeft) return false;
  const double s = scale();
  int ox, oy, AX, AY, AW, AH;
  imageOrigin(ox, oy);
  imageArea(AX, AY, AW, AH);
  // The rows of the changes that lie in the plane shown.
  const int changedTop = std::max(io->picture.changedTop - planeTop(), 0);
  const int changedBottom = std::min(io->picture.changedBottom - planeTop(), planeHeight() - 1);
  if (changedBottom < changedTop) return false;
  const double x0 = ox + floor(io->picture.changedLeft * s), y0 = oy + floor(changedTop * s);
  const double x1 = ox + fmin(ceil((io->picture.changedRight + 1) * s), drawnWidth());
  const double y1 = oy + fmin(ceil((changedBottom + 1) * s), drawnHeight());
  const double l = fmax(x0, AX), t = fmax(y0, AY), r = fmin(x1, AX + AW), b = fmin(y1, AY + AH);
  if (l >= r || t >= b) return false;
  X = (int)l, Y = (int)t, W = (int)(r - l), H = (int)(b - t);
  return true;
}

void imageView::drawnLine(void* data, int x, int y, int w, unsigned char* buffer) {
  imageView* view = (imageView*)data;
  const double s = view->scale();
  const int sourceRow =
      view->planeTop() + sourceOf(view->linesTop + y, s, view->planeHeight());
  const size_t bytes = (size_t)w * 3;
  if (s > 1 && sourceRow == view->lastRow && x == view->lastX && bytes == view->lastLine.size()) {
    memcpy(buffer, view->lastLine.data(), bytes);
    if (view->keepingPicture) view->picture.repeatLine(view->lastY, y, x, w);
    return;
  }
  mixLine(view, sourceRow, x, w, buffer);
  if (view->keepingPicture)
    view->picture.keepLine(y, x, w, view->lineBase.data(), view->lineMarks.data(), buffer);
  if (s > 1) {
    view->lastLine.assign(buffer, buffer + bytes);
    view->lastRow = sourceRow, view->lastX = x, view->lastY = y;
  }
}

void imageView::mixLine(imageView* view, int sourceRow, int x, int w, unsigned char* buffer) {
  const viewerIO& io = *view->io;
  const size_t row = (size_t)sourceRow * io.image.width;
  const unsigned char* base = io.picture.base.data() + row * 3;
  const int* column = view->columns.data() + x;
  // The image's colours first, at copying speed where the columns follow
  // on, then the marks over them: most pixels have none.
  if (view->columnsRunOn) {
    memcpy(buffer, base + (size_t)column[0] * 3, (size_t)w * 3);
  } else {
    for (int i = 0; i < w; i++) {
      const unsigned char* from = base + (size_t)column[i] * 3;
      unsigned char* to = buffer + (size_t)i * 3;
      to[0] = from[0], to[1] = from[1], to[2] = from[2];
    }
  }
  // The class layer is part of what the marks are mixed over.
  if (view->layerMixer->showsMarks()) {
    const unsigned char* classes = io.layer.classes.data() + row;
    for (int i = 0; i < w; i++) {
      const unsigned char c = classes[column[i]];
      if (isMark(c)) view->layerMixer->mixInto(buffer + (size_t)i * 3, c);
    }
  }
  if (view->keepingPicture) view->lineBase.assign(buffer, buffer + (size_t)w * 3);
  mixMarks(view, io.marks.overlay.data() + row, x, w, buffer);
}

void imageView::mixMarks(imageView* view, const unsigned char* marks, int x, int w,
                         unsigned char* buffer) {
  const markMixer& mixer = *view->mixer;
  const int* column = view->columns.data() + x;
  const unsigned char* run = marks + column[0];
  if (view->keepingPicture) {
    // Gathered first, so that the picture keeps them as they show.
    view->lineMarks.resize(w);
    for (int i = 0; i < w; i++) view->lineMarks[i] = marks[column[i]];
    run = view->lineMarks.data();
  } else if (!view->columnsRunOn) {
    if (!mixer.showsMarks()) return;
    for (int i = 0; i < w; i++) {
      const unsigned char mark = marks[column[i]];
      if (isMark(mark)) mixer.mixInto(buffer + (size_t)i * 3, mark);
    }
    return;
  }
  if (!mixer.showsMarks()) return;
  int i = 0;
  // Eight unmarked pixels at a time.
  for (uint64_t eight; i + 8 <= w; i += 8) {
    memcpy(&eight, run + i, 8);
    if (eight == 0) continue;
    for (int k = i; k < i + 8; k++)
      if (isMark(run[k])) mixer.mixInto(buffer + (size_t)k * 3, run[k]);
  }
  for (; i < w; i++)
    if (isMark(run[i])) mixer.mixInto(buffer + (size_t)i * 3, run[i]);
}

void imageView::drawArea(int X, int Y, int W, int H, bool whole) {
  int ox, oy;
  imageOrigin(ox, oy);
  const int l = std::max(X, ox), t = std::max(Y, oy);
  const int r = std::min(X + W, ox + drawnWidth()), b = std::min(Y + H, oy + drawnHeight());
  if (l > X || t > Y || r < X + W || b < Y + H) fl_rectf(X, Y, W, H, color());
  if (!whole) picture.forget();
  if (l >= r || t >= b) return;
  const double s = scale();
  const shownPicture::place where = {ox, oy, l, t, r - l, b - t, s, io->picture.displayVersion};
  // Nothing but the transparency changed since the last whole draw.
  if (whole && picture.shows(where) && !io->picture.allChanged && io->picture.changedRight < io->picture.changedLeft) {
    fl_draw_image(picture.remix(*mixer), l, t, r - l, b - t, 3);
    return;
  }
  const int iw = io->image.width;
  // Only what shows is mixed, and scaled, a line at a time: a new
  // transparency costs the screen's pixels, whatever the image's size.
  columns.resize(r - l);
  for (int i = 0; i < r - l; i++) columns[i] = sourceOf(l - ox + i, s, iw);
  columnsRunOn = s == 1;
  lastRow = -1;
  linesTop = t - oy;
  keepingPicture = whole;
  if (whole) picture.begin(where);
  fl_draw_image(drawnLine, this, l, t, r - l, b - t, 3);
  if (whole) picture.end();
  keepingPicture = false;
}

void imageView::drawUncovered(void* view, int X, int Y, int W, int H) {
  ((imageView*)view)->drawArea(X, Y, W, H);
}

void imageView::draw() {
  const channelImage& image = io->image;
  // Another image may have come since the scroll and the plane were set.
  if (plane >= image.planes()) plane = 0, picture.forget();
  int X, Y, W, H;
  imageArea(X, Y, W, H);
  left = within(left, drawnWidth() - W), top = within(top, drawnHeight() - H);
  placeScrollbars();
  const bool composed =
      io->picture.base.size() == (size_t)image.pixelCount() * 3 && image.pixelCount() > 0;
  // A pan moves what the screen shows and draws the strips it uncovers;
  // after a stroke only the rectangle of its pixels that shows is drawn
  // again, when nothing else asked for more.
  const bool partial = (damage() & ~(FL_DAMAGE_SCROLL | FL_DAMAGE_USER1 | FL_DAMAGE_CHILD)) == 0 &&
                       composed && !io->picture.allChanged && shownVersion == io->picture.displayVersion &&
                       shownTransparency == wantedTransparency();
  const markMixer drawMixer(wantedTransparency(), io->picture.showOverlay);
  mixer = &drawMixer;
  const markMixer classMixer(io->layer.transparency, io->layer.showing(image.pixelCount()));
  layerMixer = &classMixer;
  if (!composed) {
    picture.forget();
    draw_box();
  } else if (!partial) {
    drawArea(X, Y, W, H, true);
    if (W < w() && H < h()) fl_rectf(X + W, Y + H, w() - W, h() - H, FL_BACKGROUND_COLOR);
  } else {
    if (left != shownLeft || top != shownTop)
      fl_scroll(X, Y, W, H, shownLeft - left, shownTop - top, drawUncovered, this);
    int cx, cy, cw, ch;
    if (changedOnScreen(cx, cy, cw, ch)) drawArea(cx, cy, cw, ch);
  }
  if (partial) {
    update_child(*hscrollbar);
    update_child(*scrollbar);
  } else {
    draw_child(*hscrollbar);
    draw_child(*scrollbar);
  }
  mixer = 0, layerMixer = 0;
  if (marking && currentTool == lassoTool) drawPath();
  if (!composed) return;
  shownLeft = left, shownTop = top;
  shownVersion = io->picture.displayVersion;
  shownTransparency = wantedTransparency();
  io->picture.takeChanges();
}

int imageView::handle(int event) {
  const int ex = Fl::event_x(), ey = Fl::event_y();
  int X, Y, W, H;
  imageArea(X, Y, W, H);
  switch (event) {
    case FL_ENTER:
    case FL_MOVE:
      Fl_Group::handle(event);
      tellPointer(ex, ey);
      return 1;
    case FL_LEAVE:
      if (pointerMoved) pointerMoved(-1);
      return 1;
    case FL_MOUSEWHEEL:
      // A group offers the wheel to every child, wherever the pointer is.
      for (Fl_Scrollbar* bar : {hscrollbar, scrollbar})
        if (bar->visible() && Fl::event_inside(bar)) return bar->handle(event);
      if (Fl::event_dy() == 0 || !Fl::event_inside(X, Y, W, H)) return 0;
      if (Fl::event_dy() < 0) zoomInAt(ex, ey);
      else zoomOutAt(ex, ey);
      tellPointer(ex, ey);
      return 1;
    case FL_PUSH: {
      if (Fl_Group::handle(event)) return 1;
      // The left button alone is kept free for other uses.
      const bool pan = Fl::event_button() == FL_MIDDLE_MOUSE ||
                       (Fl::event_button() == FL_LEFT_MOUSE && Fl::event_key(' '));
      if (!pan && Fl::event_button() == FL_LEFT_MOUSE && currentTool != panTool &&
          Fl::event_inside(X, Y, W, H) && io->image.pixelCount() > 0) {
        beginMarking(ex, ey);
        return 1;
      }
      if (!pan || !Fl::event_inside(X, Y, W, H)) return 0;
      panning = true;
      panX = ex, panY = ey, panLeft = left, panTop = top;
      window()->cursor(FL_CURSOR_MOVE);
      return 1;
    }
    case FL_DRAG:
      if (marking) {
        continueMarking(ex, ey);
        tellPointer(ex, ey);
        return 1;
      }
      if (!panning) return Fl_Group::handle(event);
      scrollTo(panLeft - (ex - panX), panTop - (ey - panY));
      tellPointer(ex, ey);
      return 1;
    case FL_RELEASE:
      if (marking) {
        finishMarking(ex, ey);
        return 1;
      }
      if (!panning) return Fl_Group::handle(event);
      // The toolkit may have joined the last motions into the release.
      scrollTo(panLeft - (ex - panX), panTop - (ey - panY));
      panning = false;
      window()->cursor(FL_CURSOR_DEFAULT);
      return 1;
    default:
      return Fl_Group::handle(event);
  }
}

void imageView::displayCurrentImage() {
  if (redisplayed) redisplayed();
  // Another transparency changes every mark that shows, and nothing that
  // does not: what lies out of view is mixed when it comes into it.
  if (io->picture.allChanged || shownVersion != io->picture.displayVersion ||
      shownTransparency != wantedTransparency()) {
    redraw();
    return;
  }
  int X, Y, W, H;
  // Changes that lie outside the view are drawn from `display` when a pan
  // brings them in.
  if (changedOnScreen(X, Y, W, H)) damage(FL_DAMAGE_USER1, X, Y, W, H);
  else io->picture.takeChanges();
}

void imageView::imageAt(int ex, int ey, double& x, double& y) const {
  int ox, oy;
  imageOrigin(ox, oy);
  const double s = scale();
  // The middle of the screen pixel under the pointer.
  x = (ex + 0.5 - ox) / s, y = (ey + 0.5 - oy) / s;
}

void imageView::markPixels(const std::vector<int>& pixels) {
  if (pixels.empty()) return;
  const unsigned char value = paintValue ? paintValue() : 1;
  const int width = io->image.width;
  int l = INT_MAX, t = INT_MAX, r = -1, b = -1;
  io->marks.setPixelsInOverlay(pixels, value);
  // Marks made by place, not by value: while the stroke stands, the marks are no selection.
  io->marks.shapesLog.pixelsMarked();
  // In pixel order: the rows are walked down as the pixels come, without
  // a division a pixel.
  int rowStart = pixels.front() / width * width;
  t = pixels.front() / width, b = pixels.back() / width;
  for (int p : pixels) {
    while (p - rowStart >= width) rowStart += width;
    l = std::min(l, p - rowStart), r = std::max(r, p - rowStart);
  }
  // Shown as it is painted: the view mixes the overlay as it draws.
  io->picture.marksChangedIn(l, t, r, b);
  int X, Y, W, H;
  if (changedOnScreen(X, Y, W, H)) damage(FL_DAMAGE_USER1, X, Y, W, H);
}

std::vector<int>& imageView::inPlane(std::vector<int>& pixels) const {
  const int offset = planeTop() * io->image.width;
  if (offset) for (int& p : pixels) p += offset;
  return pixels;
}

void imageView::beginMarking(int ex, int ey) {
  marking = true, markMoved = false;
  markX = ex, markY = ey;
  double x, y;
  imageAt(ex, ey, x, y);
  pathX.assign(1, x), pathY.assign(1, y);
  if (currentTool != brushTool) return;
  std::vector<int> pixels;
  pixelsNearSegment(io->image.width, planeHeight(), x, y, x, y,
                    (penRadius ? penRadius() : 8) / scale(), pixels);
  markPixels(inPlane(pixels));
}

void imageView::continueMarking(int ex, int ey) {
  if (ex != markX || ey != markY) markMoved = true;
  double x, y;
  imageAt(ex, ey, x, y);
  if (x == pathX.back() && y == pathY.back()) return;
  const double s = scale();
  int ox, oy;
  imageOrigin(ox, oy);
  if (currentTool == brushTool) {
    std::vector<int> pixels;
    pixelsNearSegment(io->image.width, planeHeight(), pathX.back(), pathY.back(), x, y,
                      (penRadius ? penRadius() : 8) / s, pixels);
    markPixels(inPlane(pixels));
  } else {
    // The new segment's box, which the next draw covers with the path.
    const int ax = (int)floor(ox + pathX.back() * s), ay = (int)floor(oy + pathY.back() * s);
    const int bx = (int)floor(ox + x * s), by = (int)floor(oy + y * s);
    damage(FL_DAMAGE_USER1, std::min(ax, bx) - 1, std::min(ay, by) - 1, abs(bx - ax) + 3,
           abs(by - ay) + 3);
  }
  pathX.push_back(x), pathY.push_back(y);
}

void imageView::finishMarking(int ex, int ey) {
  continueMarking(ex, ey);
  marking = false;
  std::vector<int> pixels;
  if (currentTool == lassoTool && markMoved) {
    pixelsInOutline(io->image.width, planeHeight(), closedOutline(pathX, pathY), io->threads,
                    pixels);
    inPlane(pixels);
  }
  // Zoomed in far enough to aim at one pixel, a click takes it.
  if (!markMoved && scale() >= 8) {
    const int p = pixelAt(ex, ey);
    if (p >= 0 && !std::binary_search(pixels.begin(), pixels.end(), p))
      pixels.insert(std::lower_bound(pixels.begin(), pixels.end(), p), p);
  }
  markPixels(pixels);
  pathX.clear(), pathY.clear();
  if (currentTool == lassoTool) redraw();  // the path goes
  // One step for undo; the counts and statistics follow it, and the
  // store tells every plot the stroke's pixels.
  io->marks.endStroke();
}

void imageView::drawPath() {
  if (pathX.empty()) return;
  int X, Y, W, H, ox, oy;
  imageArea(X, Y, W, H);
  imageOrigin(ox, oy);
  const double s = scale();
  auto at = [](double v) { return (int)std::max(-30000.0, std::min(floor(v), 30000.0)); };
  fl_push_clip(X, Y, W, H);
  fl_color(fl_rgb_color(255, 128, 0));
  for (size_t i = 1; i < pathX.size(); i++)
    fl_line(at(ox + pathX[i - 1] * s), at(oy + pathY[i - 1] * s), at(ox + pathX[i] * s),
            at(oy + pathY[i] * s));
  fl_pop_clip();
}
