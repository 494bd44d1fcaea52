// Undo, Clear marks and marks opened without a compute: the plot's points
// take their colours from the overlay again, point for point what a fresh
// compute gives them, the picture is what a whole compose makes, the plot
// keeps its zoom and scroll, and only where changed points lie is drawn again.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Valuator.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include "dialog/bivhist.h"
#include "host/host.h"
#include "tests/viewerFixture.h"
#include "view/bivHistBox.h"
#include "view/pointSort.h"
#include "viewer/files/imageFiles.h"
#include "viewer/store/plotColours.h"
#include "tests/composedPicture.h"
#include "viewer/store/viewerIO.h"
#include "viewer/windows/imageView.h"
#include "viewer/windows/pixelPoints.h"
#include "viewer/windows/viewerWindow.h"

namespace {

class UndoPlotTest : public computedPlotFixture {
protected:
  // A press and two drags of the real brush from the data value (x, y),
  // and the release; `colour` 0 erases.
  void brushStroke(double x, double y, int colour, int pen) {
    dialog()->paintButton->value(colour != 0);
    if (colour) ((Fl_Choice*)dialog()->colourChoice)->value(colour - 1);
    dialog()->penWidthOutput->value(pen);
    pointAt(x, y);
    plot()->handle(FL_PUSH);
    pointAt(x + 3, y + 1);
    plot()->handle(FL_DRAG);
    pointAt(x + 6, y + 2);
    plot()->handle(FL_DRAG);
    plot()->handle(FL_RELEASE);
    Fl::flush();
  }
  std::vector<long> plotColours() { return coloursByPixel(plot()->points, io.marks.overlay.size()); }
  // The main view shows what a whole compose of the overlay makes.
  bool pictureIsWholeCompose() {
    Fl::flush();
    viewerIO fresh;
    channelImage copy = io.image;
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
        wrong += memcmp(shown + ((size_t)j * dw + i) * 3, &freshDisplay[pixel], 3) != 0;
      }
    delete[] shown;
    return wrong == 0;
  }
  // The plot's viewport as the screen shows it.
  std::vector<unsigned char> plotOnScreen() {
    Fl::flush();
    bivHistBox* p = plot();
    dialog()->window->make_current();
    unsigned char* rgb = fl_read_image(0, p->clipX, p->clipY, p->clipW, p->clipH);
    std::vector<unsigned char> shown(rgb, rgb + (size_t)p->clipW * p->clipH * 3);
    delete[] rgb;
    return shown;
  }
  // Screen pixels in a paint's colour that no point has now: a point whose
  // colour changed and was not drawn again.
  int staleColoursShown() {
    std::vector<size_t> having(256, 0);
    for (const BHPoint& p : plot()->points) having[p.colour & 255]++;
    const std::vector<unsigned char> shown = plotOnScreen();
    int stale = 0;
    for (int c = 1; c <= 6; c++) {
      if (having[c]) continue;
      unsigned char r, g, b;
      Fl::get_color((Fl_Color)c, r, g, b);
      for (size_t i = 0; i < shown.size(); i += 3)
        stale += shown[i] == r && shown[i + 1] == g && shown[i + 2] == b;
    }
    return stale;
  }
  struct geometry {
    int x, y, w, h, scrollX, scrollY;
    bool operator==(const geometry& o) const {
      return x == o.x && y == o.y && w == o.w && h == o.h && scrollX == o.scrollX &&
             scrollY == o.scrollY;
    }
  };
  geometry plotGeometry() {
    return geometry{plot()->x(), plot()->y(), plot()->w(), plot()->h(),
                    dialog()->scroll->xposition(), dialog()->scroll->yposition()};
  }
};

// The demo's three clusters of red and green, and the values between them.
const double places[][2] = {{200, 60}, {60, 200}, {120, 120}, {205, 62}, {70, 190}};

