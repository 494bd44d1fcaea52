#include "viewer/windows/plotCapture.h"

#include <utility>

#include <FL/Fl_Scroll.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include "dialog/bivhist.h"
#include "host/HistoAxis.h"

namespace {

const int colourBarStrip = 32;  // below the X axis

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

}  // namespace

void plotRectangle(const bivhist* dialog, int& x, int& y, int& w, int& h) {
  x = dialog->yAxis->x();
  y = dialog->scroll->y();
  w = dialog->scroll->x() + dialog->scroll->w() - x;
  h = dialog->xAxis->y() + dialog->xAxis->h() + colourBarStrip - y;
}

bool capturePlot(bivhist* dialog, int& w, int& h, std::vector<unsigned char>& rgb) {
  Fl_Window* window = dialog->window;
  if (!window->shown()) return false;
  int x, y;
  plotRectangle(dialog, x, y, w, h);
  damageList kept;
  keepDamage(window, kept);
  window->make_current();
  // The window's own size, so that every widget draws at its own place.
  Fl_Offscreen picture = fl_create_offscreen(window->w(), window->h());
  uchar* pixels = 0;
  {
    fl_begin_offscreen(picture);
    fl_push_clip(x, y, w, h);
    window->clear_damage(FL_DAMAGE_ALL);
    ((Fl_Widget*)window)->draw();
    fl_pop_clip();
    pixels = fl_read_image(0, x, y, w, h);
    fl_end_offscreen();
  }
  fl_delete_offscreen(picture);
  restoreDamage(kept);
  if (!pixels) return false;
  rgb.assign(pixels, pixels + (size_t)w * h * 3);
  delete[] pixels;
  return true;
}
