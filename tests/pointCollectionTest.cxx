// The plot's points collected between threads: the same points in the same
// order, the same counts of what is left out and the same ranges, whatever
// the number of threads and wherever their stretches meet.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <optional>
#include <string>
#include <vector>

#include <FL/Enumerations.H>

#include "viewer/store/pointCollection.h"

namespace {

const double inf = HUGE_VAL;

// Twelve pixels, so that 2, 3, 4, 6 and 12 threads meet at whole pixels:
// between 5 and 6 (2 threads), 3 and 4, 7 and 8 (3), 2 and 3, 8 and 9 (4).
// What is left out lies on either side of those places and at both ends.
channelImage twelvePixels() {
  channelImage image;
  image.width = 4, image.height = 3;
  image.channels = {
      std::vector<float>{1.5f, -0.0f, 2, INFINITY, 0, NAN, NAN, 3.25f, -INFINITY, 4, -1, NAN},
      std::vector<uint16_t>{7, 10, 11, 12, 7, 13, 14, 15, 16, 7, 17, 18},
      std::vector<uint8_t>{11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0},
      // Signed zeros apart from each other: the range keeps the first pixel's.
      std::vector<double>{0.0, -0.0, 0.0, -0.0, 0.0, -0.0, NAN, -0.0, 0.0, -0.0, -0.0, inf},
  };
  image.noData = {std::nullopt, 7.0, std::nullopt, NAN};
  return image;
}

channelImage onePixel() {
  channelImage image;
  image.width = image.height = 1;
  image.channels = {std::vector<float>{2.5f}, std::vector<int16_t>{-3}, std::vector<double>{NAN}};
  return image;
}

channelImage noPixels() {
  channelImage image;
  image.channels = {std::vector<float>{}, std::vector<uint8_t>{}};
  return image;
}

TEST(pointCollectionTest, AnyNumberOfThreadsCollectsWhatOneDoes) {
  const channelImage twelve = twelvePixels(), one = onePixel(), none = noPixels();
  struct Case {
    const char* what;
    const channelImage& image;
    int x, y;
    std::vector<int> kept;  // in pixel order
    int noData, nonFinite;
    double minX, maxX, minY, maxY;  // 0 where nothing is kept
  } cases[] = {
      {"float and 16-bit with no data", twelve, 0, 1, {1, 2, 7, 10}, 3, 5, -1, 3.25, 10, 17},
      {"the same, the other way", twelve, 1, 0, {1, 2, 7, 10}, 3, 5, 10, 17, -1, 3.25},
      {"8-bit and 16-bit with no data", twelve, 2, 1, {1, 2, 3, 5, 6, 7, 8, 10, 11}, 3, 0, 0, 10, 10, 18},
      {"8-bit alone", twelve, 2, 2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 0, 0, 0, 11, 0, 11},
      {"signed zeros, a NaN no-data value", twelve, 3, 3, {0, 1, 2, 3, 4, 5, 7, 8, 9, 10}, 1, 1, 0, 0, 0, 0},
      {"one pixel", one, 0, 1, {0}, 0, 0, 2.5, 2.5, -3, -3},
      {"one pixel, not a number", one, 0, 2, {}, 0, 1, 0, 0, 0, 0},
      {"no pixels", none, 0, 1, {}, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> overlay(c.image.pixelCount(), 0);
    const unsigned char marks[] = {FL_RED, FL_BLACK, 0, 200};
    for (size_t i = 0; i < overlay.size(); i++) overlay[i] = marks[i % 4];
    std::vector<BHPoint> serial;
    for (unsigned threads : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 12u, 64u}) {
      SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(threads) + " threads");
      std::vector<BHPoint> points(3);  // what it held goes
      double minX = 0, minY = 0, maxX = 0, maxY = 0;
      const leftOutPixels left =
          collectPoints(c.image, c.x, c.y, overlay, points, minX, minY, maxX, maxY, threads);
      EXPECT_EQ(left.noData, c.noData);
      EXPECT_EQ(left.nonFinite, c.nonFinite);
      EXPECT_EQ(minX, c.minX);
      EXPECT_EQ(maxX, c.maxX);
      EXPECT_EQ(minY, c.minY);
      EXPECT_EQ(maxY, c.maxY);
      EXPECT_EQ(signbit(minX), signbit(c.minX));
      EXPECT_EQ(signbit(maxX), signbit(c.maxX));
      ASSERT_EQ(points.size(), c.kept.size());
      for (size_t k = 0; k < points.size(); k++) {
        const int i = c.kept[k];
        EXPECT_EQ(points[k].pixelIndex, i);
        EXPECT_EQ(points[k].colour, overlay[i] ? overlay[i] : (BHPColour)FL_BLACK);
        EXPECT_EQ(points[k].x, c.image.value(c.x, i));
        EXPECT_EQ(points[k].y, c.image.value(c.y, i));
      }
      // To the bit, signed zeros too.
      if (threads == 1) serial = points;
      EXPECT_TRUE(points.empty() || memcmp(points.data(), serial.data(), points.size() * sizeof(BHPoint)) == 0);
    }
  }
}

}  // namespace
