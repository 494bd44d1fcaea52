#include "viewer/windows/planeSliders.h"

#include <FL/Fl_Hor_Value_Slider.H>

namespace {

// The label on the left of each slider, which takes the room to its right.
const int labelWidth = 20;

void plane_cb(Fl_Widget* w, void*) {
  planeSliders* sliders = (planeSliders*)w->parent();
  if (sliders->chosen) sliders->chosen(sliders->plane());
}

Fl_Hor_Value_Slider* makeSlider(const char* label) {
  Fl_Hor_Value_Slider* s = new Fl_Hor_Value_Slider(0, 0, 10, 10, label);
  s->align(FL_ALIGN_LEFT);
  s->step(1);
  s->callback(plane_cb);
  return s;
}

}  // namespace

planeSliders::planeSliders(int X, int Y, int W)
    : Fl_Group(X, Y, W, rowHeight), slices(1), frames(1) {
  box(FL_THIN_UP_BOX);
  slice = makeSlider("z");
  frame = makeSlider("t");
  end();
  layOut();
}

void planeSliders::resize(int X, int Y, int W, int H) {
  Fl_Widget::resize(X, Y, W, H);
  layOut();
}

// The z slider alone takes the row; with time points the two share it.
void planeSliders::layOut() {
  const int top = y() + 3, height = h() - 6;
  const int half = frames > 1 ? w() / 2 : w();
  slice->resize(x() + labelWidth, top, half - labelWidth - 4, height);
  frame->resize(x() + half + labelWidth, top, w() - half - labelWidth - 4, height);
  if (frames > 1) frame->show();
  else frame->hide();
}

void planeSliders::showStack(int newSlices, int newFrames) {
  slices = newSlices, frames = newFrames;
  slice->bounds(1, slices);
  frame->bounds(1, frames);
  slice->value(1);
  frame->value(1);
  // A stack of time points alone still chooses by the one slider there is.
  if (slices == 1 && frames > 1) slice->deactivate();
  else slice->activate();
  layOut();
  redraw();
}

int planeSliders::plane() const {
  const int z = (int)slice->value() - 1, t = (int)frame->value() - 1;
  return t * slices + z;
}

std::string planeSliders::planeText() const { return planeText(plane(), slices, frames); }

std::string planeSliders::planeText(int plane, int slices, int frames) {
  const int z = plane % slices, t = plane / slices;
  const std::string slice = "z " + std::to_string(z + 1) + "/" + std::to_string(slices);
  const std::string frame = "t " + std::to_string(t + 1) + "/" + std::to_string(frames);
  if (frames == 1) return slice;
  return slices == 1 ? frame : slice + ", " + frame;
}
