// Exporting the plot: the file holds what the dialog's window shows, covered
// or not, titled by its channels, and a failed export says why and leaves
// nothing behind.
#include <gtest/gtest.h>

#include <png.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include "tests/fileFailures.h"
#include "tests/recordingDriver.h"
#include "tests/viewerFixture.h"
#include "view/bivHistBox.h"
#include "viewer/files/imageFiles.h"
#include "viewer/windows/plotCapture.h"

namespace {

// An 8-bit RGB PNG's pixels, or nothing when the file is not one.
std::vector<unsigned char> readPng(const std::string& path, int& w, int& h) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  std::vector<unsigned char> rgb;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return rgb;
  if (image.format != PNG_FORMAT_RGB) {
    png_image_free(&image);
    return rgb;
  }
  w = image.width, h = image.height;
  rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) rgb.clear();
  return rgb;
}

// The dialog window's pixels over a rectangle, as the screen shows them.
struct windowPixels {
  int x, y, w, h;
  std::vector<unsigned char> rgb;
  windowPixels(Fl_Window* window, int X, int Y, int W, int H) : x(X), y(Y), w(W), h(H) {
    window->make_current();
    uchar* pixels = fl_read_image(0, x, y, w, h);
    rgb.assign(pixels, pixels + (size_t)w * h * 3);
    delete[] pixels;
  }
  const unsigned char* at(int wx, int wy) const { return &rgb[((size_t)(wy - y) * w + wx - x) * 3]; }
};

// The pixels of a band of the picture that differ from the window's own.
int pixelsApart(const std::vector<unsigned char>& picture, int width, const windowBand& band,
                const windowPixels& shown) {
  int apart = 0;
  for (size_t j = 0; j < band.rows.size(); j++)
    for (size_t i = 0; i < band.columns.size(); i++) {
      const unsigned char* p = &picture[((band.top + j) * width + band.left + i) * 3];
      const unsigned char* s = shown.at(band.columns[i], band.rows[j]);
      apart += p[0] != s[0] || p[1] != s[1] || p[2] != s[2];
    }
  return apart;
}

// The pixels of the picture within the viewport's frame in the window's
// background colour, which the plot never draws but a scrollbar does.
int backgroundInViewport(const std::vector<unsigned char>& picture, int width,
                         const plotLayout& layout, const Fl_Scroll* viewport) {
  uchar r, g, b;
  Fl::get_color(viewport->window()->color(), r, g, b);
  int found = 0;
  for (size_t j = 0; j < layout.plot.rows.size(); j++)
    for (size_t i = 0; i < layout.plot.columns.size(); i++) {
      const int wx = layout.plot.columns[i], wy = layout.plot.rows[j];
      if (wx < viewport->x() + 2 || wx >= viewport->x() + viewport->w() - 2 ||
          wy < viewport->y() + 2 || wy >= viewport->y() + viewport->h() - 2)
        continue;
      const unsigned char* p = &picture[((layout.plot.top + j) * width + layout.plot.left + i) * 3];
      found += p[0] == r && p[1] == g && p[2] == b;
    }
  return found;
}

class PlotExportTest : public viewerFixture {
protected:
  scratchFolder folder;
  void SetUp() {
    makeWindow(recordAlert);
    window->show();
    window->openDialog();
    window->dialog->window->wait_for_expose();
    Fl::flush();
  }
  bivhist* dialog() { return window->dialog; }

  // The exported picture, and where its parts come from in the window.
  std::vector<unsigned char> exported(plotLayout& layout, int& w, int& h) {
    std::string path = folder.path + "/plot.png";
    alerts.clear();
    window->exportPlot(path.c_str());
    EXPECT_TRUE(alerts.empty()) << (alerts.empty() ? "" : alerts[0]);
    EXPECT_EQ(window->statusText, "Plot exported to " + path);
    layoutPlot(dialog(), layout);
    return readPng(path, w, h);
  }
  // The window's pixels over every part the picture takes from it.
  windowPixels shown(const plotLayout& layout) {
    const windowBand& plot = layout.plot;
    int bottom = plot.rows.back() + 1;
    if (!layout.colourBar.rows.empty()) bottom = layout.colourBar.rows.back() + 1;
    return windowPixels(dialog()->window, plot.columns.front(), plot.rows.front(),
                        plot.columns.back() + 1 - plot.columns.front(), bottom - plot.rows.front());
  }
  void scrollTo(double share) {
    for (Fl_Scrollbar* bar : {&dialog()->scroll->hscrollbar, &dialog()->scroll->scrollbar}) {
      bar->value((int)(bar->minimum() + (bar->maximum() - bar->minimum()) * share));
      bar->do_callback();
    }
  }
};

