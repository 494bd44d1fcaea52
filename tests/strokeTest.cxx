// Strokes in the viewer: each pixel recorded once, the undo history within
// its bounds.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Roller.H>
#include <FL/Fl_Valuator.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include "dialog/bivhist.h"
#include "host/host.h"
#include "view/bivHistBox.h"
#include "viewer/imageView.h"
#include "viewer/viewerIO.h"
#include "viewer/viewerWindow.h"

namespace {

std::vector<std::string> reports;
void recordReport(const char* message) { reports.push_back(message); }

channelImage greyImage(int w, int h) {
  channelImage image;
  std::vector<unsigned char> grey((size_t)w * h, 10);
  image.setInterleaved(w, h, 1, grey.data());
  return image;
}

TEST(StrokeRecordTest, APixelPaintedOverAndOverIsRecordedOnceAndUndoneToItsValueBefore) {
  viewerIO io;
  channelImage image = greyImage(4, 4);
  io.setImage(image);
  preferences prefs = {0.5};
  preferences* previous = fileprefs;
  fileprefs = &prefs;
  io.setPixelInOverlay(5, FL_GREEN);
  io.applyImageParameters(0, 0, 0, true);
  // Red, then blue, then erased, a hundred times over, as a brush held over
  // a cluster writes it.
  for (int i = 0; i < 100; i++) {
    io.setPixelInOverlay(5, FL_RED);
    io.setPixelInOverlay(5, FL_BLUE);
    io.setPixelInOverlay(5, FL_BLACK);
    io.setPixelInOverlay(6, FL_YELLOW);
  }
  EXPECT_EQ(io.stroke.size(), 2u);
  io.applyImageParameters(0, 0, 0, true);
  ASSERT_EQ(io.strokes.size(), 2u);
  EXPECT_EQ(io.strokes.back().size(), 2u);
  EXPECT_EQ(io.overlay[5], 0);
  EXPECT_EQ(io.overlay[6], FL_YELLOW);
  // The next stroke records the same pixels afresh.
  io.setPixelInOverlay(6, FL_BLUE);
  EXPECT_EQ(io.stroke.size(), 1u);
  io.applyImageParameters(0, 0, 0, true);
  EXPECT_TRUE(io.undoStroke());
  EXPECT_EQ(io.overlay[6], FL_YELLOW);
  EXPECT_TRUE(io.undoStroke());
  EXPECT_EQ(io.overlay[5], FL_GREEN);
  EXPECT_EQ(io.overlay[6], 0);
  EXPECT_TRUE(io.undoStroke());
  EXPECT_EQ(io.overlay, std::vector<unsigned char>(16, 0));
  fileprefs = previous;
}

TEST(StrokeRecordTest, TheHistoryBeyondItsBytesDropsTheOldestStrokesAndSaysSo) {
  viewerIO io;
  channelImage image = greyImage(100, 100);
  io.setImage(image);
  preferences prefs = {0.5};
  preferences* previous = fileprefs;
  fileprefs = &prefs;
  io.report = recordReport;
  reports.clear();
  const size_t strokeBytes = 100 * sizeof io.stroke[0];
  io.undoByteLimit = 3 * strokeBytes + strokeBytes / 2;  // three strokes of 100 pixels
  auto stroke = [&](int first, int count, unsigned char colour) {
    for (int p = first; p < first + count; p++) io.setPixelInOverlay(p, colour);
    io.applyImageParameters(0, 0, 0, true);
  };
  for (int s = 0; s < 3; s++) stroke(s * 100, 100, FL_RED);
  EXPECT_TRUE(reports.empty());
  stroke(300, 100, FL_BLUE);
  EXPECT_EQ(io.strokes.size(), 3u);
  EXPECT_EQ(reports, std::vector<std::string>{"Oldest strokes dropped from the undo history: 3 kept."});
  // A stroke larger than the whole bound is kept alone, so that it can be undone.
  stroke(1000, 500, FL_GREEN);
  EXPECT_EQ(io.strokes.size(), 1u);
  EXPECT_EQ(reports.back(), "Oldest strokes dropped from the undo history: 1 kept.");
  EXPECT_TRUE(io.undoStroke());
  EXPECT_FALSE(io.undoStroke());
  // What the dropped strokes did stays; what was kept is taken back.
  for (int p = 0; p < 1500; p++)
    ASSERT_EQ(io.overlay[p], p < 300 ? FL_RED : p < 400 ? FL_BLUE : 0) << p;
  fileprefs = previous;
}

}  // namespace
