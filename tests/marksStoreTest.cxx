// The marks store on its own, with no image window: what it tells the
// picture that draws the marks and the plots that listen, step by step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <FL/Enumerations.H>

#include "viewer/store/channelImage.h"
#include "viewer/store/marksStore.h"

namespace {

// The rectangles a painter was told, and how often every pixel was.
struct recordingPainter : marksPainter {
  std::vector<std::vector<int>> rectangles;
  int everything = 0;
  void marksChangedIn(int left, int top, int right, int bottom) {
    rectangles.push_back({left, top, right, bottom});
  }
  void everyMarkChanged() { everything++; }
};

// Each change a listener heard: whether it was of every pixel, its
// rectangle, and its pixels.
struct heardChange {
  bool all;
  std::vector<int> rectangle, pixels;
};

struct recordingListener : marksListener {
  std::vector<heardChange> told;
  void marksChanged(const marksChange& change) {
    told.push_back({change.all, {change.left, change.top, change.right, change.bottom}, change.pixels});
  }
};

}  // namespace

TEST(MarksStoreTest, EachStepTellsThePainterTheRectangleItsListenersHear) {
  const int W = 10, H = 8;
  channelImage image;
  std::vector<unsigned char> grey((size_t)W * H, 10);
  image.setInterleaved(W, H, 1, grey.data());
  const unsigned threads = 2;
  marksStore marks(image, threads);
  marksStore::room fresh = marks.roomFor(image.pixelCount());
  marks.startOver(fresh);
  recordingPainter painter;
  recordingListener listener;
  marks.painter = &painter;
  marks.addListener(&listener);

  // A stroke painted out of order, from (7, 1) to (2, 5) and (4, 3).
  for (int p : {1 * W + 7, 5 * W + 2, 3 * W + 4}) marks.setPixelInOverlay(p, FL_RED);
  marks.finishStroke();
  const std::vector<int> strokeRectangle = {2, 1, 7, 5};
  ASSERT_EQ(painter.rectangles, std::vector<std::vector<int>>({strokeRectangle}));
  ASSERT_EQ(listener.told.size(), 1u);
  EXPECT_FALSE(listener.told[0].all);
  EXPECT_EQ(listener.told[0].rectangle, strokeRectangle);
  EXPECT_EQ(listener.told[0].pixels, std::vector<int>({1 * W + 7, 3 * W + 4, 5 * W + 2}));
  EXPECT_EQ(marks.valueCount[FL_RED], 3u);

  // A stroke that leaves every mark as it was is drawn, and no plot is told.
  marks.setPixelInOverlay(3 * W + 4, FL_RED);
  marks.finishStroke();
  EXPECT_EQ(painter.rectangles.size(), 2u);
  EXPECT_EQ(listener.told.size(), 1u);

  // The undo of the stroke that changed nothing, then of the first one.
  ASSERT_TRUE(marks.undoStroke());
  ASSERT_TRUE(marks.undoStroke());
  EXPECT_EQ(painter.rectangles.back(), strokeRectangle);
  ASSERT_EQ(listener.told.size(), 3u);
  EXPECT_EQ(listener.told.back().rectangle, strokeRectangle);
  EXPECT_EQ(listener.told.back().pixels, listener.told[0].pixels);
  EXPECT_EQ(marks.valueCount[0], (size_t)W * H);

  // Cleared for good: every pixel, to both.
  marks.setPixelInOverlay(0, FL_BLUE);
  marks.finishStroke();
  const size_t toldBefore = listener.told.size();
  marks.clearMarksWithoutUndo();
  EXPECT_EQ(painter.everything, 1);
  ASSERT_EQ(listener.told.size(), toldBefore + 1);
  EXPECT_TRUE(listener.told.back().all);
  EXPECT_EQ(listener.told.back().rectangle, std::vector<int>({0, 0, W - 1, H - 1}));

  // Without a painter the marks are kept as before.
  marks.painter = 0;
  marks.setPixelInOverlay(W + 1, FL_GREEN);
  marks.finishStroke();
  EXPECT_EQ(marks.overlay[W + 1], FL_GREEN);
  EXPECT_EQ(marks.strokes.size(), 1u);
}