// A cloud of floating values of two very different ranges.
void makeFloatingImage(channelImage& image) {
  image.width = 300, image.height = 200;
  std::mt19937 random(5);
  std::normal_distribution<float> near(0.4f, 0.1f), far(3000.f, 700.f);
  std::vector<float> x(60000), y(60000);
  for (int i = 0; i < 60000; i++) x[i] = near(random), y[i] = far(random);
  image.channels = {x, y};
}

// What the user sees is what the file holds, pixel for pixel, each step
// left on the screen as the toolkit draws it: a zoom, a scroll (the strip
// uncovered drawn on its own), a stroke and the shading. The points'
// jitter is the screen's, whatever random() says at the export, and the
// scrollbars are where the viewport puts them as it draws.
TEST_F(PlotExportTest, TheFileHoldsWhatTheScreenShows) {
  channelImage floating;
  makeFloatingImage(floating);
  for (bool onFloating : {false, true}) {
    if (onFloating) io.setImage(floating);
    for (int p = 0; p < 380 * 150; p += 3) io.setPixelInOverlay(p, FL_RED);
    io.applyImageParameters(0, 0, 0, true);
    srandom(11);
    dialog()->computeNewBH();
    Fl::flush();
    const struct {
      const char* what;
      std::function<void()> step;
    } steps[] = {
        {"fitted", [] {}},
        {"zoomed in 4x", [&] { dialog()->enlargeHisto(), dialog()->enlargeHisto(); }},
        {"scrolled to the middle", [&] { scrollTo(0.5); }},
        {"scrolled on a little", [&] { scrollTo(0.55); }},
        {"painted", [&] {
           bivHistBox* plot = dialog()->histoBox;
           Fl::e_x = dialog()->scroll->x() + 150, Fl::e_y = dialog()->scroll->y() + 150;
           plot->handle(FL_PUSH), plot->handle(FL_RELEASE);
         }},
        {"shaded", [&] {
           dialog()->densityButton->value(1);
           dialog()->densityButton->do_callback();
         }},
    };
    for (const auto& s : steps) {
      const std::string what = std::string(s.what) + (onFloating ? " on floating data" : "");
      s.step();  // and exported before the screen shows it
      int w = 0, h = 0;
      plotLayout layout;
      std::vector<unsigned char> picture = exported(layout, w, h);
      windowPixels screen = shown(layout);
      ASSERT_EQ(picture.size(), (size_t)layout.width * layout.height * 3) << what;
      EXPECT_EQ(pixelsApart(picture, w, layout.plot, screen), 0) << what;
      EXPECT_EQ(pixelsApart(picture, w, layout.colourBar, screen), 0) << what;
      EXPECT_EQ(layout.colourBar.rows.empty(), s.what != std::string("shaded")) << what;
      if (!dialog()->densityButton->value()) {
        EXPECT_EQ(backgroundInViewport(picture, w, layout, dialog()->scroll), 0) << what;
      }
    }
    dialog()->densityButton->value(0);
    dialog()->densityButton->do_callback();
  }
}

// Under another window the screen shows no plot to read: the file holds
// what the window draws afresh, as it would show it with the same jitter.
TEST_F(PlotExportTest, ACoveredPlotIsDrawnAfresh) {
  bivhist* bh = dialog();
  bh->computeNewBH();
  bh->enlargeHisto(), bh->enlargeHisto();
  Fl::flush();
  scrollTo(0.3);
  srandom(11);
  bh->window->redraw();
  Fl::flush();
  plotLayout layout;
  layoutPlot(bh, layout);
  windowPixels screen = shown(layout);
  Fl_Window cover(bh->window->x() + 100, bh->window->y() + 100, 250, 250);
  Fl_Box ground(0, 0, 250, 250);
  ground.box(FL_FLAT_BOX);
  ground.color(FL_DARK_MAGENTA);
  cover.end();
  cover.show();
  cover.wait_for_expose();
  Fl::flush();
  int w = 0, h = 0;
  srandom(11);
  std::vector<unsigned char> picture = exported(layout, w, h);
  ASSERT_EQ(picture.size(), (size_t)layout.width * layout.height * 3);
  EXPECT_EQ(pixelsApart(picture, w, layout.plot, screen), 0);
}

