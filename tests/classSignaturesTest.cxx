// The class signatures: two classes worked by hand, hostile classes named
// for what makes them singular, and random classes with no data against a
// plain pairwise-complete computation in doubles.
#include <gtest/gtest.h>

#include <math.h>

#include <random>
#include <vector>

#include "viewer/store/classSignatures.h"

namespace {

channelImage imageOf(int w, int h, std::vector<std::vector<double>> channels, bool floating) {
  channelImage image;
  image.width = w, image.height = h;
  for (auto& c : channels) {
    if (floating) image.channels.push_back(std::vector<double>(c.begin(), c.end()));
    else image.channels.push_back(std::vector<uint16_t>(c.begin(), c.end()));
  }
  return image;
}

// Red: the four corners of a square of side 2 about (1, 1); green the
// same square moved 10 along X. Each covariance is 4/3 on the diagonal
// (4 over 3 pixels less one), 0 off it; the means differ by 10 in X.
// Bhattacharyya: 100 / (4/3) / 8 = 9.375; divergence: 100 / (4/3) = 75.
TEST(ClassSignatures, TwoSquaresWorkedByHand) {
  for (bool floating : {false, true}) {
    const channelImage image = imageOf(8, 1, {{0, 2, 0, 2, 10, 12, 10, 12}, {0, 0, 2, 2, 0, 0, 2, 2}}, floating);
    const std::vector<unsigned char> overlay = {1, 1, 1, 1, 2, 2, 2, 2};
    const classSignatures s = computeSignatures(image, overlay.data(), 0, 1, 2);
    EXPECT_EQ(s.exact, !floating);
    ASSERT_EQ(s.classes.size(), 2u);
    EXPECT_EQ(s.classes[0].value, 1);
    EXPECT_EQ(s.classes[1].value, 2);
    EXPECT_DOUBLE_EQ(*s.classes[1].means[0], 11);
    EXPECT_DOUBLE_EQ(*s.classes[1].means[1], 1);
    const double want[4] = {4.0 / 3, 0, 0, 4.0 / 3};
    for (int i = 0; i < 4; i++) EXPECT_NEAR(*s.classes[0].covariance[i], want[i], 1e-14);
    EXPECT_EQ(s.classes[0].singular, "");
    ASSERT_EQ(s.pairs.size(), 1u);
    const classSeparation& p = s.pairs[0];
    EXPECT_NEAR(*p.jm, 2 * (1 - exp(-9.375)), 1e-12);
    EXPECT_NEAR(*p.divergence, 2000 * (1 - exp(-75.0 / 8)), 1e-9);
    EXPECT_NEAR(*p.jmPair, *p.jm, 1e-12);
    EXPECT_FALSE(p.hard());
  }
}

// Classes that have no covariance to invert, each named for why.
TEST(ClassSignatures, HostileClassesAreNamedNotInverted) {
  const double nan = NAN;
  struct hostile {
    const char* what;
    std::vector<double> a, b;
    const char* why;
  } cases[] = {
      {"one pixel", {5}, {6}, "fewer than 2 pixels in channel 0"},
      {"constant channel", {5, 5, 5, 5}, {1, 2, 3, 5}, "singular: channel 0 constant"},
      {"a channel of NaN", {nan, nan, nan}, {1, 2, 3}, "no data in channel 0"},
      {"two channels as one", {1, 2, 3, 4}, {2, 4, 6, 8}, "singular"},
      {"values whose squares overflow", {1e300, 2e300, 5e300}, {1, 2, 4},
       "values of channel 0 too far from 1 for a covariance"},
      {"values whose squares underflow", {1e-300, 2e-300, 5e-300}, {1, 2, 4},
       "values of channel 0 too far from 1 for a covariance"},
  };
  for (const hostile& c : cases) {
    // The class under test red, beside a sound green one.
    std::vector<double> a = c.a, b = c.b;
    std::vector<unsigned char> overlay(c.a.size(), 1);
    for (double v : {0.0, 3.0, 1.0, 7.0, 2.0}) a.push_back(v), b.push_back(v * v - 2 * v), overlay.push_back(2);
    const channelImage image = imageOf((int)a.size(), 1, {a, b}, true);
    const classSignatures s = computeSignatures(image, overlay.data(), 0, 1, 1);
    ASSERT_EQ(s.classes.size(), 2u) << c.what;
    EXPECT_EQ(s.classes[0].singular, c.why) << c.what;
    EXPECT_EQ(s.classes[1].singular, "") << c.what;
    EXPECT_FALSE(s.pairs[0].jm || s.pairs[0].divergence) << c.what;
    for (const auto& v : s.classes[0].covariance) {
      if (v) {
        EXPECT_TRUE(isfinite(*v)) << c.what;
      }
    }
  }
}

// Three channels, two with no data at random pixels, in four classes:
// each class's means over its measured values and its covariances over
// the pixels measured in both channels, against a plain computation.
TEST(ClassSignatures, PairwiseCompleteAgainstPlainComputation) {
  std::mt19937 random(5);
  std::normal_distribution<double> noise(0, 1);
  const int n = 4000, channels = 3;
  std::vector<std::vector<double>> values(channels, std::vector<double>(n));
  std::vector<unsigned char> overlay(n);
  for (int i = 0; i < n; i++) {
    overlay[i] = i % 3 == 0 ? 1 : i % 5 == 0 ? 3 : i % 7 == 0 ? 6 : 0;
    const double common = 20 * noise(random);
    for (int c = 0; c < channels; c++)
      values[c][i] = std::round(1000 + 300 * c + 50 * overlay[i] * (c + 1) + common * (c + 1) + 15 * noise(random));
  }
  for (bool floating : {false, true}) {
    channelImage image = imageOf(n, 1, values, floating);
    image.noData.assign(channels, std::nullopt);
    image.noData[1] = values[1][17];  // what the pixels of that value read as
    if (floating) std::get<std::vector<double>>(image.channels[2])[40] = NAN;
    const classSignatures s = computeSignatures(image, overlay.data(), 0, 2, 3);
    ASSERT_EQ(s.classes.size(), 4u);
    for (const classSignature& k : s.classes) {
      auto inClass = [&](int i) { return (overlay[i] == 0 ? 0 : overlay[i]) == k.value; };
      auto measured = [&](int c, int i) { return image.shown(c, image.value(c, i)); };
      for (int a = 0; a < channels; a++)
        for (int b = 0; b < channels; b++) {
          double count = 0, sa = 0, sb = 0;
          for (int i = 0; i < n; i++)
            if (inClass(i) && measured(a, i) && measured(b, i)) count++, sa += values[a][i], sb += values[b][i];
          double products = 0;
          for (int i = 0; i < n; i++)
            if (inClass(i) && measured(a, i) && measured(b, i))
              products += (values[a][i] - sa / count) * (values[b][i] - sb / count);
          ASSERT_TRUE(k.covariance[a * channels + b]);
          EXPECT_NEAR(*k.covariance[a * channels + b], products / (count - 1),
                      1e-10 * fabs(products / count) + 1e-9)
              << "class " << k.value << " channels " << a << ", " << b;
          if (a == b) {
            EXPECT_NEAR(*k.means[a], sa / count, 1e-10);
          }
        }
      EXPECT_EQ(k.singular, "");
    }
    // Classes 50 apart in every channel against a spread of 20 and 15: apart.
    for (const classSeparation& p : s.pairs) {
      ASSERT_TRUE(p.jm && p.divergence && p.jmPair && p.divergencePair);
      EXPECT_GT(*p.jm, 0);
      EXPECT_LE(*p.jm, 2);
      EXPECT_LE(*p.divergence, 2000);
      EXPECT_LE(*p.jmPair, *p.jm + 1e-12);  // fewer channels tell less
    }
  }
}

TEST(ClassSignatures, TooManyChannelsAreRefused) {
  channelImage image;
  image.width = image.height = 1;
  image.channels.assign(mostSignatureChannels + 1, std::vector<uint8_t>(1, 3));
  const classSignatures s = computeSignatures(image, nullptr, 0, 1, 1);
  EXPECT_TRUE(s.classes.empty());
  EXPECT_EQ(s.channels, mostSignatureChannels + 1);
}

}  // namespace
