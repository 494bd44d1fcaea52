// The windows on the screen: where they open in its work area, and the
// status line's texts whole in the narrowest image window.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Input_.H>
#include <FL/fl_draw.H>

#include "bivhistDialog.h"
#include "tests/recordingDriver.h"
#include "tests/viewerFixture.h"
#include "viewer/windows/statusLine.h"

namespace {

// Screens of 1366 x 768 and 1920 x 1080, one with a panel along its top,
// and two too narrow for the dialog beside the image window: the windows
// keep within the work area, below room for a title bar of 30 pixels and
// inside borders of 5, the dialog beside the image window where both fit
// and over its right part where not.
TEST(WindowPlaceTest, BothWindowsOpenWithinTheWorkArea) {
  struct Case {
    windowBox area;
    int imageW, imageH;
    windowBox window;
    int dialogX, dialogY;
  } cases[] = {
      {{0, 0, 1366, 768}, 380, 280, {5, 30, 480, 379}, 495, 30},       // the demo: its own size
      {{0, 0, 1366, 768}, 6000, 4000, {5, 30, 686, 733}, 701, 30},     // narrowed for the dialog
      {{0, 28, 1366, 740}, 6000, 4000, {5, 58, 686, 705}, 701, 58},    // under a panel
      {{0, 0, 1920, 1080}, 380, 280, {5, 30, 480, 379}, 495, 30},
      {{0, 0, 1920, 1080}, 6000, 4000, {5, 30, 1000, 779}, 1015, 30},  // as large as it gets
      {{0, 0, 1920, 1080}, 900, 100, {5, 30, 900, 379}, 915, 30},
      {{0, 0, 1024, 600}, 6000, 4000, {5, 30, 1000, 565}, 359, 30},    // the dialog over it
      {{0, 0, 800, 600}, 380, 280, {5, 30, 480, 379}, 135, 30},
      {{1366, 0, 1920, 1080}, 6000, 4000, {1371, 30, 1000, 779}, 2381, 30},  // a second screen
  };
  for (const Case& c : cases) {
    windowBox w = imageWindowPlace(c.imageW, c.imageH, 660, c.area);
    windowBox d = dialogPlace(w, 660, 625, c.area);
    std::string what = std::to_string(c.area.w) + "x" + std::to_string(c.area.h) + ", image " +
                       std::to_string(c.imageW);
    EXPECT_EQ(w.x, c.window.x) << what;
    EXPECT_EQ(w.y, c.window.y) << what;
    EXPECT_EQ(w.w, c.window.w) << what;
    EXPECT_EQ(w.h, c.window.h) << what;
    EXPECT_EQ(d.x, c.dialogX) << what;
    EXPECT_EQ(d.y, c.dialogY) << what;
    EXPECT_EQ(d.w, 660) << what;
    EXPECT_LE(w.y + w.h, c.area.y + c.area.h) << what;
    EXPECT_LE(d.x + d.w, c.area.x + c.area.w) << what;
  }
}

class StatusLineTest : public viewerFixture {
protected:
  void SetUp() {
    makeWindow([](const char*) {});
    window->show();
    window->openDialog();
    window->wait_for_expose();
    // The narrowest the window goes.
    window->size(480, window->h());
  }
  // The lines the status line draws, each checked to lie inside it.
  std::string drawn(const std::string& what) {
    Fl_Widget* status = window->status;
    recordingDriver recorder;
    window->make_current();
    status->draw();
    recorder.stop();
    std::string text;
    for (const drawCall& d : recorder.calls) {
      if (d.what != drawCall::TEXT) continue;
      const std::string& line = recorder.texts[d.c];
      fl_font(status->labelfont(), recorder.textSizes[d.c]);
      EXPECT_GE(d.a, status->x()) << what << ": " << line;
      EXPECT_LE(d.a + fl_width(line.c_str()), status->x() + status->w()) << what << ": " << line;
      EXPECT_GE(d.b - (fl_height() - fl_descent()), status->y()) << what << ": " << line;
      EXPECT_LE(d.b + fl_descent(), status->y() + status->h()) << what << ": " << line;
      text += (text.empty() ? "" : " ") + line;  // lines wrap at blanks
    }
    return text;
  }
  void expectWhole(const std::string& what) {
    const std::string shown = window->status->label();
    EXPECT_EQ(drawn(what), shown) << what;
    EXPECT_EQ(window->status->tooltip(), (const char*)0) << what;
  }
  // A text as the code writes it, with its counts as large as they get
  // (10^8 pixels): each number found is given nine digits.
  static std::string withLargestCounts(const std::string& text, const char* before) {
    std::string large = text;
    for (size_t at = large.find(before); at != std::string::npos; at = large.find(before, at + 1)) {
      size_t start = at;
      while (start > 0 && isdigit((unsigned char)large[start - 1])) start--;
      if (start == at) continue;
      large.replace(start, at - start, "100000000");
      at = start + 9;
    }
    return large;
  }
};

// Every text the viewer writes in its status line, in the narrowest window,
// with the longest values it takes: the image's size and channels, a typed
// channel, the compute's report with pixels left out and channels of one
// value, the paths of saved marks and an exported plot, a display that
// falls back, the undo history's, and the pixel readout of a six-band
// 16-bit stack.
TEST_F(StatusLineTest, EveryStatusTextIsWholeInTheNarrowestWindow) {
  channelImage header;  // the greeting reads the size and channels only
  header.width = header.height = 10000;
  header.channels.resize(999);
  std::swap(io.image, header);
  window->greet();
  std::swap(io.image, header);
  expectWhole("greeting");
  // With the note a GeoTIFF's loading leaves of its overview pages.
  header.loadNotes = "12 reduced-resolution pages skipped.";
  std::swap(io.image, header);
  window->greet();
  std::swap(io.image, header);
  expectWhole("greeting with a note");

  window->dialog->xChannelInput->value("99999999999");
  std::swap(io.image, header);
  window->reportMissingChannel(0, 0);
  std::swap(io.image, header);
  expectWhole("missing channel");
  window->dialog->xChannelInput->value("0");

  window->undoStroke();
  expectWhole("nothing to undo");

  // The compute's report with its notes, each with the largest counts: on
  // channels the file names, with pixels left out as not finite and as no
  // data; on two channels of one value each, a float's longest digits.
  // All of them at once run past the two lines, into the ellipsis.
  channelImage named, flat;
  named.width = 4, named.height = 1;
  named.channels = {std::vector<float>{0.3f, 0.5f, NAN, 0.3f}, std::vector<float>{-3.4e38f, 1, 2, 7}};
  named.names = {"pr Jan", "tas Jul"};
  named.namedByFile = true;
  named.noData = {std::nullopt, 7.0};
  flat.width = 3, flat.height = 1;
  flat.channels = {std::vector<float>{0.3f, 0.3f, NAN}, std::vector<float>{-3.4e38f, -3.4e38f, 1}};
  window->dialog->yChannelInput->value("1");
  for (channelImage* image : {&named, &flat}) {
    io.setImage(*image);
    window->dialog->computeNewBH();
    ASSERT_NE(window->statusText.find(image == &named ? "no data" : "only"), std::string::npos);
    window->setStatus(withLargestCounts(withLargestCounts(window->statusText, " p"), " n").c_str());
    expectWhole(window->statusText);
  }

  std::string folder = "/tmp/bivhist-status-" + std::to_string(getpid());
  ASSERT_EQ(system(("mkdir -p " + folder).c_str()), 0);
  std::string path = folder + "/2026-12-23_slide-03_region-04_marks.tif";
  window->saveMarks(path.c_str());
  ASSERT_EQ(window->statusText.substr(0, 14), "Marks saved to");
  expectWhole("marks saved");
  unlink(path.c_str());
  path = folder + "/2026-12-23_slide-03_region-04-plot.png";
  window->exportPlot(path.c_str());
  ASSERT_EQ(window->statusText.substr(0, 16), "Plot exported to");
  expectWhole("plot exported");
  unlink(path.c_str());
  rmdir(folder.c_str());

  // A display of three channels that the next image lacks.
  displayChoice chosen;
  chosen.grey = false;
  chosen.channels[0] = 999, chosen.channels[1] = 998, chosen.channels[2] = 997;
  io.picture.chosen = chosen, io.picture.userChose = true;
  channelImage bands;
  bands.width = 60000, bands.height = 1;
  for (int c = 0; c < 6; c++) bands.channels.push_back(std::vector<uint16_t>(60000, 65535));
  io.setImage(bands);
  ASSERT_EQ(io.picture.displayNote.substr(0, 20), "Display: no channel ");
  window->setStatus(io.picture.displayNote.c_str());
  expectWhole("display falls back");

  io.marks.undoByteLimit = 1;
  for (int i = 0; i < 2; i++) {
    io.setPixelInOverlay(i, FL_RED);
    io.applyImageParameters(0, 0, 0, true);
  }
  ASSERT_EQ(window->statusText.substr(0, 14), "Oldest strokes");
  expectWhole("undo history");

  io.marks.overlay[59999] = 6;
  window->showPixel(59999);
  expectWhole("pixel readout");
}

// Text beyond the status line's two lines ends at the last whole word that
// fits, with an ellipsis, and the tooltip shows it whole until a text that
// fits takes its place.
TEST_F(StatusLineTest, TextBeyondTheLinesEndsInAnEllipsisWithTheWholeInTheTooltip) {
  std::string longText = "Marks saved to";
  for (int i = 0; i < 30; i++) longText += " /data/slide-" + std::to_string(i);
  window->setStatus(longText.c_str());
  std::string shown = drawn("long text");
  const std::string ellipsis = "\xe2\x80\xa6";
  ASSERT_GT(shown.size(), ellipsis.size());
  EXPECT_EQ(shown.substr(shown.size() - ellipsis.size()), ellipsis);
  std::string words = shown.substr(0, shown.size() - ellipsis.size());
  EXPECT_EQ(longText.substr(0, words.size() + 1), words + " ");
  EXPECT_GT(words.size(), 60u);  // nearly two lines of it
  ASSERT_NE(window->status->tooltip(), (const char*)0);
  EXPECT_EQ(window->status->tooltip(), longText);

  window->setStatus("Nothing to undo.");
  EXPECT_EQ(drawn("short text"), "Nothing to undo.");
  EXPECT_EQ(window->status->tooltip(), (const char*)0);
}

}  // namespace
