// What the viewer draws over the plot: off, nothing; the regression line
// and the thresholds in black where the line y = slope x + intercept and
// the two thresholds fall; each class's ellipse in its colour where the
// Mahalanobis distance of the class's spread is the level's chi-square
// quantile; at every zoom and scroll, and in the exported plot.
#include <gtest/gtest.h>

#include <math.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Scroll.H>
#include <FL/fl_draw.H>

#include "tests/viewerFixture.h"
#include "view/pixelMapping.h"
#include "viewer/windows/plotCapture.h"
#include "viewer/windows/dialogWindow.h"
#include "viewer/windows/plotFigures.h"

namespace {

class PlotFiguresTest : public computedPlotFixture {
protected:
  // The viewport's pixels as the screen shows them.
  std::vector<unsigned char> viewport(int& X, int& Y, int& W, int& H) {
    Fl::flush();
    const bivHistBox* p = plot();
    X = p->clipX, Y = p->clipY, W = p->clipW, H = p->clipH;
    dialog()->window->make_current();
    uchar* pixels = fl_read_image(0, X, Y, W, H);
    std::vector<unsigned char> rgb(pixels, pixels + (size_t)W * H * 3);
    delete[] pixels;
    return rgb;
  }
  // The data value at the middle of a window pixel, as the plot maps it.
  void dataAt(int px, int py, double& x, double& y) {
    double x0, y0, x1, y1;
    plot()->dataFromPointer(px, py, x0, y0);
    plot()->dataFromPointer(px + 1, py + 1, x1, y1);
    x = (x0 + x1) / 2, y = (y0 + y1) / 2;
  }
  // The data units a screen pixel spans, across and down.
  void pixelSize(double& dx, double& dy) {
    double x0, y0, x1, y1;
    plot()->dataFromPointer(plot()->x(), plot()->y(), x0, y0);
    plot()->dataFromPointer(plot()->x() + 100, plot()->y() + 100, x1, y1);
    dx = fabs(x1 - x0) / 100, dy = fabs(y1 - y0) / 100;
  }
};

TEST_F(PlotFiguresTest, LineThresholdsAndEllipsesFallWhereTheFiguresSay) {
  for (int p = 0; p < 380 * 120; p++) io.setPixelInOverlay(p, FL_RED);
  io.applyImageParameters(0, 0, 0, true);
  srandom(3);
  dialog()->computeNewBH();
  plotFigures& overlay = window->plotOverlay;
  const colocalizationResult* r = overlay.figures();
  ASSERT_TRUE(r && r->whole.slope && r->whole.thresholdX);
  ASSERT_EQ(r->classes, (std::vector<int>{FL_RED, 0}));
  const pairFigures whole = r->whole, red = r->byClass[0];
  const double q95 = -2 * log(0.05);
  const struct {
    const char* what;
    std::function<void()> step;
    int fewestBlack, fewestRed;  // of the pixels the view shows of each
  } views[] = {
      {"fitted", [] {}, 150, 100},
      {"zoomed in 2x and scrolled", [&] {
         dialog()->enlargeHisto();
         dialog()->scroll->scroll_to(120, 90);
       }, 150, 10},
  };
  for (const auto& v : views) {
    v.step();
    srandom(5);
    overlay.line = overlay.ellipses = false, overlay.changed();
    int X, Y, W, H;
    const std::vector<unsigned char> off = viewport(X, Y, W, H);
    srandom(5);
    overlay.line = overlay.ellipses = true, overlay.level = 0.95, overlay.changed();
    const std::vector<unsigned char> on = viewport(X, Y, W, H);
    double dx, dy;
    pixelSize(dx, dy);
    int black = 0, redPixels = 0, stray = 0;
    for (int j = 0; j < H; j++)
      for (int i = 0; i < W; i++) {
        const unsigned char* a = &off[((size_t)j * W + i) * 3];
        const unsigned char* b = &on[((size_t)j * W + i) * 3];
        if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) continue;
        double x, y;
        dataAt(X + i, Y + j, x, y);
        if (b[0] == 0 && b[1] == 0 && b[2] == 0) {
          // On the line, or on a threshold, within two pixels.
          const double a0 = *whole.slope, b0 = *whole.intercept;
          const double offLine = fabs(a0 * x + b0 - y) / hypot(a0 * dx, dy);
          const bool near = offLine < 2.5 || fabs(x - *whole.thresholdX) < 2.5 * dx ||
                            fabs(y - *whole.thresholdY) < 2.5 * dy;
          black++, stray += !near;
        } else if (b[0] == 255 && b[1] == 0 && b[2] == 0) {
          // On the red class's 95 % ellipse: its Mahalanobis radius that
          // of the quantile, to the pixel.
          const double ex = x - *red.meanX, ey = y - *red.meanY;
          const double vx = *red.varianceX, vy = *red.varianceY, c = *red.covariance;
          const double m = (vy * ex * ex - 2 * c * ex * ey + vx * ey * ey) / (vx * vy - c * c);
          redPixels++, stray += fabs(sqrt(m) - sqrt(q95)) > 0.05 * sqrt(q95);
        }
      }
    EXPECT_GT(black, v.fewestBlack) << v.what;
    EXPECT_GT(redPixels, v.fewestRed) << v.what;
    EXPECT_EQ(stray, 0) << v.what;
    // The exported plot holds them, as the screen does.
    int w, h;
    std::vector<unsigned char> picture;
    ASSERT_TRUE(capturePlot(dialog(), "x", "y", w, h, picture)) << v.what;
    plotLayout layout;
    layoutPlot(dialog(), layout);
    int apart = 0;
    for (size_t j = 0; j < layout.plot.rows.size(); j++)
      for (size_t i = 0; i < layout.plot.columns.size(); i++) {
        const int wx = layout.plot.columns[i], wy = layout.plot.rows[j];
        if (wx < X || wx >= X + W || wy < Y || wy >= Y + H) continue;
        const unsigned char* p = &picture[((layout.plot.top + j) * w + layout.plot.left + i) * 3];
        const unsigned char* s = &on[((size_t)(wy - Y) * W + wx - X) * 3];
        apart += p[0] != s[0] || p[1] != s[1] || p[2] != s[2];
      }
    EXPECT_EQ(apart, 0) << v.what;
  }
}

