// Thousands of random operations on the dialog in a shown window, over the
// point sets that break things: NaN, infinities, nothing, one point, an
// empty range, an integer range of exactly 1. Seeded (BIVHIST_STORM_SEED,
// BIVHIST_STORM_STEPS), so that a failure replays; under the sanitizers a
// use of a deleted view or a wild conversion stops it.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Roller.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Valuator.H>
#include <FL/Fl_Window.H>

#include "tests/recordingHost.h"
#include "tests/testDialog.h"
#include "view/bivHistBox.h"

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// The range is stated separately, not worked out from the points, so a set can hold points outside
// it, as the infinities are outside 0 to 1.
struct fixtureSet {
  const char* name;
  std::vector<BHPoint> points;
  double minX, maxX, minY, maxY;
};

// Draws from the test's own generator before the first step, so a draw added or removed here
// shifts every later operation of the same seed.
std::vector<fixtureSet> fixtureSets(std::mt19937& rng) {
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<fixtureSet> sets;
  fixtureSet integer = {"8-bit", {}, 0, 255, 0, 255};
  for (int i = 0; i < 1500; i++) integer.points.push_back(makePoint(byte(rng), byte(rng), i));
  sets.push_back(integer);
  fixtureSet floating = {"floating with NaN and infinities", {}, 0, 1, 0, 1};
  for (int i = 0; i < 1500; i++) {
    double x = unit(rng), y = unit(rng);
    // The differing periods spread the bad values over mostly different points. Where two fall on
    // one coordinate the later line wins: 926 % 37 is 1 and 926 % 71 is 3, so that x ends up
    // infinite, not NaN.
    if (i % 37 == 1) x = NaN;
    if (i % 53 == 2) y = NaN;
    if (i % 71 == 3) x = inf;
    if (i % 89 == 4) y = -inf;
    floating.points.push_back(makePoint(x, y, i));
  }
  sets.push_back(floating);
  sets.push_back({"empty", {}, 0, 0, 0, 0});
  sets.push_back({"one point", {makePoint(3, 4, 0)}, 3, 3, 4, 4});
  fixtureSet flat = {"empty X range", {}, 5, 5, 0, 10};
  for (int i = 0; i < 300; i++) flat.points.push_back(makePoint(5, i % 11, i));
  sets.push_back(flat);
  fixtureSet unitRange = {"integer range of exactly 1", {}, 0, 1, 0, 1};
  // The indices cycle through (0,0), (1,0), (0,1), (1,1), so each corner of the range gets 100 of
  // the 400 points and nothing lies between them.
  for (int i = 0; i < 400; i++) unitRange.points.push_back(makePoint(i % 2, (i / 2) % 2, i));
  sets.push_back(unitRange);
  return sets;
}

std::string channelText(std::mt19937& rng) {
  const char* texts[] = {"0", "1", "", " 7", "-3", "+2", "abc", "12abc", "99999999999",
                         "-99999999999", "2147483647", "0x1f", "\t4", "--1"};
  return texts[rng() % (sizeof texts / sizeof *texts)];
}

unsigned envNumber(const char* name, unsigned fallback) {
  const char* v = getenv(name);
  // An unset or empty variable gives the fallback, but text without leading digits gives 0, which
  // as a step count runs no operation.
  return v && *v ? (unsigned)strtoul(v, 0, 10) : fallback;
}

