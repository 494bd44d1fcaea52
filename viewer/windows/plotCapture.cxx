#include "viewer/windows/plotCapture.h"

#include <algorithm>
#include <utility>

#include <FL/Fl.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Tooltip.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include "dialog/bivhist.h"
#include "host/HistoAxis.h"
#include "viewer/store/channelImage.h"
#include "viewer/windows/densityBar.h"
#include "viewer/windows/dialogWindow.h"

namespace {

// A title's margin, and its largest and smallest sizes: the axes' labels
// are 11 points, and a title stands a little above them.
const int titleRoom = 18, titleSize = 12, smallestTitleSize = 8;

// The window's coordinates from `first` to `end`, less those of a
// scrollbar that shows across them.
std::vector<int> spanWithout(int first, int end, int barFirst, int barEnd, bool barShown) {
  std::vector<int> span;
  for (int c = first; c < end; c++)
    if (!barShown || c < barFirst || c >= barEnd) span.push_back(c);
  return span;
}

// The smallest rectangle of the window that holds every band.
void sourceRectangle(const plotLayout& layout, int& x, int& y, int& w, int& h) {
  int left = layout.plot.columns.front(), right = layout.plot.columns.back() + 1;
  int top = layout.plot.rows.front(), bottom = layout.plot.rows.back() + 1;
  const windowBand& bar = layout.colourBar;
  if (!bar.rows.empty()) {
    left = std::min(left, bar.columns.front()), right = std::max(right, bar.columns.back() + 1);
    top = std::min(top, bar.rows.front()), bottom = std::max(bottom, bar.rows.back() + 1);
  }
  x = left, y = top, w = right - left, h = bottom - top;
}

typedef std::vector<std::pair<Fl_Widget*, uchar>> damageList;

void keepDamage(Fl_Widget* widget, damageList& kept) {
  kept.push_back(std::make_pair(widget, widget->damage()));
  Fl_Group* group = widget->as_group();
  for (int i = 0; group && i < group->children(); i++) keepDamage(group->child(i), kept);
}

// Drawing clears the damage of what it draws, which the screen has still to
// show: a widget damaged itself is drawn whole there next, and a group that
// only holds damaged children still looks at them.
void restoreDamage(const damageList& kept) {
  for (const auto& k : kept)
    k.first->clear_damage(k.second & ~FL_DAMAGE_CHILD ? (uchar)FL_DAMAGE_ALL : k.second);
}

// The window's widgets drawn over the rectangle into a picture of their
// own, the window's size so that every widget draws at its own place.
bool drawnAfresh(Fl_Window* window, int x, int y, int w, int h, std::vector<uchar>& rgb) {
  damageList kept;
  keepDamage(window, kept);
  window->make_current();
  Fl_Offscreen picture = fl_create_offscreen(window->w(), window->h());
  fl_begin_offscreen(picture);
  fl_push_clip(x, y, w, h);
  window->clear_damage(FL_DAMAGE_ALL);
  ((Fl_Widget*)window)->draw();
  fl_pop_clip();
  uchar* pixels = fl_read_image(0, x, y, w, h);
  fl_end_offscreen();
  fl_delete_offscreen(picture);
  restoreDamage(kept);
  if (!pixels) return false;
  rgb.assign(pixels, pixels + (size_t)w * h * 3);
  delete[] pixels;
  return true;
}

int ignoreXError(Display*, XErrorEvent*) { return 0; }

// Whether the X window is viewable and lies on its screen wholly above every
// viewable window that stacks above it. A window can go between the
// questions: what it asks of a window gone is an error, and says no.
bool screenShows(Window xid, int x, int y, int w, int h) {
  XWindowAttributes window, root;
  if (!XGetWindowAttributes(fl_display, xid, &window) || window.map_state != IsViewable ||
      !XGetWindowAttributes(fl_display, window.root, &root))
    return false;
  int rx, ry;
  Window child, parent, rootWindow, *children = 0;
  unsigned count = 0;
  if (!XTranslateCoordinates(fl_display, xid, window.root, x, y, &rx, &ry, &child)) return false;
  if (rx < 0 || ry < 0 || rx + w > root.width || ry + h > root.height) return false;
  // The window manager's frame, or the window itself without one.
  Window top = xid;
  for (;; top = parent) {
    if (!XQueryTree(fl_display, top, &rootWindow, &parent, &children, &count)) return false;
    if (children) XFree(children);
    if (parent == window.root) break;
  }
  if (!XQueryTree(fl_display, window.root, &rootWindow, &parent, &children, &count)) return false;
  bool above = false, covered = false;
  for (unsigned i = 0; i < count && !covered; i++) {
    XWindowAttributes other;
    if (children[i] == top) above = true;
    else if (above && XGetWindowAttributes(fl_display, children[i], &other) &&
             other.map_state == IsViewable && other.c_class == InputOutput) {
      const int b = 2 * other.border_width;
      covered = other.x < rx + w && rx < other.x + other.width + b && other.y < ry + h &&
                ry < other.y + other.height + b;
    }
  }
  if (children) XFree(children);
  return above && !covered;
}

bool screenShowsQuietly(Fl_Window* window, int x, int y, int w, int h) {
  XSync(fl_display, False);
  XErrorHandler previous = XSetErrorHandler(ignoreXError);
  const bool shows = screenShows(fl_xid(window), x, y, w, h);
  XSync(fl_display, False);
  XSetErrorHandler(previous);
  return shows;
}

// Whether an expose of the window waits in the queue: a part the screen
// does not show yet.
bool exposePending(Fl_Window* window) {
  XSync(fl_display, False);
  XEvent event;
  if (!XCheckTypedWindowEvent(fl_display, fl_xid(window), Expose, &event)) return false;
  XPutBackEvent(fl_display, &event);
  return true;
}

// The pixels the screen shows over the rectangle, read where it shows all
// of them. A window that leaves it, such as the chooser's frame, which the
// window manager takes away after the chooser, leaves exposes behind it,
// in the queue once the screen shows the rectangle: they are drawn first,
// and the pixels count only if nothing came or went while they were read.
// A window that stays over it is waited for a moment, 0.3 s at most. A
// tooltip is no part of the picture: one that the toolkit's timer shows
// while the plot is read, over it, is taken away at each try.
bool readFromScreen(Fl_Window* window, int x, int y, int w, int h, std::vector<uchar>& rgb) {
  for (int tries = 0; tries < 10 && window->shown(); tries++) {
    if (Fl_Tooltip::current()) Fl_Tooltip::exit(Fl_Tooltip::current());
    if (!screenShowsQuietly(window, x, y, w, h)) {
      Fl::wait(0.03);
      continue;
    }
    Fl::check();
    if (!window->shown()) return false;  // closed meanwhile
    window->make_current();
    uchar* pixels = fl_read_image(0, x, y, w, h);
    const bool shown =
        pixels && !exposePending(window) && screenShowsQuietly(window, x, y, w, h);
    if (shown) rgb.assign(pixels, pixels + (size_t)w * h * 3);
    delete[] pixels;
    if (shown) return true;
  }
  return false;
}

// The text without its last UTF-8 character.
void dropLastCharacter(std::string& text) {
  size_t end = text.size() - 1;
  while (end > 0 && ((unsigned char)text[end] & 0xC0) == 0x80) end--;
  text.erase(end);
}

// A title on one line in the largest size that fits `room`, cut short with
// an ellipsis where even the smallest does not. The text is the file's, so
// a control character shows as a space, and it can be megabytes long: each
// character takes a pixel at least, and those past `room` never show.
std::string fittedTitle(std::string title, int room) {
  for (char& c : title)
    if ((unsigned char)c < 32 || c == 127) c = ' ';
  room = std::max(room, 0);
  const bool cut = title.size() > (size_t)room;
  if (cut) {
    title.resize(room + 1);
    dropLastCharacter(title);
  }
  for (int size = titleSize; size >= smallestTitleSize; size--) {
    fl_font(FL_HELVETICA, size);
    if (!cut && fl_width(title.c_str()) <= room) return title;
  }
  while (!title.empty() && fl_width((title + "...").c_str()) > room) dropLastCharacter(title);
  return title + "...";
}

// The titles on the window's background over the whole picture; the bands
// go over it after.
bool drawTitles(Fl_Window* window, const plotLayout& l, const std::string& xTitle,
                const std::string& yTitle, std::vector<uchar>& rgb) {
  window->make_current();
  Fl_Offscreen picture = fl_create_offscreen(l.width, l.height);
  fl_begin_offscreen(picture);
  fl_color(window->color());
  fl_rectf(0, 0, l.width, l.height);
  drawPlotTitles(l, xTitle, yTitle);
  uchar* pixels = fl_read_image(0, 0, 0, l.width, l.height);
  fl_end_offscreen();
  fl_delete_offscreen(picture);
  if (!pixels) return false;
  rgb.assign(pixels, pixels + (size_t)l.width * l.height * 3);
  delete[] pixels;
  return true;
}

void placeBand(const windowBand& band, const std::vector<uchar>& source, int sx, int sy, int sw,
               int width, std::vector<uchar>& rgb) {
  for (size_t j = 0; j < band.rows.size(); j++)
    for (size_t i = 0; i < band.columns.size(); i++) {
      const uchar* from = &source[((size_t)(band.rows[j] - sy) * sw + band.columns[i] - sx) * 3];
      uchar* to = &rgb[((size_t)(band.top + j) * width + band.left + i) * 3];
      to[0] = from[0], to[1] = from[1], to[2] = from[2];
    }
}

}  // namespace