TEST_F(UndoPlotTest, AfterStrokesUndosClearsAndMarksOpenedThePlotIsAFreshComputesAndKeepsItsZoom) {
  const std::string mask = "/tmp/bivhist-undoplot-" + std::to_string(getpid()) + ".tif";
  std::mt19937 rng(20261223);
  {
    // A mask of marks in bands of pixels, in every paint.
    std::vector<unsigned char> values(io.marks.overlay.size(), 0);
    for (size_t i = 0; i < values.size(); i++) values[i] = (i / 997) % 3 ? 0 : 1 + (i / 3001) % 6;
    std::string error;
    ASSERT_TRUE(saveMaskTiff(mask.c_str(), io.image.width, io.image.height, values.data(), "",
                             io.image.georeferencing, error))
        << error;
  }
  dialog()->enlargeHisto();
  dialog()->scroll->scroll_to(dialog()->scroll->xposition() + 37, dialog()->scroll->yposition() + 21);
  Fl::flush();
  for (int step = 0; step < 60; step++) {
    const int op = rng() % 10;
    const geometry before = plotGeometry();
    std::string what;
    if (op < 5) {
      const double* at = places[rng() % 5];
      brushStroke(at[0], at[1], rng() % 7, 2 + rng() % 16);
      what = "stroke";
    } else if (op < 8) {
      window->undoStroke(), what = "undo";
    } else if (op == 8) {
      window->clearMarks(), what = "clear";
    } else {
      what = "marks opened";
      ASSERT_TRUE(window->openMarks(mask.c_str()));
    }
    SCOPED_TRACE("step " + std::to_string(step) + ": " + what);
    ASSERT_EQ(plotColours(), freshColours(io, 0, 1));
    ASSERT_TRUE(pictureIsWholeCompose());
    ASSERT_EQ(staleColoursShown(), 0);
    if (op >= 5) {
      ASSERT_TRUE(plotGeometry() == before);
    }
  }
  while (!io.marks.strokes.empty()) window->undoStroke();
  EXPECT_EQ(io.marks.valueCount[0], io.marks.overlay.size());
  EXPECT_EQ(plotColours(), freshColours(io, 0, 1));
  EXPECT_EQ(staleColoursShown(), 0);
  unlink(mask.c_str());
}

// The undo draws again the cells of the points that changed, and nothing
// else of the plot moves.
TEST_F(UndoPlotTest, AnUndoDrawsAgainOnlyWhereItsPointsLie) {
  brushStroke(200, 60, 1, 4);
  plot()->redraw();
  const std::vector<unsigned char> before = plotOnScreen();
  ASSERT_FALSE(io.marks.strokes.empty());
  std::vector<bool> stroked(io.marks.overlay.size(), false);
  for (int p : io.marks.strokes.back().pixels) stroked[p] = true;
  // The screen box of the stroke's points' cells, by the plot's own mapping.
  const bivHistBox* p = plot();
  double left = HUGE_VAL, right = -HUGE_VAL, top = HUGE_VAL, bottom = -HUGE_VAL;
  for (const BHPoint& q : p->points) {
    if (!stroked[q.pixelIndex]) continue;
    const double column = (p->w() - p->xCorrection) * (q.x - p->minX) / (p->maxX - p->minX) + p->x();
    const double row = (p->h() - p->yCorrection) * (1 - (q.y - p->minY) / (p->maxY - p->minY)) + p->y();
    left = fmin(left, column), right = fmax(right, column + p->xCorrection);
    top = fmin(top, row), bottom = fmax(bottom, row + p->yCorrection);
  }
  window->undoStroke();
  const std::vector<unsigned char> after = plotOnScreen();
  int inside = 0, outside = 0;
  for (int j = 0; j < p->clipH; j++)
    for (int i = 0; i < p->clipW; i++) {
      const size_t at = ((size_t)j * p->clipW + i) * 3;
      if (!memcmp(&before[at], &after[at], 3)) continue;
      const int sx = p->clipX + i, sy = p->clipY + j;
      // A pixel around for the rounding.
      const bool within = sx >= floor(left) - 1 && sx <= right + 1 && sy >= floor(top) - 1 &&
                          sy <= bottom + 1;
      (within ? inside : outside)++;
    }
  EXPECT_GT(inside, 0);
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(staleColoursShown(), 0);
}

channelImage floatImageWithGaps(int w, int h) {
  channelImage image;
  image.width = w, image.height = h;
  std::vector<float> a((size_t)w * h), b((size_t)w * h);
  for (size_t i = 0; i < a.size(); i++) {
    a[i] = (float)(i % 17) * 0.25f;
    b[i] = i % 29 == 0 ? NAN : i % 31 == 0 ? -9999.0f : (float)(i % 13) * 0.5f;
  }
  image.channels.push_back(a);
  image.channels.push_back(b);
  image.names = {"a", "b"};
  image.noData = {std::nullopt, -9999.0};
  return image;
}

