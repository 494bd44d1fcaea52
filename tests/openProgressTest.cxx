// An image opening on its own thread: the progress bar and the windows
// drawn meanwhile, Escape and Cancel, and what the user may do in between.
// The load is held halfway by the progress's test hook, so that the checks
// run while it is under way, however fast the machine reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Tooltip.H>
#include <FL/fl_draw.H>

#include "viewer/windows/dialogWindow.h"
#include "tests/scratchFiles.h"
#include "tests/vastTiff.h"
#include "tests/viewerFixture.h"
#include "viewer/windows/busyWork.h"

namespace {

// Where the reading threads wait, once half of the file is read, until
// the test lets them go on.
struct holdPoint {
  std::mutex lock;
  std::condition_variable changed;
  bool reached = false, released = false;
};
holdPoint hold;
const unsigned plotSeed = 26;

void holdHalfway(workProgress& progress) {
  if (progress.done < 0.5) return;
  std::unique_lock<std::mutex> held(hold.lock);
  hold.reached = true;
  hold.changed.wait(held, [] { return hold.released; });
}

bool holdReached() {
  std::lock_guard<std::mutex> held(hold.lock);
  return hold.reached;
}

void releaseHold() {
  std::lock_guard<std::mutex> held(hold.lock);
  hold.released = true;
  hold.changed.notify_all();
}

std::vector<unsigned char> shown(Fl_Window* window, int X, int Y, int W, int H) {
  window->make_current();
  unsigned char* rgb = fl_read_image(0, X, Y, W, H);
  std::vector<unsigned char> pixels(rgb, rgb + (size_t)W * H * 3);
  delete[] rgb;
  return pixels;
}

std::vector<unsigned char> shownWhole(Fl_Window* window) {
  return shown(window, 0, 0, window->w(), window->h());
}

// Pretends another window covered this one: the loop must draw it again.
void scribble(Fl_Window* window) {
  window->make_current();
  fl_color(FL_MAGENTA);
  fl_rectf(0, 0, window->w(), window->h());
  window->redraw();
}

bool isColour(const std::vector<unsigned char>& rgb, Fl_Color colour) {
  unsigned char r, g, b;
  Fl::get_color(colour, r, g, b);
  return rgb[0] == r && rgb[1] == g && rgb[2] == b;
}

void key(Fl_Window* window, int keysym, int state = 0) {
  Fl::e_keysym = keysym, Fl::e_state = state;
  Fl::e_text = (char*)"", Fl::e_length = 0;
  Fl::handle(FL_KEYBOARD, window);
}

class OpenProgressTest : public computedPlotFixture {
protected:
  std::string path;
  std::vector<unsigned char> overlayBefore, imageBefore, plotBefore;
  std::vector<int> painted;
  int demoWidth = 0;
  // What the test does while the load is held, a step at each turn of the
  // event loop, each repeated until it says it is done.
  std::vector<std::function<bool()>> script;
  size_t step = 0;
  std::chrono::steady_clock::time_point started;

  void SetUp() {
    // A tooltip that the loop's turns bring up, for a widget that an
    // earlier test left under the pointer, would cover what is read back.
    Fl_Tooltip::disable();
    computedPlotFixture::SetUp();
    makeWindowFailuresRecorded();
    demoWidth = io.image.width;
    painted.clear();
    for (int p = 0; p < io.image.width * 20; p += 3) painted.push_back(p);
    for (int p : painted) io.setPixelInOverlay(p, FL_RED);
    io.applyImageParameters(0, 0, 0, true);
    window->redisplay(false);
    // The plot's points are jittered by random(): each of its draws from
    // the same seed puts them in the same places.
    window->redraw(), dialog()->window->redraw();
    srandom(plotSeed);
    Fl::flush();
    overlayBefore = io.marks.overlay;
    imageBefore = shownWhole(window);
    plotBefore = shownWhole(dialog()->window);
    path = tempPath("progress.tif");
    ASSERT_TRUE(writeVastTiff(path, 1024, 1024, 2));
    hold.reached = hold.released = false;
    window->busy->progress.reported = holdHalfway;
    // The marks painted are not saved: the open asks first, and is told
    // to let them go.
    answers = {2};
  }
  void TearDown() {
    window->busy->progress.reported = 0;
    unlink(path.c_str());
    computedPlotFixture::TearDown();
    Fl_Tooltip::enable();
  }
  void makeWindowFailuresRecorded() {
    window->alert = recordAlert;
    alerts.clear();
  }