// fl_draw's symbols are off: a name is not markup.
void drawPlotTitles(const plotLayout& l, const std::string& xTitle, const std::string& yTitle) {
  fl_color(FL_FOREGROUND_COLOR);
  const std::string x = fittedTitle(xTitle, l.xTitleW - 4);
  fl_draw(x.c_str(), l.xTitleX, l.xTitleY, l.xTitleW, l.xTitleH, FL_ALIGN_CENTER, 0, 0);
  // Turned a quarter left, reading upwards, its glyphs' tops to the left.
  const std::string y = fittedTitle(yTitle, l.yTitleH - 4);
  const int ascent = fl_height() - fl_descent();
  const int baseline = l.yTitleX + (l.yTitleW + ascent - fl_descent()) / 2;
  fl_draw(90, y.c_str(), (int)y.size(), baseline,
          l.yTitleY + (l.yTitleH + (int)fl_width(y.c_str())) / 2);
}

void layoutPlot(const bivhist* dialog, plotLayout& l) {
  const Fl_Scroll* viewport = dialog->scroll;
  const Fl_Scrollbar &across = viewport->scrollbar, &along = viewport->hscrollbar;
  const int left = dialog->yAxis->x(), right = viewport->x() + viewport->w();
  const int top = viewport->y(), bottom = dialog->xAxis->y() + dialog->xAxis->h();
  l.plot.left = titleRoom, l.plot.top = 0;
  l.plot.columns = spanWithout(left, right, across.x(), across.x() + across.w(), across.visible());
  l.plot.rows = spanWithout(top, bottom, along.y(), along.y() + along.h(), along.visible());
  const int axisColumns = viewport->x() - left;
  l.yTitleX = 0, l.yTitleY = 0, l.yTitleW = titleRoom;
  l.yTitleH = (int)std::count_if(l.plot.rows.begin(), l.plot.rows.end(),
                                 [&](int r) { return r < top + viewport->h(); });
  l.xTitleX = l.plot.left + axisColumns, l.xTitleY = (int)l.plot.rows.size();
  l.xTitleW = (int)l.plot.columns.size() - axisColumns, l.xTitleH = titleRoom;
  const densityBar* legend = ((const dialogWindow*)dialog->window)->densityLegend;
  l.colourBar.left = titleRoom, l.colourBar.top = l.xTitleY + l.xTitleH;
  l.colourBar.columns.clear(), l.colourBar.rows.clear();
  if (legend && legend->visible()) {
    l.colourBar.columns = spanWithout(left, right, 0, 0, false);
    l.colourBar.rows = spanWithout(legend->y(), legend->y() + legend->h(), 0, 0, false);
  }
  l.width = titleRoom + (int)std::max(l.plot.columns.size(), l.colourBar.columns.size());
  l.height = l.colourBar.top + (int)l.colourBar.rows.size();
}

