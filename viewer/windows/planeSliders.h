// The row under the image of a microscopy stack: a slider for the slice in
// z, and one for the time point where the stack has several, choosing the
// plane the image shows. Hidden for any other image.
#ifndef BIVHIST_VIEWER_PLANESLIDERS_H
#define BIVHIST_VIEWER_PLANESLIDERS_H

#include <functional>
#include <string>

#include <FL/Fl_Group.H>

class Fl_Hor_Value_Slider;

class planeSliders : public Fl_Group {
public:
  static constexpr int rowHeight = 25;
  Fl_Hor_Value_Slider* slice;  // 1 to the slices
  Fl_Hor_Value_Slider* frame;  // 1 to the frames
  // Told the plane chosen (t * slices + z, from 0) as a slider moves.
  std::function<void(int plane)> chosen;

  planeSliders(int X, int Y, int W);
  void resize(int X, int Y, int W, int H);
  // Sliders for a stack of this shape, at its first plane; a stack of
  // one plane has none to show.
  void showStack(int slices, int frames);
  int plane() const;
  // "z 3/5, t 2/3", "z 3/5" without time points, "t 2/3" without slices:
  // the plane chosen.
  std::string planeText() const;
  static std::string planeText(int plane, int slices, int frames);

private:
  int slices, frames;
  void layOut();
};

#endif