  static void turn_cb(void* test) { ((OpenProgressTest*)test)->turn(); }
  void turn() {
    if (std::chrono::steady_clock::now() - started > std::chrono::seconds(20)) {
      ADD_FAILURE() << "the script stopped at step " << step;
      releaseHold();
      return;
    }
    if (step < script.size() && script[step]()) step++;
    if (step < script.size()) Fl::repeat_timeout(0.005, turn_cb, this);
  }
  // Opens the file, running `script` while the load is held.
  bool openWhileScripted() {
    step = 0;
    started = std::chrono::steady_clock::now();
    Fl::add_timeout(0.005, turn_cb, this);
    const bool opened = window->openImage(path.c_str());
    Fl::remove_timeout(turn_cb, this);
    EXPECT_EQ(step, script.size());
    return opened;
  }
  // The first steps of every script: the load held halfway, its bar
  // filled as far, and both windows, covered, drawn again as they were.
  void heldAndDrawn() {
    script.push_back([this] { return holdReached() && window->busy->bar->value() >= 0.5f; });
    script.push_back([this] {
      EXPECT_TRUE(window->busy->bar->visible());
      EXPECT_TRUE(window->busy->cancelButton->visible());
      EXPECT_EQ(std::string(window->busy->bar->label()), "Opening " + path);
      scribble(window), scribble(dialog()->window);
      srandom(plotSeed);
      return true;
    });
    script.push_back([this] {
      Fl_Progress* bar = window->busy->bar;
      const int midY = bar->y() + bar->h() / 2;
      EXPECT_TRUE(isColour(shown(window, bar->x() + bar->w() / 10, midY, 1, 1),
                           bar->selection_color()));
      EXPECT_FALSE(isColour(shown(window, bar->x() + bar->w() * 9 / 10, midY, 1, 1),
                            bar->selection_color()));
      // The picture and the plot above the status line, as they were.
      const int above = window->busy->cancelButton->y() - 4;
      EXPECT_TRUE(std::equal(imageBefore.begin(), imageBefore.begin() + (size_t)window->w() * above * 3,
                             shownWhole(window).begin()));
      EXPECT_EQ(shownWhole(dialog()->window), plotBefore);
      return true;
    });
  }
  void thenRelease() {
    script.push_back([] {
      releaseHold();
      return true;
    });
  }
  void expectAsBefore() {
    EXPECT_EQ(io.image.width, demoWidth);
    EXPECT_EQ(io.marks.overlay, overlayBefore);
    EXPECT_TRUE(io.marks.marksChanged());
    EXPECT_FALSE(window->busy->bar->visible());
    EXPECT_FALSE(window->busy->running());
    EXPECT_EQ(Fl::event_dispatch(), (Fl_Event_Dispatch)0);
    dialog()->window->redraw();
    srandom(plotSeed);
    Fl::flush();
    EXPECT_EQ(shownWhole(dialog()->window), plotBefore);
  }
};

TEST_F(OpenProgressTest, EscapeCancelsLeavingImageMarksAndPlotAsTheyWere) {
  heldAndDrawn();
  script.push_back([this] {
    // Twice, as an impatient user does: the second finds it cancelling.
    key(dialog()->window, FL_Escape);
    key(window, FL_Escape);
    EXPECT_EQ(std::string(window->busy->bar->label()), "Cancelling...");
    EXPECT_FALSE(window->busy->cancelButton->active());
    EXPECT_TRUE(dialog()->window->shown());
    return true;
  });
  thenRelease();
  EXPECT_FALSE(openWhileScripted());
  expectAsBefore();
  EXPECT_EQ(window->statusText, "Opening cancelled: the image and its marks are as they were.");
  EXPECT_TRUE(alerts.empty());
}

TEST_F(OpenProgressTest, CancelButtonCancels) {
  heldAndDrawn();
  script.push_back([this] {
    Fl_Button* cancel = window->busy->cancelButton;
    Fl::e_x = cancel->x() + cancel->w() / 2, Fl::e_y = cancel->y() + cancel->h() / 2;
    Fl::e_x_root = Fl::e_x + window->x(), Fl::e_y_root = Fl::e_y + window->y();
    Fl::e_state = FL_BUTTON1, Fl::e_keysym = FL_Button + 1;
    Fl::handle(FL_PUSH, window);
    Fl::e_state = 0;
    Fl::handle(FL_RELEASE, window);
    return true;
  });
  thenRelease();
  EXPECT_FALSE(openWhileScripted());
  expectAsBefore();
  EXPECT_TRUE(alerts.empty());
}

// What the user may do while the image loads, and what then becomes of it:
// input that would act on the image being replaced is dropped, as a
// cancel afterwards shows; quitting cancels and then asks as ever.
TEST_F(OpenProgressTest, InputMeanwhileIsHeldOffOrCancels) {
  struct meanwhile {
    const char* what;
    std::function<void()> act;
    bool thenEscape;
    std::vector<int> answers;  // to the open's question, then to any other
    bool opened, windowsStay;
    size_t questions;
  } cases[] = {
      {"nothing", [] {}, false, {2}, true, true, 1},
      {"a second Open", [this] { key(window, 'o', FL_CTRL); }, false, {2}, true, true, 1},
      {"a paint stroke on the plot",
       [this] {
         pointAt(200, 200);
         Fl::e_state = FL_BUTTON1;
         Fl::handle(FL_PUSH, dialog()->window);
         Fl::handle(FL_DRAG, dialog()->window);
         Fl::e_state = 0;
         Fl::handle(FL_RELEASE, dialog()->window);
       },
       true, {2}, false, true, 1},
      {"Undo and Clear marks",
       [this] {
         key(window, 'z', FL_CTRL);
         key(dialog()->window, 'z', FL_CTRL);
       },
       true, {2}, false, true, 1},
      {"Compute (Enter in the dialog)", [this] { key(dialog()->window, FL_Enter); }, true, {2},
       false, true, 1},
      {"closing the dialog", [this] { Fl::handle(FL_CLOSE, dialog()->window); }, false, {2}, true,
       true, 1},
      {"Ctrl+Q, then Cancel when asked about the marks", [this] { key(window, 'q', FL_CTRL); },
       false, {2, 0}, false, true, 2},
      {"closing the window, then Discard", [this] { Fl::handle(FL_CLOSE, window); }, false,
       {2, 2}, false, false, 2},
  };
  for (const meanwhile& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    answers = c.answers;
    script.clear();
    script.push_back([] { return holdReached(); });
    script.push_back([this, &c] {
      c.act();
      if (c.thenEscape) key(window, FL_Escape);
      return true;
    });
    thenRelease();
    const size_t plotPoints = plot()->points.size();
    const unsigned marksState = io.marks.marksState;
    EXPECT_EQ(openWhileScripted(), c.opened);
    EXPECT_EQ(asked.size(), c.questions);
    EXPECT_EQ(window->shown() && dialog()->window->shown(), c.windowsStay);
    EXPECT_TRUE(alerts.empty());
    if (c.opened) {
      EXPECT_EQ(io.image.width, 1024);
      EXPECT_FALSE(io.marks.marksChanged());
    } else {
      EXPECT_EQ(io.image.width, demoWidth);
      EXPECT_EQ(io.marks.overlay, overlayBefore);
      EXPECT_EQ(io.marks.marksState, marksState);
      EXPECT_EQ(plot()->points.size(), plotPoints);
    }
    if (!c.windowsStay) window->show(), dialog()->window->show();
  }
}

// Steps that hold the event loop's thread on a large image name themselves
// beside the bar until the loop has drawn what they changed. The demo image
// counts as large here.
TEST_F(OpenProgressTest, StepsOnALargeImageNameThemselvesUntilDrawn) {
  window->busy->stillFrom = 0;
  const std::string marks = tempPath("still-marks.tif"), csv = tempPath("still.csv");
  struct step {
    const char* words;
    std::function<void()> run;
  } steps[] = {
      {"Saving the marks", [&] { window->saveMarks(marks.c_str()); }},
      {"Working out the statistics", [&] { window->exportStatistics(csv.c_str()); }},
      {"Undoing", [&] { window->undoStroke(); }},
      {"Clearing the marks", [&] { window->clearMarks(); }},
  };
  for (const step& s : steps) {
    SCOPED_TRACE(s.words);
    s.run();
    EXPECT_TRUE(window->busy->bar->visible());
    EXPECT_EQ(std::string(window->busy->bar->label()), s.words);
    for (int turn = 0; turn < 100 && window->busy->bar->visible(); turn++) Fl::wait(0.01);
    EXPECT_FALSE(window->busy->bar->visible());
  }
  EXPECT_TRUE(alerts.empty());
  unlink(marks.c_str()), unlink(csv.c_str());
}

// A compute of an image large enough to collect its points on a thread:
// held as half of them are counted, and cancelled or let go on.
class ComputeProgressTest : public OpenProgressTest {
protected:
  std::vector<BHPoint> plottedBefore;

