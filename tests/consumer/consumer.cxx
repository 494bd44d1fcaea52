// The smallest host: three points, no window shown, one compute, and the
// pointer moved over the plot, which has no readout to show it in.
#include <stdio.h>

#include <FL/Fl.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Window.H>

#include "dialog/bivhist.h"
#include "host/HistoAxis.h"
#include "host/host.h"
#include "view/bivHistBox.h"

// The host side of the link: these three pointers stay null until main sets them.
imageIO* IOBlackBox = 0;
imageViewer* mainViewer = 0;
preferences* fileprefs = 0;
imageIO::~imageIO() {}
imageViewer::~imageViewer() {}
void dbgprintf(const char*, ...) {}
HistoAxis::HistoAxis(int X, int Y, int W, int H, const char* l)
    : Fl_Widget(X, Y, W, H, l), minimum(0), maximum(0), dialog(0) {}
void HistoAxis::draw() {}

class threePoints : public imageIO, public imageViewer {
public:
  bool subsetForBH(std::vector<BHPoint>& points, int, int, double& minX, double& minY,
                   double& maxX, double& maxY) {
    for (int i = 0; i < 3; i++) {
      // Gives (0, 2), (1, 1) and (2, 0), a falling diagonal.
      BHPoint p = {56, i, (double)i, 2.0 - i};
      points.push_back(p);
    }
    // The exact range of the points above, so the outer two lie on its corners.
    minX = minY = 0, maxX = maxY = 2;
    return true;
  }
  void setPixelInOverlay(int, unsigned char) {}
  bool applyImageParameters(image_parm*, const char*, char*, bool) { return true; }
  void displayCurrentImage() {}
};

int main() {
  threePoints host;
  preferences prefs = {0};
  // One object stands behind both interfaces; the pointers are set before the dialog exists and
  // computes.
  IOBlackBox = &host, mainViewer = &host, fileprefs = &prefs;
  bivhist dialog;
  dialog.window = new Fl_Window(300, 300);
  dialog.scroll = new Fl_Scroll(0, 0, 200, 200);
  // A new FLTK group collects the widgets made after it, so without this the inputs and axes would
  // become children of the scroll, not the window.
  dialog.scroll->end();
  dialog.xChannelInput = new Fl_Input(220, 0, 50, 20);
  dialog.yChannelInput = new Fl_Input(220, 30, 50, 20);
  dialog.xAxis = new HistoAxis(0, 200, 200, 20);
  dialog.yAxis = new HistoAxis(200, 0, 20, 200);
  dialog.window->end();
  dialog.setDefaults();
  dialog.computeNewBH();
  printf("%d points, first (%g, %g)\n", (int)dialog.histoBox->points.size(),
         dialog.histoBox->points[0].x, dialog.histoBox->points[0].y);
  // No real event arrives, so the pointer's position is set by hand, at the middle of the 200 by
  // 200 scroll.
  Fl::e_x = 100, Fl::e_y = 100;
  printf("a move over the plot is taken: %d\n", dialog.histoBox->handle(FL_MOVE));
  // Takes its child widgets with it.
  delete dialog.window;
  return 0;
}