TEST(StormTest, RandomOperationsLeaveTheDialogSound) {
  const unsigned seed = envNumber("BIVHIST_STORM_SEED", 20261223);
  const unsigned steps = envNumber("BIVHIST_STORM_STEPS", 4000);
  SCOPED_TRACE("BIVHIST_STORM_SEED=" + std::to_string(seed));
  std::mt19937 rng(seed);
  recordingHost host;
  host.install();
  std::vector<fixtureSet> sets = fixtureSets(rng);
  bivhist* bh = makeTestDialog();
  showAndWait(bh);
  int abandoned = 0;  // views setDefaults let go of, still in the scroll group
  // Size of the set last computed. It starts at 0, so an overlay write before the first compute
  // fails the check below.
  size_t pixels = 0;
  bool pressed = false;
  std::uniform_int_distribution<int> position(-300, 900);
  for (unsigned step = 0; step < steps; step++) {
    // One step in 20 computes and up to seven send mouse events; without a shown view those seven
    // fall through to the draw at the end.
    int op = rng() % 20;
    std::string what;
    if (op == 0) {
      const fixtureSet& set = sets[rng() % sets.size()];
      host.fixture = set.points;
      host.minX = set.minX, host.maxX = set.maxX, host.minY = set.minY, host.maxY = set.maxY;
      pixels = set.points.size();
      host.overlayWrites.clear();
      std::string x = channelText(rng), y = channelText(rng);
      bh->xChannelInput->value(x.c_str());
      bh->yChannelInput->value(y.c_str());
      computebivhist_cb(0, bh);
      // The next drag must then open with a press of its own.
      pressed = false;
      what = std::string("compute ") + set.name;
    } else if (op <= 7 && bh->histoBox && bh->window->shown()) {
      // (The toolkit sends a hidden window no events.)
      static const int events[] = {FL_PUSH, FL_DRAG, FL_DRAG, FL_RELEASE, FL_MOVE, FL_ENTER, FL_LEAVE};
      int event = events[rng() % 7];
      // A drag with no button down is turned into the press that has to come before it.
      if (event == FL_DRAG && !pressed) event = FL_PUSH;
      Fl::e_x = position(rng), Fl::e_y = position(rng);
      bh->histoBox->handle(event);
      if (event == FL_PUSH) pressed = true;
      if (event == FL_RELEASE) pressed = false;
      what = "event " + std::to_string(event);
    } else if (op == 8) {
      zoominbutton_cb(0, bh), what = "zoom in";
    } else if (op == 9) {
      zoomoutbutton_cb(0, bh), what = "zoom out";
    } else if (op == 10) {
      resetbutton_cb(0, bh), what = "reset";
    } else if (op == 11) {
      // Setting a roller's value from code does not run its callback, hence the direct call after
      // it. Values go from 0 to 1 in hundredths.
      bh->transparencyRoller->value((rng() % 101) / 100.0);
      settransparency_cb((Fl_Roller*)bh->transparencyRoller, bh), what = "transparency";
    } else if (op == 12) {
      // Zero is drawn a quarter of the time on purpose, since 0 to 50 evenly would rarely give it.
      bh->penWidthRoller->value(rng() % 4 == 0 ? 0 : rng() % 51);
      setpenwidth_cb((Fl_Roller*)bh->penWidthRoller, bh), what = "pen width";
    } else if (op == 13) {
      bh->paintButton->value(!bh->paintButton->value());
      ((Fl_Choice*)bh->colourChoice)->value(rng() % 6);
      what = "paint toggle and colour";
    } else if (op == 14) {
      if (bh->window->shown()) dismissbutton_cb(0, bh);
      else showAndWait(bh);
      what = "dismiss or show";
    } else if (op == 15 && rng() % 8 == 0) {
      // Counted before the call, while histoBox still tells whether there is a view to let go; a
      // repeat without one adds nothing.
      if (bh->histoBox) abandoned++;
      bh->setDefaults(), what = "set defaults";
    } else {
      Fl::flush(), what = "draw";
    }
    SCOPED_TRACE("step " + std::to_string(step) + ": " + what);
    // The view is one of the scroll group's children (a draw moves the
    // scrollbars behind the others, so it need not be the last), and every
    // view in the group is the current one or one that setDefaults let go.
    int views = 0;
    // as_group() returns the widget itself for a group and null otherwise, so child groups are
    // skipped along with the two scrollbars.
    for (int i = 0; i < bh->scroll->children(); i++)
      if (bh->scroll->child(i) != bh->scroll->child(i)->as_group() &&
          bh->scroll->child(i) != (Fl_Widget*)&bh->scroll->scrollbar &&
          bh->scroll->child(i) != (Fl_Widget*)&bh->scroll->hscrollbar)
        views++;
    // A compute does not raise abandoned, so the view it replaces has to leave the group or the
    // count is one too high.
    ASSERT_EQ(views, abandoned + (bh->histoBox ? 1 : 0));
    if (bh->histoBox) {
      // find() returns children() for a widget that is not in the group.
      ASSERT_LT(bh->scroll->find(bh->histoBox), bh->scroll->children());
    }
    // Points are numbered from 0 in their set, so valid indices stop below pixels; after the empty
    // set any write at all fails.
    for (const auto& w : host.overlayWrites)
      ASSERT_TRUE(w.first >= 0 && (size_t)w.first < pixels) << w.first;
    host.overlayWrites.clear();
  }
  // Draws what the last step left pending while the widgets still exist.
  Fl::flush();
  destroyTestDialog(bh);
}

}  // namespace
