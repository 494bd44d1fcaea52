// A host may leave any widget of the dialog but its window and viewport
// unset: the plot's events and the dialog's callbacks then do without it,
// and the rest works as it does with it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Roller.H>
#include <FL/Fl_Valuator.H>
#include <FL/Fl_Window.H>

#include "host/HistoAxis.h"
#include "tests/recordingHost.h"
#include "tests/testDialog.h"
#include "view/bivHistBox.h"

namespace {

// The test dialog with the widgets it leaves out as well, all off, so that
// the one left out is the only difference between two rows.
bivhist* makeFullDialog() {
  bivhist* bh = makeTestDialog();
  bh->window->begin();
  bh->zoomInButton = new Fl_Button(430, 350, 30, 25, "+");
  bh->zoomOutButton = new Fl_Button(465, 350, 30, 25, "-");
  bh->resetButton = new Fl_Button(500, 350, 30, 25, "=");
  bh->roundBrushButton = new Fl_Check_Button(430, 375, 80, 25, "Round");
  bh->noGapsButton = new Fl_Check_Button(515, 375, 80, 25, "No gaps");
  bh->densityButton = new Fl_Check_Button(430, 400, 80, 25, "Density");
  bh->window->end();
  return bh;
}

// Integer values 0..10 on both axes; the pixel of (x, y) is 11 y + x.
std::vector<BHPoint> grid() {
  std::vector<BHPoint> points;
  for (int y = 0; y <= 10; y++)
    for (int x = 0; x <= 10; x++) points.push_back(makePoint(x, y, 11 * y + x));
  return points;
}

int send(bivhist* bh, int event, int x, int y) {
  Fl::e_x = x;
  Fl::e_y = y;
  return bh->histoBox->handle(event);
}

typedef std::vector<std::pair<int, unsigned char>> overlay;

#define LEAVE_OUT(member) {#member, [](bivhist& bh) { bh.member = 0; }}

struct Case {
  const char* what;
  void (*leaveOut)(bivhist&);
};

// A row is shown by its name rather than its bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

const Case cases[] = {
    LEAVE_OUT(paintButton),
    LEAVE_OUT(zoomInButton),
    LEAVE_OUT(zoomOutButton),
    LEAVE_OUT(resetButton),
    LEAVE_OUT(xChannelInput),
    LEAVE_OUT(yChannelInput),
    LEAVE_OUT(coordOutput),
    LEAVE_OUT(penWidthRoller),
    LEAVE_OUT(transparencyRoller),
    LEAVE_OUT(penWidthOutput),
    LEAVE_OUT(transparencyOutput),
    LEAVE_OUT(xAxis),
    LEAVE_OUT(yAxis),
    LEAVE_OUT(colourChoice),
    LEAVE_OUT(roundBrushButton),
    LEAVE_OUT(noGapsButton),
    LEAVE_OUT(densityButton),
    {"everyOneOfThem",
     [](bivhist& bh) {
       bh.paintButton = bh.zoomInButton = bh.zoomOutButton = bh.resetButton = 0;
       bh.xChannelInput = bh.yChannelInput = bh.coordOutput = 0;
       bh.penWidthRoller = bh.transparencyRoller = 0;
       bh.penWidthOutput = bh.transparencyOutput = 0;
       bh.xAxis = bh.yAxis = 0;
       bh.colourChoice = 0;
       bh.roundBrushButton = bh.noGapsButton = bh.densityButton = 0;
     }},
};

// The plot's middle, at the value (5, 5), on the view of 396 x 396 at (2, 2).
const int middle = 2 + 198;

// One test a row, so that a crash names the widget whose absence caused it.
class OptionalWidgetsTest : public testing::TestWithParam<Case> {
protected:
  recordingHost host;
  bivhist* bh;
  // The host still has the widgets whose callbacks it connected.
  Fl_Roller* penRoller;
  Fl_Roller* transparencyRoller;
  Fl_Button* densityToggle;
  void SetUp() {
    host.install();
    bh = makeFullDialog();
    penRoller = bh->penWidthRoller;
    transparencyRoller = bh->transparencyRoller;
    densityToggle = bh->densityButton;
    GetParam().leaveOut(*bh);
  }
  void TearDown() { destroyTestDialog(bh); }
};

TEST_P(OptionalWidgetsTest, ThePlotAndTheCallbacksStillWork) {
  bh->setDefaults();
  host.fixture = grid();
  host.minX = host.minY = 0, host.maxX = host.maxY = 10;
  computebivhist_cb(0, bh);
  ASSERT_NE(bh->histoBox, nullptr);
  EXPECT_EQ(host.channelsAsked.back(), std::make_pair(0, 1));
  if (bh->xAxis) {
    EXPECT_EQ(bh->xAxis->maximum, 10);
  }
  if (bh->yAxis) {
    EXPECT_EQ(bh->yAxis->maximum, 10);
  }
  showAndWait(bh);

  // A pen of 3 pixels, or the roller's 0, reaches only the value pair under
  // the pointer, and a dialog without a paint toggle or colours paints the
  // first colour, as the test dialog's choice does.
  host.calls.clear();
  for (int event : {FL_ENTER, FL_MOVE, FL_PUSH, FL_DRAG, FL_RELEASE, FL_LEAVE})
    EXPECT_EQ(send(bh, event, middle, middle), 1) << event;
  EXPECT_EQ(host.overlayWrites, overlay({{60, 1}, {60, 1}}));
  ASSERT_GE(host.calls.size(), 2u);
  EXPECT_EQ(host.calls[host.calls.size() - 2], "applyImageParameters(null, null, null, true)");
  EXPECT_EQ(host.calls.back(), "displayCurrentImage");
  if (bh->coordOutput) {
    EXPECT_STREQ(bh->coordOutput->value(), "X= 5 , Y=5");
  }

  zoominbutton_cb(bh->zoomInButton, bh);
  EXPECT_EQ(bh->histoBox->w(), 792);
  Fl::flush();
  zoomoutbutton_cb(bh->zoomOutButton, bh);
  EXPECT_EQ(bh->histoBox->w(), 396);
  zoominbutton_cb(bh->zoomInButton, bh);
  resetbutton_cb(bh->resetButton, bh);
  EXPECT_EQ(bh->histoBox->x(), 2);
  EXPECT_EQ(bh->histoBox->w(), 396);
  Fl::flush();

  // A pen of 50 pixels is 1.26 units: the pair and its four neighbours.
  // Where the dialog has neither pen widget, the brush keeps its 8 pixels.
  penRoller->value(50);
  setpenwidth_cb(penRoller, bh);
  if (bh->penWidthOutput) {
    EXPECT_EQ(bh->penWidthOutput->value(), 50);
  }
  host.overlayWrites.clear();
  send(bh, FL_PUSH, middle, middle);
  send(bh, FL_RELEASE, middle, middle);
  size_t reached = bh->penWidthOutput || bh->penWidthRoller ? 5 : 1;
  EXPECT_EQ(host.overlayWrites.size(), reached);

  transparencyRoller->value(0.25);
  settransparency_cb(transparencyRoller, bh);
  EXPECT_EQ(host.prefs.transparency, 0.25);
  EXPECT_EQ(host.transparencySeen.back(), 0.25);
  if (bh->transparencyOutput) {
    EXPECT_EQ(bh->transparencyOutput->value(), 0.25);
  }

  densitybutton_cb(densityToggle, bh);
  Fl::flush();
  computebivhist_cb(0, bh);
  EXPECT_EQ(host.channelsAsked.size(), 2u);
  Fl::flush();
}

INSTANTIATE_TEST_SUITE_P(LeftOut, OptionalWidgetsTest, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.what);
                         });

}  // namespace
