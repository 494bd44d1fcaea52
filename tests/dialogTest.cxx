// The dialog controller: channel text, building and replacing the view, the
// axes, the rollers and dismiss.
#include <gtest/gtest.h>

#include <limits.h>

#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Roller.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Valuator.H>
#include <FL/Fl_Window.H>

#include "host/HistoAxis.h"
#include "tests/dialogFixture.h"
#include "view/bivHistBox.h"

namespace {

// Drives the dialog through its callbacks, as the buttons and rollers would, and checks the
// widgets, the calls the recording host noted and the trace log. The fixture serves two points
// before each test, and compute() types channel text and runs the Compute callback on them. Tests
// that count host calls or compare traces depend on those records starting empty, so some clear
// them between steps.
class DialogTest : public dialogFixture {
protected:
  void SetUp() {
    dialogFixture::SetUp();
    serve({makePoint(1, 2, 0), makePoint(3, 4, 1)}, 1, 3, 2, 4);
  }

  // Types the channels and presses Compute.
  void compute(const char* xText, const char* yText) {
    bh->xChannelInput->value(xText);
    bh->yChannelInput->value(yText);
    // Drops earlier trace lines, so that a test can expect the log to begin with this computation.
    traceLog.clear();
    computebivhist_cb(0, bh);
  }
  // Fl_Group::find returns children() for a widget it does not hold, so a smaller index means the
  // widget is a child.
  bool inScroll(Fl_Widget* w) { return bh->scroll->find(w) < bh->scroll->children(); }
};

// Uses a bare dialog rather than the fixture's, so that the pointers are seen before any widget is
// assigned. The whole log is compared, so any other trace line would fail the test.
TEST(DialogLifeTest, TracesCreationAndDestruction) {
  recordingHost host;
  host.install();
  bivhist* bh = new bivhist;
  EXPECT_EQ(bh->histoBox, (bivHistBox*)0);
  EXPECT_EQ(bh->window, (Fl_Window*)0);
  delete bh;
  EXPECT_EQ(traceLog,
            "Bivariate histogram dialog created\n"
            "Bivariate histogram dialog destroyed\n");
}

TEST_F(DialogTest, ChannelTextIsReadAsStrtolReadsIt) {
  // Parsing is decimal, skips leading blanks and stops at the first character that does not fit,
  // so "0x10" gives 0. Values beyond int are clamped, not cut to 32 bits: 99999999999 gives
  // INT_MAX, where truncation would give 1215752191.
  struct Case { const char* text; int channel; } cases[] = {
      {"0", 0}, {"1", 1}, {"", 0}, {"abc", 0}, {"12abc", 12}, {"-3", -3}, {"  +7", 7},
      {"\t5 6", 5}, {"0x10", 0}, {"99999999999", INT_MAX}, {"-99999999999", INT_MIN},
      {"2147483647", INT_MAX}, {"-2147483648", INT_MIN},
  };
  for (const Case& c : cases) {
    host.channelsAsked.clear();
    compute(c.text, c.text);
    ASSERT_EQ(host.channelsAsked.size(), 1u) << c.text;
    EXPECT_EQ(host.channelsAsked[0], std::make_pair(c.channel, c.channel)) << '"' << c.text << '"';
  }
  host.channelsAsked.clear();
  // The loop types the same text in both fields, so only this pair would reveal swapped channels.
  compute("2", "5");
  EXPECT_EQ(host.channelsAsked[0], std::make_pair(2, 5));
}

TEST_F(DialogTest, ComputeBuildsAViewInsideTheViewportAndFillsTheAxes) {
  // The view sits two pixels inside the scroll on each side: x is 10 + 2 = 12 and the width 300 -
  // 4 = 296.
  bh->scroll->resize(10, 20, 300, 200);
  compute("0", "1");
  bivHistBox* view = bh->histoBox;
  ASSERT_NE(view, (bivHistBox*)0);
  EXPECT_EQ(view->x(), 12);
  EXPECT_EQ(view->y(), 22);
  EXPECT_EQ(view->w(), 296);
  EXPECT_EQ(view->h(), 196);
  EXPECT_EQ(view->label(), (const char*)0);
  EXPECT_EQ(view->owner, bh);
  EXPECT_EQ(bh->scroll->child(bh->scroll->children() - 1), view);
  EXPECT_EQ(view->points.size(), 2u);
  EXPECT_EQ(bh->xAxis->minimum, 1);
  EXPECT_EQ(bh->xAxis->maximum, 3);
  EXPECT_EQ(bh->yAxis->minimum, 2);
  EXPECT_EQ(bh->yAxis->maximum, 4);
  // rfind with position 0 can match only at the start, so this is a prefix test and later trace
  // lines are allowed.
  EXPECT_EQ(traceLog.rfind("Computing a new 2-D histogram\n"
                          "Collected 2 points, minX = 1, minY = 2\n", 0),
            0u);
  // Type 0 of an Fl_Scroll shows no scrollbars.
  EXPECT_EQ(bh->scroll->type(), 0);
}

TEST_F(DialogTest, ComputingAgainReplacesTheViewAndWritesNoOverlay) {
  compute("0", "1");
  int children = bh->scroll->children();
  // The third point lies inside the range already served, so only the point count differs in the
  // second computation.
  host.fixture.push_back(makePoint(2, 3, 2));
  compute("0", "1");
  // An unchanged child count shows that the old view left the scroll when the new one came in.
  EXPECT_EQ(bh->scroll->children(), children);
  EXPECT_EQ(bh->histoBox->points.size(), 3u);
  EXPECT_EQ(bh->scroll->child(children - 1), bh->histoBox);
  EXPECT_TRUE(host.overlayWrites.empty());
  EXPECT_EQ(host.calls, (std::vector<std::string>{"subsetForBH", "subsetForBH"}));
}

TEST_F(DialogTest, SetDefaultsLetsGoOfTheViewWhichStaysInTheScroll) {
  compute("4", "6");
  bivHistBox* first = bh->histoBox;
  bh->setDefaults();
  EXPECT_STREQ(bh->xChannelInput->value(), "0");
  EXPECT_STREQ(bh->yChannelInput->value(), "1");
  EXPECT_EQ(bh->histoBox, (bivHistBox*)0);
  EXPECT_TRUE(inScroll(first));
  // Calls the callback directly because the compute() helper would overwrite the channel text that
  // setDefaults has just put back.
  computebivhist_cb(0, bh);
  // With histoBox cleared, the dialog no longer knows the first view, so this computation adds a
  // second one beside it instead of replacing it.
  EXPECT_TRUE(inScroll(first));
  EXPECT_NE(bh->histoBox, first);
  EXPECT_EQ(bh->scroll->child(bh->scroll->children() - 1), bh->histoBox);
  EXPECT_EQ(host.channelsAsked.back(), std::make_pair(0, 1));
}

TEST_F(DialogTest, DismissHidesAndShowBringsBackTheSamePlot) {
  showAndWait(bh);
  compute("0", "1");
  bivHistBox* view = bh->histoBox;
  // Dismissing only hides the window; the view, its points and its place in the scroll must
  // survive until it is shown again.
  dismissbutton_cb(0, bh);
  EXPECT_FALSE(bh->window->shown());
  EXPECT_EQ(bh->histoBox, view);
  EXPECT_TRUE(inScroll(view));
  showAndWait(bh);
  EXPECT_TRUE(bh->window->visible());
  EXPECT_EQ(bh->histoBox, view);
  EXPECT_EQ(view->points.size(), 2u);
}

TEST_F(DialogTest, TransparencyGoesToTheValuatorThenThePreferencesThenTheRedisplay) {
  host.watchedValuator = bh->transparencyOutput;
  // Starts away from the roller's 0.75, so a host that saw the old preference would record 0.1.
  host.prefs.transparency = 0.1;
  bh->transparencyRoller->value(0.75);
  settransparency_cb((Fl_Roller*)bh->transparencyRoller, bh);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"displayCurrentImage"}));
  // A single 0.75 in each list means that the output and the preference both held the new value
  // when the host recorded them.
  EXPECT_EQ(host.valuatorSeen, (std::vector<double>{0.75}));
  EXPECT_EQ(host.transparencySeen, (std::vector<double>{0.75}));
  EXPECT_EQ(bh->transparencyOutput->value(), 0.75);
}

TEST_F(DialogTest, ThePenRollerOnlyCopiesItsValue) {
  // Zero has to pass through unchanged, not be raised to some smallest width.
  bh->penWidthRoller->value(0);
  setpenwidth_cb((Fl_Roller*)bh->penWidthRoller, bh);
  EXPECT_EQ(bh->penWidthOutput->value(), 0);
  bh->penWidthRoller->value(17);
  setpenwidth_cb((Fl_Roller*)bh->penWidthRoller, bh);
  EXPECT_EQ(bh->penWidthOutput->value(), 17);
  // A new pen width alone must not make the host redisplay its image.
  EXPECT_TRUE(host.calls.empty());
}

}  // namespace
