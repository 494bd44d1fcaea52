// Strokes in the viewer: each pixel recorded once, the undo history within
// its bounds, and whatever ends a stroke (a release, the dialog hiding, a
// compute, an undo, a save, a clear, another image) leaving the overlay, the
// picture on screen, the plot and the undo history in agreement. Driven with
// real events in shown windows; the storm is seeded (BIVHIST_STORM_SEED,
// BIVHIST_STORM_STEPS) so that a failure replays.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Roller.H>
#include <FL/Fl_Valuator.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include "dialog/bivhist.h"
#include "host/host.h"
#include "tests/viewerFixture.h"
#include "view/bivHistBox.h"
#include "viewer/windows/imageView.h"
#include "tests/composedPicture.h"
#include "viewer/store/viewerIO.h"
#include "viewer/windows/viewerWindow.h"

namespace {

std::vector<std::string> reports;
void recordReport(const char* message) { reports.push_back(message); }

channelImage greyImage(int w, int h) {
  channelImage image;
  std::vector<unsigned char> grey((size_t)w * h, 10);
  image.setInterleaved(w, h, 1, grey.data());
  return image;
}

TEST(StrokeRecordTest, APixelPaintedOverAndOverIsRecordedOnceAndUndoneToItsValueBefore) {
  viewerIO io;
  channelImage image = greyImage(4, 4);
  io.setImage(image);
  preferences prefs = {0.5};
  preferences* previous = fileprefs;
  fileprefs = &prefs;
  io.setPixelInOverlay(5, FL_GREEN);
  io.applyImageParameters(0, 0, 0, true);
  // Red, then blue, then erased, a hundred times over, as a brush held over
  // a cluster writes it.
  for (int i = 0; i < 100; i++) {
    io.setPixelInOverlay(5, FL_RED);
    io.setPixelInOverlay(5, FL_BLUE);
    io.setPixelInOverlay(5, FL_BLACK);
    io.setPixelInOverlay(6, FL_YELLOW);
  }
  EXPECT_EQ(io.marks.stroke.size(), 2u);
  io.applyImageParameters(0, 0, 0, true);
  ASSERT_EQ(io.marks.strokes.size(), 2u);
  EXPECT_EQ(io.marks.strokes.back().size(), 2u);
  EXPECT_EQ(io.marks.overlay[5], 0);
  EXPECT_EQ(io.marks.overlay[6], FL_YELLOW);
  // The next stroke records the same pixels afresh.
  io.setPixelInOverlay(6, FL_BLUE);
  EXPECT_EQ(io.marks.stroke.size(), 1u);
  io.applyImageParameters(0, 0, 0, true);
  EXPECT_TRUE(io.marks.undoStroke());
  EXPECT_EQ(io.marks.overlay[6], FL_YELLOW);
  EXPECT_TRUE(io.marks.undoStroke());
  EXPECT_EQ(io.marks.overlay[5], FL_GREEN);
  EXPECT_EQ(io.marks.overlay[6], 0);
  EXPECT_TRUE(io.marks.undoStroke());
  EXPECT_EQ(io.marks.overlay, std::vector<unsigned char>(16, 0));
  fileprefs = previous;
}

TEST(StrokeRecordTest, TheHistoryBeyondItsBytesDropsTheOldestStrokesAndSaysSo) {
  viewerIO io;
  channelImage image = greyImage(100, 100);
  io.setImage(image);
  preferences prefs = {0.5};
  preferences* previous = fileprefs;
  fileprefs = &prefs;
  io.report = recordReport;
  reports.clear();
  const size_t strokeBytes = 100 * (sizeof(int) + 1);
  io.marks.undoByteLimit = 3 * strokeBytes + strokeBytes / 2;  // three strokes of 100 pixels
  auto stroke = [&](int first, int count, unsigned char colour) {
    for (int p = first; p < first + count; p++) io.setPixelInOverlay(p, colour);
    io.applyImageParameters(0, 0, 0, true);
  };
  for (int s = 0; s < 3; s++) stroke(s * 100, 100, FL_RED);
  EXPECT_TRUE(reports.empty());
  stroke(300, 100, FL_BLUE);
  EXPECT_EQ(io.marks.strokes.size(), 3u);
  EXPECT_EQ(reports, std::vector<std::string>{"Oldest strokes dropped from the undo history: 3 kept."});
  // A stroke larger than the whole bound is kept alone, so that it can be undone.
  stroke(1000, 500, FL_GREEN);
  EXPECT_EQ(io.marks.strokes.size(), 1u);
  EXPECT_EQ(reports.back(), "Oldest strokes dropped from the undo history: 1 kept.");
  EXPECT_TRUE(io.marks.undoStroke());
  EXPECT_FALSE(io.marks.undoStroke());
  // What the dropped strokes did stays; what was kept is taken back.
  for (int p = 0; p < 1500; p++)
    ASSERT_EQ(io.marks.overlay[p], p < 300 ? FL_RED : p < 400 ? FL_BLUE : 0) << p;
  fileprefs = previous;
}

// The bookkeeping as it was done at every write: the counts moved, and the
// pixel's value before the stroke noted the first time.
struct perWriteBookkeeping {
  std::vector<unsigned char> overlay;
  size_t counts[256] = {};
  std::map<int, unsigned char> stroke;
  std::vector<std::map<int, unsigned char>> strokes;

