// The image classified from its marks: the classes learnt from the painted
// pixels and every pixel classified as a direct computation over them
// does, what cannot be learnt refused with a reason, and the classes
// saved as a mask file read back.
#include <gtest/gtest.h>

#include <math.h>
#include <tiffio.h>
#include <string.h>
#include <unistd.h>

#include <Eigen/Dense>
#include <random>
#include <vector>

#include "viewer/files/imageFiles.h"
#include "viewer/store/classLayer.h"
#include "viewer/store/markLegend.h"
#include "viewer/store/viewerIO.h"
#include "viewer/windows/classifyPanel.h"
#include "classifyWindow.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Check_Browser.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Window.H>

namespace {

// Two float channels of three clouds; a few pixels of each painted.
struct markedImage {
  channelImage image;
  // One byte a pixel, row after row as in the channels: 0 is unpainted, any other value is the
  // class the pixel is marked with.
  std::vector<unsigned char> overlay;
};

// The seed is fixed, so every call gives the same image and a test may call it afresh. Pixel i is
// drawn from cloud i % 3, which spreads the clouds evenly over the 40 by 30 pixels.
markedImage threeClouds() {
  markedImage m;
  std::mt19937 rng(11);
  std::normal_distribution<double> normal;
  const double centres[3][2] = {{10, 20}, {16, 18}, {9, 27}};
  m.image.width = 40, m.image.height = 30;
  std::vector<std::vector<float>> channels(2, std::vector<float>(1200));
  m.overlay.assign(1200, 0);
  for (int i = 0; i < 1200; i++) {
    const int k = i % 3;
    const double a = normal(rng), b = normal(rng);
    // The spread in channel 0 is 1, 2 or 3 by cloud, and the same draw `a` enters channel 1 with
    // weight -1, 0 or 1. The channels' covariance is thus -1, 0 and 3, so the clouds differ in
    // shape as well as centre and the three rules have cause to disagree.
    channels[0][i] = (float)(centres[k][0] + (1 + k) * a);
    channels[1][i] = (float)(centres[k][1] + a * (k - 1) + 1.5 * b);
    // 7 and 3 share no factor, so the painted pixels take the clouds in turn: 0, 7 and 14 are
    // marked 1, 2 and 3. Each mark agrees with the cloud its pixel was drawn from.
    if (i % 7 == 0) m.overlay[i] = (unsigned char)(k + 1);
  }
  for (auto& c : channels) m.image.channels.push_back(std::move(c));
  m.image.noData = {std::nullopt, std::nullopt};
  return m;
}

double value(const channelImage& image, int c, int i) {
  return std::get<std::vector<float>>(image.channels[c])[i];
}

// Each pixel's class worked out here from the marked pixels themselves.
std::vector<unsigned char> directly(const markedImage& m, classifyRule rule, double level) {
  // Indexed by the painted value less one, so classes[0] is what was learnt from pixels marked 1.
  struct cls {
    Eigen::Vector2d mean;
    Eigen::Matrix2d cov;
  } classes[3];
  for (int k = 0; k < 3; k++) {
    std::vector<Eigen::Vector2d> xs;
    for (int i = 0; i < m.image.pixelCount(); i++)
      if (m.overlay[i] == k + 1) xs.push_back({value(m.image, 0, i), value(m.image, 1, i)});
    Eigen::Vector2d mean = Eigen::Vector2d::Zero();
    for (auto& x : xs) mean += x;
    mean /= (double)xs.size();
    Eigen::Matrix2d cov = Eigen::Matrix2d::Zero();
    for (auto& x : xs) cov += (x - mean) * (x - mean).transpose();
    // The sample covariance, over n - 1, which needs at least two painted pixels in each class.
    classes[k] = {mean, cov / (double)(xs.size() - 1)};
  }
  // Two degrees of freedom, one for each channel: at level 0.90 the limit is -2 ln 0.1, about 4.6.
  // Level 0 means no rejection, and an infinite limit lets every pixel keep its class.
  const double reject = level > 0 ? chiSquareQuantile(level, 2) : HUGE_VAL;
  std::vector<unsigned char> out(m.image.pixelCount(), 0);
  for (int i = 0; i < m.image.pixelCount(); i++) {
    const Eigen::Vector2d x{value(m.image, 0, i), value(m.image, 1, i)};
    // The score picks the class, but rejection goes by the squared Mahalanobis distance under
    // every rule, so the winner's distance is kept beside its score.
    double best = HUGE_VAL, bestD2 = 0;
    int winner = 0;
    for (int k = 0; k < 3; k++) {
      const Eigen::Vector2d d = x - classes[k].mean;
      const double d2 = d.dot(classes[k].cov.inverse() * d);
      // Plain squared distance, squared Mahalanobis distance, or that plus the log of the
      // determinant, which is minus twice the log of the normal density less a constant common to
      // the classes. In all three the lowest score wins.
      const double score = rule == minimumDistance ? d.squaredNorm()
                           : rule == mahalanobis   ? d2
                                                   : d2 + log(classes[k].cov.determinant());
      // Strictly less, so of two equal scores the lower class stays.
      if (score < best) best = score, bestD2 = d2, winner = k;
    }
    // Only the winner's distance is tested, even where minimum distance chose a class that is not
    // the nearest by Mahalanobis distance. A rejected pixel stays 0.
    if (bestD2 <= reject) out[i] = (unsigned char)(winner + 1);
  }
  return out;
}

TEST(ClassLayerTest, EveryRuleAndRejectLevelGivesWhatADirectComputationGives) {
  const markedImage m = threeClouds();
  const struct {
    classifyRule rule;
    double level;
  } cases[] = {{minimumDistance, 0},    {mahalanobis, 0},    {maximumLikelihood, 0},
               {minimumDistance, 0.90}, {mahalanobis, 0.95}, {maximumLikelihood, 0.99}};
  for (const auto& c : cases) {
    classifyOptions options;
    options.rule = c.rule, options.rejectLevel = c.level, options.channels = {0, 1};
    options.threads = 2;
    classLayer layer;
    std::string error;
    ASSERT_TRUE(classifyFromMarks(m.image, m.overlay, options, layer, error)) << error;
    const std::vector<unsigned char> expected = directly(m, c.rule, c.level);
    // Differences are counted and asserted once, so a broken rule gives one failure with its
    // number of pixels and not up to 1200.
    int differ = 0, rejected = 0;
    for (size_t i = 0; i < expected.size(); i++) {
      differ += layer.classes[i] != expected[i];
      rejected += expected[i] == 0;
    }
    EXPECT_EQ(differ, 0) << c.rule << " at " << c.level;
    if (c.level > 0) {
      // Without a rejected pixel the agreement above would tell nothing about the limit.
      EXPECT_GT(rejected, 0) << c.rule << " at " << c.level;
    }
    // The training pixels counted by what they became.
    long long trainedPixels = 0;
    for (const auto& row : layer.confusion.counts)
      for (long long n : row) trainedPixels += n;
    // 1200 / 7 rounded up: pixels 0, 7, ... 1197 are painted, 172 in all. The sum must hold at the
    // reject levels too, so a training pixel that was rejected still has to be counted in some
    // column.
    EXPECT_EQ(trainedPixels, (1200 + 6) / 7);
    EXPECT_GT(layer.confusion.accuracy, 0.5);
  }
}

// The layer is filled by a sound run first, and every refusal after it is given that same layer,
// so the comparison at the end covers all four.
TEST(ClassLayerTest, WhatCannotBeLearntIsRefusedAndTheLayerKept) {
  const markedImage m = threeClouds();
  classifyOptions options;
  options.channels = {0, 1};
  classLayer layer;
  std::string error;
  ASSERT_TRUE(classifyFromMarks(m.image, m.overlay, options, layer, error)) << error;
  const std::vector<unsigned char> before = layer.classes;

  markedImage onePixel = m;
  // Pixel 1 was unpainted, since 1 is no multiple of 7, so the other classes keep all their pixels
  // and the new one is the sole cause of the refusal.
  onePixel.overlay[1] = 9;  // a class of a single pixel
  EXPECT_FALSE(classifyFromMarks(onePixel.image, onePixel.overlay, options, layer, error));
  EXPECT_NE(error.find("one pixel"), std::string::npos) << error;

  markedImage flat = m;  // class 2's pixels all alike in channel 1
  auto& c1 = std::get<std::vector<float>>(flat.image.channels[1]);
  for (int i = 0; i < 1200; i++)
    if (flat.overlay[i] == 2) c1[i] = 5;
  // Emptied so that the text looked for next can only come from this call.
  error.clear();
  EXPECT_FALSE(classifyFromMarks(flat.image, flat.overlay, options, layer, error));
  EXPECT_NE(error.find("class 2"), std::string::npos) << error;

  markedImage none = m;
  none.overlay.assign(1200, 0);
  EXPECT_FALSE(classifyFromMarks(none.image, none.overlay, options, layer, error));
  EXPECT_NE(error.find("no class"), std::string::npos) << error;

  // The image has channels 0 and 1 only. This comes last because the cases above share these
  // options and need valid channels.
  options.channels = {0, 5};
  EXPECT_FALSE(classifyFromMarks(m.image, m.overlay, options, layer, error));
  EXPECT_EQ(layer.classes, before);
}

TEST(ClassLayerTest, SavedClassesReadBackWithTheirLegendAndGeoreferencing) {
  markedImage m = threeClouds();
  viewerIO io;
  io.setImage(m.image);
  const double scale[3] = {30, 30, 0}, tiepoint[6] = {0, 0, 0, 440720, 3751320, 0};
  // Each entry is a tag, a count of doubles and their raw bytes: 3 doubles in 24 bytes, 6 in 48.
  // The bytes are filled in by memcpy below.
  io.image.georeferencing = {{33550, 3, std::vector<unsigned char>(24)},
                             {33922, 6, std::vector<unsigned char>(48)}};
  memcpy(io.image.georeferencing[0].values.data(), scale, 24);
  memcpy(io.image.georeferencing[1].values.data(), tiepoint, 48);
  std::string error;
  // The process id keeps test runs at the same time from writing to one file.
  const std::string path = testing::TempDir() + "/classes" + std::to_string(getpid()) + ".tif";
  EXPECT_FALSE(io.saveClasses(path.c_str(), error));  // nothing classified yet
  EXPECT_NE(error.find("classify"), std::string::npos) << error;
  io.marks.overlay = m.overlay;
  classifyOptions options;
  options.channels = {0, 1};
  // With a reject level, pixels left at 0 can occur among the classes that are saved and compared.
  options.rejectLevel = 0.9;
  ASSERT_TRUE(classifyFromMarks(io.image, io.marks.overlay, options, io.layer, error)) << error;
  ASSERT_TRUE(io.saveClasses(path.c_str(), error)) << error;

  // Read through libtiff itself and not the viewer's loader, so that an error shared by the
  // viewer's writing and reading would still show.
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  uint32_t w = 0, h = 0;
  uint16_t bits = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  EXPECT_EQ(w, 40u);
  EXPECT_EQ(h, 30u);
  EXPECT_EQ(bits, 8);
  std::vector<unsigned char> read(1200);
  for (uint32_t y = 0; y < h; y++) ASSERT_EQ(TIFFReadScanline(tif, &read[y * w], y), 1);
  EXPECT_EQ(read, io.layer.classes);
  // The string belongs to libtiff: it is not freed here, and it must be used before TIFFClose.
  char* description = nullptr;
  ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &description));
  for (int v = 1; v <= 3; v++)
    EXPECT_NE(std::string(description).find(std::to_string(v) + " " + markColourName(v)),
              std::string::npos)
        << description;
  TIFFClose(tif);
  channelImage back;  // the image's georeferencing, as the viewer reads it
  ASSERT_TRUE(loadImageFile(path.c_str(), back, error)) << error;
  EXPECT_EQ(back.georeferencing, io.image.georeferencing);
  unlink(path.c_str());
}

