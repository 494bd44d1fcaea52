// The image view zoomed and panned: the pixel each screen position names
// and the pixels drawn there, read back from a real window; the wheel, the
// drags, the scrollbars and the menu; what a stroke redraws when zoomed.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Roller.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/fl_draw.H>

#include "tests/recordingDriver.h"
#include "tests/viewerFixture.h"
#include "host/host.h"
#include "tests/composedPicture.h"
#include "viewer/store/viewerIO.h"
#include "viewer/windows/imageView.h"
#include "viewer/windows/viewerWindow.h"

namespace {

// Every pixel a colour of its own, near enough: neighbours always differ.
channelImage patternImage(int w, int h) {
  std::vector<unsigned char> rgb((size_t)w * h * 3);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      unsigned char* p = &rgb[((size_t)y * w + x) * 3];
      p[0] = (unsigned char)(x * 37), p[1] = (unsigned char)(y * 53), p[2] = (unsigned char)((x + y) * 11);
    }
  channelImage image;
  image.setInterleaved(w, h, 3, rgb.data());
  return image;
}

// A view with a margin around it in its window, so that window and view
// coordinates differ, in a double-buffered window as the viewer's is.
class ImageViewZoomTest : public testing::Test {
protected:
  static const int viewX = 10, viewY = 20, viewW = 400, viewH = 300;
  viewerIO io;
  preferences prefs;
  Fl_Double_Window* window;
  imageView* view;

  void open(int w, int h) {
    channelImage image = patternImage(w, h);
    io.setImage(image);
    prefs.transparency = 0.3;
    fileprefs = &prefs;
    io.applyImageParameters(0, 0, 0, true);
    window = new Fl_Double_Window(viewX + viewW + 10, viewY + viewH + 10);
    view = new imageView(viewX, viewY, viewW, viewH, &io);
    window->end();
    mainViewer = view;
    window->show();
    window->wait_for_expose();
    Fl::flush();
  }
  void TearDown() {
    delete window;
    mainViewer = 0, fileprefs = 0;
  }

  // The pixel the view should name at window position (ex, ey), worked out
  // from the scale and the scroll alone: centred where the image is
  // narrower than the view, else scrolled.
  int expectedPixel(int ex, int ey) {
    int X, Y, W, H;
    view->imageArea(X, Y, W, H);
    const double s = view->scale();
    const int dw = (int)ceil(io.image.width * s - 1e-9), dh = (int)ceil(io.image.height * s - 1e-9);
    if (ex < X || ey < Y || ex >= X + W || ey >= Y + H) return -1;
    const long dx = dw <= W ? ex - X - (W - dw) / 2 : ex - X + view->scrollLeft();
    const long dy = dh <= H ? ey - Y - (H - dh) / 2 : ey - Y + view->scrollTop();
    if (dx < 0 || dy < 0 || dx >= dw || dy >= dh) return -1;
    const int px = std::min((int)(dx / s), io.image.width - 1);
    const int py = std::min((int)(dy / s), io.image.height - 1);
    return py * io.image.width + px;
  }

  // Over the whole view: the pixels named (none under the scrollbars), and
  // the screen showing each one's colour in a whole compose of the picture
  // (black where none is). The count of positions wrong.
  int wrongPositions(const std::string& what) {
    Fl::flush();
    const std::vector<unsigned char> display = composedDisplay(io, prefs.transparency);
    window->make_current();
    unsigned char* shown = fl_read_image(0, viewX, viewY, viewW, viewH);
    int X, Y, W, H, wrong = 0;
    view->imageArea(X, Y, W, H);
    for (int ey = viewY; ey < viewY + viewH; ey++)
      for (int ex = viewX; ex < viewX + viewW; ex++) {
        const int pixel = view->pixelAt(ex, ey);
        const unsigned char black[3] = {0, 0, 0};
        const unsigned char* want = pixel < 0 ? black : &display[(size_t)pixel * 3];
        const unsigned char* got = shown + ((size_t)(ey - viewY) * viewW + (ex - viewX)) * 3;
        const bool inArea = ex < X + W && ey < Y + H;
        const bool bad = pixel != expectedPixel(ex, ey) || (inArea && memcmp(got, want, 3) != 0);
        if (bad && wrong++ == 0)
          ADD_FAILURE() << what << ": at " << ex << ", " << ey << " pixel " << pixel << ", expected "
                        << expectedPixel(ex, ey);
      }
    delete[] shown;
    return wrong;
  }