// Off by default, and off, the plot is the module's alone.
TEST_F(PlotFiguresTest, OffByDefaultDrawsNothing) {
  EXPECT_FALSE(window->plotOverlay.line);
  EXPECT_FALSE(window->plotOverlay.ellipses);
  int X, Y, W, H;
  srandom(7);
  plot()->redraw();
  const std::vector<unsigned char> with = viewport(X, Y, W, H);
  ((dialogWindow*)dialog()->window)->figures = 0;
  srandom(7);
  plot()->redraw();
  const std::vector<unsigned char> without = viewport(X, Y, W, H);
  ((dialogWindow*)dialog()->window)->figures = &window->plotOverlay;
  EXPECT_EQ(with, without);
}

// Each bar stands where the plot puts its value's cell: from the
// viewport's bottom edge for X (its left edge for Y), the unmarked pixels'
// grey below the red class's, their lengths the counts of the image's
// pixels of that value, read from the image, at the tallest bin's share of
// the reach; nothing else changes. Fitted, zoomed and scrolled, on the
// first plot and on a second one of other channels.
TEST_F(PlotFiguresTest, HistogramsStackTheMarksOverTheUnmarkedWhereTheValuesLie) {
  for (int p = 0; p < 380 * 100; p++) io.setPixelInOverlay(p, FL_RED);
  io.applyImageParameters(0, 0, 0, true);
  dialog()->computeNewBH();
  plotFigures& overlay = window->plotOverlay;
  EXPECT_FALSE(overlay.histograms);
  uchar gr, gg, gb;
  Fl::get_color(FL_DARK2, gr, gg, gb);
  // Opened last: its window covers the first's.
  bivhist* second = 0;
  auto openSecond = [&] {
    second = window->newPlot();
    second->window->show();
    second->window->wait_for_expose();
    second->xChannelInput->value("2");
    second->yChannelInput->value("0");
    window->computeIn(second);
  };
  const int pixels = io.image.pixelCount();
  const struct {
    const char* what;
    std::function<bivhist*()> step;
  } views[] = {
      {"fitted", [&] { return dialog(); }},
      {"zoomed in 2x and scrolled", [&] {
         dialog()->enlargeHisto();
         dialog()->scroll->scroll_to(120, 90);
         return dialog();
       }},
      {"a second plot", [&] {
         openSecond();
         return second;
       }},
  };
  for (const auto& v : views) {
    bivhist* which = v.step();
    const bivHistBox* p = which->histoBox;
    ASSERT_TRUE(p->isInteger) << v.what;
    // The image's counts of each value, unmarked and red, on each axis.
    std::map<int, std::pair<long, long>> countsX, countsY;
    long tallestX = 0, tallestY = 0;
    for (int i = 0; i < pixels; i++) {
      const bool red = io.marks.overlay[i] == FL_RED;
      auto& cx = countsX[(int)io.image.value(p->xChannel, i)];
      auto& cy = countsY[(int)io.image.value(p->yChannel, i)];
      (red ? cx.second : cx.first)++, (red ? cy.second : cy.first)++;
      tallestX = std::max(tallestX, cx.first + cx.second), tallestY = std::max(tallestY, cy.first + cy.second);
    }
    auto pixelsOf = [&](std::vector<unsigned char>& rgb) {
      Fl::flush();
      which->window->make_current();
      uchar* read = fl_read_image(0, p->clipX, p->clipY, p->clipW, p->clipH);
      rgb.assign(read, read + (size_t)p->clipW * p->clipH * 3);
      delete[] read;
    };
    std::vector<unsigned char> off, on;
    // This plot alone drawn again, its jitter the same both times.
    Fl::flush();
    srandom(5);
    overlay.histograms = false, which->histoBox->redraw();
    pixelsOf(off);
    srandom(5);
    overlay.histograms = true, which->histoBox->redraw();
    pixelsOf(on);
    const int W = p->clipW, H = p->clipH;
    // The plot's own edges, inside the viewport's frame.
    const int bottom = std::min(p->clipY + H, p->y() + p->h()) - p->clipY;
    const int left = std::max(p->clipX, p->x()) - p->clipX;
    const int rise = plotFigures::histogramReach(H), reach = plotFigures::histogramReach(W);
    // Whether the pixel at (i, j) of the viewport is grey, red or as it was.
    auto expect = [&](int i, int j, int colour, int& wrong) {
      const unsigned char* b = &on[((size_t)j * W + i) * 3];
      const unsigned char* a = &off[((size_t)j * W + i) * 3];
      const bool ok = colour == 0   ? a[0] == b[0] && a[1] == b[1] && a[2] == b[2]
                      : colour == 1 ? b[0] == gr && b[1] == gg && b[2] == gb
                                    : b[0] == 255 && b[1] == 0 && b[2] == 0;
      wrong += !ok;
    };
    int checked = 0, wrong = 0;
    // The X bars, right of the Y bars' reach, at the first column of each
    // value's cell as the plot maps it; the Y bars above the X bars'
    // reach, at the top row of each value's cell.
    const pixelMapping m(*p);
    for (const auto& [x, c] : countsX) {
      const int i = (int)floor(m.columnOf(x)) - p->clipX;
      if (i < left + reach || i >= W) continue;
      const int grey = (int)lround((double)c.first * rise / tallestX);
      const int all = (int)lround((double)(c.first + c.second) * rise / tallestX);
      for (int k = 0; k < rise + 2; k++) expect(i, bottom - 1 - k, k < grey ? 1 : k < all ? 2 : 0, wrong);
      checked++;
    }
    for (const auto& [y, c] : countsY) {
      const int j = (int)floor(m.rowOf(y)) - p->clipY;
      if (j < 0 || j >= bottom - rise) continue;
      const int grey = (int)lround((double)c.first * reach / tallestY);
      const int all = (int)lround((double)(c.first + c.second) * reach / tallestY);
      for (int k = 0; k < reach + 2; k++) expect(left + k, j, k < grey ? 1 : k < all ? 2 : 0, wrong);
      checked++;
    }
    EXPECT_GT(checked, 40) << v.what;
    EXPECT_EQ(wrong, 0) << v.what;
  }
  overlay.histograms = false;
}

