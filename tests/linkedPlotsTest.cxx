// Several plots of one image, each on its own pair of channels: a stroke
// in any of them, an undo, a clear and marks opened leave every plot's
// colours what a fresh compute gives, and its screen what its own full
// redraw draws; plots close in any order, one of them during its stroke.
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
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
#include <FL/fl_draw.H>
#include <FL/x.H>

#include "tests/viewerFixture.h"
#include "viewer/files/imageFiles.h"
#include "viewer/windows/dialogWindow.h"
#include "viewer/windows/linkedPlots.h"

namespace {

// Four float channels, each a cluster's centre plus noise, so that a
// cluster painted in one pair lies somewhere else in every other pair.
channelImage clusteredChannels(int w, int h) {
  std::mt19937 rng(2026);
  std::normal_distribution<float> noise(0, 0.04f);
  const float centres[3][4] = {{0.2f, 0.7f, 0.4f, 0.9f}, {0.8f, 0.3f, 0.6f, 0.2f}, {0.5f, 0.5f, 0.1f, 0.5f}};
  channelImage image;
  image.width = w, image.height = h;
  std::vector<std::vector<float>> bands(4, std::vector<float>((size_t)w * h));
  for (size_t i = 0; i < bands[0].size(); i++)
    for (int c = 0; c < 4; c++) bands[c][i] = centres[i % 3][c] + noise(rng);
  for (int c = 0; c < 4; c++) image.channels.emplace_back(std::move(bands[c]));
  image.names = {"a", "b", "c", "d"};
  return image;
}


class LinkedPlotsTest : public viewerFixture {
protected:
  std::vector<bivhist*> dialogs;