// Each axis is titled by the channel plotted along it, whatever the fields
// have said since: by name, unit and number, a name drawn as it reads (no '@'
// symbol, no second line), one too long for its margin cut short to fit.
TEST_F(PlotExportTest, EachAxisIsTitledByItsChannel) {
  const std::string longName(300, 'w');
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::string x, y;
    std::vector<std::string> units = {};
  } cases[] = {
      {"named", {"red", "near infrared"}, "red (channel 0)", "near infrared (channel 1)"},
      {"unnamed", {}, "channel 0", "channel 1"},
      {"named in markup", {"scan@2x", "@C"}, "scan@2x (channel 0)", "@C (channel 1)"},
      {"on two lines", {"band\n1", "b\tc"}, "band 1 (channel 0)", "b c (channel 1)"},
      {"too long", {longName, "blue"}, "", "blue (channel 1)"},
      {"a megabyte long", {std::string(1 << 20, 'w'), "blue"}, "", "blue (channel 1)"},
      {"in units", {"radiance", "NDVI"}, "radiance (W m-2 sr-1, channel 0)", "NDVI (channel 1)",
       {"W m-2 sr-1"}},
      {"unnamed in units", {}, "channel 0 (K)", "channel 1 (degC)", {"K", "degC"}},
  };
  for (const Case& c : cases) {
    channelImage image;
    image.width = 2, image.height = 1;
    image.channels = {std::vector<uint8_t>{1, 9}, std::vector<uint8_t>{3, 4}};
    image.names = c.names;
    image.units = c.units;
    io.setImage(image);
    dialog()->xChannelInput->value("0"), dialog()->yChannelInput->value("1");
    dialog()->computeNewBH();
    dialog()->xChannelInput->value("1");  // not plotted
    Fl::flush();
    recordingDriver recording;
    plotLayout layout;
    int w, h;
    exported(layout, w, h);
    recording.stop();
    const std::vector<std::string> texts = recording.textsDrawn();
    auto drawn = [&](const std::string& t) { return std::count(texts.begin(), texts.end(), t); };
    EXPECT_EQ(drawn(c.y), 1) << c.what;
    if (!c.x.empty()) {
      EXPECT_EQ(drawn(c.x), 1) << c.what;
      continue;
    }
    size_t cut = 0;
    while (cut < texts.size() && texts[cut].substr(0, 3) != "www") cut++;
    ASSERT_LT(cut, texts.size()) << c.what;
    EXPECT_EQ(texts[cut].substr(texts[cut].size() - 3), "...") << c.what;
    fl_font(FL_HELVETICA, recording.textSizes[cut]);
    EXPECT_LE(fl_width(texts[cut].c_str()), layout.xTitleW) << c.what;
  }
}

TEST(PlotFileNameTest, BesideTheImageAndNamedAfterIt) {
  char here[4096];
  ASSERT_TRUE(getcwd(here, sizeof here));
  struct Case { const char* image; std::string proposed; } cases[] = {
      {"/data/cells.tif", "/data/cells-plot.png"},
      {"/data/scan.v2.tif", "/data/scan.v2-plot.png"},
      {"/data/noext", "/data/noext-plot.png"},
      {"/data/.hidden", "/data/.hidden-plot.png"},
      {"/data.d/stack", "/data.d/stack-plot.png"},
      {"cells.tif", std::string(here) + "/cells-plot.png"},
      {"demo image", std::string(here) + "/demo image-plot.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(plotFileFor(c.image), c.proposed) << c.image;
}

// Where the path itself is wrong, the user is told as the writer says.
TEST_F(PlotExportTest, AnExportThatCannotBeWrittenSaysWhyAndWritesNothing) {
  struct Case { const char* what; std::string path; const char* error; } cases[] = {
      {"a folder that is not there", folder.path + "/gone/plot.png", "no such folder"},
      {"a folder by that name", folder.path + "/plot.png", "is a directory"},
  };
  ASSERT_EQ(mkdir((folder.path + "/plot.png").c_str(), 0755), 0);
  for (const Case& c : cases) {
    alerts.clear();
    window->exportPlot(c.path.c_str());
    ASSERT_EQ(alerts.size(), 1u) << c.what;
    EXPECT_EQ(alerts[0], "Cannot export the plot to '" + c.path + "': " + c.error + ".") << c.what;
    EXPECT_EQ(listing(folder.path), "plot.png") << c.what;
  }
}

TEST(PlotFileTest, AFailedWriteSaysWhyAndLeavesTheOldFile) {
  // Random pixels do not compress, so that a small disk or file limit is met for sure.
  std::mt19937 random(3);
  std::vector<unsigned char> rgb(512 * 512 * 3);
  for (unsigned char& v : rgb) v = (unsigned char)random();
  expectEachFailureSaysWhy("plot.png", [&](const std::string& path, std::string& error) {
    return savePlotPng(path.c_str(), 512, 512, rgb.data(), error);
  });
}

}  // namespace