// The bars follow the marks: cleared, every bar is the unmarked pixels'
// grey; undone, the red stands on it again where it stood. Points are
// never grey, so the grey pixels are the bars'.
TEST_F(PlotFiguresTest, HistogramsFollowClearAndUndo) {
  for (int p = 0; p < 380 * 100; p++) io.setPixelInOverlay(p, FL_RED);
  io.applyImageParameters(0, 0, 0, true);
  dialog()->computeNewBH();
  window->plotOverlay.histograms = true, window->plotOverlay.changed();
  uchar gr, gg, gb;
  Fl::get_color(FL_DARK2, gr, gg, gb);
  auto count = [&](long& grey, long& red) {
    int X, Y, W, H;
    const std::vector<unsigned char> rgb = viewport(X, Y, W, H);
    grey = red = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
      grey += rgb[i] == gr && rgb[i + 1] == gg && rgb[i + 2] == gb;
      red += rgb[i] == 255 && rgb[i + 1] == 0 && rgb[i + 2] == 0;
    }
  };
  long grey0, red0, grey1, red1, grey2, red2;
  count(grey0, red0);
  window->clearMarks();
  count(grey1, red1);
  window->undoStroke();
  count(grey2, red2);
  EXPECT_GT(red0, 1000);
  EXPECT_EQ(red1, 0);
  EXPECT_GT(grey1, grey0 + 1000);
  EXPECT_EQ(grey2, grey0);
  EXPECT_GT(red2, 1000);
  window->plotOverlay.histograms = false;
}

TEST(PlotFiguresEllipse, PointsLieOnTheQuantileAndConstantClassesHaveNone) {
  pairFigures f;
  f.meanX = 10, f.meanY = -4, f.varianceX = 9, f.varianceY = 4, f.covariance = 3;
  double xs[64], ys[64];
  for (double level : {0.90, 0.95, 0.99}) {
    ASSERT_TRUE(plotFigures::ellipsePoints(f, level, 64, xs, ys));
    const double q = -2 * log(1 - level);
    for (int i = 0; i < 64; i++) {
      const double ex = xs[i] - 10, ey = ys[i] + 4;
      EXPECT_NEAR((4 * ex * ex - 6 * ex * ey + 9 * ey * ey) / (36 - 9), q, 1e-9);
    }
  }
  pairFigures flat = f;
  flat.varianceX = 0, flat.varianceY = 0, flat.covariance = 0;
  EXPECT_FALSE(plotFigures::ellipsePoints(flat, 0.95, 64, xs, ys));
  EXPECT_FALSE(plotFigures::ellipsePoints(pairFigures(), 0.95, 64, xs, ys));
}

}  // namespace
