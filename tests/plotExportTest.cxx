// Exporting the plot: the file holds what the dialog's window draws, covered
// or not, and a failed export says why and leaves nothing behind.
#include <gtest/gtest.h>

#include <png.h>
#include <stdlib.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include "tests/fileFailures.h"
#include "tests/viewerFixture.h"
#include "view/bivHistBox.h"
#include "viewer/files/imageFiles.h"

namespace {

// The exported rectangle of the 660 x 625 dialog: the Y axis, the viewport,
// the X axis and the strip below it.
const int plotX = 10, plotY = 45, plotW = 485, plotH = 492;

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

int pixelsApart(const std::vector<unsigned char>& a, const unsigned char* b) {
  int apart = 0;
  for (size_t i = 0; i < a.size(); i += 3) apart += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
  return apart;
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
};

// The demo with a painted cluster, fitted and zoomed in four times to the
// middle; the second time under another window, which the file never shows.
TEST_F(PlotExportTest, TheFileHoldsWhatTheWindowDraws) {
  bivhist* bh = window->dialog;
  for (int p = 0; p < 380 * 150; p += 3) io.setPixelInOverlay(p, FL_RED);
  io.applyImageParameters(0, 0, 0, true);
  bh->computeNewBH();
  Fl_Window cover(bh->window->x() + 100, bh->window->y() + 100, 250, 250);
  Fl_Box ground(0, 0, 250, 250);
  ground.box(FL_FLAT_BOX);
  ground.color(FL_DARK_MAGENTA);
  cover.end();
  for (bool zoomed : {false, true}) {
    const char* what = zoomed ? "zoomed in 4x and covered" : "fitted";
    if (zoomed) {
      bh->enlargeHisto(), bh->enlargeHisto();
      Fl::flush();
      for (Fl_Scrollbar* bar : {&bh->scroll->hscrollbar, &bh->scroll->scrollbar}) {
        bar->value((int)((bar->minimum() + bar->maximum()) / 2));
        bar->do_callback();
      }
    }
    // The same jitter on the screen and in the file.
    srandom(11);
    bh->window->redraw();
    Fl::flush();
    bh->window->make_current();
    uchar* shown = fl_read_image(0, plotX, plotY, plotW, plotH);
    if (zoomed) {
      cover.show();
      cover.wait_for_expose();
      Fl::flush();
    }
    std::string path = folder.path + "/plot.png";
    srandom(11);
    window->exportPlot(path.c_str());
    EXPECT_TRUE(alerts.empty()) << what << ": " << (alerts.empty() ? "" : alerts[0]);
    EXPECT_EQ(window->statusText, "Plot exported to " + path) << what;
    int w = 0, h = 0;
    std::vector<unsigned char> saved = readPng(path, w, h);
    ASSERT_EQ(saved.size(), (size_t)plotW * plotH * 3) << what;
    EXPECT_EQ(w, plotW);
    EXPECT_EQ(h, plotH);
    EXPECT_EQ(pixelsApart(saved, shown), 0) << what;
    delete[] shown;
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