  explicit perWriteBookkeeping(size_t n) : overlay(n, 0) { counts[0] = n; }
  void write(int p, unsigned char v) {
    const unsigned char stored = isMark(v) ? v : 0;
    stroke.insert(std::make_pair(p, overlay[p]));
    counts[overlay[p]]--, counts[stored]++;
    overlay[p] = stored;
  }
  void release() {
    if (!stroke.empty()) strokes.push_back(stroke);
    stroke.clear();
  }
  void undo() {
    for (const auto& pv : strokes.back()) counts[overlay[pv.first]]--, counts[pv.second]++, overlay[pv.first] = pv.second;
    strokes.pop_back();
  }
};

// Strokes written in the brush's order, which is not the pixels' order, over
// an image whose rows do not fall on the 64 pixels of a word: the overlay,
// the counts, the undo record and the statistics after each are those of the
// bookkeeping at every write, the record is in pixel order, and the picture
// is a whole compose of the overlay, redrawn over the stroke's rectangle.
TEST(StrokeRecordTest, TheBookkeepingAtTheReleaseEqualsThatOfEveryWrite) {
  const int w = 70, h = 9;
  std::vector<unsigned char> samples((size_t)w * h * 2);
  for (size_t i = 0; i < samples.size(); i++) samples[i] = (unsigned char)(i * 37 % 251);
  channelImage image;
  image.setInterleaved(w, h, 2, samples.data());
  viewerIO io;
  io.setImage(image);
  preferences prefs = {0.25};
  preferences* previous = fileprefs;
  fileprefs = &prefs;
  io.applyImageParameters(0, 0, 0, true);
  io.marks.statistics.update(io.image, io.marks.overlay.data(), io.marks.valueCount);
  perWriteBookkeeping old(io.marks.overlay.size());
  typedef std::vector<std::pair<int, unsigned char>> writes;
  struct Case {
    const char* what;
    writes stroke;
    bool undone;
  } cases[] = {
      {"a stroke across rows and words, backwards", {{400, FL_RED}, {139, FL_RED}, {64, FL_RED}, {63, FL_RED}, {629, FL_RED}, {0, FL_RED}}, false},
      {"the same pixel painted over and over", {{200, FL_GREEN}, {200, FL_BLUE}, {71, FL_GREEN}, {200, FL_GREEN}, {71, FL_BLUE}}, false},
      {"paint over marks", {{139, FL_BLUE}, {64, FL_BLUE}, {300, FL_BLUE}, {400, FL_YELLOW}}, false},
      {"erase marks and unmarked pixels", {{63, FL_BLACK}, {139, FL_BLACK}, {500, FL_BLACK}, {0, 0}}, false},
      {"painted and painted again", {{300, FL_RED}, {300, FL_BLUE}}, false},
      {"a stroke that is undone", {{600, FL_CYAN}, {5, FL_CYAN}, {200, FL_RED}, {64, FL_BLACK}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t strokesBefore = io.marks.strokes.size();
    for (const auto& pv : c.stroke) io.setPixelInOverlay(pv.first, pv.second), old.write(pv.first, pv.second);
    io.picture.takeChanges();
    io.applyImageParameters(0, 0, 0, true);
    old.release();
    ASSERT_EQ(io.marks.strokes.size(), strokesBefore + 1);
    const strokeRecord& record = io.marks.strokes.back();
    ASSERT_EQ(record.pixels.size(), old.strokes.back().size());
    int left = w, right = -1, top = h, bottom = -1;
    size_t k = 0;
    for (const auto& pv : old.strokes.back()) {
      EXPECT_EQ(record.pixels[k], pv.first);
      EXPECT_EQ(record.before[k], pv.second) << pv.first;
      left = std::min(left, pv.first % w), right = std::max(right, pv.first % w);
      top = std::min(top, pv.first / w), bottom = std::max(bottom, pv.first / w);
      k++;
    }
    EXPECT_FALSE(io.picture.allChanged);
    EXPECT_EQ(std::vector<int>({io.picture.changedLeft, io.picture.changedTop, io.picture.changedRight, io.picture.changedBottom}),
              std::vector<int>({left, top, right, bottom}));
    if (c.undone) io.marks.undoStroke(), old.undo();
    EXPECT_EQ(io.marks.overlay, old.overlay);
    EXPECT_EQ(std::vector<size_t>(io.marks.valueCount, io.marks.valueCount + 256), std::vector<size_t>(old.counts, old.counts + 256));
    channelImage copy = io.image;
    viewerIO fresh;
    fresh.setImage(copy);
    fresh.marks.overlay = io.marks.overlay;
    fresh.marks.statistics.update(fresh.image, fresh.marks.overlay.data(), 0);
    io.marks.statistics.update(io.image, io.marks.overlay.data(), io.marks.valueCount);
    EXPECT_EQ(io.marks.statistics.classesUsed(), fresh.marks.statistics.classesUsed());
    for (int v : fresh.marks.statistics.classesUsed())
      for (int channel = 0; channel < 2; channel++) {
        const channelSummary a = io.marks.statistics.summary(io.image, v, channel);
        const channelSummary b = fresh.marks.statistics.summary(fresh.image, v, channel);
        EXPECT_EQ(std::vector<double>({(double)a.count, a.mean, a.sd, a.low, a.high}),
                  std::vector<double>({(double)b.count, b.mean, b.sd, b.low, b.high}))
            << "class " << v << ", channel " << channel;
      }
  }
  fileprefs = previous;
}

// A stroke of millions of pixels is settled by several threads, each over
// its own piece of the record and of the picture: what they leave is what
// one would, the record in pixel order whatever order it was painted in.
TEST(StrokeRecordTest, AStrokeSharedBetweenThreadsIsSettledAsOneWould) {
  const int w = 3000, h = 2000, n = w * h;
  std::vector<unsigned char> grey((size_t)n);
  for (int i = 0; i < n; i++) grey[i] = (unsigned char)(i * 13 % 256);
  channelImage image;
  image.setInterleaved(w, h, 1, grey.data());
  viewerIO io;
  io.setImage(image);
  preferences prefs = {0.4};
  preferences* previous = fileprefs;
  fileprefs = &prefs;
  // Marks under part of what the stroke paints, so that it moves counts
  // both ways.
  for (int i = 0; i < n; i += 5) io.setPixelInOverlay(i, FL_GREEN);
  io.applyImageParameters(0, 0, 0, true);
  const std::vector<unsigned char> before = io.marks.overlay;
  // Every other pixel from column 7 to 2900, rows 3 to 1996, in a scattered
  // order, some twice, some erased.
  std::vector<int> written;
  for (int y = 3; y <= 1996; y++)
    for (int x = 7 + y % 2; x <= 2900; x += 2) written.push_back(y * w + x);
  const size_t m = written.size();
  for (size_t k = 0; k < m; k++) {
    const int p = written[k * 7919 % m];
    io.setPixelInOverlay(p, p % 4 ? FL_RED : FL_BLACK);
    if (p % 11 == 0) io.setPixelInOverlay(p, FL_BLUE);
  }
  ASSERT_EQ(m % 7919 != 0, true);
  io.picture.takeChanges();
  io.applyImageParameters(0, 0, 0, true);
  std::sort(written.begin(), written.end());
  const strokeRecord& record = io.marks.strokes.back();
  ASSERT_GT(record.size(), (size_t)2 << 20);
  EXPECT_TRUE(record.pixels == written);
  int wrongBefore = 0;
  for (size_t k = 0; k < m; k++) wrongBefore += record.before[k] != before[written[k]];
  EXPECT_EQ(wrongBefore, 0);
  size_t counts[256] = {};
  for (unsigned char v : io.marks.overlay) counts[v]++;
  EXPECT_EQ(std::vector<size_t>(io.marks.valueCount, io.marks.valueCount + 256), std::vector<size_t>(counts, counts + 256));
  EXPECT_EQ(std::vector<int>({io.picture.changedLeft, io.picture.changedTop, io.picture.changedRight, io.picture.changedBottom}),
            std::vector<int>({7, 3, 2900, 1996}));
  for (uint64_t word : io.marks.touched.words) ASSERT_EQ(word, 0u);
  EXPECT_TRUE(io.marks.undoStroke());
  EXPECT_TRUE(io.marks.overlay == before);
  fileprefs = previous;
}

// New marks over an image of several bands of pixels (a clear, opened
// marks): on one thread or several, the undo record holds every changed
// pixel once, in pixel order, with its value before; the changed rectangle
// bounds them; undo brings the marks back exactly.
TEST(StrokeRecordTest, NewMarksOverManyBandsAreRecordedInPixelOrderAndUndoneExactly) {
  struct marksCase {
    const char* what;
    int every;        // a mark on every `every`th pixel before
    int newEvery;     // the new marks: red on every `newEvery`th, 0 for none at all
    unsigned threads;
  };
  const marksCase cases[] = {
      {"a clear of sparse marks, one thread", 7, 0, 1},
      {"a clear of sparse marks, four threads", 7, 0, 4},
      {"a clear of dense marks (the whole overlay kept)", 2, 0, 4},
      {"new marks over old ones, four threads", 11, 13, 4},
      {"the same marks again: nothing changes", 9, 9, 4},
  };
  const int w = 701, h = 397, n = w * h;  // bands of 2^16 pixels at least: several
  for (const marksCase& c : cases) {
    SCOPED_TRACE(c.what);
    viewerIO io;
    io.threads = c.threads;
    channelImage image = greyImage(w, h);
    io.setImage(image);
    preferences prefs = {0.5};
    preferences* previous = fileprefs;
    fileprefs = &prefs;
    // Marks from the third row to the third last, in three colours.
    const unsigned char colours[] = {FL_GREEN, FL_BLUE, FL_YELLOW};
    for (int i = 3 * w; i < n - 3 * w; i += c.every) io.setPixelInOverlay(i, colours[i % 3]);
    io.applyImageParameters(0, 0, 0, true);
    const std::vector<unsigned char> old = io.marks.overlay;
    std::vector<unsigned char> wanted((size_t)n, 0);
    if (c.newEvery)
      for (int i = 3 * w; i < n - 3 * w; i += c.newEvery) wanted[i] = old[i] ? old[i] : FL_RED;
    std::vector<int> changed;
    for (int i = 0; i < n; i++)
      if (wanted[i] != old[i]) changed.push_back(i);
    const size_t steps = io.marks.strokes.size();
    io.picture.takeChanges();
    std::vector<unsigned char> values = wanted;
    io.marks.setMarks(values);
    EXPECT_EQ(io.marks.overlay, wanted);
    if (changed.empty()) {
      EXPECT_EQ(io.marks.strokes.size(), steps);
    } else {
      ASSERT_EQ(io.marks.strokes.size(), steps + 1);
      const strokeRecord& step = io.marks.strokes.back();
      if (step.whole()) {
        EXPECT_EQ(step.before, old);
      } else {
        EXPECT_EQ(step.pixels, changed);
        std::vector<unsigned char> before;
        for (int i : changed) before.push_back(old[i]);
        EXPECT_EQ(step.before, before);
        EXPECT_EQ(io.picture.changedTop, changed.front() / w);
        EXPECT_EQ(io.picture.changedBottom, changed.back() / w);
        int left = w, right = -1;
        for (int i : changed) left = std::min(left, i % w), right = std::max(right, i % w);
        EXPECT_EQ(io.picture.changedLeft, left);
        EXPECT_EQ(io.picture.changedRight, right);
      }
      ASSERT_TRUE(io.marks.undoStroke());
      EXPECT_EQ(io.marks.overlay, old);
    }
    fileprefs = previous;
  }
}

class ViewerStrokeTest : public computedPlotFixture {
protected:
  void event(int what, double x, double y) {
    pointAt(x, y);
    plot()->handle(what);
  }
  void pressAndDrag(double x, double y) {
    event(FL_PUSH, x, y);
    event(FL_DRAG, x + 3, y + 1);
    event(FL_DRAG, x + 6, y + 2);
  }
  // Keys as the toolkit dispatches them, not to a widget that the pointer
  // last entered, with the text the key types: a shortcut also matches the
  // text, and an earlier test's "+" would zoom instead.
  void escape() {
    Fl::belowmouse(0);
    Fl::e_keysym = FL_Escape, Fl::e_state = 0;
    Fl::e_text = (char*)"\033", Fl::e_length = 1;
    Fl::handle(FL_SHORTCUT, dialog()->window);
  }
  void controlZ() {
    Fl::belowmouse(0);
    Fl::e_keysym = 'z', Fl::e_state = FL_CTRL;
    Fl::e_text = (char*)"\032", Fl::e_length = 1;
    Fl::handle(FL_SHORTCUT, window);
    Fl::e_state = 0;
  }
  void showDialog() {
    dialog()->show();
    dialog()->window->wait_for_expose();
    Fl::check();
  }

  // The screen pixels of the main view that differ from a fresh compose of
  // the overlay, after everything asked of the toolkit is drawn. A stroke
  // under way need not show before its release: while the button is held a
  // pixel it wrote may also show as it was.
  int wrongOnScreen(bool buttonHeld = false) {
    Fl::flush();
    channelImage copy = io.image;
    viewerIO fresh, before;
    std::vector<unsigned char> beforeDisplay;
    if (buttonHeld) {
      before.setImage(copy);
      before.marks.overlay = io.marks.overlay;
      for (size_t i = 0; i < io.marks.stroke.size(); i++)
        before.marks.overlay[io.marks.stroke.pixels[i]] = io.marks.stroke.before[i];
      composeDisplay(before, prefs.transparency, beforeDisplay);
      copy = io.image;
    }
    fresh.setImage(copy);
    fresh.marks.overlay = io.marks.overlay;
    const std::vector<unsigned char> freshDisplay = composedDisplay(fresh, prefs.transparency);
    imageView* view = window->view;
    int ox, oy;
    view->imageOrigin(ox, oy);
    const int dw = (int)ceil(io.image.width * view->scale() - 1e-9);
    const int dh = (int)ceil(io.image.height * view->scale() - 1e-9);
    window->make_current();
    unsigned char* shown = fl_read_image(0, ox, oy, dw, dh);
    int wrong = 0;
    for (int j = 0; j < dh; j++)
      for (int i = 0; i < dw; i++) {
        const size_t pixel = (size_t)view->pixelAt(ox + i, oy + j) * 3;
        const unsigned char* got = shown + ((size_t)j * dw + i) * 3;
        wrong += memcmp(got, &freshDisplay[pixel], 3) != 0 &&
                 (!buttonHeld || memcmp(got, &beforeDisplay[pixel], 3) != 0);
      }
    delete[] shown;
    return wrong;
  }
  // The plot's points whose colour is not their pixel's mark.
  int wrongInPlot() {
    if (!plot()) return 0;
    int wrong = 0;
    for (const BHPoint& p : plot()->points) {
      unsigned char mark = io.marks.overlay[p.pixelIndex];
      wrong += p.colour != (isMark(mark) ? mark : FL_BLACK);
    }
    return wrong;
  }
  int marked() {
    int n = 0;
    for (unsigned char v : io.marks.overlay) n += isMark(v);
    return n;
  }
  // Undo until there is nothing to undo; the number of strokes taken back.
  int undoAll() {
    for (int n = 0;; n++) {
      window->setStatus("");
      window->undoStroke();
      if (window->statusText == "Nothing to undo.") return n;
    }
  }
};

TEST_F(ViewerStrokeTest, WhateverEndsAStrokeCommitsItShownAndUndoable) {
  const std::string saved = "/tmp/bivhist-strokes-" + std::to_string(getpid()) + ".tif";
  const std::string other = "/tmp/bivhist-strokes-" + std::to_string(getpid()) + ".ppm";
  FILE* f = fopen(other.c_str(), "wb");
  fputs("P6\n4 3\n255\n", f);
  for (int i = 0; i < 36; i++) fputc(i * 7, f);
  fclose(f);
  struct Case {
    const char* what;
    std::function<void()> end;
    bool undoesIt;  // the end takes the stroke under way back
    int strokesLeft;
  } cases[] = {
      {"the release", [&] { event(FL_RELEASE, 211, 62); }, false, 2},
      {"Escape during the drag", [&] { escape(); }, false, 2},
      {"the window manager's close", [&] { dialog()->window->do_callback(); }, false, 2},
      {"Dismiss", [&] { dismissbutton_cb(0, dialog()); }, false, 2},
      {"Compute", [&] { computebivhist_cb(0, dialog()); }, false, 2},
      {"Save marks", [&] { window->saveMarks(saved.c_str()); }, false, 2},
      {"a file that does not open", [&] { window->openImage("/nonexistent/a.tif"); }, false, 2},
      {"Ctrl+Z in the main window", [&] { controlZ(); }, true, 1},
      // Undone whole, the clear gives back both strokes, which undo then.
      {"Clear marks", [&] { window->clearMarks(); }, false, 3},
      {"another image", [&] { window->openImage(other.c_str()); }, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!dialog()->window->shown()) showDialog();
    // An earlier stroke in red, then one under way in blue over part of it.
    ((Fl_Choice*)dialog()->colourChoice)->value(0);
    pressAndDrag(200, 58);
    event(FL_RELEASE, 206, 60);
    const std::vector<unsigned char> before = io.marks.overlay;
    ASSERT_GT(marked(), 0);
    ((Fl_Choice*)dialog()->colourChoice)->value(3);
    pressAndDrag(205, 60);
    ASSERT_NE(io.marks.overlay, before);
    c.end();
    EXPECT_EQ(wrongOnScreen(), 0);
    EXPECT_EQ(wrongInPlot(), 0);
    if (c.undoesIt) {
      EXPECT_EQ(io.marks.overlay, before);
    }
    EXPECT_EQ(undoAll(), c.strokesLeft);
    EXPECT_EQ(marked(), 0);
    EXPECT_EQ(wrongOnScreen(), 0);
    EXPECT_EQ(wrongInPlot(), 0);
  }
  unlink(saved.c_str());
  unlink(other.c_str());
}

unsigned envNumber(const char* name, unsigned fallback) {
  const char* v = getenv(name);
  return v && *v ? (unsigned)strtoul(v, 0, 10) : fallback;
}

// Random presses, drags, releases, Escapes, undos, computes, clears, saves
// and images opened, in any order: after every step the screen shows a fresh
// compose of the overlay and the plot its marks, and undoing everything
// leaves no mark.
TEST_F(ViewerStrokeTest, StormOfStrokesKeepsOverlayPictureAndHistoryInAgreement) {
  const unsigned seed = envNumber("BIVHIST_STORM_SEED", 20261223);
  const unsigned steps = envNumber("BIVHIST_STORM_STEPS", 400);
  SCOPED_TRACE("BIVHIST_STORM_SEED=" + std::to_string(seed));
  std::mt19937 rng(seed);
  const std::string base = "/tmp/bivhist-storm-" + std::to_string(getpid());
  const std::string images[] = {base + "-a.ppm", base + "-b.ppm"}, saved = base + ".tif";
  for (int k = 0; k < 2; k++) {
    FILE* f = fopen(images[k].c_str(), "wb");
    int w = 60 - 17 * k, h = 40 + 9 * k;
    fprintf(f, "P6\n%d %d\n255\n", w, h);
    for (int i = 0; i < w * h * 3; i++) fputc((int)(rng() % 8) * 30, f);
    fclose(f);
  }
  bool pressed = false;
  bool dropped = false;  // the history's bound let strokes go since the image opened
  for (unsigned step = 0; step < steps; step++) {
    const int op = rng() % 40;
    const bool canPress = dialog()->window->shown() && plot() && !plot()->points.empty();
    std::string what;
    bool opened = false;
    if (op < 24 && canPress) {
      int event = op < 5 ? FL_PUSH : op < 20 ? FL_DRAG : FL_RELEASE;
      if (!pressed) event = FL_PUSH;
      Fl::e_x = plot()->x() - 20 + (int)(rng() % (plot()->w() + 40));
      Fl::e_y = plot()->y() - 20 + (int)(rng() % (plot()->h() + 40));
      plot()->handle(event);
      pressed = event != FL_RELEASE;
      what = "event " + std::to_string(event);
    } else if (op == 24) {
      escape(), what = "Escape";
    } else if (op == 25) {
      if (rng() % 2) dialog()->window->do_callback(), what = "window manager's close";
      else dismissbutton_cb(0, dialog()), what = "Dismiss";
    } else if (op < 28) {
      if (!dialog()->window->shown()) showDialog();
      what = "show the dialog";
    } else if (op < 30) {
      controlZ(), what = "Ctrl+Z";
    } else if (op == 30) {
      computebivhist_cb(0, dialog()), what = "compute";
    } else if (op == 31) {
      window->clearMarks(), what = "clear";
    } else if (op == 32) {
      opened = window->openImage(rng() % 4 ? images[rng() % 2].c_str() : "/nonexistent/a.tif");
      what = opened ? "open" : "open a file that does not open";
    } else if (op == 33) {
      window->saveMarks(saved.c_str()), what = "save";
    } else if (op == 34) {
      dialog()->paintButton->value(rng() % 3 != 0);
      ((Fl_Choice*)dialog()->colourChoice)->value(rng() % 6);
      dialog()->penWidthOutput->value(rng() % 30);
      what = "brush";
    } else if (op == 35) {
      dialog()->transparencyRoller->value((rng() % 11) / 10.0);
      settransparency_cb((Fl_Roller*)dialog()->transparencyRoller, dialog());
      what = "transparency";
    } else if (op == 36) {
      undoAll();
      what = "undo everything";
      if (!dropped) {
        ASSERT_EQ(marked(), 0) << "step " << step;
      }
    } else {
      Fl::flush(), what = "draw";
    }
    // A plot made again, or a hidden dialog, gets no more of the press.
    if ((op >= 24 && op <= 25) || (op >= 28 && op <= 31) || (op == 32 && opened) || op == 36)
      pressed = false;
    if (op == 32 && opened) dropped = false;
    if (io.marks.strokes.size() >= marksStore::undoLevels) dropped = true;
    SCOPED_TRACE("step " + std::to_string(step) + ": " + what);
    ASSERT_EQ(wrongOnScreen(pressed), 0);
    ASSERT_EQ(wrongInPlot(), 0);
  }
  if (pressed) plot()->handle(FL_RELEASE);
  undoAll();
  if (!dropped) {
    EXPECT_EQ(marked(), 0);
  }
  EXPECT_EQ(wrongOnScreen(), 0);
  for (const std::string& path : images) unlink(path.c_str());
  unlink(saved.c_str());
}

}  // namespace
