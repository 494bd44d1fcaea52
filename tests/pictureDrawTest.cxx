// The plot composed in memory and sent as one image shows what the points
// sent one by one show, pixel for pixel, and leaves random() where they
// leave it: for whole draws, exposes and scroll steps, and for the brush.
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>

#include <limits>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Valuator.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include "tests/dialogFixture.h"
#include "view/bivHistBox.h"

namespace {

enum dataKind { INTEGER, INTEGER_PAINTED, FLOATING, WIDEST, DENORMAL, ONE_VALUE, ONE_POINT };

// Clustered values over lo..hi, a few at (hi, lo), some painted in indexed and in red, green
// and blue colours, and points that are never drawn: NaN either way,
// infinite values.
std::vector<BHPoint> dataSet(dataKind kind, double& lo, double& hi) {
  const double M = std::numeric_limits<double>::max();
  lo = 0, hi = 60;
  if (kind == FLOATING) lo = -1, hi = 1;
  if (kind == WIDEST) lo = -M, hi = M;
  if (kind == DENORMAL) lo = -3e-320, hi = 3e-320;
  std::vector<BHPoint> points;
  if (kind == ONE_VALUE) {
    lo = hi = 5;
    for (int i = 0; i < 500; i++) points.push_back(makePoint(5, 5, i));
    return points;
  }
  if (kind == ONE_POINT) {
    points.push_back(makePoint(30, 30, 0, FL_RED));
    return points;
  }
  const BHPColour colours[] = {FL_BLACK, FL_RED, FL_BLUE, 3, FL_WHITE, 0x0AC81E00, FL_DARK_CYAN};
  unsigned state = 7;
  auto uniform = [&] { return ((state = state * 1664525u + 1013904223u) >> 8 & 0xffff) / 65536.0; };
  for (int i = 0; i < 20000; i++) {
    double fx = uniform(), fy = uniform();
    if (i % 3) fx = 0.4 + fx / 8, fy = 0.55 + fy / 10;
    double x = (double)(lo * (1 - fx) + hi * fx), y = (double)(lo * (1 - fy) + hi * fy);
    if (kind == INTEGER || kind == INTEGER_PAINTED) x = floor(x), y = floor(y);
    BHPColour colour = kind == INTEGER ? FL_BLACK : colours[i % 7];
    points.push_back(makePoint(x, y, i, colour));
  }
  for (int i = 0; i < 50; i++) points.push_back(makePoint(hi, lo, 20004 + i, colours[i % 7]));  // the far corner
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = HUGE_VAL;
  points.push_back(makePoint(lo, nan, 20000));
  points.push_back(makePoint(nan, hi, 20001));
  points.push_back(makePoint(lo, inf, 20002));
  points.push_back(makePoint(hi, -inf, 20003));
  return points;
}

enum geometry { FIT, ZOOMED_SCROLLED, ONE_PIXEL, FARTHEST };
enum region { WHOLE, EXPOSE, TWO_EXPOSES, SCROLL_STEP };

const char* dataName[] = {"integer", "integer, painted", "floating", "+-DBL_MAX", "denormals",
                          "one value", "one point"};
const char* geometryName[] = {"fitted", "zoomed 4x and scrolled", "a 1 x 1 view",
                              "zoomed to the 32767 bound, its far corner"};
const char* regionName[] = {"whole", "an expose", "two exposes", "a scroll step"};

class PictureDrawTest : public dialogFixture {
protected:
  void SetUp() {
    dialogFixture::SetUp();
    showAndWait(bh);
  }

  // The same start for either draw: a new dialog, whose scroll group has
  // neither a scrollbar nor a position of its own yet.
  bivHistBox* prepare(dataKind kind, geometry g, bool pointByPoint) {
    destroyTestDialog(bh);
    bh = makeTestDialog();
    showAndWait(bh);
    bh->scroll->resize(0, 0, g == ONE_PIXEL ? 5 : 400, g == ONE_PIXEL ? 5 : 400);
    double lo, hi;
    std::vector<BHPoint> points = dataSet(kind, lo, hi);
    bivHistBox* view = compute(points, lo, hi, lo, hi);
    view->drawPointByPoint = pointByPoint;
    view->picture.threads = 4;  // bands on several threads, even for these few points
    view->picture.pointsPerThread = 64;
    srandom(1);
    Fl::flush();
    int zoomIns = g == ZOOMED_SCROLLED ? 2 : g == FARTHEST ? 6 : 0;
    for (int i = 0; i < zoomIns; i++) bh->enlargeHisto(), Fl::flush();
    Fl_Scroll* s = bh->scroll;
    if (g == ZOOMED_SCROLLED) s->scroll_to(s->xposition() + 150, s->yposition() + 100), Fl::flush();
    if (g == FARTHEST) {
      s->scroll_to(s->xposition() + view->x() + view->w() - 380, s->yposition() + view->y() + view->h() - 380);
      Fl::flush();
    }
    return view;
  }