// The window's choices reach the classifier: the channels ticked, the
// rule; a refusal is said in the window.
TEST(ClassLayerTest, TheWindowClassifiesWithTheChannelsTickedOrSaysWhyNot) {
  markedImage m = threeClouds();
  viewerIO io;
  io.setImage(m.image);
  // The panel works on this `io` through the pointer, so marks set on it later are seen by the
  // next classify() and the result lands in io.layer.
  classifyPanel* p = make_classify_panel(&io);
  EXPECT_EQ(p->channelList->nitems(), 2);
  EXPECT_EQ(p->channelList->nchecked(), 2);
  EXPECT_EQ(p->ruleChoice->value(), (int)maximumLikelihood);
  // Nothing is painted yet, so the first attempt has to fail, with its reason in the message box
  // and the layer still empty.
  EXPECT_FALSE(p->classify());
  EXPECT_NE(std::string(p->messageBox->label()).find("no class"), std::string::npos);
  EXPECT_TRUE(io.layer.classes.empty());
  io.marks.overlay = m.overlay;
  // Fl_Check_Browser numbers its items from 1, so item 2 is channel 1 and channel 0 stays ticked.
  p->channelList->checked(2, 0);
  // The choice is set by position, so the menu's order has to follow the values of classifyRule.
  p->ruleChoice->value((int)minimumDistance);
  ASSERT_TRUE(p->classify()) << p->messageBox->label();
  ASSERT_EQ(io.layer.trained.size(), 3u);
  // One mean for each channel used: a length of 1 shows that the unticked channel was left out.
  EXPECT_EQ(io.layer.trained[0].mean.size(), 1u);
  // Minimum distance over channel 0 alone: the nearest of the means.
  for (int i = 0; i < 1200; i++) {
    const double x = value(io.image, 0, i);
    int best = 0;
    for (int k = 1; k < 3; k++)
      if (fabs(x - io.layer.trained[k].mean[0]) < fabs(x - io.layer.trained[best].mean[0])) best = k;
    // `best` is a position in `trained`, and its `value` is the mark written to the layer. No case
    // allows for 0, so this also requires that the panel, as first opened, rejects no pixel.
    ASSERT_EQ(io.layer.classes[i], io.layer.trained[best].value) << i;
  }
  // The window goes first, as its pointer is read through the panel; FLTK deletes a window's child
  // widgets with it.
  delete p->window;
  delete p;
}

}  // namespace
