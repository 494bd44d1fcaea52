// The axes as the user reads them: at every zoom and scroll, the pointer on a
// labelled tick reads the label's value, and no tick or label is drawn where
// the plot does not show.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Window.H>

#include "host/HistoAxis.h"
#include "tests/recordingDriver.h"
#include "tests/viewerFixture.h"
#include "view/bivHistBox.h"

namespace {

void ignoreAlert(const char*) {}

// Where an axis drew a tick, and the label it drew beside it.
struct drawnTick {
  int at;  // the tick's pixel along the axis, in window coordinates
  std::string label;
  int textX, textY, size;  // where the label's text went, and its font size
};

// The ticks of the axis's last draw in the record: each draw begins with the
// axis line, and each tick is a 4-pixel line followed by its label.
std::vector<drawnTick> ticksDrawn(const recordingDriver& r, const HistoAxis* axis) {
  const bool horizontal = axis->w() >= axis->h();
  const int edge = horizontal ? axis->y() + 3 : axis->x() + axis->w() - 4;
  std::vector<drawnTick> ticks;
  bool awaitingLabel = false;
  for (const drawCall& d : r.calls) {
    if (d.what == drawCall::LINE) {
      awaitingLabel = false;
      bool axisLine = horizontal ? d.b == edge && d.d == edge && d.a == axis->x() + 2
                                 : d.a == edge && d.c == edge && d.b == axis->y() + 2;
      if (axisLine) ticks.clear();
      bool tick = horizontal ? d.a == d.c && d.b == edge && d.d == edge + 4
                             : d.b == d.d && d.c == edge && d.a == edge - 4;
      if (tick) {
        ticks.push_back(drawnTick{horizontal ? d.a : d.b, "", 0, 0, 0});
        awaitingLabel = true;
      }
    } else if (d.what == drawCall::TEXT && awaitingLabel) {
      ticks.back().label = r.texts[d.c];
      ticks.back().textX = d.a, ticks.back().textY = d.b, ticks.back().size = r.textSizes[d.c];
      awaitingLabel = false;
    }
  }
  return ticks;
}

// The viewport's rectangle that shows the plot: inside its frame, less the
// scrollbars it shows.
void shownPart(const Fl_Scroll* s, int& left, int& top, int& right, int& bottom) {
  left = s->x() + Fl::box_dx(s->box()), top = s->y() + Fl::box_dy(s->box());
  right = s->x() + s->w() - Fl::box_dx(s->box()), bottom = s->y() + s->h() - Fl::box_dy(s->box());
  if (s->scrollbar.visible()) right = s->scrollbar.x();
  if (s->hscrollbar.visible()) bottom = s->hscrollbar.y();
}

// Moves the pointer to (x, y) and back to what the readout says; a move that
// enters the plot is only an enter, so each position is moved to twice.
bool readoutAt(bivhist* bh, int x, int y, double& readX, double& readY) {
  bh->coordOutput->value("");
  for (int i = 0; i < 2; i++) {
    Fl::e_x = x, Fl::e_y = y, Fl::e_x_root = bh->window->x() + x, Fl::e_y_root = bh->window->y() + y;
    Fl::e_state = 0;
    Fl::handle(FL_MOVE, bh->window);
  }
  return sscanf(bh->coordOutput->value(), "X= %lf , Y=%lf", &readX, &readY) == 2;
}

// An image of two channels whose values run evenly over the given ranges,
// both ends included.
template <class T>
channelImage rangeImage(double loX, double hiX, double loY, double hiY) {
  const int w = 60, h = 45;
  std::vector<T> xs(w * h), ys(w * h);
  for (int i = 0; i < w * h; i++) {
    double x = loX + (hiX - loX) * (i % w) / (w - 1), y = loY + (hiY - loY) * (i / w) / (h - 1);
    xs[i] = (T)(std::is_floating_point<T>::value ? x : floor(x + 0.5));
    ys[i] = (T)(std::is_floating_point<T>::value ? y : floor(y + 0.5));
  }
  channelImage image;
  image.width = w, image.height = h;
  image.channels = {xs, ys};
  return image;
}

class PlotAxesTest : public viewerFixture {
protected:
  void SetUp() {
    makeWindow(ignoreAlert);
    window->show();
    window->openDialog();
    window->dialog->window->wait_for_expose();
    Fl::flush();
  }
  // Sets both scrollbars to the middle of their travel, as a user drags them.
  void scrollToTheMiddle() {
    Fl_Scroll* s = window->dialog->scroll;
    for (Fl_Scrollbar* bar : {&s->hscrollbar, &s->scrollbar}) {
      ASSERT_TRUE(bar->visible());
      bar->value((int)((bar->minimum() + bar->maximum()) / 2));
      bar->do_callback();
    }
  }
};

// The readout is floored for integer data and printed to five digits: the
// pointer on a tick reads the label to within a cell or a pixel's worth,
// whichever is wider, and what the text's rounding takes.
TEST_F(PlotAxesTest, ThePointerOnATickReadsItsLabelAtEveryZoom) {
  struct Case {
    const char* what;
    channelImage image;
  } cases[] = {
      {"16-bit, 0 to 17000 against 80 to 160", rangeImage<uint16_t>(0, 17000, 80, 160)},
      {"8-bit, 11 to 232 against 17 to 223", rangeImage<uint8_t>(11, 232, 17, 223)},
      {"float, 0.25 to 0.2504 against -1000.5 to 2500.25",
       rangeImage<float>(0.25, 0.2504, -1000.5, 2500.25)},
      {"double, -1 to 1 against 0 to 3e-6", rangeImage<double>(-1, 1, 0, 3e-6)},
  };
  const char* zooms[] = {"fitted", "zoomed in 4x", "zoomed in 4x, scrolled to the middle",
                         "zoomed out to 1/2"};
  bivhist* bh = window->dialog;
  for (Case& c : cases) {
    io.setImage(c.image);
    bh->xChannelInput->value("0");
    bh->yChannelInput->value("1");
    bh->computeNewBH();
    Fl::flush();
    for (int zoom = 0; zoom < 4; zoom++) {
      std::string what = std::string(c.what) + ", " + zooms[zoom];
      // Each from the fitted plot without scrollbars, the fitted one from a
      // zoom of 2, so that each moves the plot.
      bh->fitHisto();
      if (zoom == 0) bh->enlargeHisto();
      Fl::flush();
      bh->fitHisto();
      if (zoom == 1 || zoom == 2) bh->enlargeHisto(), bh->enlargeHisto();
      if (zoom == 2) {
        Fl::flush();
        scrollToTheMiddle();
      }
      if (zoom == 3) bh->shrinkHisto();
      // What the very flush after the change draws: the scrollbars come and
      // go as the viewport draws, and an axis drawn before it must follow.
      recordingDriver recorder;
      Fl::flush();
      recorder.stop();
      const bivHistBox* plot = bh->histoBox;
      int left, top, right, bottom;
      shownPart(bh->scroll, left, top, right, bottom);
      left = std::max(left, plot->x()), top = std::max(top, plot->y());
      right = std::min(right, plot->x() + plot->w());
      bottom = std::min(bottom, plot->y() + plot->h());
      for (HistoAxis* axis : {bh->xAxis, bh->yAxis}) {
        const bool horizontal = axis == bh->xAxis;
        std::vector<drawnTick> ticks = ticksDrawn(recorder, axis);
        EXPECT_GE(ticks.size(), 1u) << what << (horizontal ? ", X" : ", Y");
        const double lo = horizontal ? plot->minX : plot->minY;
        const double hi = horizontal ? plot->maxX : plot->maxY;
        const double span = horizontal ? plot->w() - plot->xCorrection : plot->h() - plot->yCorrection;
        const double pixel = (hi - lo) / span;
        for (const drawnTick& t : ticks) {
          std::string tick = what + (horizontal ? ", X tick " : ", Y tick ") + t.label;
          // On the part of the plot that shows, and so is its label.
          EXPECT_GE(t.at, horizontal ? left : top) << tick;
          EXPECT_LT(t.at, horizontal ? right : bottom) << tick;
          // Labels end at the scrollbar beside or below the plot, or at the frame.
          const Fl_Scroll* s = bh->scroll;
          fl_font(FL_HELVETICA, t.size);
          if (horizontal) {
            EXPECT_LE(t.textX + fl_width(t.label.c_str()),
                      s->scrollbar.visible() ? s->scrollbar.x() : s->x() + s->w()) << tick;
          } else {
            EXPECT_LE(t.textY + fl_descent(),
                      s->hscrollbar.visible() ? s->hscrollbar.y() : s->y() + s->h()) << tick;
            EXPECT_GE(t.textY - fl_height() + fl_descent(), s->y()) << tick;
          }
          double readX, readY;
          bool read = horizontal ? readoutAt(bh, t.at, (top + bottom) / 2, readX, readY)
                                 : readoutAt(bh, (left + right) / 2, t.at, readX, readY);
          EXPECT_TRUE(read) << tick << ": the readout says '" << bh->coordOutput->value() << "'";
          if (!read) continue;
          const double value = atof(t.label.c_str()), read1 = horizontal ? readX : readY;
          double within = std::max(plot->isInteger ? 1.0 : 0.0, pixel);
          if (plot->isInteger && pixel > 1) within += 1;  // the floor of a value inside the pixel
          if (!plot->isInteger)
            within += 0.5 * pow(10, floor(log10(std::max(fabs(read1), fabs(value)))) - 4);
          EXPECT_NEAR(read1, value, within) << tick;
        }
      }
    }
  }
}

// On log axes the ticks stand at decades (and 2 and 5 times them where
// few decades show; at round values as on a linear axis where it spans
// less than two), labelled with their values; the pointer on one reads
// its label to within a pixel's worth of decades, fitted and zoomed in.
TEST_F(PlotAxesTest, LogAxesTickAtDecadesThePointerReadsThere) {
  bivhist* bh = window->dialog;
  channelImage images[] = {rangeImage<float>(1, 100000, 0.02, 30), rangeImage<uint8_t>(20, 60, 1, 250)};
  for (int round = 0; round < 4; round++) {
    const int zoom = round % 2;
    io.setImage(images[round / 2]);
    bh->xChannelInput->value("0");
    bh->yChannelInput->value("1");
    bh->logXButton->value(1);
    bh->logYButton->value(1);
    bh->computeNewBH();
    if (zoom) bh->enlargeHisto();
    recordingDriver recorder;
    Fl::flush();
    recorder.stop();
    const bivHistBox* plot = bh->histoBox;
    ASSERT_TRUE(plot->logX && plot->logY);
    for (HistoAxis* axis : {bh->xAxis, bh->yAxis}) {
      const bool horizontal = axis == bh->xAxis;
      const std::vector<drawnTick> ticks = ticksDrawn(recorder, axis);
      EXPECT_GE(ticks.size(), zoom ? 1u : 3u) << (horizontal ? "X" : "Y");
      const double logRange = horizontal ? plot->logMaxX - plot->logMinX : plot->logMaxY - plot->logMinY;
      const double decadesAPixel = logRange / ((horizontal ? plot->w() : plot->h()) - 1);
      for (const drawnTick& t : ticks) {
        const std::string tick = std::string(horizontal ? "X tick " : "Y tick ") + t.label;
        const double value = atof(t.label.c_str());
        ASSERT_GT(value, 0) << tick;
        const double mantissa = value / pow(10, floor(log10(value) + 1e-9));
        if (logRange >= 2) {
          EXPECT_TRUE(fabs(mantissa - 1) < 1e-9 || fabs(mantissa - 2) < 1e-9 || fabs(mantissa - 5) < 1e-9)
              << tick;
        }
        const Fl_Scroll* s = bh->scroll;
        const int middle = horizontal ? s->y() + s->h() / 2 : s->x() + s->w() / 2;
        double readX, readY;
        const bool read = horizontal ? readoutAt(bh, t.at, middle, readX, readY)
                                     : readoutAt(bh, middle, t.at, readX, readY);
        ASSERT_TRUE(read) << tick;
        EXPECT_NEAR(log10(horizontal ? readX : readY), log10(value), decadesAPixel + 1e-4) << tick;
      }
    }
  }
}

}  // namespace