  void SetUp() {
    OpenProgressTest::SetUp();
    const int side = 1024;
    std::vector<unsigned char> samples((size_t)side * side * 2);
    for (size_t i = 0; i < samples.size(); i++) samples[i] = (unsigned char)(i * 2654435761u >> 24);
    channelImage large;
    large.setInterleaved(side, side, 2, samples.data());
    io.setImage(large);
    window->showPlanes();
    for (int p = 0; p < side * 40; p += 7) io.setPixelInOverlay(p, FL_GREEN);
    io.applyImageParameters(0, 0, 0, true);
    dialog()->computeNewBH();
    plottedBefore = plot()->points;
    window->redisplay(false);
    window->redraw(), dialog()->window->redraw();
    srandom(plotSeed);
    Fl::flush();
    overlayBefore = io.marks.overlay;
    plotBefore = shownWhole(dialog()->window);
    hold.reached = hold.released = false;
    window->busy->progress.reported = [](workProgress& progress) {
      if (progress.done > 0.05) holdHalfway(progress);
    };
  }
  static void holdHalfway(workProgress&) {
    std::unique_lock<std::mutex> held(hold.lock);
    hold.reached = true;
    hold.changed.wait(held, [] { return hold.released; });
  }
  void computeWhileScripted() {
    step = 0;
    started = std::chrono::steady_clock::now();
    Fl::add_timeout(0.005, turn_cb, this);
    ((dialogWindow*)dialog()->window)->computeButton->do_callback();
    Fl::remove_timeout(turn_cb, this);
    EXPECT_EQ(step, script.size());
  }
  int side() const { return io.image.width; }
  static bool byPixel(const BHPoint& a, const BHPoint& b) { return a.pixelIndex < b.pixelIndex; }
};

TEST_F(ComputeProgressTest, EscapeLeavesThePlotAsItWas) {
  script.push_back([this] { return holdReached(); });
  script.push_back([this] {
    EXPECT_TRUE(window->busy->bar->visible());
    EXPECT_EQ(std::string(window->busy->bar->label()), "Collecting the points");
    scribble(dialog()->window);
    srandom(plotSeed);
    return true;
  });
  script.push_back([this] {
    EXPECT_EQ(shownWhole(dialog()->window), plotBefore);
    key(dialog()->window, FL_Escape);
    key(dialog()->window, FL_Escape);
    return true;
  });
  thenRelease();
  const std::string statusBefore = window->statusText;
  computeWhileScripted();
  EXPECT_EQ(window->statusText,
            "Compute cancelled: the plot, the image and its marks are as they were.");
  EXPECT_EQ(plot()->points.size(), plottedBefore.size());
  EXPECT_TRUE(std::equal(plottedBefore.begin(), plottedBefore.end(), plot()->points.begin(),
                         [](const BHPoint& a, const BHPoint& b) {
                           return a.pixelIndex == b.pixelIndex && a.colour == b.colour;
                         }));
  EXPECT_EQ(io.marks.overlay, overlayBefore);
  EXPECT_FALSE(window->busy->bar->visible());
  dialog()->window->redraw();
  srandom(plotSeed);
  Fl::flush();
  EXPECT_EQ(shownWhole(dialog()->window), plotBefore);
}

// The sort runs on the worker too: held there, the bar has passed the
// collection's share and names the sort, the plot is drawn again as it
// was, and Escape leaves it as it was.
TEST_F(ComputeProgressTest, TheSortMovesTheBarAndCancels) {
  window->busy->progress.reported = [](workProgress& progress) {
    if (progress.done > 0.5) holdHalfway(progress);
  };
  script.push_back([this] {
    return holdReached() && window->busy->bar->value() > 0.5f &&
           std::string(window->busy->bar->label()) == "Sorting the points";
  });
  script.push_back([this] {
    scribble(dialog()->window);
    srandom(plotSeed);
    return true;
  });
  script.push_back([this] {
    EXPECT_EQ(shownWhole(dialog()->window), plotBefore);
    key(dialog()->window, FL_Escape);
    return true;
  });
  thenRelease();
  computeWhileScripted();
  EXPECT_EQ(window->statusText,
            "Compute cancelled: the plot, the image and its marks are as they were.");
  EXPECT_EQ(plot()->points.size(), plottedBefore.size());
  EXPECT_TRUE(std::equal(plottedBefore.begin(), plottedBefore.end(), plot()->points.begin(),
                         [](const BHPoint& a, const BHPoint& b) {
                           return a.pixelIndex == b.pixelIndex && a.colour == b.colour;
                         }));
  EXPECT_FALSE(window->busy->bar->visible());
}

// Let go on, the compute gives the plot that the dialog's own compute
// gives, point for point, with the same report.
TEST_F(ComputeProgressTest, UncancelledItIsTheDialogsOwnCompute) {
  for (int p = side() * 100; p < side() * 120; p += 5) io.setPixelInOverlay(p, FL_BLUE);
  io.applyImageParameters(0, 0, 0, true);
  dialog()->computeNewBH();
  std::vector<BHPoint> direct = plot()->points;
  const std::string directReport = window->statusText;
  script.push_back([this] { return holdReached(); });
  thenRelease();
  computeWhileScripted();
  EXPECT_EQ(window->statusText, directReport);
  std::vector<BHPoint> collected = plot()->points;
  ASSERT_EQ(collected.size(), direct.size());
  std::sort(direct.begin(), direct.end(), byPixel);
  std::sort(collected.begin(), collected.end(), byPixel);
  EXPECT_TRUE(std::equal(direct.begin(), direct.end(), collected.begin(),
                         [](const BHPoint& a, const BHPoint& b) {
                           return a.pixelIndex == b.pixelIndex && a.colour == b.colour &&
                                  a.x == b.x && a.y == b.y;
                         }));
  // The sort and the first draw of the plot hold the loop: the bar names
  // them until it turns again.
  EXPECT_EQ(std::string(window->busy->bar->label()), "Sorting the points");
  for (int turn = 0; turn < 100 && window->busy->bar->visible(); turn++) Fl::wait(0.01);
  EXPECT_FALSE(window->busy->bar->visible());
}

}  // namespace
