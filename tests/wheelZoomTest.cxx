// Ctrl + wheel over the plot zooms about the pointer, where the buttons and
// keys zoom about the middle: the value under the pointer stays under it.
#include <gtest/gtest.h>

#include <math.h>

#include <random>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Scroll.H>

#include "tests/viewerFixture.h"

namespace {

class WheelZoomTest : public computedPlotFixture {
protected:
  // One notch of the wheel at (ex, ey) in the dialog window: up (-1) zooms in.
  void wheel(int ex, int ey, int dy, int state) {
    Fl::e_x = ex, Fl::e_y = ey;
    Fl::e_x_root = dialog()->window->x() + ex, Fl::e_y_root = dialog()->window->y() + ey;
    Fl::e_dx = 0, Fl::e_dy = dy, Fl::e_state = state;
    dialog()->window->handle(FL_MOUSEWHEEL);
    Fl::e_state = 0;
    Fl::flush();  // the draw works out the mapping of the new size
  }
  void valueAt(int ex, int ey, double& x, double& y) { plot()->dataFromPointer(ex, ey, x, y); }
  // What one pixel of the plot spans in data units on each axis.
  void pixelSize(double& dx, double& dy) {
    dx = (plot()->maxX - plot()->minX) / (plot()->w() - plot()->xCorrection);
    dy = (plot()->maxY - plot()->minY) / (plot()->h() - plot()->yCorrection);
  }
};

// Integer data (the demo) and floating data, in and out by turns, at the
// corners, the middle and off it: the value under the pointer is the one
// before, to the half pixel that whole pixels allow.
TEST_F(WheelZoomTest, TheValueUnderThePointerStaysUnderIt) {
  channelImage floating;
  floating.width = 200, floating.height = 150;
  std::mt19937 random(3);
  std::uniform_real_distribution<float> wide(-5000, 12000), narrow(0.1f, 0.9f);
  std::vector<float> x(30000), y(30000);
  for (size_t i = 0; i < x.size(); i++) x[i] = wide(random), y[i] = narrow(random);
  floating.channels = {x, y};

  const Fl_Scroll* viewport = dialog()->scroll;
  const int left = viewport->x() + 5, right = viewport->x() + viewport->w() - 25,
            top = viewport->y() + 5, bottom = viewport->y() + viewport->h() - 25;
  const int middleX = viewport->x() + viewport->w() / 2 + 37, middleY = viewport->y() + 150;
  struct Place { int x, y; } places[] = {{left, top}, {right, bottom}, {middleX, middleY},
                                         {left, bottom}};
  for (bool isFloating : {false, true}) {
    if (isFloating) io.setImage(floating);
    dialog()->computeNewBH();
    Fl::flush();
    for (const Place& at : places) {
      dialog()->fitHisto();
      Fl::flush();
      for (int dy : {-1, -1, -1, 1, -1, 1, 1, 1, 1}) {
        double beforeX, beforeY, afterX, afterY, pixelX, pixelY;
        valueAt(at.x, at.y, beforeX, beforeY);
        const int wasW = plot()->w();
        wheel(at.x, at.y, dy, FL_CTRL);
        EXPECT_EQ(plot()->w(), dy < 0 ? 2 * wasW : wasW / 2);
        valueAt(at.x, at.y, afterX, afterY);
        pixelSize(pixelX, pixelY);
        EXPECT_NEAR(afterX, beforeX, pixelX / 2 + 1e-9 * fabs(beforeX))
            << (isFloating ? "floating" : "integer") << " at " << at.x << ", " << at.y;
        EXPECT_NEAR(afterY, beforeY, pixelY / 2 + 1e-9 * fabs(beforeY))
            << (isFloating ? "floating" : "integer") << " at " << at.x << ", " << at.y;
      }
    }
  }
}

// Without Ctrl the wheel scrolls as it did; with it, away from the plot (over
// the X axis), nothing zooms; the buttons still zoom about the middle.
TEST_F(WheelZoomTest, OnlyCtrlAndWheelOverThePlotZoomAboutThePointer) {
  const Fl_Scroll* viewport = dialog()->scroll;
  const int wasW = plot()->w();
  wheel(viewport->x() + 20, viewport->y() + 20, -1, 0);
  EXPECT_EQ(plot()->w(), wasW);
  wheel(viewport->x() + 20, viewport->y() + viewport->h() + 10, -1, FL_CTRL);
  EXPECT_EQ(plot()->w(), wasW);

  const int sx = viewport->x(), sw = viewport->w(), bx = plot()->x();
  dialog()->enlargeHisto();
  EXPECT_EQ(plot()->x(), 2 * bx - sx - sw / 2) << "the button's zoom is the dialog's own";
}

}  // namespace
