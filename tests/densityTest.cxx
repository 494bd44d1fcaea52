// The shaded plot: its counts are those of the point draw's mapping for any
// number of threads, the window shows them on the scale with the painted
// points over them, the brush leaves no stale dot behind, and with the
// toggle off the plot draws and paints exactly as without one.
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Valuator.H>
#include <FL/Fl_Window.H>

#include "tests/recordingDriver.h"
#include "tests/dialogFixture.h"
#include "view/bivHistBox.h"
#include "view/densityCount.h"
#include "view/densityScale.h"

namespace {

// Point by point, the mapping as the point draw's replay in the draw tests
// writes it, with the shading's jitter.
densityCount bruteForce(const bivHistBox& v) {
  densityCount c;
  c.left = v.clipX, c.top = v.clipY, c.width = v.clipW, c.height = v.clipH;
  c.counts.assign((size_t)c.width * c.height, 0);
  c.painted.assign(c.counts.size(), 0);
  for (size_t i = 0; i < v.points.size(); i++) {
    const BHPoint& p = v.points[i];
    double fx, fy;
    densityJitter(i, fx, fy);
    double px = (v.w() - v.xCorrection) * ((p.x - v.minX) / (v.maxX - v.minX)) + v.x() + fx * v.xCorrection;
    double py = (v.h() - v.yCorrection) * (1 - (p.y - v.minY) / (v.maxY - v.minY)) + v.y() + fy * v.yCorrection;
    if (!(fabs(px) < 2e9 && fabs(py) < 2e9)) continue;
    int column = (int)px - c.left, row = (int)py - c.top;
    if (column < 0 || column >= c.width || row < 0 || row >= c.height) continue;
    size_t cell = (size_t)row * c.width + column;
    if (p.colour == FL_BLACK) c.counts[cell]++;
    else c.painted[cell] = (uint32_t)(i + 1);
  }
  c.maximum = *std::max_element(c.counts.begin(), c.counts.end());
  return c;
}

// Clusters and a sprinkle over the range, a tenth painted, a few NaN.
std::vector<BHPoint> randomPoints(int n, bool integer, double range, unsigned seed) {
  std::mt19937 generator(seed);
  std::normal_distribution<double> around(0.3 * range, 0.08 * range);
  std::uniform_real_distribution<double> anywhere(0, range);
  std::vector<BHPoint> points;
  for (int i = 0; i < n; i++) {
    double x = i % 3 ? around(generator) : anywhere(generator);
    double y = i % 3 ? around(generator) : anywhere(generator);
    x = std::min(range, std::max(0.0, x)), y = std::min(range, std::max(0.0, y));
    if (integer) x = floor(x), y = floor(y);
    if (i % 97 == 5) y = NAN;
    points.push_back(makePoint(x, y, i, i % 10 == 0 ? 1 + i % 6 : FL_BLACK));
  }
  return points;
}

class DensityTest : public dialogFixture {
protected:
  void SetUp() {
    dialogFixture::SetUp();
    bh->densityButton = new Fl_Check_Button(430, 400, 100, 20, "Density");
    bh->window->add(bh->densityButton);
    showAndWait(bh);
  }
  void shading(bool on) {
    bh->densityButton->value(on);
    densitybutton_cb(bh->densityButton, bh);
  }
  // The window's flush, as after an event.
  void redrawWindow() {
    bh->window->redraw();
    Fl::flush();
  }
  std::vector<unsigned char> shown(const bivHistBox* v) {
    bh->window->make_current();
    unsigned char* rgb = fl_read_image(0, v->x(), v->y(), v->w(), v->h());
    std::vector<unsigned char> pixels(rgb, rgb + (size_t)v->w() * v->h() * 3);
    delete[] rgb;
    return pixels;
  }
};

// No window: the count runs on threads, and ThreadSanitizer runs it too.
class densityCountTest : public dialogFixture {};

// WCAG's contrast of two sRGB greys: 1 for the same, 21 for black on white.
double contrast(unsigned char a, unsigned char b) {
  auto luminance = [](unsigned char v) {
    double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : pow((c + 0.055) / 1.055, 2.4);
  };
  double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A pixel of one point shows against the white plot, whatever the most at a
// pixel; the greys darken from there to black, each step no lighter.
TEST(DensityScaleTest, ALonePointShowsAgainstTheWhite) {
  for (uint32_t most : {1u, 2u, 1000u, 4000000000u}) {
    const densityScale scale(most);
    unsigned char one[3], none[3];
    scale.shade(1, one);
    scale.shade(0, none);
    EXPECT_EQ(none[0], 255);
    EXPECT_GE(contrast(one[0], 255), 1.9) << "one point of " << most << " is grey " << (int)one[0];
  }
  EXPECT_EQ(densityScale::grey(densityScale::levels - 1), 0);
  for (int k = 1; k < densityScale::levels; k++)
    EXPECT_LE(densityScale::grey(k), densityScale::grey(k - 1)) << k;
}

TEST_F(densityCountTest, CountsAreThoseOfThePointDrawsMappingOnAnyNumberOfThreads) {
  struct Case {
    const char* what;
    bool integer;
    double range;
    int x, y, w, h;  // the view, as zoom and scroll leave it; w 0: as computed
  } cases[] = {
      {"integer, fitted", true, 40, 0, 0, 0, 0},
      {"floating, fitted", false, 1, 0, 0, 0, 0},
      {"integer, zoomed in twice and scrolled", true, 40, -300, -900, 1584, 1584},
      {"floating, zoomed in and scrolled", false, 1, -250, -500, 792, 792},
      {"integer, zoomed out", true, 40, 101, 101, 198, 198},
  };
  const unsigned threads[] = {1, 2, 3, 8};
  for (const Case& c : cases) {
    bivHistBox* view = compute(randomPoints(3000, c.integer, c.range, 7), 0, c.range, 0, c.range);
    if (c.w) view->resize(c.x, c.y, c.w, c.h);
    // The viewport and the corrections as a draw records them.
    view->clipX = bh->scroll->x(), view->clipY = bh->scroll->y();
    view->clipW = bh->scroll->w(), view->clipH = bh->scroll->h();
    view->workoutCorrection();
    const densityCount expected = bruteForce(*view);
    ASSERT_GT(expected.maximum, 1u) << c.what;
    for (unsigned t : threads) {
      densityCount counted;
      countDensity(*view, densityPlan{t, 100}, counted);
      EXPECT_EQ(counted.left, expected.left) << c.what;
      EXPECT_EQ(counted.width, expected.width) << c.what;
      EXPECT_TRUE(counted.counts == expected.counts) << c.what << ", " << t << " threads";
      EXPECT_TRUE(counted.painted == expected.painted) << c.what << ", " << t << " threads";
      EXPECT_EQ(counted.maximum, expected.maximum) << c.what << ", " << t << " threads";
    }
  }
}

// Read back from the window: white where nothing fell, the scale's grey of
// each count, and a painted point's own colour over whatever shares its pixel.
TEST_F(DensityTest, TheWindowShowsTheCountsShadedAndPaintedPointsInTheirColours) {
  shading(true);
  bivHistBox* view = compute(randomPoints(4000, true, 60, 3), 0, 60, 0, 60);
  redrawWindow();
  const densityCount counts = bruteForce(*view);
  EXPECT_EQ(view->densityMaximum, counts.maximum);
  const densityScale scale(counts.maximum);
  std::vector<unsigned char> expected;
  int white = 0, painted = 0, grey = 0;
  for (int py = view->y(); py < view->y() + view->h(); py++)
    for (int px = view->x(); px < view->x() + view->w(); px++) {
      size_t cell = (size_t)(py - counts.top) * counts.width + (px - counts.left);
      unsigned char rgb[3];
      if (counts.painted[cell]) {
        Fl::get_color((Fl_Color)view->points[counts.painted[cell] - 1].colour, rgb[0], rgb[1], rgb[2]);
        painted++;
      } else {
        scale.shade(counts.counts[cell], rgb);
        (counts.counts[cell] ? grey : white)++;
        if (!counts.counts[cell]) {
          EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 3 * 255);
        }
      }
      expected.insert(expected.end(), rgb, rgb + 3);
    }
  EXPECT_GT(white, 0);
  EXPECT_GT(painted, 100);
  EXPECT_GT(grey, 1000);
  std::vector<unsigned char> pixels = shown(view);
  int differing = 0;
  for (size_t i = 0; i < pixels.size(); i++) differing += pixels[i] != expected[i];
  EXPECT_EQ(differing, 0);
}

// Each brush event draws its rectangle again, on the scale the rest of the
// plot shows: painted points show in their colour at once, and erased ones
// go back into the shading rather than stay black dots over it. The
// release sets the scale from the counts the stroke left.
TEST_F(DensityTest, TheBrushLeavesThePlotAsAFullRedrawShowsIt) {
  shading(true);
  bivHistBox* view = compute(randomPoints(20000, true, 60, 11), 0, 60, 0, 60);
  for (BHPoint& p : view->points) p.colour = FL_BLACK;
  redrawWindow();
  const std::vector<unsigned char> unpainted = shown(view);
  const uint32_t unpaintedMaximum = view->densityMaximum;
  bh->penWidthOutput->value(20);
  // Over the densest cluster, so that painting lowers the maximum.
  const int cx = view->x() + (int)(0.3 * view->w()), cy = view->y() + (int)(0.7 * view->h());
  for (int paint : {1, 0}) {  // red, then erasing
    const char* what = paint ? "painting" : "erasing";
    bh->paintButton->value(paint);
    Fl::e_x = cx, Fl::e_y = cy;
    view->handle(FL_PUSH);
    Fl::e_x = cx + 15, Fl::e_y = cy - 8;
    view->handle(FL_DRAG);
    Fl::flush();
    const std::vector<unsigned char> afterStroke = shown(view);
    redrawWindow();
    EXPECT_TRUE(afterStroke == shown(view)) << what;
    int red = 0;
    for (size_t i = 0; i < afterStroke.size(); i += 3)
      red += afterStroke[i] == 255 && afterStroke[i + 1] == 0 && afterStroke[i + 2] == 0;
    EXPECT_EQ(red > 100, paint == 1) << what;
    view->handle(FL_RELEASE);
    Fl::flush();
    EXPECT_EQ(view->densityMaximum, bruteForce(*view).maximum) << what;
    if (paint) {
      EXPECT_LT(view->densityMaximum, unpaintedMaximum);
    }
  }
  EXPECT_TRUE(shown(view) == unpainted);
}

// Each event keeps the count the last draw made up to date point by point,
// so that it stays the count a whole draw makes, and shows what changed by
// one image and nothing else: no point drawn, no redraw asked for. Strokes
// paint, paint over the paint in another colour, and erase across the edge
// of what was painted, where a pixel keeps painted points after the one it
// showed is erased; on cells of several pixels, on values many to a pixel,
// on floating data, and zoomed in with the viewport's scrollbars shown.
TEST_F(DensityTest, ABrushEventShowsByOneImageTheShadingAWholeDrawShows) {
  struct Case {
    const char* what;
    bool integer;
    double range;
    bool zoomed;
    bool sharedPixels;  // painted points share pixels with others the eraser misses
  } cases[] = {
      {"cells of several pixels", true, 60, false, false},
      {"values many to a pixel", true, 3000, false, true},
      {"floating data", false, 1, false, true},
      {"zoomed in and scrolled", true, 3000, true, false},
  };
  struct Event {
    int paint;  // a colour's place in the menu; -1 erases
    double fx, fy;  // where, as a share of the viewport
    int what;
    bool changes;  // the brush reaches points that change
  } events[] = {
      {0, 0.25, 0.65, FL_PUSH, true}, {0, 0.3, 0.7, FL_DRAG, true}, {0, 0.35, 0.72, FL_RELEASE, false},
      {3, 0.32, 0.68, FL_PUSH, true}, {3, 0.36, 0.7, FL_DRAG, true}, {3, 0.36, 0.7, FL_RELEASE, false},
      {-1, 0.2, 0.6, FL_PUSH, true}, {-1, 0.27, 0.66, FL_DRAG, true},
      {-1, 0.9, 0.1, FL_DRAG, false}, {-1, 0.9, 0.1, FL_RELEASE, false},
  };
  shading(true);
  bh->penWidthOutput->value(25);
  for (const Case& c : cases) {
    bivHistBox* view = compute(randomPoints(150000, c.integer, c.range, 13), 0, c.range, 0, c.range);
    for (BHPoint& p : view->points) p.colour = FL_BLACK;
    if (c.zoomed) bh->enlargeHisto(), bh->enlargeHisto();
    redrawWindow();
    Fl_Scroll* s = bh->scroll;
    int sx = s->x(), sy = s->y(), sw = s->w(), sh = s->h();
    if (s->scrollbar.visible()) sw = s->scrollbar.x() - sx;
    if (s->hscrollbar.visible()) sh = s->hscrollbar.y() - sy;
    ASSERT_EQ(s->scrollbar.visible() != 0, c.zoomed) << c.what;
    int lostShown = 0;
    for (const Event& e : events) {
      SCOPED_TRACE(std::string(c.what) + ", event " + std::to_string(&e - events));
      bh->paintButton->value(e.paint >= 0);
      if (e.paint >= 0) ((Fl_Choice*)bh->colourChoice)->value(e.paint);
      Fl::e_x = sx + (int)(e.fx * sw), Fl::e_y = sy + (int)(e.fy * sh);
      std::vector<uint32_t> paintedBefore = view->shading.painted;
      recordingDriver recorder;
      view->handle(e.what);
      recorder.stop();
      if (e.what == FL_RELEASE) {
        Fl::flush();  // the scale set anew, and the whole plot drawn on it
        continue;
      }
      int images = 0, points = 0;
      for (const drawCall& d : recorder.calls) images += d.what == drawCall::IMAGE, points += d.what == drawCall::POINT;
      EXPECT_EQ(images, e.changes ? 1 : 0);
      EXPECT_EQ(points, 0);
      EXPECT_EQ(view->damage(), 0);
      const densityCount whole = bruteForce(*view);
      EXPECT_TRUE(view->shading.counts == whole.counts);
      EXPECT_TRUE(view->shading.painted == whole.painted);
      for (size_t i = 0; i < whole.painted.size(); i++)
        lostShown += paintedBefore[i] && whole.painted[i] && whole.painted[i] != paintedBefore[i] &&
                     view->points[paintedBefore[i] - 1].colour == FL_BLACK;
      bh->window->make_current();
      unsigned char* event = fl_read_image(0, sx, sy, sw, sh);
      redrawWindow();
      unsigned char* redrawn = fl_read_image(0, sx, sy, sw, sh);
      EXPECT_EQ(memcmp(event, redrawn, (size_t)sw * sh * 3), 0);
      delete[] event;
      delete[] redrawn;
    }
    if (c.sharedPixels) {
      EXPECT_GT(lostShown, 0) << c.what << ": no pixel showed another painted point once its own was erased";
    }
  }
}

// With the toggle there but off, a draw and a stroke make the same calls,
// draw the same random jitter, write the same overlay and trace the same
// lines as with no toggle at all, before and after it has been on.
TEST_F(DensityTest, OffDrawsAndPaintsExactlyAsWithoutTheToggle) {
  auto session = [&](Fl_Button* toggle) {
    bh->densityButton = toggle;
    bivHistBox* view = compute(randomPoints(3000, true, 40, 5), 0, 40, 0, 40);
    host.overlayWrites.clear();
    traceLog.clear();
    recordingDriver recorder;
    bh->window->make_current();
    srandom(9);
    view->draw();
    Fl::e_x = view->x() + 100, Fl::e_y = view->y() + 250;
    view->handle(FL_PUSH);
    recorder.stop();
    std::string calls;
    for (const drawCall& c : recorder.calls)
      calls += std::to_string(c.what) + " " + std::to_string(c.a) + " " + std::to_string(c.b) + ";";
    for (const auto& w : host.overlayWrites) calls += std::to_string(w.first) + "=" + std::to_string(w.second) + ";";
    return calls + traceLog + std::to_string(random());
  };
  Fl_Button* toggle = bh->densityButton;
  const std::string without = session(0);
  EXPECT_EQ(session(toggle), without);
  shading(true);
  EXPECT_NE(session(toggle), without);
  shading(false);
  EXPECT_EQ(session(toggle), without);
  EXPECT_EQ(bh->histoBox->densityMaximum, 0u);
}

}  // namespace