// Undo whatever the plot is: of other channels than the inputs now name,
// of floats with pixels left out, not there, of the image before, or shaded.
TEST_F(UndoPlotTest, UndoFollowsWhateverThePlotIs) {
  struct Case {
    const char* what;
    std::function<void()> prepare;  // before the strokes
    bool computed;  // the plot computed after them, so that it shows them
    std::function<void()> thenInputs;
    int x, y;  // the channels undo leaves the plot of; -1 without a plot
  } cases[] = {
      {"a plot of channels 2 and 0, the inputs since changed",
       [&] { dialog()->xChannelInput->value("2"), dialog()->yChannelInput->value("0"); }, true,
       [&] { dialog()->xChannelInput->value("1"); }, 2, 0},
      {"a plot of floats with NaN and no-data pixels",
       [&] {
         channelImage image = floatImageWithGaps(300, 200);
         io.setImage(image);
       },
       true, [] {}, 0, 1},
      {"no plot",
       [&] {
         dialog()->scroll->remove(plot());
         delete plot();
         dialog()->histoBox = 0;
       },
       false, [] {}, -1, -1},
      {"a plot of the image before",
       [&] {
         channelImage image = floatImageWithGaps(100, 100);
         io.setImage(image);
       },
       false, [] {}, 0, 1},
      {"the plot shaded", [&] { dialog()->densityButton->value(1); }, true, [] {}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    channelImage demo;
    makeDemoImage(demo);
    io.setImage(demo);
    dialog()->xChannelInput->value("0"), dialog()->yChannelInput->value("1");
    dialog()->densityButton->value(0);
    dialog()->computeNewBH();
    Fl::flush();
    c.prepare();
    // Few enough pixels that their points are searched for.
    for (int s = 0; s < 2; s++) {
      for (size_t i = s * 5; i < io.marks.overlay.size(); i += 97 + 97 * s)
        io.setPixelInOverlay((int)i, 2 + s);
      io.applyImageParameters(0, 0, 0, true);
    }
    if (c.computed) dialog()->computeNewBH();
    Fl::flush();
    c.thenInputs();
    for (int undo = 0; undo < 2; undo++) {
      window->undoStroke();
      if (std::string(c.what) == "the plot shaded") {
        EXPECT_EQ(plot()->densityMaximum, 0u);  // the shading's scale set again
      }
      Fl::flush();
      EXPECT_TRUE(pictureIsWholeCompose());
      if (c.x < 0) continue;
      ASSERT_TRUE(plot());
      EXPECT_EQ(plotColours(), freshColours(io, c.x, c.y));
      for (const BHPoint& p : plot()->points) {
        ASSERT_EQ(p.x, io.image.value(c.x, p.pixelIndex));
        ASSERT_EQ(p.y, io.image.value(c.y, p.pixelIndex));
      }
    }
    EXPECT_EQ(io.marks.valueCount[0], io.marks.overlay.size());
  }
}

channelImage eightBitImage(int w, int h, int (*x)(int), int (*y)(int)) {
  std::vector<unsigned char> samples((size_t)w * h * 2);
  for (int i = 0; i < w * h; i++) samples[i * 2] = x(i), samples[i * 2 + 1] = y(i);
  channelImage image;
  image.setInterleaved(w, h, 2, samples.data());
  return image;
}

// The points of some pixels recoloured from the overlay, as a compute would
// colour them, whatever the pairs of values hold; the box holds what changed.
TEST(PlotColoursTest, ThePixelsPointsTakeTheColoursAComputeGivesThem) {
  struct Case {
    const char* what;
    channelImage image;
    size_t pixels;
    std::vector<int> outside;  // pixel numbers that are no pixel of the image
  } cases[] = {
      {"few pairs of values, each of many points",
       eightBitImage(400, 400, [](int i) { return i % 4; }, [](int i) { return (i / 7) % 3; }), 2000, {}},
      {"one pair of more points than one part of the scan",
       eightBitImage(600, 300, [](int i) { return i % 50 ? 0 : i % 7; }, [](int) { return 0; }), 2000, {}},
      {"floats, nearly every pair its own, with NaN and no-data pixels", floatImageWithGaps(300, 200), 800, {}},
      {"pixels enough to be searched for between threads",
       eightBitImage(1000, 600, [](int i) { return i % 251; }, [](int i) { return (i / 3) % 241; }), 9000, {}},
      {"more pixels than are searched for",
       eightBitImage(300, 300, [](int i) { return i % 200; }, [](int i) { return i % 201; }), 20000, {}},
      {"numbers that are no pixel",
       eightBitImage(100, 100, [](int i) { return i % 9; }, [](int i) { return i % 5; }), 100, {-5, 10000, 1 << 30}},
  };
  std::mt19937 rng(7);
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    viewerIO io;
    io.setImage(c.image);
    const size_t n = io.marks.overlay.size();
    for (size_t i = 0; i < n; i++) io.marks.overlay[i] = rng() % 3 ? 0 : 1 + rng() % 6;
    std::vector<BHPoint> points;
    double minX, minY, maxX, maxY;
    ASSERT_TRUE(io.subsetForBH(points, 0, 1, minX, minY, maxX, maxY));
    sortBHPoints(points.data(), points.data() + points.size());
    const std::vector<BHPoint> before = points;
    std::vector<int> pixels;
    std::vector<bool> taken(n, false);
    while (pixels.size() < c.pixels) {
      const int p = rng() % n;
      if (!taken[p]) taken[p] = true, pixels.push_back(p), io.marks.overlay[p] = rng() % 7;
    }
    pixels.insert(pixels.end(), c.outside.begin(), c.outside.end());
    const plotOfImage plot = {points, io.image, 0, 1, io.marks.overlay};
    const recolouredPoints changed = recolourPixels(plot, pixels);
    EXPECT_EQ(coloursByPixel(points, n), freshColours(io, 0, 1));
    recolouredPoints expected;
    for (size_t i = 0; i < points.size(); i++) {
      ASSERT_EQ(points[i].pixelIndex, before[i].pixelIndex);
      if (points[i].colour != before[i].colour) expected.take(points[i]);
    }
    EXPECT_GT(expected.count, 0u);
    EXPECT_EQ(changed.count, expected.count);
    EXPECT_EQ(changed.minX, expected.minX);
    EXPECT_EQ(changed.maxX, expected.maxX);
    EXPECT_EQ(changed.minY, expected.minY);
    EXPECT_EQ(changed.maxY, expected.maxY);

    // Every mark cleared: the overlay need not be read.
    std::fill(io.marks.overlay.begin(), io.marks.overlay.end(), 0);
    EXPECT_GT(recolourAll(plot, false).count, 0u);
    EXPECT_EQ(coloursByPixel(points, n), freshColours(io, 0, 1));
  }
}