  void wheel(int ex, int ey, int dy) {
    Fl::e_x = ex, Fl::e_y = ey, Fl::e_dx = 0, Fl::e_dy = dy;
    view->handle(FL_MOUSEWHEEL);
  }
  // A press, a motion (unless the toolkit joined it into the release, as it
  // does with motions queued behind a release) and the release.
  void drag(int button, int fromX, int fromY, int toX, int toY, bool motion = true) {
    Fl::e_keysym = FL_Button + button;
    Fl::e_state = button == FL_MIDDLE_MOUSE ? FL_BUTTON2 : FL_BUTTON1;
    Fl::e_x = fromX, Fl::e_y = fromY;
    if (!view->handle(FL_PUSH)) return;
    Fl::e_x = toX, Fl::e_y = toY;
    if (motion) view->handle(FL_DRAG);
    view->handle(FL_RELEASE);
    Fl::e_state = 0;
  }
};

TEST_F(ImageViewZoomTest, EveryPositionNamesAndShowsItsPixelAtEachZoomAndScroll) {
  open(600, 500);  // fitted at 0.6: 360 x 300
  struct Case {
    const char* what;
    int zoomIns;  // after actual pixels; -1 for fitted
    double scale;
    int left, top;  // asked for; the view keeps within the image
  } cases[] = {
      {"fitted", -1, 0.6, 0, 0},
      {"1:1", 0, 1, 0, 0},
      {"1:1 scrolled", 0, 1, 150, 90},
      {"1:1 at the far corner", 0, 1, 100000, 100000},
      {"8x", 3, 8, 0, 0},
      {"8x scrolled", 3, 8, 1237, 2011},
      {"8x at the far corner", 3, 8, 1 << 30, 1 << 30},
      {"32x scrolled", 5, 32, 9001, 7003},
      {"32x at the far corner", 5, 32, 1 << 30, 1 << 30},
  };
  for (const Case& c : cases) {
    if (c.zoomIns < 0) {
      view->fit();
    } else {
      view->actualPixels();
      for (int i = 0; i < c.zoomIns; i++) view->zoomIn();
    }
    EXPECT_EQ(view->scale(), c.scale) << c.what;
    view->scrollTo(c.left, c.top);
    EXPECT_EQ(wrongPositions(c.what), 0) << c.what;
    // Short pans, which move what is drawn, each way and then back.
    const int steps[][2] = {{7, 0}, {0, 5}, {-16, -9}, {3, 11}, {300, -200}};
    for (const auto& step : steps) {
      view->scrollTo(view->scrollLeft() + step[0], view->scrollTop() + step[1]);
      EXPECT_EQ(wrongPositions(std::string(c.what) + ", panned"), 0) << c.what;
    }
    int X, Y, W, H;
    view->imageArea(X, Y, W, H);
    const int dw = (int)ceil(600 * c.scale), dh = (int)ceil(500 * c.scale);
    EXPECT_GE(view->scrollLeft(), 0) << c.what;
    EXPECT_LE(view->scrollLeft(), std::max(0, dw - W)) << c.what;
    EXPECT_LE(view->scrollTop(), std::max(0, dh - H)) << c.what;
  }
}

