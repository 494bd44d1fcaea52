// The plot's Lasso and Rectangle, and the image view's Brush and Lasso, on
// the viewer as a user has it: what they paint, the overlay and the plot
// following it, one step for undo, and Escape, zooms and paths beyond the
// plot and the window. The brush stays the plot's default tool.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Valuator.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include "tests/viewerFixture.h"
#include "viewer/store/closedOutline.h"
#include "viewer/windows/dialogWindow.h"

namespace {

class ToolsTest : public computedPlotFixture {
protected:
  dialogWindow* dialogWin() { return (dialogWindow*)dialog()->window; }
  void choosePaint(int colour) {
    dialog()->paintButton->value(colour != 0);
    if (colour) dialog()->colourChoice->value(colour - 1);
  }
  // Events to the dialog's window, as the toolkit gives them.
  int send(int event, int ex, int ey, int state = FL_BUTTON1) {
    Fl::e_x = ex, Fl::e_y = ey, Fl::e_state = state;
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    return dialogWin()->handle(event);
  }
  void pressKey(int key) {
    Fl::e_keysym = key, Fl::e_state = 0, Fl::e_text = (char*)"", Fl::e_length = 0;
    dialogWin()->handle(FL_KEYBOARD);
  }
  // The window positions of data values.
  void at(double x, double y, int& ex, int& ey) {
    pointAt(x, y);
    ex = Fl::e_x, ey = Fl::e_y;
  }
  // The viewport as the screen shows it, RGB.
  std::vector<unsigned char> viewport() {
    const Fl_Widget* v = (const Fl_Widget*)dialog()->scroll;
    dialogWin()->make_current();
    unsigned char* rgb = fl_read_image(0, v->x(), v->y(), v->w(), v->h());
    std::vector<unsigned char> copy(rgb, rgb + (size_t)v->w() * v->h() * 3);
    delete[] rgb;
    return copy;
  }
  // Which pixels' points hold `colour`, and which overlay values do.
  std::vector<int> pointsIn(BHPColour colour) {
    std::vector<int> pixels;
    for (const BHPoint& p : plot()->points)
      if (p.colour == colour) pixels.push_back(p.pixelIndex);
    std::sort(pixels.begin(), pixels.end());
    return pixels;
  }
  std::vector<int> marked(unsigned char value) {
    std::vector<int> pixels;
    for (size_t i = 0; i < io.marks.overlay.size(); i++)
      if (io.marks.overlay[i] == value) pixels.push_back((int)i);
    return pixels;
  }
};

TEST_F(ToolsTest, TheBrushIsTheDefaultTool) {
  ASSERT_TRUE(dialogWin()->toolChoice);
  EXPECT_EQ(dialogWin()->toolChoice->value(), 0);
  EXPECT_STREQ(dialogWin()->toolChoice->text(), "Brush");
  EXPECT_EQ(window->view->currentTool, imageView::panTool);
}

// A box, dragged across a zoom, takes the value pairs from the press's
// cell to the release's, edges included, as one undoable step.
TEST_F(ToolsTest, ARectangleTakesTheCellsFromPressToReleaseAcrossAZoomAsOneStep) {
  ASSERT_TRUE(plot()->isInteger);
  choosePaint(2);
  dialogWin()->toolChoice->value(2);
  const size_t stepsBefore = io.marks.strokes.size();
  int ex, ey;
  at(40, 30, ex, ey);
  EXPECT_EQ(send(FL_PUSH, ex, ey), 1);
  at(80, 70, ex, ey);
  send(FL_DRAG, ex, ey);
  dialog()->enlargeHisto();  // the outline keeps to its values
  Fl::flush();
  at(120, 140, ex, ey);
  send(FL_DRAG, ex, ey);
  send(FL_RELEASE, ex, ey, 0);
  Fl::flush();
  std::vector<int> expected;
  for (const BHPoint& p : plot()->points)
    if (p.x >= 40 && p.x <= 120 && p.y >= 30 && p.y <= 140) expected.push_back(p.pixelIndex);
  std::sort(expected.begin(), expected.end());
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(pointsIn(2), expected);
  EXPECT_EQ(marked(2), expected);
  EXPECT_EQ(io.marks.strokes.size(), stepsBefore + 1);
  EXPECT_EQ(io.marks.valueCount[2], expected.size());
  EXPECT_TRUE(io.marks.marksChanged());
  window->undoStroke();
  EXPECT_TRUE(marked(2).empty());
  EXPECT_TRUE(pointsIn(2).empty());
}

// The lasso's vertices are the cells under the pointer, floored as the
// brush floors it; each point judged on its own value.
TEST_F(ToolsTest, ALassoPaintsThePointsItHoldsAndPaintOffErasesThem) {
  dialogWin()->toolChoice->value(1);
  struct Case {
    const char* what;
    int colour;  // 0 erases
    std::vector<double> xs, ys;
    bool takesSome;
  } cases[] = {
      {"triangle", 4, {20, 200, 90}, {20, 60, 230}, true},
      {"crossing itself", 5, {10, 250, 10, 250}, {10, 250, 250, 10}, true},
      {"a path leaving the plot and the window", 1, {120, -5000, 9000, 120},
       {120, -7000, -100, 9000}, true},
      {"erasing", 0, {15, 210, 210, 15}, {15, 15, 240, 240}, true},
      {"a thin sliver", 2, {0, 255, 255}, {0, 250, 251}, false},
      {"one point", 3, {100}, {100}, false},
  };
  for (const Case& c : cases) {
    choosePaint(c.colour);
    const BHPColour paint = c.colour ? c.colour : FL_BLACK;
    std::vector<BHPColour> before;
    for (const BHPoint& p : plot()->points) before.push_back(p.colour);
    std::vector<double> fx, fy;
    for (size_t i = 0; i < c.xs.size(); i++) {
      int ex, ey;
      at(c.xs[i], c.ys[i], ex, ey);
      // Beyond the plot the position is made from the mapping, as the pointer's.
      if (c.xs[i] < 0 || c.xs[i] > 255) ex = plot()->x() + (int)(c.xs[i] / 255 * plot()->w());
      if (c.ys[i] < 0 || c.ys[i] > 255) ey = plot()->y() + plot()->h() - (int)(c.ys[i] / 255 * plot()->h());
      double x, y;
      plot()->dataFromPointer(ex, ey, x, y);
      fx.push_back(floor(x)), fy.push_back(floor(y));
      send(i == 0 ? FL_PUSH : FL_DRAG, ex, ey);
    }
    send(FL_RELEASE, Fl::e_x, Fl::e_y, 0);
    const closedOutline outline(fx, fy);
    int wrong = 0, painted = 0;
    for (size_t i = 0; i < plot()->points.size(); i++) {
      const BHPoint& p = plot()->points[i];
      const bool held = outline.holds(p.x, p.y);
      painted += held;
      const BHPColour want = held ? paint : before[i];
      const unsigned char mark = io.marks.overlay[p.pixelIndex];
      if ((p.colour != want || (held && mark != (c.colour ? c.colour : 0))) && wrong++ == 0)
        ADD_FAILURE() << c.what << ": point " << p.x << ", " << p.y;
    }
    EXPECT_EQ(wrong, 0) << c.what;
    if (c.takesSome) {
      EXPECT_GT(painted, 0) << c.what;
    }
  }
}

TEST_F(ToolsTest, EscapeDropsTheOutlineAndChangesNothing) {
  choosePaint(1);
  dialogWin()->toolChoice->value(1);
  const std::vector<unsigned char> overlay = io.marks.overlay;
  const size_t steps = io.marks.strokes.size();
  Fl::flush();
  const std::vector<unsigned char> shown = viewport();
  int ex, ey;
  at(10, 10, ex, ey);
  send(FL_PUSH, ex, ey);
  at(250, 10, ex, ey);
  send(FL_DRAG, ex, ey);
  at(250, 250, ex, ey);
  send(FL_DRAG, ex, ey);
  // The outline shows, in orange, over the plot as it was.
  const std::vector<unsigned char> drawn = viewport();
  size_t orange = 0, changed = 0;
  for (size_t i = 0; i < drawn.size(); i += 3) {
    orange += drawn[i] == 255 && drawn[i + 1] == 128 && drawn[i + 2] == 0;
    changed += memcmp(&drawn[i], &shown[i], 3) != 0;
  }
  EXPECT_GT(orange, 300u);
  EXPECT_EQ(changed, orange);
  pressKey(FL_Escape);
  EXPECT_EQ(viewport(), shown);
  EXPECT_FALSE(dialogWin()->outline.underway());
  EXPECT_TRUE(dialogWin()->shown());  // Escape took the outline, not the window
  send(FL_RELEASE, ex, ey, 0);
  EXPECT_EQ(io.marks.overlay, overlay);
  EXPECT_EQ(io.marks.strokes.size(), steps);
  EXPECT_TRUE(pointsIn(1).empty());
}

// The image view: screen positions made image positions at each zoom.
class ImageToolsTest : public ToolsTest {
protected:
  imageView* view() { return window->view; }
  int sendView(int event, int ex, int ey, int button = FL_LEFT_MOUSE) {
    Fl::e_x = ex, Fl::e_y = ey;
    Fl::e_keysym = FL_Button + button;
    Fl::e_state = event == FL_RELEASE ? 0 : button == FL_MIDDLE_MOUSE ? FL_BUTTON2 : FL_BUTTON1;
    return view()->handle(event);
  }
  void zoomTo(int zoom) {
    if (zoom == 0) return view()->fit();
    view()->actualPixels();
    for (int s = 1; s < zoom; s *= 2) view()->zoomIn();
  }
};

TEST_F(ImageToolsTest, ALassoMarksThePixelsItHoldsAndThePlotFollowsAtEachZoom) {
  view()->currentTool = imageView::lassoTool;
  struct Case {
    const char* what;
    int zoom;  // 0 fitted
    std::vector<int> xs, ys;  // the path, from the image area's corner
    int colour;
  } cases[] = {
      {"fitted, a box", 0, {30, 200, 200, 30}, {40, 40, 150, 150}, 2},
      {"1:1, a triangle", 1, {10, 120, 60}, {10, 30, 90}, 3},
      {"32x, crossing itself", 32, {40, 250, 40, 250}, {40, 190, 190, 40}, 4},
      {"1:1, across the image's edges", 1, {10, -60, 2000, 2000, -60}, {10, -50, -50, 2000, 2000}, 5},
  };
  for (const Case& c : cases) {
    zoomTo(c.zoom);
    Fl::flush();
    choosePaint(c.colour);
    int X, Y, W, H, ox, oy;
    view()->imageArea(X, Y, W, H);
    view()->imageOrigin(ox, oy);
    const size_t steps = io.marks.strokes.size();
    std::vector<double> sx, sy;
    for (size_t i = 0; i < c.xs.size(); i++) {
      const int ex = X + c.xs[i], ey = Y + c.ys[i];
      // The path runs through the middles of the screen pixels it passes.
      sx.push_back(ex + 0.5), sy.push_back(ey + 0.5);
      if (i == 0) EXPECT_EQ(sendView(FL_PUSH, ex, ey), 1) << c.what;
      else sendView(FL_DRAG, ex, ey);
    }
    sendView(FL_RELEASE, X + c.xs.back(), Y + c.ys.back());
    Fl::flush();
    // Each pixel by its centre on the screen.
    const closedOutline path(sx, sy);
    const double s = view()->scale();
    std::vector<int> expected;
    for (int j = 0; j < io.image.height; j++)
      for (int i = 0; i < io.image.width; i++)
        if (path.holds(ox + (i + 0.5) * s, oy + (j + 0.5) * s)) expected.push_back(j * io.image.width + i);
    ASSERT_FALSE(expected.empty()) << c.what;
    EXPECT_EQ(marked(c.colour), expected) << c.what;
    EXPECT_EQ(pointsIn(c.colour), expected) << c.what;
    EXPECT_EQ(io.marks.strokes.size(), steps + 1) << c.what;
    EXPECT_EQ(io.marks.valueCount[c.colour], expected.size()) << c.what;
  }
  window->undoStroke();
  EXPECT_TRUE(marked(5).empty());
  EXPECT_TRUE(pointsIn(5).empty());
  EXPECT_FALSE(pointsIn(4).empty());
}

// A stack shows one plane: the lasso marks that plane's pixels, numbered
// among the whole stack's, and no other plane's.
TEST_F(ImageToolsTest, ALassoOnAStacksPlaneMarksThatPlaneAlone) {
  io.image.slices = 2;  // two planes of 380 x 140
  view()->currentTool = imageView::lassoTool;
  view()->showPlane(1);
  view()->actualPixels();
  Fl::flush();
  choosePaint(2);
  int X, Y, W, H, ox, oy;
  view()->imageArea(X, Y, W, H);
  view()->imageOrigin(ox, oy);
  const int xs[] = {10, 300, 300, 10}, ys[] = {-20, -20, 400, 400};
  std::vector<double> sx, sy;
  for (int i = 0; i < 4; i++) {
    const int ex = ox + xs[i], ey = oy + ys[i];
    sx.push_back(ex + 0.5), sy.push_back(ey + 0.5);
    sendView(i == 0 ? FL_PUSH : FL_DRAG, ex, ey);
  }
  sendView(FL_RELEASE, ox + xs[3], oy + ys[3]);
  const closedOutline path(sx, sy);
  std::vector<int> expected;
  for (int j = 0; j < 140; j++)
    for (int i = 0; i < io.image.width; i++)
      if (path.holds(ox + i + 0.5, oy + j + 0.5)) expected.push_back((140 + j) * io.image.width + i);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(marked(2), expected);
  EXPECT_EQ(pointsIn(2), expected);
}

TEST_F(ImageToolsTest, TheBrushMarksADiscOfThePensScreenPixelsAndPaintOffErases) {
  view()->currentTool = imageView::brushTool;
  zoomTo(4);
  Fl::flush();
  dialog()->penWidthOutput->value(10);
  int X, Y, W, H, ox, oy;
  view()->imageArea(X, Y, W, H);
  view()->imageOrigin(ox, oy);
  choosePaint(6);
  const int ex = X + 101, ey = Y + 77;
  sendView(FL_PUSH, ex, ey);
  sendView(FL_RELEASE, ex, ey);
  std::vector<int> expected;
  for (int j = 0; j < io.image.height; j++)
    for (int i = 0; i < io.image.width; i++) {
      const double dx = ox + (i + 0.5) * 4 - (ex + 0.5), dy = oy + (j + 0.5) * 4 - (ey + 0.5);
      if (dx * dx + dy * dy <= 100) expected.push_back(j * io.image.width + i);
    }
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(marked(6), expected);
  EXPECT_EQ(pointsIn(6), expected);
  choosePaint(0);
  sendView(FL_PUSH, ex, ey);
  sendView(FL_RELEASE, ex, ey);
  EXPECT_TRUE(marked(6).empty());
  EXPECT_TRUE(pointsIn(6).empty());
  EXPECT_EQ(io.marks.strokes.size(), 2u);
}

TEST_F(ImageToolsTest, AClickMarksThePixelUnderThePointerOnlyFrom8xAndTheMiddleButtonStillPans) {
  view()->currentTool = imageView::lassoTool;
  choosePaint(1);
  int X, Y, W, H;
  struct Case {
    int zoom;
    bool marks;
  } cases[] = {{0, false}, {4, false}, {8, true}, {32, true}};
  for (const Case& c : cases) {
    zoomTo(c.zoom);
    Fl::flush();
    io.marks.clearMarksWithoutUndo();
    view()->imageArea(X, Y, W, H);
    const int pixel = view()->pixelAt(X + 50, Y + 60);
    sendView(FL_PUSH, X + 50, Y + 60);
    sendView(FL_RELEASE, X + 50, Y + 60);
    EXPECT_EQ(marked(1), c.marks ? std::vector<int>{pixel} : std::vector<int>{}) << c.zoom;
  }
  const int left = view()->scrollLeft();
  sendView(FL_PUSH, X + 50, Y + 60, FL_MIDDLE_MOUSE);
  sendView(FL_DRAG, X + 80, Y + 60, FL_MIDDLE_MOUSE);
  sendView(FL_RELEASE, X + 80, Y + 60, FL_MIDDLE_MOUSE);
  EXPECT_EQ(view()->scrollLeft(), left - 30);
  EXPECT_EQ(marked(1).size(), 1u);  // the pan marked nothing
}

}  // namespace