  void SetUp() {
    makeWindow([](const char*) {});
    channelImage image = clusteredChannels(90, 60);
    io.setImage(image);
    io.applyImageParameters(0, 0, 0, true);
    window->show();
    window->wait_for_expose();
    window->openDialog();
    dialogs.push_back(window->dialog);
  }
  // Plots on the pairs given, the first in the first dialog, each computed
  // by its own Compute and shown.
  void openPlots(const std::vector<std::pair<int, int>>& pairs) {
    for (size_t k = 1; k < pairs.size(); k++) dialogs.push_back(window->newPlot());
    for (size_t k = 0; k < pairs.size(); k++) {
      dialogs[k]->xChannelInput->value(std::to_string(pairs[k].first).c_str());
      dialogs[k]->yChannelInput->value(std::to_string(pairs[k].second).c_str());
      ((dialogWindow*)dialogs[k]->window)->computeButton->do_callback();
      dialogs[k]->window->wait_for_expose();
    }
    drawWhole();
  }
  // A press on pixel `pixel`'s point in dialog k and a drag beside it, in
  // `colour` (0 erases); released unless `hold`.
  void brushStroke(size_t k, int pixel, int colour, bool hold = false) {
    bivhist* d = dialogs[k];
    bivHistBox* view = d->histoBox;
    d->paintButton->value(colour != 0);
    if (colour) ((Fl_Choice*)d->colourChoice)->value(colour - 1);
    d->penWidthOutput->value(12);
    const double x = io.image.value(view->xChannel, pixel), y = io.image.value(view->yChannel, pixel);
    pointAtValue(view, x, y);
    view->handle(FL_PUSH);
    pointAtValue(view, x + 0.02, y + 0.01);
    view->handle(FL_DRAG);
    if (!hold) view->handle(FL_RELEASE);
    flushEach();
  }
  // Each plot's window drawn from the same start of random(), which places
  // a point within its pixel: a part drawn again then puts every point
  // where the whole plot drawn puts it.
  void flushEach() {
    for (bivhist* d : dialogs) {
      if (!d->window->shown() || !d->window->damage()) continue;
      srandom(7);
      ((dialogWindow*)d->window)->flush();
      d->window->clear_damage();
    }
    Fl::flush();
  }
  // Every plot drawn whole, as flushEach draws, once the window system
  // has told every exposure of the windows opened, raised or closed.
  void drawWhole() {
    XSync(fl_display, False);
    Fl::check();
    for (bivhist* d : dialogs)
      if (d->histoBox) d->histoBox->redraw();
    flushEach();
  }
  std::vector<unsigned char> viewportShown(bivhist* d) {
    flushEach();
    bivHistBox* p = d->histoBox;
    d->window->make_current();
    unsigned char* rgb = fl_read_image(0, p->clipX, p->clipY, p->clipW, p->clipH);
    std::vector<unsigned char> shown(rgb, rgb + (size_t)p->clipW * p->clipH * 3);
    delete[] rgb;
    return shown;
  }
  // Every plot open: its colours a fresh compute's, its screen its own
  // full redraw's, but for the plot the brush drew in (`painted`), whose
  // points the brush placed as it went; each is then drawn whole.
  void expectEveryPlotAgrees(const std::string& what, int painted = -1) {
    SCOPED_TRACE(what);
    for (size_t k = 0; k < dialogs.size(); k++) {
      SCOPED_TRACE("plot " + std::to_string(k));
      bivHistBox* p = dialogs[k]->histoBox;
      ASSERT_TRUE(p);
      EXPECT_EQ(coloursByPixel(p->points, io.marks.overlay.size()), freshColours(io, p->xChannel, p->yChannel));
      if (!dialogs[k]->window->shown()) continue;
      if ((int)k == painted) {
        p->redraw();
        continue;
      }
      const std::vector<unsigned char> shown = viewportShown(dialogs[k]);
      p->redraw();
      const std::vector<unsigned char> again = viewportShown(dialogs[k]);
      int differ = 0, l = 9999, r = -1, t = 9999, b = -1;
      for (size_t i = 0; i < shown.size(); i++)
        if (shown[i] != again[i]) {
          differ++;
          int x = (i / 3) % p->clipW, y = (i / 3) / p->clipW;
          l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
        }
      EXPECT_EQ(differ, 0) << l << "-" << r << " " << t << "-" << b << " win " << dialogs[k]->window->x() << "," << dialogs[k]->window->y();
    }
  }
  std::string writeMask() {
    const std::string mask = "/tmp/bivhist-linked-" + std::to_string(getpid()) + ".tif";
    std::vector<unsigned char> values(io.marks.overlay.size(), 0);
    for (size_t i = 0; i < values.size(); i += 7) values[i] = 1 + (i / 7) % 6;
    std::string error;
    EXPECT_TRUE(saveMaskTiff(mask.c_str(), io.image.width, io.image.height, values.data(), "",
                             io.image.georeferencing, error))
        << error;
    return mask;
  }
};

TEST_F(LinkedPlotsTest, EveryChangeOfTheMarksShowsInEveryPlot) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> pairs;
    bool density;  // the last plot shaded
  } cases[] = {
      {"two plots", {{0, 1}, {2, 3}}, false},
      {"four plots, the last shaded", {{0, 1}, {2, 3}, {1, 2}, {3, 0}}, true},
      {"six plots", {{0, 1}, {2, 3}, {1, 2}, {3, 0}, {0, 2}, {1, 3}}, false},
  };
  const std::string mask = writeMask();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    openPlots(c.pairs);
    if (c.density) {
      dialogs.back()->densityButton->value(1);
      dialogs.back()->densityButton->do_callback();
    }
    ASSERT_EQ(window->plots->dialogs.size(), c.pairs.size());
    // Each window names its pair.
    for (size_t k = 0; k < dialogs.size(); k++)
      EXPECT_EQ(std::string(dialogs[k]->window->label()),
                "Bivariate histogram: " + io.image.channelName(c.pairs[k].second) + " (channel " +
                    std::to_string(c.pairs[k].second) + ") against " +
                    io.image.channelName(c.pairs[k].first) + " (channel " +
                    std::to_string(c.pairs[k].first) + ")");
    for (size_t k = 0; k < dialogs.size(); k++) {
      brushStroke(k, (int)(k * 31), 1 + k % 6);
      expectEveryPlotAgrees("a stroke in plot " + std::to_string(k), (int)k);
    }
    brushStroke(dialogs.size() - 1, 4, 0);
    expectEveryPlotAgrees("an erasing stroke", (int)dialogs.size() - 1);
    drawWhole();
    window->undoStroke();
    expectEveryPlotAgrees("undo");
    window->clearMarks();
    expectEveryPlotAgrees("clear");
    window->undoStroke();
    expectEveryPlotAgrees("undo of the clear");
    ASSERT_TRUE(window->openMarks(mask.c_str()));
    expectEveryPlotAgrees("marks opened");
    while (dialogs.size() > 1) {
      dialogs.back()->window->hide();
      dialogs.pop_back();
    }
    Fl::check();
    window->clearMarks();
  }
  unlink(mask.c_str());
}

// Closed in any order, one of them in the middle of its stroke: the rest
// keep showing the marks, and only the first dialog stays to be shown again.
TEST_F(LinkedPlotsTest, PlotsCloseInAnyOrderEvenDuringAStroke) {
  struct Case {
    std::vector<int> order;  // the plots closed, by their place
    int strokeIn;            // the plot closed while its button is held
  } cases[] = {{{3, 1, 2, 0}, 1}, {{0, 2, 1, 3}, 0}, {{1, 2, 3, 0}, 3}};
  for (const Case& c : cases) {
    window->dialog->show();
    openPlots({{0, 1}, {2, 3}, {1, 2}, {3, 0}});
    const std::vector<bivhist*> placed = dialogs;
    for (int k : c.order) {
      SCOPED_TRACE("closing plot " + std::to_string(k));
      bivhist* closing = placed[k];
      const size_t undoBefore = io.marks.strokes.size();
      if (k == c.strokeIn) brushStroke(k, 17, 2, true);
      closing->window->hide();
      if (k == c.strokeIn) {
        EXPECT_EQ(io.marks.strokes.size(), undoBefore + 1) << "the stroke ended";
      }
      if (closing != window->dialog) dialogs.erase(std::find(dialogs.begin(), dialogs.end(), closing));
      Fl::check();  // a plot opened beside the first goes
      drawWhole();
      EXPECT_EQ(window->plots->dialogs, dialogs);
      expectEveryPlotAgrees("after the close");
    }
    EXPECT_EQ(window->plots->dialogs, std::vector<bivhist*>(1, window->dialog));
    window->clearMarks();
  }
}