// The class layer mixed over the image at its own transparency, under the
// marks; turned off, the picture is the one before to the byte.
TEST_F(ImageViewZoomTest, TheClassLayerShowsInItsColoursAndOffRestoresThePicture) {
  open(40, 30);
  auto readBack = [&]() {
    Fl::flush();
    window->make_current();
    unsigned char* shown = fl_read_image(0, viewX, viewY, viewW, viewH);
    std::vector<unsigned char> picture(shown, shown + (size_t)viewW * viewH * 3);
    delete[] shown;
    return picture;
  };
  const std::vector<unsigned char> before = readBack();
  io.layer.classes.assign(io.image.pixelCount(), 0);
  for (int i = 0; i < io.image.pixelCount(); i++) io.layer.classes[i] = (unsigned char)(i % 4);
  io.layer.transparency = 0.4;
  io.layer.shown = true;
  io.layerChanged();
  view->redraw();
  const std::vector<unsigned char> layered = readBack();
  const markMixer classMixer(0.4, true);
  int wrong = 0, covered = 0;
  int X, Y, W, H;
  view->imageArea(X, Y, W, H);
  for (int ey = Y; ey < Y + H; ey++)
    for (int ex = X; ex < X + W; ex++) {
      const int pixel = view->pixelAt(ex, ey);
      const size_t at = ((size_t)(ey - viewY) * viewW + (ex - viewX)) * 3;
      if (pixel < 0) {
        wrong += memcmp(&layered[at], &before[at], 3) != 0;
        continue;
      }
      unsigned char want[3];
      memcpy(want, &io.picture.base[(size_t)pixel * 3], 3);
      if (io.layer.classes[pixel]) classMixer.mixInto(want, io.layer.classes[pixel]), covered++;
      if (memcmp(&layered[at], want, 3) != 0 && wrong++ == 0)
        ADD_FAILURE() << "at " << ex << ", " << ey << " pixel " << pixel;
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(covered, 0);
  io.layer.shown = false;
  io.layerChanged();
  view->redraw();
  EXPECT_TRUE(readBack() == before);
}

TEST_F(ImageViewZoomTest, TheWheelKeepsThePixelUnderThePointerFromFitToTheLimitAndBack) {
  open(600, 500);
  const double fitted = view->scale();
  struct Place { int ex, ey; } places[] = {{210, 170}, {45, 25}, {385, 300}, {300, 40}};
  for (const Place& p : places) {
    view->fit();
    const int first = view->pixelAt(p.ex, p.ey);
    std::vector<double> scales;
    for (int i = 0; i < 10; i++) {
      const int before = view->pixelAt(p.ex, p.ey);
      const double was = view->scale();
      wheel(p.ex, p.ey, -1);
      scales.push_back(view->scale());
      // From the fit the first step may move within the group of pixels a
      // screen pixel showed; from then on the pixel stays.
      if (was >= 1) {
        EXPECT_EQ(view->pixelAt(p.ex, p.ey), before) << p.ex << ", " << p.ey;
      }
    }
    EXPECT_EQ(scales, std::vector<double>({1, 2, 4, 8, 16, 32, 64, 64, 64, 64}));
    // Back down: the pixel stays unless the view stops at an edge of the image.
    for (int i = 0; i < 6; i++) {
      const int before = view->pixelAt(p.ex, p.ey);
      wheel(p.ex, p.ey, 1);
      int X, Y, W, H;
      view->imageArea(X, Y, W, H);
      const int dw = (int)(600 * view->scale()), dh = (int)(500 * view->scale());
      const bool atEdge = view->scrollLeft() == 0 || view->scrollLeft() == dw - W ||
                          view->scrollTop() == 0 || view->scrollTop() == dh - H;
      if (!atEdge) {
        EXPECT_EQ(view->pixelAt(p.ex, p.ey), before) << p.ex << ", " << p.ey;
      }
    }
    EXPECT_EQ(view->scale(), 1);
    wheel(p.ex, p.ey, 1);
    EXPECT_TRUE(view->fitted());
    EXPECT_EQ(view->scale(), fitted);
    wheel(p.ex, p.ey, 1);  // no further than the fit
    EXPECT_EQ(view->scale(), fitted);
    EXPECT_EQ(view->pixelAt(p.ex, p.ey), first);
  }
  // Outside the image area the wheel zooms nothing.
  wheel(viewX - 5, viewY + 10, -1);
  EXPECT_TRUE(view->fitted());
}

TEST_F(ImageViewZoomTest, PanningStopsAtTheImagesEdgesAndTheLeftButtonAloneDoesNothing) {
  open(600, 500);
  view->actualPixels();
  for (int i = 0; i < 3; i++) view->zoomIn();  // 8x: 4800 x 4000
  int X, Y, W, H;
  view->imageArea(X, Y, W, H);
  const int left = view->scrollLeft(), top = view->scrollTop();
  // The left button without Space: no pan, and the event is not taken.
  drag(FL_LEFT_MOUSE, X + 50, Y + 50, X + 150, Y + 120);
  EXPECT_EQ(view->scrollLeft(), left);
  EXPECT_EQ(view->scrollTop(), top);
  // The middle button drags the image with the pointer.
  drag(FL_MIDDLE_MOUSE, X + 50, Y + 50, X + 80, Y + 30);
  EXPECT_EQ(view->scrollLeft(), left - 30);
  EXPECT_EQ(view->scrollTop(), top + 20);
  EXPECT_EQ(wrongPositions("dragged"), 0);
  drag(FL_MIDDLE_MOUSE, X + 80, Y + 30, X + 60, Y + 40, false);
  EXPECT_EQ(view->scrollLeft(), left - 10);
  EXPECT_EQ(view->scrollTop(), top + 10);
  drag(FL_MIDDLE_MOUSE, X + 10, Y + 10, X + 100000, Y + 100000);
  EXPECT_EQ(view->scrollLeft(), 0);
  EXPECT_EQ(view->scrollTop(), 0);
  EXPECT_EQ(view->pixelAt(X, Y), 0);
  drag(FL_MIDDLE_MOUSE, X + 100, Y + 100, X - 100000, Y - 100000);
  EXPECT_EQ(view->scrollLeft(), 4800 - W);
  EXPECT_EQ(view->scrollTop(), 4000 - H);
  EXPECT_EQ(view->pixelAt(X + W - 1, Y + H - 1), 600 * 500 - 1);
  EXPECT_EQ(view->pixelAt(X + W, Y + H - 1), -1);  // the scrollbar
  EXPECT_EQ(wrongPositions("dragged to the far corner"), 0);

  // The scrollbars say where the view lies, and move it.
  ASSERT_TRUE(view->hscrollbar->visible() && view->scrollbar->visible());
  EXPECT_EQ(view->hscrollbar->value(), view->scrollLeft());
  EXPECT_EQ(view->scrollbar->value(), view->scrollTop());
  view->hscrollbar->value(1000);
  view->hscrollbar->do_callback();
  view->scrollbar->value(64);
  view->scrollbar->do_callback();
  EXPECT_EQ(view->scrollLeft(), 1000);
  EXPECT_EQ(view->scrollTop(), 64);
  EXPECT_EQ(wrongPositions("scrolled by the bars"), 0);

  // A short pan moves what is drawn and draws only the strips it uncovers.
  struct Step { int dx, dy; } steps[] = {{12, 8}, {-16, 0}, {0, -3}};
  for (const Step& step : steps) {
    recordingDriver recorder;
    view->scrollTo(view->scrollLeft() + step.dx, view->scrollTop() + step.dy);
    Fl::flush();
    recorder.stop();
    long drawn = 0;
    for (const drawCall& d : recorder.calls)
      if (d.what == drawCall::IMAGE) drawn += (long)d.c * d.d;
    EXPECT_EQ(drawn, (long)abs(step.dx) * (H - abs(step.dy)) + (long)W * abs(step.dy))
        << step.dx << ", " << step.dy;
    EXPECT_EQ(wrongPositions("panned a little"), 0);
  }
  view->fit();
  EXPECT_FALSE(view->hscrollbar->visible() || view->scrollbar->visible());
}

// A stroke's redisplay draws the part of it that shows, whatever the zoom;
// a stroke wholly out of sight draws nothing, and shows once panned to.
TEST_F(ImageViewZoomTest, AStrokeRedisplayedZoomedDrawsOnlyItsVisiblePart) {
  open(600, 500);
  struct Case { int zoomIns; int left, top; } cases[] = {{0, 100, 100}, {3, 800, 800}, {5, 3200, 3200}};
  for (const Case& c : cases) {
    view->actualPixels();
    for (int i = 0; i < c.zoomIns; i++) view->zoomIn();
    view->scrollTo(c.left, c.top);
    Fl::flush();
    const double s = view->scale();
    int X, Y, W, H;
    view->imageArea(X, Y, W, H);
    // A block of pixels that runs past the view's right and bottom edges.
    const int px0 = (int)((c.left + W - 20) / s), py0 = (int)((c.top + H - 30) / s);
    for (int y = py0; y < py0 + 60; y++)
      for (int x = px0; x < px0 + 50; x++) io.setPixelInOverlay(y * 600 + x, FL_RED);
    io.applyImageParameters(0, 0, 0, true);
    view->displayCurrentImage();
    recordingDriver recorder;
    Fl::flush();
    recorder.stop();
    std::vector<drawCall> images;
    for (const drawCall& d : recorder.calls)
      if (d.what == drawCall::IMAGE) images.push_back(d);
    const int sx = X + (int)(px0 * s) - c.left, sy = Y + (int)(py0 * s) - c.top;
    ASSERT_EQ(images.size(), 1u) << s;
    EXPECT_EQ(images[0], (drawCall{drawCall::IMAGE, sx, sy, X + W - sx, Y + H - sy})) << s;
    EXPECT_EQ(wrongPositions("after the stroke"), 0) << s;

    // Out of sight: nothing drawn until a pan brings it in.
    for (int x = 0; x < 10; x++) io.setPixelInOverlay(499 * 600 + x, FL_GREEN);
    io.applyImageParameters(0, 0, 0, true);
    view->displayCurrentImage();
    recordingDriver unseen;
    Fl::flush();
    unseen.stop();
    for (const drawCall& d : unseen.calls) EXPECT_NE(d.what, drawCall::IMAGE) << s;
    view->scrollTo(0, 1 << 30);
    EXPECT_EQ(wrongPositions("panned to the unseen stroke"), 0) << s;
    io.marks.clearMarks();
    io.applyImageParameters(0, 0, 0, true);
    view->displayCurrentImage();
  }
}

// The view mixes the marks into what it draws as it draws it: after every
// change of transparency, pan, zoom, stroke and undo, at every zoom, the
// screen shows what a whole compose of the picture gives, the transparency
// at its ends too.
TEST_F(ImageViewZoomTest, WhatIsDrawnAfterEveryChangeEqualsAWholeCompose) {
  open(600, 500);
  // Blocks of every paint over the whole image, so that any view holds
  // some, and some lie out of it.
  for (int y = 0; y < 500; y++)
    for (int x = 0; x < 600; x++)
      if (x % 50 < 12 && y % 40 < 9) io.setPixelInOverlay(y * 600 + x, (unsigned char)(1 + (x / 50 + y / 40) % 6));
  io.applyImageParameters(0, 0, 0, true);
  view->displayCurrentImage();
  // Steps of transparency alone, one after another, and after a stroke
  // that may lie out of view, a pan or an undo.
  enum kind { TRANSPARENCY, PAN, STROKE, STROKE_IN_CORNER, UNDO };
  struct Step { kind what; double transparency; int dx, dy; } steps[] = {
      {TRANSPARENCY, 0, 0, 0},     {TRANSPARENCY, 0.55, 0, 0}, {PAN, 0, 9, 4},
      {TRANSPARENCY, 1, 0, 0},     {STROKE, 0, 0, 0},          {PAN, 0, -250, 170},
      {TRANSPARENCY, 0.37, 0, 0},  {PAN, 0, 250, -170},        {STROKE_IN_CORNER, 0, 0, 0},
      {TRANSPARENCY, 0.2, 0, 0},   {TRANSPARENCY, 0.9, 0, 0},  {UNDO, 0, 0, 0},
      {TRANSPARENCY, 0.8, 0, 0},   {UNDO, 0, 0, 0},            {PAN, 0, -3, -11},
      {TRANSPARENCY, 0.6, 0, 0},
  };
  struct Zoom { const char* what; int zoomIns; int left, top; } zooms[] = {
      {"fitted", -1, 0, 0}, {"1:1", 0, 120, 80}, {"8x", 3, 1500, 1300}, {"32x", 5, 9000, 7000}};
  for (const Zoom& z : zooms) {
    if (z.zoomIns < 0) {
      view->fit();
    } else {
      view->actualPixels();
      for (int i = 0; i < z.zoomIns; i++) view->zoomIn();
    }
    view->scrollTo(z.left, z.top);
    EXPECT_EQ(wrongPositions(z.what), 0) << z.what;
    int step = 0;
    for (const Step& s : steps) {
      const std::string what = std::string(z.what) + ", step " + std::to_string(step++);
      if (s.what == TRANSPARENCY) {
        // As the dialog's roller does it.
        prefs.transparency = s.transparency;
        mainViewer->displayCurrentImage();
      } else if (s.what == PAN) {
        view->scrollTo(view->scrollLeft() + s.dx, view->scrollTop() + s.dy);
      } else if (s.what == STROKE) {
        // A block about the middle of the view, and beyond its right edge.
        int X, Y, W, H;
        view->imageArea(X, Y, W, H);
        const int middle = view->pixelAt(X + W / 2, Y + H / 2);
        for (int y = middle / 600; y < std::min(500, middle / 600 + 30); y++)
          for (int x = middle % 600; x < 600; x++) io.setPixelInOverlay(y * 600 + x, FL_CYAN);
        io.applyImageParameters(0, 0, 0, true);
        view->displayCurrentImage();
      } else if (s.what == STROKE_IN_CORNER) {
        for (int y = 0; y < 20; y++)
          for (int x = 0; x < 20; x++) io.setPixelInOverlay(y * 600 + x, FL_YELLOW);
        io.applyImageParameters(0, 0, 0, true);
        view->displayCurrentImage();
      } else {
        ASSERT_TRUE(io.marks.undoStroke()) << what;
        io.applyImageParameters(0, 0, 0, true);
        view->displayCurrentImage();
      }
      EXPECT_EQ(wrongPositions(what), 0) << what;
    }
  }
}

// The smallest image and one of extreme aspect, fitted, at 1:1 and zoomed
// as far as the view goes, scrolled to their ends.
TEST_F(ImageViewZoomTest, OnePixelAndAStripOfSixtyThousandShowWholeAndNamed) {
  struct Case { int w, h; double fitted, zoomedIn; } cases[] = {
      {1, 1, 300, 300},  // a fit beyond the limit zooms in no further
      {60000, 2, 400.0 / 60000, 1.0 / 128},
  };
  for (const Case& c : cases) {
    open(c.w, c.h);
    EXPECT_EQ(view->scale(), c.fitted) << c.w;
    EXPECT_EQ(wrongPositions("fitted"), 0) << c.w;
    view->zoomIn();
    EXPECT_EQ(view->scale(), c.zoomedIn) << c.w;
    view->actualPixels();
    EXPECT_EQ(view->scale(), 1) << c.w;
    EXPECT_EQ(wrongPositions("1:1"), 0) << c.w;
    for (int i = 0; i < 8; i++) view->zoomIn();
    EXPECT_EQ(view->scale(), 64) << c.w;
    EXPECT_EQ(wrongPositions("64x"), 0) << c.w;
    view->scrollTo(1 << 30, 1 << 30);
    EXPECT_EQ(wrongPositions("64x at the end"), 0) << c.w;
    int X, Y, W, H;
    view->imageArea(X, Y, W, H);
    int ox, oy;
    view->imageOrigin(ox, oy);
    EXPECT_EQ(view->pixelAt(std::min(X + W, ox + 64 * c.w) - 1, oy + 64 * c.h - 1), c.w * c.h - 1);
    delete window;
    window = 0;
  }
}

class ViewerZoomTest : public viewerFixture {
protected:
  void SetUp() {
    makeWindow(recordAlert);
    window->show();
    window->openDialog();
    window->wait_for_expose();
  }
  void controlKey(int key, const char* text, int shift = 0) {
    Fl::belowmouse(0);
    Fl::e_keysym = key, Fl::e_state = FL_CTRL | shift;
    Fl::e_text = (char*)text, Fl::e_length = (int)strlen(text);
    Fl::handle(FL_SHORTCUT, window);
    Fl::e_state = 0;
  }
};

// The View menu's keys, as a keyboard sends them: Ctrl++ is Ctrl, Shift
// and the = key, typing "+"; the keypad's + and - type their signs.
TEST_F(ViewerZoomTest, TheViewMenusKeysZoomFitAndShowActualPixels) {
  imageView* view = window->view;
  ASSERT_EQ(view->scale(), 1);  // the demo, 380 x 280, fits at 1:1
  struct Case { const char* what; int key; const char* text; int shift; double scale; } cases[] = {
      {"Ctrl++", '=', "+", FL_SHIFT, 2},     {"Ctrl+=", '=', "=", 0, 4},
      {"Ctrl+keypad +", FL_KP + '+', "+", 0, 8}, {"Ctrl+-", '-', "-", 0, 4},
      {"Ctrl+keypad -", FL_KP + '-', "-", 0, 2}, {"Ctrl+0", '0', "0", 0, 1},
      {"Ctrl++ again", '=', "+", FL_SHIFT, 2}, {"Ctrl+1", '1', "1", 0, 1},
  };
  for (const Case& c : cases) {
    controlKey(c.key, c.text, c.shift);
    EXPECT_EQ(view->scale(), c.scale) << c.what;
  }
  // The dialog's plain + does not reach the image.
  Fl::e_keysym = '+', Fl::e_state = 0, Fl::e_text = (char*)"+", Fl::e_length = 1;
  Fl::handle(FL_SHORTCUT, window);
  EXPECT_EQ(view->scale(), 1);
}

// The status line names the pixel under the pointer as it moves, as the
// wheel zooms under it and as a drag pans the image beneath it.
TEST_F(ViewerZoomTest, TheStatusLineNamesThePixelUnderThePointerAtEveryZoomAndScroll) {
  imageView* view = window->view;
  auto named = [&](int ex, int ey) {
    const int p = view->pixelAt(ex, ey);
    return "x " + std::to_string(p % 380) + ", y " + std::to_string(p / 380) + ":";
  };
  auto shown = [&]() {
    std::string text = window->status->label();
    return text.substr(0, text.find(':') + 1);
  };
  const int ex = 200, ey = 150;
  Fl::e_x = ex, Fl::e_y = ey;
  view->handle(FL_MOVE);
  EXPECT_EQ(shown(), "x 150, y 105:");  // at 1:1, the image's corner at (50, 45)
  for (int i = 0; i < 4; i++) {
    Fl::e_x = ex + 7 * i, Fl::e_y = ey - 5 * i, Fl::e_dx = 0, Fl::e_dy = -1;
    view->handle(FL_MOUSEWHEEL);
    EXPECT_EQ(shown(), named(ex + 7 * i, ey - 5 * i)) << view->scale();
  }
  Fl::e_keysym = FL_Button + FL_MIDDLE_MOUSE, Fl::e_state = FL_BUTTON2;
  view->handle(FL_PUSH);
  Fl::e_x = ex - 90, Fl::e_y = ey + 40;
  view->handle(FL_DRAG);
  EXPECT_EQ(shown(), named(ex - 90, ey + 40));
  view->handle(FL_RELEASE);
  Fl::e_state = 0;
  // Under a scrollbar no pixel is named: the line says what it said before.
  window->setStatus("ready");
  int X, Y, W, H;
  view->imageArea(X, Y, W, H);
  Fl::e_x = X + W + 2, Fl::e_y = Y + 10;
  view->handle(FL_MOVE);
  EXPECT_STREQ(window->status->label(), "ready");
}

// The dialog's roller at its ends: the marks in their paint's own colour,
// then not at all, the image as it is, fitted and zoomed.
TEST_F(ViewerZoomTest, TheTransparencyRollerAtItsEndsShowsTheMarksOpaqueThenGone) {
  imageView* view = window->view;
  for (int y = 100; y < 180; y++)
    for (int x = 150; x < 260; x++) io.setPixelInOverlay(y * 380 + x, FL_MAGENTA);
  window->redisplay(false);
  unsigned char paint[3];
  Fl::get_color(FL_MAGENTA, paint[0], paint[1], paint[2]);
  Fl_Roller* roller = window->dialog->transparencyRoller;
  ASSERT_EQ(roller->minimum(), 0);
  ASSERT_EQ(roller->maximum(), 1);
  for (int zoomIns : {0, 3}) {
    view->actualPixels();
    for (int i = 0; i < zoomIns; i++) view->zoomIn();
    for (double end : {0.0, 1.0}) {
      roller->value(end);
      roller->do_callback();
      Fl::flush();
      int X, Y, W, H;
      view->imageArea(X, Y, W, H);
      window->make_current();
      unsigned char* shown = fl_read_image(0, X, Y, W, H);
      int wrong = 0, marked = 0;
      for (int j = 0; j < H; j++)
        for (int i = 0; i < W; i++) {
          const int pixel = view->pixelAt(X + i, Y + j);
          if (pixel < 0) continue;
          const bool mark = io.marks.overlay[pixel] != 0;
          marked += mark;
          const unsigned char* want = mark && end == 0 ? paint : &io.picture.base[(size_t)pixel * 3];
          wrong += memcmp(shown + ((size_t)j * W + i) * 3, want, 3) != 0;
        }
      delete[] shown;
      EXPECT_GT(marked, 0) << zoomIns << ", " << end;
      EXPECT_EQ(wrong, 0) << zoomIns << ", " << end;
    }
  }
}

TEST_F(ViewerZoomTest, AnotherImageOpensFitted) {
  imageView* view = window->view;
  view->actualPixels();
  for (int i = 0; i < 4; i++) view->zoomIn();
  view->scrollTo(1000, 1000);
  ASSERT_FALSE(view->fitted());
  std::string path = "/tmp/bivhist-zoom-" + std::to_string(getpid()) + ".pgm";
  FILE* f = fopen(path.c_str(), "wb");
  fputs("P5\n3 2\n255\n", f);
  fwrite("\x01\x02\x03\x04\x05\x06", 1, 6, f);
  fclose(f);
  window->dialog->yChannelInput->value("0");
  ASSERT_TRUE(window->openImage(path.c_str()));
  unlink(path.c_str());
  EXPECT_TRUE(view->fitted());
  EXPECT_EQ(view->scrollLeft(), 0);
  EXPECT_EQ(view->scale(), view->fitScale());
  int ox, oy;
  view->imageOrigin(ox, oy);
  EXPECT_EQ(view->pixelAt(ox, oy), 0);
}

}  // namespace