  std::vector<unsigned char> windowShows() {
    bh->window->make_current();
    const int W = bh->window->w(), H = bh->window->h();
    unsigned char* rgb = fl_read_image(0, 0, 0, W, H);
    std::vector<unsigned char> shown(rgb, rgb + (size_t)W * H * 3);
    delete[] rgb;
    return shown;
  }
};

struct outcome {
  std::vector<unsigned char> shown;
  long next;
  unsigned images;
  std::vector<std::pair<int, unsigned char>> overlay;
};

// An image stands for the points on a true-colour visual of 8 bits a
// primary, as Xvfb's default of 24 bits is; on others (16 bits, a colour
// map) the points are sent one by one.
bool imagesStandForPoints() {
  fl_open_display();
  return fl_visual->c_class == TrueColor && fl_visual->red_mask == 0xff0000 &&
         fl_visual->green_mask == 0xff00 && fl_visual->blue_mask == 0xff;
}

size_t differing(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  size_t n = 0;
  for (size_t i = 0; i < a.size(); i += 3) n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
  return n;
}

TEST_F(PictureDrawTest, TheImageShowsWhatThePointsShowAndRandomGoesOnAlike) {
  struct Case {
    dataKind data;
    geometry g;
    region r;
  } cases[] = {
      {INTEGER, FIT, WHOLE},
      {INTEGER_PAINTED, FIT, WHOLE},
      {INTEGER_PAINTED, FIT, EXPOSE},
      {INTEGER_PAINTED, FIT, TWO_EXPOSES},
      {INTEGER_PAINTED, ZOOMED_SCROLLED, WHOLE},
      {INTEGER_PAINTED, ZOOMED_SCROLLED, EXPOSE},
      {INTEGER_PAINTED, ZOOMED_SCROLLED, SCROLL_STEP},
      {INTEGER, FARTHEST, WHOLE},
      {INTEGER_PAINTED, FARTHEST, SCROLL_STEP},
      {FLOATING, FIT, WHOLE},
      {FLOATING, ZOOMED_SCROLLED, SCROLL_STEP},
      {FLOATING, ONE_PIXEL, WHOLE},
      {INTEGER_PAINTED, ONE_PIXEL, WHOLE},
      {WIDEST, FIT, WHOLE},
      {WIDEST, ZOOMED_SCROLLED, EXPOSE},
      {DENORMAL, FIT, WHOLE},
      {ONE_VALUE, FIT, WHOLE},
      {ONE_POINT, FIT, WHOLE},
      {ONE_POINT, ZOOMED_SCROLLED, SCROLL_STEP},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(dataName[c.data]) + ", " + geometryName[c.g] + ", " + regionName[c.r];
    outcome result[2];
    for (int byImage = 0; byImage < 2; byImage++) {
      bivHistBox* view = prepare(c.data, c.g, !byImage);
      const unsigned imagesBefore = view->picture.imagesSent;
      Fl_Scroll* s = bh->scroll;
      if (c.r == WHOLE) bh->window->redraw();
      if (c.r == EXPOSE) bh->window->damage(FL_DAMAGE_EXPOSE, 170, 130, 20, 20);
      if (c.r == TWO_EXPOSES) {
        bh->window->damage(FL_DAMAGE_EXPOSE, 100, 100, 30, 20);
        bh->window->damage(FL_DAMAGE_EXPOSE, 250, 200, 20, 40);
      }
      if (c.r == SCROLL_STEP) s->scroll_to(s->xposition() + 25, s->yposition() - 17);
      srandom(31);
      Fl::flush();
      result[byImage].next = random();
      result[byImage].shown = windowShows();
      result[byImage].images = view->picture.imagesSent - imagesBefore;
    }
    EXPECT_EQ(differing(result[0].shown, result[1].shown), 0u) << what;
    EXPECT_EQ(result[0].next, result[1].next) << what;
    EXPECT_EQ(result[0].images, 0u) << what;
    EXPECT_EQ(result[1].images > 0, imagesStandForPoints()) << what;
  }
}

// The brush, painting into the picture of the last draw and sending what
// changed, leaves the screen, the overlay and random() as the points
// painted one by one do: fitted, zoomed, after a scroll step moved the
// picture, with points under the scrollbars and beside the view.
TEST_F(PictureDrawTest, TheBrushPaintsThePixelsThePointsPaint) {
  struct Case {
    dataKind data;
    geometry g;
    bool stepFirst;  // a scroll step between the draw and the brush
    bool offScreenFirst;  // the window drawn into an off-screen picture, as an export does
    int pen;
    bool paintToggle;
  } cases[] = {
      {INTEGER, FIT, false, false, 30, true},
      {INTEGER_PAINTED, FIT, false, false, 60, false},
      {INTEGER_PAINTED, FIT, false, true, 60, true},
      {INTEGER_PAINTED, ZOOMED_SCROLLED, false, false, 40, true},
      {INTEGER_PAINTED, ZOOMED_SCROLLED, true, false, 40, true},
      {FLOATING, FIT, false, false, 25, true},
      {FLOATING, ZOOMED_SCROLLED, true, true, 80, true},
      {WIDEST, FIT, false, false, 40, true},
      {INTEGER, FARTHEST, true, false, 200, true},
  };
  const int places[][2] = {{200, 180}, {215, 190}, {380, 395}, {5, 300}};
  for (const Case& c : cases) {
    const std::string what = std::string(dataName[c.data]) + ", " + geometryName[c.g] +
                             (c.stepFirst ? ", after a scroll step" : "") +
                             (c.offScreenFirst ? ", after an off-screen draw" : "") + ", pen " + std::to_string(c.pen);
    outcome result[2];
    for (int byImage = 0; byImage < 2; byImage++) {
      bivHistBox* view = prepare(c.data, c.g, !byImage);
      if (c.stepFirst) {
        bh->scroll->scroll_to(bh->scroll->xposition() - 31, bh->scroll->yposition() + 23);
        Fl::flush();
      }
      if (c.offScreenFirst) {
        bh->window->make_current();
        Fl_Offscreen picture = fl_create_offscreen(bh->window->w(), bh->window->h());
        fl_begin_offscreen(picture);
        srandom(99);
        bh->window->clear_damage(FL_DAMAGE_ALL);
        ((Fl_Widget*)bh->window)->draw();
        bh->window->clear_damage();
        fl_end_offscreen();
        fl_delete_offscreen(picture);
      }
      bh->penWidthOutput->value(c.pen);
      bh->paintButton->value(c.paintToggle);
      bh->colourChoice->value(1);
      const unsigned imagesBefore = view->picture.imagesSent;
      host.overlayWrites.clear();
      srandom(77);
      for (size_t i = 0; i < sizeof places / sizeof places[0]; i++) {
        Fl::e_x = places[i][0], Fl::e_y = places[i][1];
        view->handle(i == 0 ? FL_PUSH : FL_DRAG);
      }
      result[byImage].next = random();
      result[byImage].shown = windowShows();
      result[byImage].images = view->picture.imagesSent - imagesBefore;
      result[byImage].overlay = host.overlayWrites;
    }
    EXPECT_EQ(differing(result[0].shown, result[1].shown), 0u) << what;
    EXPECT_EQ(result[0].next, result[1].next) << what;
    EXPECT_EQ(result[0].overlay, result[1].overlay) << what;
    EXPECT_FALSE(result[0].overlay.empty()) << what;
    EXPECT_EQ(result[0].images, 0u) << what;
    // After an off-screen draw the picture no longer knows the screen, and
    // the brush sends its points one by one until the next draw.
    EXPECT_EQ(result[1].images > 0, imagesStandForPoints() && !c.offScreenFirst) << what;
  }
}

// Where only the points' colours changed, the picture sends them again in
// their new colours at the pixels its draws put them on, without placing a
// point: when those draws started where the points sent one by one start,
// the screen is theirs, and random() is left where they leave it. Points
// made anew are placed again, and so are the tops a scroll moved off or
// onto the window's edge, where a pixel takes two pixels' width of places.
TEST_F(PictureDrawTest, NewColoursAreSentWhereThePointsLieAsTheirDrawShowsThem) {
  struct Case {
    dataKind data;
    geometry g;
    bool stepFirst;   // a scroll step after the whole draw
    bool atEdge;      // the viewport at the window's corner, else within it
    bool wholePort;   // the viewport recoloured, else a part of it
    bool pointsAnew;  // the points computed again before the recolouring
    bool sentAgain;   // the colours sent without a point placed
  } cases[] = {
      {INTEGER_PAINTED, FIT, false, false, false, false, true},
      {INTEGER_PAINTED, FIT, false, true, true, false, true},
      {INTEGER_PAINTED, ZOOMED_SCROLLED, false, false, true, false, true},
      {INTEGER_PAINTED, ZOOMED_SCROLLED, true, false, true, false, true},
      {INTEGER_PAINTED, ZOOMED_SCROLLED, true, true, false, false, true},
      {INTEGER_PAINTED, ZOOMED_SCROLLED, true, true, true, false, false},
      {FLOATING, FIT, false, false, true, false, true},
      {INTEGER, FARTHEST, false, false, true, false, true},
      {ONE_POINT, FIT, false, false, true, false, true},
      {INTEGER_PAINTED, FIT, false, false, true, true, false},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(dataName[c.data]) + ", " + geometryName[c.g] +
                             (c.stepFirst ? ", after a scroll step" : "") + (c.atEdge ? ", at the edge" : "") +
                             (c.wholePort ? ", the viewport" : ", a part") +
                             (c.pointsAnew ? ", points made anew" : "");
    outcome result[2];
    unsigned redraws[2] = {0, 0};
    for (int byImage = 0; byImage < 2; byImage++) {
      bivHistBox* view = prepare(c.data, c.g, !byImage);
      if (!c.atEdge) bh->scroll->position(12, 9);
      srandom(5);
      bh->window->redraw();
      Fl::flush();
      // A step across, which leaves one strip to draw, from the same start:
      // every point's pixel is then where a whole draw from there puts it.
      if (c.stepFirst) {
        srandom(5);
        bh->scroll->scroll_to(bh->scroll->xposition() - 31, bh->scroll->yposition());
        Fl::flush();
      }
      if (c.pointsAnew) {
        double lo, hi;
        std::vector<BHPoint> points = dataSet(c.data, lo, hi);
        for (BHPoint& p : points) p.x = hi + lo - p.x;  // another plot of as many points
        view = compute(points, lo, hi, lo, hi);
        view->drawPointByPoint = !byImage;
      }
      for (size_t i = 0; i < view->points.size(); i += 3) view->points[i].colour = i % 2 ? FL_GREEN : 0x0AC81E00;
      const unsigned before = view->picture.colourRedraws;
      if (c.wholePort) view->recoloured(view->clipX, view->clipY, view->clipW, view->clipH);
      else view->recoloured(view->clipX + 90, view->clipY + 60, 150, 120);
      srandom(5);
      Fl::flush();
      result[byImage].next = random();
      result[byImage].shown = windowShows();
      redraws[byImage] = view->picture.colourRedraws - before;
    }
    EXPECT_EQ(differing(result[0].shown, result[1].shown), 0u) << what;
    EXPECT_EQ(result[0].next, result[1].next) << what;
    EXPECT_EQ(redraws[0], 0u) << what;
    EXPECT_EQ(redraws[1], imagesStandForPoints() && c.sentAgain ? 1u : 0u) << what;
  }
}

// Where random()'s state is of another kind, which cannot be jumped, the
// picture takes its values in order on one thread: still the same pixels.
TEST_F(PictureDrawTest, ARandomStateOfAnotherKindGivesTheSamePixels) {
  static char small[32];
  outcome result[2];
  for (int byImage = 0; byImage < 2; byImage++) {
    bivHistBox* view = prepare(INTEGER_PAINTED, ZOOMED_SCROLLED, !byImage);
    bh->window->redraw();
    char* was = initstate(5, small, sizeof small);
    Fl::flush();
    result[byImage].next = random();
    setstate(was);
    result[byImage].shown = windowShows();
    result[byImage].images = view->picture.imagesSent;
  }
  EXPECT_EQ(differing(result[0].shown, result[1].shown), 0u);
  EXPECT_EQ(result[0].next, result[1].next);
  EXPECT_EQ(result[1].images > 0, imagesStandForPoints());
}

}  // namespace