// A new image recomputes every plot on the channels its fields name; a plot
// whose channel the new image lacks is left empty, and the status line
// names the channel as that plot's field has it.
TEST_F(LinkedPlotsTest, ANewImageRecomputesEveryPlot) {
  openPlots({{0, 1}, {2, 1}, {3, 0}});
  const int w = 50, h = 40;
  std::vector<std::string> paths;
  for (int band = 0; band < 3; band++) {
    std::vector<unsigned char> values((size_t)w * h);
    for (size_t i = 0; i < values.size(); i++) values[i] = (unsigned char)((i * (band + 3)) % 200 + 1);
    paths.push_back("/tmp/bivhist-linked-band" + std::to_string(band) + "-" + std::to_string(getpid()) + ".tif");
    std::string error;
    ASSERT_TRUE(saveMaskTiff(paths.back().c_str(), w, h, values.data(), "", io.image.georeferencing, error))
        << error;
  }
  ASSERT_TRUE(window->openImages(paths));
  ASSERT_EQ(io.image.pixelCount(), w * h);
  EXPECT_EQ(window->statusText, "Channel \"3\" does not exist: this image has channels 0 to 2.");
  EXPECT_TRUE(dialogs[2]->histoBox->points.empty());
  dialogs.pop_back();
  for (bivhist* d : dialogs) {
    EXPECT_EQ(d->histoBox->points.size(), (size_t)(w * h));
    EXPECT_EQ(coloursByPixel(d->histoBox->points, io.marks.overlay.size()),
              freshColours(io, d->histoBox->xChannel, d->histoBox->yChannel));
  }
  brushStroke(1, 7, 3);
  expectEveryPlotAgrees("a stroke on the new image");
  for (const std::string& path : paths) unlink(path.c_str());
}

// A new plot starts with the options of the plot used last (pressed in, or
// given the keys), and the image window's tools paint with its colour and
// pen; with none used, or the one used closed, those of the first.
TEST_F(LinkedPlotsTest, ANewPlotAndTheImageToolsFollowThePlotUsedLast) {
  struct options {
    bool density, round, noGaps, paint;
    double pen;
    int colour, tool;
  };
  const options first = {false, false, false, true, 8, 0, 0}, second = {true, true, true, false, 23, 4, 1};
  struct Case {
    const char* what;
    int used;          // the plot used last: -1 none, else its place
    bool closeUsed;    // and then closed
    const options* expected;
  } cases[] = {
      {"none used", -1, false, &first},
      {"the second used", 1, false, &second},
      {"the first used after the second", 0, false, &first},
      {"the second used and closed", 1, true, &first},
  };
  auto give = [](bivhist* d, const options& o) {
    d->densityButton->value(o.density);
    d->densityButton->do_callback();
    d->roundBrushButton->value(o.round);
    d->noGapsButton->value(o.noGaps);
    d->paintButton->value(o.paint);
    d->penWidthOutput->value(o.pen);
    d->colourChoice->value(o.colour);
    ((dialogWindow*)d->window)->toolChoice->value(o.tool);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    openPlots({{0, 1}, {2, 3}});
    give(dialogs[0], first);
    give(dialogs[1], second);
    if (c.used == 1) dialogs[1]->window->handle(FL_FOCUS);
    if (c.used == 0) {
      dialogs[1]->window->handle(FL_FOCUS);
      dialogs[0]->window->handle(FL_FOCUS);
    }
    if (c.closeUsed) {
      dialogs[c.used]->window->hide();
      dialogs.erase(dialogs.begin() + c.used);
      Fl::check();
    }
    const options& o = *c.expected;
    EXPECT_EQ(window->view->paintValue(), o.paint ? o.colour + 1 : FL_BLACK);  // black erases
    EXPECT_EQ(window->view->penRadius(), o.pen);
    bivhist* made = window->newPlot();
    dialogs.push_back(made);
    EXPECT_EQ(made->densityButton->value(), o.density);
    EXPECT_EQ(made->roundBrushButton->value(), o.round);
    EXPECT_EQ(made->noGapsButton->value(), o.noGaps);
    EXPECT_EQ(made->paintButton->value(), o.paint);
    EXPECT_EQ(made->penWidthOutput->value(), o.pen);
    EXPECT_EQ(made->penWidthRoller->value(), o.pen);
    EXPECT_EQ(made->colourChoice->value(), o.colour);
    EXPECT_EQ(((dialogWindow*)made->window)->toolChoice->value(), o.tool);
    while (dialogs.size() > 1) {
      dialogs.back()->window->hide();
      dialogs.pop_back();
    }
    Fl::check();
  }
}

}  // namespace
