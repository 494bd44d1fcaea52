// Zoom in, zoom out and fit, on a viewport at 0 with 400 pixels a side.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Window.H>

#include "tests/recordingDriver.h"
#include "tests/dialogFixture.h"
#include "view/bivHistBox.h"

namespace {

class ZoomTest : public dialogFixture {
protected:
  void SetUp() {
    dialogFixture::SetUp();
    serve({makePoint(0, 0), makePoint(10, 10)}, 0, 10, 0, 10);
  }

  // Runs "i", "o" and "r" (in, out, reset) through the buttons' callbacks.
  void press(const std::string& buttons) {
    for (char b : buttons) {
      if (b == 'i') zoominbutton_cb(0, bh);
      if (b == 'o') zoomoutbutton_cb(0, bh);
      if (b == 'r') resetbutton_cb(0, bh);
    }
  }
  std::vector<int> geometry() {
    bivHistBox* v = bh->histoBox;
    return {v->x(), v->y(), v->w(), v->h()};
  }
};

TEST_F(ZoomTest, WorkedExamples) {
  struct Case {
    int side;  // of the viewport: 400, or 401 for a view of odd size
    const char* buttons;
    std::vector<int> geometry;
    int scrollType;
  } cases[] = {
      {400, "", {2, 2, 396, 396}, 0},
      {400, "i", {-196, -196, 792, 792}, 3},
      {400, "io", {2, 2, 396, 396}, 3},
      {400, "ii", {-592, -592, 1584, 1584}, 3},
      {400, "iio", {-196, -196, 792, 792}, 3},
      {400, "o", {101, 101, 198, 198}, 3},
      {400, "iir", {2, 2, 396, 396}, 0},
      {400, "oiir", {2, 2, 396, 396}, 0},
      {400, "r", {2, 2, 396, 396}, 0},
      {401, "o", {101, 101, 198, 198}, 3},  // 397 halves to 198
      {401, "oi", {2, 2, 396, 396}, 3},     // and doubles back to 396, not 397
  };
  for (const Case& c : cases) {
    bh->scroll->resize(0, 0, c.side, c.side);
    bh->scroll->type(0);
    computebivhist_cb(0, bh);
    press(c.buttons);
    EXPECT_EQ(geometry(), c.geometry) << c.side << " " << c.buttons;
    EXPECT_EQ(bh->scroll->type(), c.scrollType) << c.buttons;
  }
}

TEST_F(ZoomTest, OnlyTheZoomInTracesAndOnlyTheScrollIsRedrawn) {
  showAndWait(bh);
  computebivhist_cb(0, bh);
  Fl::flush();
  traceLog.clear();
  press("i");
  EXPECT_EQ(traceLog, "oldx: 2, relx: -2, newx, -196\n");
  EXPECT_TRUE(bh->scroll->damage() & FL_DAMAGE_ALL);
  EXPECT_FALSE(bh->window->damage() & FL_DAMAGE_ALL);
  Fl::flush();
  press("o");
  press("r");
  EXPECT_EQ(traceLog, "oldx: 2, relx: -2, newx, -196\n");
  EXPECT_TRUE(bh->scroll->damage() & FL_DAMAGE_ALL);
  EXPECT_FALSE(bh->window->damage() & FL_DAMAGE_ALL);
}

TEST_F(ZoomTest, WithoutAViewNothingHappens) {
  bh->scroll->type(2);
  press("iorr");
  EXPECT_EQ(bh->scroll->type(), 2);
  EXPECT_EQ(bh->scroll->children(), 2);  // just its scrollbars
  computebivhist_cb(0, bh);
  bh->setDefaults();  // lets go of the view
  press("ii");
  EXPECT_EQ(bh->scroll->type(), 2);
  EXPECT_TRUE(traceLog.find("oldx") == std::string::npos);
  bivHistBox* kept = (bivHistBox*)bh->scroll->child(bh->scroll->children() - 1);
  EXPECT_EQ(kept->w(), 396);
}

// X11's 16-bit coordinates: zoom in stops at the sixth doubling from 396
// pixels, zoom out at 1 pixel, and a view pushed far out stays put.
TEST_F(ZoomTest, ZoomStaysWithinTheWindowSystemsCoordinates) {
  computebivhist_cb(0, bh);
  traceLog.clear();
  press("iiiiiiiiii");
  EXPECT_EQ(geometry(), (std::vector<int>{-12472, -12472, 25344, 25344}));
  EXPECT_EQ(std::count(traceLog.begin(), traceLog.end(), '\n'), 6);
  press("r");
  press("oooooooooooo");
  EXPECT_EQ(geometry(), (std::vector<int>{199, 199, 1, 1}));
  press("r");
  bh->histoBox->resize(-20000, 2, 1000, 396);  // 2 x -20000 - 200 is beyond -32768
  press("i");
  EXPECT_EQ(geometry(), (std::vector<int>{-20000, 2, 1000, 396}));
  bh->histoBox->resize(2, 2, 396, 1);  // halving the height would leave nothing
  press("o");
  EXPECT_EQ(geometry(), (std::vector<int>{2, 2, 396, 1}));
}

// The next draw maps the data onto the zoomed view: the cells grow with it.
TEST_F(ZoomTest, ADrawAfterAZoomUsesTheNewSize) {
  host.fixture = {makePoint(0, 0), makePoint(5, 5), makePoint(10, 10)};
  showAndWait(bh);
  computebivhist_cb(0, bh);
  bh->window->make_current();
  bh->histoBox->draw();
  EXPECT_DOUBLE_EQ(bh->histoBox->xCorrection, 36);  // 396 pixels, eleven values
  press("i");
  recordingDriver recorder;
  srandom(3);
  bh->window->make_current();
  srandom(3);
  bh->histoBox->draw();
  recorder.stop();
  EXPECT_DOUBLE_EQ(bh->histoBox->xCorrection, 72);
  EXPECT_DOUBLE_EQ(bh->histoBox->yCorrection, 72);
  // Of (0, 0), (5, 5) and (10, 10) only the middle one is in the viewport.
  std::vector<drawCall> points;
  for (const drawCall& c : recorder.calls)
    if (c.what == drawCall::POINT) points.push_back(c);
  ASSERT_EQ(points.size(), 1u);
  srandom(3);
  random(), random();
  double jx = random() / 2147483647.0 * 72, jy = random() / 2147483647.0 * 72;
  EXPECT_EQ(points[0], pointCall((int)((792 - 72) * 0.5 + -196 + jx),
                                 (int)((792 - 72) * (1 - 0.5) + -196 + jy)));
}

}  // namespace