// The map of each pixel's point recolours what the search and the pass
// recolour, reports the same box, is made anew for a new set of points,
// and refuses points that share a pixel.
TEST(PixelPointsTest, TheMappedPointsTakeTheColoursTheSearchGivesThem) {
  struct Case {
    const char* what;
    channelImage image;
    size_t pixels;
    std::vector<int> outside;  // pixel numbers that are no pixel of the image
  } cases[] = {
      {"bytes, few pairs of values", eightBitImage(400, 300, [](int i) { return i % 4; }, [](int i) { return (i / 7) % 3; }), 3000, {}},
      {"floats with NaN and no-data pixels, which have no point", floatImageWithGaps(300, 200), 20000, {}},
      {"numbers that are no pixel", eightBitImage(100, 100, [](int i) { return i % 9; }, [](int i) { return i % 5; }), 300, {-5, 10000, 1 << 30}},
  };
  std::mt19937 rng(11);
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    viewerIO io;
    io.setImage(c.image);
    const size_t n = io.marks.overlay.size();
    for (size_t i = 0; i < n; i++) io.marks.overlay[i] = rng() % 3 ? 0 : 1 + rng() % 6;
    bivHistBox plot(0, 0, 10, 10, 0);
    double minX, minY, maxX, maxY;
    ASSERT_TRUE(io.subsetForBH(plot.points, 0, 1, minX, minY, maxX, maxY));
    sortBHPoints(plot.points.data(), plot.points.data() + plot.points.size());
    plot.pointsMade = 1;
    pixelPoints map;
    for (int set = 0; set < 2; set++) {
      SCOPED_TRACE(set ? "a new set of points" : "the first set");
      if (set) {
        // The same points in another order, as another set.
        std::reverse(plot.points.begin(), plot.points.end());
        plot.pointsMade = 2;
      }
      std::vector<int> pixels;
      std::vector<bool> taken(n, false);
      while (pixels.size() < c.pixels) {
        const int p = rng() % n;
        if (!taken[p]) taken[p] = true, pixels.push_back(p), io.marks.overlay[p] = rng() % 7;
      }
      std::sort(pixels.begin(), pixels.end());
      pixels.insert(pixels.end(), c.outside.begin(), c.outside.end());
      std::vector<BHPoint> searched = plot.points;
      if (!set) sortBHPoints(searched.data(), searched.data() + searched.size());
      const plotOfImage of = {searched, io.image, 0, 1, io.marks.overlay};
      const recolouredPoints expected = set ? recolourAll(of, true) : recolourPixels(of, pixels);
      ASSERT_TRUE(map.follow(plot, n));
      const recolouredPoints changed = map.recolour(plot.points, pixels, io.marks.overlay);
      EXPECT_EQ(coloursByPixel(plot.points, n), freshColours(io, 0, 1));
      EXPECT_GT(changed.count, 0u);
      EXPECT_EQ(changed.count, expected.count);
      EXPECT_EQ(changed.minX, expected.minX);
      EXPECT_EQ(changed.maxX, expected.maxX);
      EXPECT_EQ(changed.minY, expected.minY);
      EXPECT_EQ(changed.maxY, expected.maxY);
    }
    // A point for a pixel that has one already: no map of the set.
    plot.points.push_back(plot.points.front());
    plot.pointsMade = 3;
    EXPECT_FALSE(map.follow(plot, n));
    EXPECT_FALSE(map.follow(plot, n));
  }
}

}  // namespace