// The unit, where the file gives one, stands with the number in brackets
// after the name, as a physical quantity's axis reads: "NDVI (W m-2,
// channel 3)".
std::string axisTitle(const channelImage& image, int channel) {
  const std::string number = "channel " + std::to_string(channel);
  const std::string name = image.channelName(channel), units = image.channelUnits(channel);
  if (name.empty()) return units.empty() ? number : number + " (" + units + ")";
  return name + " (" + (units.empty() ? "" : units + ", ") + number + ")";
}

bool capturePlot(bivhist* dialog, const std::string& xTitle, const std::string& yTitle, int& w,
                 int& h, std::vector<unsigned char>& rgb) {
  Fl_Window* window = dialog->window;
  if (!window->shown()) return false;
  Fl::flush();  // the viewport places its scrollbars as it draws
  plotLayout layout;
  layoutPlot(dialog, layout);
  int sx, sy, sw, sh;
  sourceRectangle(layout, sx, sy, sw, sh);
  std::vector<uchar> source;
  const bool read = readFromScreen(window, sx, sy, sw, sh, source);
  if (!window->shown() || (!read && !drawnAfresh(window, sx, sy, sw, sh, source))) return false;
  if (!drawTitles(window, layout, xTitle, yTitle, rgb)) return false;
  placeBand(layout.plot, source, sx, sy, sw, layout.width, rgb);
  placeBand(layout.colourBar, source, sx, sy, sw, layout.width, rgb);
  w = layout.width, h = layout.height;
  return true;
}
