// What the picture shows: the channels chosen for red, green and blue or
// grey, the percentile stretch, and a choice that meets an image without
// its channels.
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include <tiffio.h>

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Float_Input.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Window.H>

#include "host/host.h"
#include "tests/viewerFixture.h"
#include "tests/composedPicture.h"
#include "viewer/store/viewerIO.h"
#include "viewer/windows/displayChooser.h"

namespace {

// The share-th and (1 - share)-th of the sorted finite values, as ranks
// floor(share (n - 1)) and n - 1 less that.
void sortedPercentiles(std::vector<double> values, double share, double& low, double& high) {
  values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return !isfinite(v); }),
               values.end());
  std::sort(values.begin(), values.end());
  size_t rank = (size_t)floor(share * (values.size() - 1));
  low = values[rank], high = values[values.size() - 1 - rank];
}

template <class T>
channelSamples samplesOf(const std::vector<double>& values) {
  return std::vector<T>(values.begin(), values.end());
}

TEST(PercentileTest, ThePercentilesAreTheSortsWhateverTheDistribution) {
  std::mt19937 random(7);
  auto uniform = [&](double lo, double hi, size_t n, double nanShare) {
    std::uniform_real_distribution<double> d(lo, hi), u(0, 1);
    std::vector<double> v(n);
    for (double& x : v) x = u(random) < nanShare ? NAN : d(random);
    return v;
  };
  auto whole = [](std::vector<double> v) {
    for (double& x : v) x = floor(x);
    return v;
  };
  // Every `every`th value made `outlier`.
  auto with = [](std::vector<double> v, size_t every, double outlier) {
    for (size_t i = 0; i < v.size(); i += every) v[i] = outlier;
    return v;
  };
  const double M = std::numeric_limits<double>::max(), F = std::numeric_limits<float>::max();
  // An elevation model whose fill value, 0.25 % of it, no tag names.
  const std::vector<double> elevations = with(uniform(180, 1860, 40000, 0), 400, -F);
  std::vector<double> skewed = whole(uniform(0, 1000, 20000, 0));
  for (size_t i = 0; i < 300; i++) skewed[i] = 65535;  // bright outliers, 1.5 %
  std::vector<double> widest = uniform(-1, 1, 30000, 0.01);
  for (double& x : widest) x *= M;
  std::vector<double> withInfinities = uniform(-5, 5, 20000, 0.2);
  withInfinities[3] = HUGE_VAL, withInfinities[4] = -HUGE_VAL;
  std::vector<double> signedZeros(3000, 0.0);
  for (size_t i = 0; i < signedZeros.size(); i += 2) signedZeros[i] = -0.0;
  signedZeros[7] = -1, signedZeros[8] = 1;
  struct Case {
    const char* name;
    channelSamples samples;
    std::vector<double> values;
  } cases[] = {
      {"8-bit", samplesOf<uint8_t>(whole(uniform(0, 256, 30001, 0))), {}},
      {"8-bit signed", samplesOf<int8_t>(whole(uniform(-128, 128, 30001, 0))), {}},
      {"16-bit with outliers", samplesOf<uint16_t>(skewed), {}},
      {"16-bit signed", samplesOf<int16_t>(whole(uniform(-32768, 32768, 30000, 0))), {}},
      {"32-bit of a narrow span", samplesOf<int32_t>(whole(uniform(-1e6, -1e6 + 5e4, 30000, 0))), {}},
      {"32-bit of a wide span", samplesOf<int32_t>(whole(uniform(-2e9, 2e9, 30000, 0))), {}},
      {"32-bit with outliers at both ends",
       samplesOf<int32_t>(with(with(whole(uniform(0, 5000, 30000, 0)), 97, -2147483648.0), 89,
                               2147483647.0)), {}},
      {"unsigned 32-bit with outliers",
       samplesOf<uint32_t>(with(whole(uniform(10, 500, 30000, 0)), 150, 4294967295.0)), {}},
      {"float with NaN", samplesOf<float>(uniform(-1, 3, 30000, 0.3)), {}},
      {"float with infinities", samplesOf<float>(withInfinities), {}},
      {"float elevations with fill values", samplesOf<float>(elevations), {}},
      {"float with outliers at +-max",
       samplesOf<float>(with(with(uniform(0, 1, 30000, 0.1), 150, F), 170, -F)), {}},
      {"double elevations with fill values", samplesOf<double>(elevations), {}},
      {"double from -max to max", samplesOf<double>(widest), {}},
      {"double of denormals", samplesOf<double>(uniform(0, 1e-310, 30000, 0)), {}},
      {"double of denormals beside outliers",
       samplesOf<double>(with(uniform(-1e-310, 1e-310, 30000, 0), 180, M)), {}},
      {"float of two values", samplesOf<float>(with(std::vector<double>(999, 2.5), 3, -1)), {}},
      {"float of signed zeros", samplesOf<float>(signedZeros), {}},
      {"constant 16-bit", samplesOf<uint16_t>(std::vector<double>(500, 4000)), {}},
      {"constant float", samplesOf<float>(std::vector<double>(500, 0.25)), {}},
      {"one finite value among NaN", samplesOf<float>({NAN, NAN, -7.5, NAN}), {}},
  };
  for (Case& c : cases) {
    channelImage image;
    image.width = (int)std::visit([](const auto& s) { return s.size(); }, c.samples);
    image.height = 1;
    image.channels.push_back(c.samples);
    for (int i = 0; i < image.width; i++) c.values.push_back(image.value(0, i));
    for (double share : {0.005, 0.0, 0.25, 0.5})
      for (unsigned threads : {1u, 4u}) {
        double low, high, trueLow, trueHigh;
        ASSERT_TRUE(image.percentiles(0, share, low, high, threads)) << c.name;
        sortedPercentiles(c.values, share, trueLow, trueHigh);
        EXPECT_EQ(low, trueLow) << c.name << ", share " << share << ", threads " << threads;
        EXPECT_EQ(high, trueHigh) << c.name << ", share " << share << ", threads " << threads;
      }
  }
  // Nothing to show: no percentiles, and a range of none.
  channelImage none;
  none.width = 3, none.height = 1;
  none.channels.push_back(std::vector<double>{NAN, HUGE_VAL, NAN});
  double low = 1, high = 1;
  EXPECT_FALSE(none.percentiles(0, 0.005, low, high));
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 0);
}

// Six 16-bit bands of 4 x 1 pixels, band b of pixel i holding 1000 b + 10 i,
// but for a NaN-free outlier in band 4.
channelImage sixBands(int width = 4, uint16_t offset = 0) {
  channelImage image;
  image.width = width, image.height = 1;
  for (int b = 0; b < 6; b++) {
    std::vector<uint16_t> band;
    for (int i = 0; i < width; i++) band.push_back((uint16_t)(offset + 1000 * b + 10 * i));
    image.channels.push_back(band);
    image.names.push_back("page " + std::to_string(b + 1));
  }
  return image;
}

class PictureChoiceTest : public testing::Test {
protected:
  viewerIO io;
  preferences prefs;
  void SetUp() {
    prefs.transparency = 0.5;
    fileprefs = &prefs;
  }
  void TearDown() { fileprefs = 0; }
  displayChoice falseColour(bool stretch) {
    displayChoice c = io.picture.displayed;
    c.grey = false;
    c.channels[0] = 4, c.channels[1] = 3, c.channels[2] = 2;
    c.stretch = stretch;
    c.setRanges(io.image);
    return c;
  }
};

TEST_F(PictureChoiceTest, TheChosenChannelsAndRangesMakeThePictureAndTheMarksComposeOverIt) {
  channelImage image = sixBands();
  io.setImage(image);
  // A stack shows its first three channels, each over its percentiles
  // (on four pixels, its lowest and highest values).
  EXPECT_FALSE(io.picture.displayed.grey);
  EXPECT_TRUE(io.picture.displayed.stretch);
  EXPECT_EQ(io.picture.displayed.describe(), "channels 0, 1, 2");
  EXPECT_EQ(io.picture.displayed.low[1], 1000);
  EXPECT_EQ(io.picture.displayed.high[1], 1030);
  EXPECT_EQ(io.picture.base, std::vector<unsigned char>({0, 0, 0, 85, 85, 85, 170, 170, 170, 255, 255, 255}));

  // Bands 5, 4, 3: red from channel 4 over typed values, green from 3 over
  // its percentiles, blue from 2 as it is, over its whole range.
  displayChoice c = falseColour(true);
  c.low[0] = 4010, c.high[0] = 4020;
  io.picture.setDisplay(c);
  io.setPixelInOverlay(1, FL_RED);
  io.applyImageParameters(0, 0, 0, true);
  EXPECT_EQ(io.picture.base, std::vector<unsigned char>({0, 0, 0, 0, 85, 85, 255, 170, 170, 255, 255, 255}));
  unsigned char red[3];
  Fl::get_color(FL_RED, red[0], red[1], red[2]);
  std::vector<unsigned char> composed = io.picture.base;
  for (int ch = 0; ch < 3; ch++)
    composed[3 + ch] = (unsigned char)(red[ch] * 0.5 + io.picture.base[3 + ch] * 0.5 + 0.5);
  EXPECT_EQ(composedDisplay(io, prefs.transparency), composed);

  // One channel in grey; what is not a number shows black.
  channelImage floats;
  floats.width = 3, floats.height = 1;
  floats.channels = {std::vector<float>{0.5f, NAN, 1.5f}, std::vector<float>{1, 2, 3}};
  io.setImage(floats);
  EXPECT_TRUE(io.picture.displayed.grey);
  EXPECT_EQ(io.picture.base, std::vector<unsigned char>({0, 0, 0, 0, 0, 0, 255, 255, 255}));
  displayChoice second = io.picture.displayed;
  second.channels[0] = 1;
  second.setRange(io.image, 0);
  io.picture.setDisplay(second);
  EXPECT_EQ(io.picture.base, std::vector<unsigned char>({0, 0, 0, 128, 128, 128, 255, 255, 255}));
}

// Photographs keep their colours unless a stretch is asked for; a 16-bit
// one spreads over its percentiles rather than its extremes, so that one
// bright outlier leaves the rest visible.
TEST_F(PictureChoiceTest, PhotographsShowTheirValuesAndStacksTheirPercentiles) {
  channelImage photo;
  const unsigned char rgb[] = {10, 20, 30, 40, 50, 60, 70, 80, 90};
  photo.setInterleaved(3, 1, 3, rgb);
  io.setImage(photo);
  EXPECT_FALSE(io.picture.displayed.stretch);
  EXPECT_EQ(io.picture.base, std::vector<unsigned char>(rgb, rgb + 9));
  displayChoice c = io.picture.displayed;
  c.stretch = true;
  c.setRanges(io.image);
  io.picture.setDisplay(c);
  EXPECT_EQ(io.picture.base, std::vector<unsigned char>({0, 0, 0, 128, 128, 128, 255, 255, 255}));

  channelImage outlier;
  outlier.width = 1000, outlier.height = 1;
  std::vector<uint16_t> values(1000);
  for (int i = 0; i < 1000; i++) values[i] = (uint16_t)(i % 100);
  values[500] = 65535;
  outlier.channels.push_back(values);
  io.setImage(outlier);
  EXPECT_EQ(io.picture.displayed.low[0], 0);
  EXPECT_EQ(io.picture.displayed.high[0], 99);
  EXPECT_EQ(io.picture.base[99 * 3], 255);
  EXPECT_EQ(io.picture.base[50 * 3], 129);
}

// Sparse bright spots on a dark ground, fewer than the stretch's share: both
// percentiles fall on the ground, and the spots above it show at full
// brightness rather than as dark as the ground.
TEST_F(PictureChoiceTest, SpotsAboveAStretchOfNoWidthShowBright) {
  struct Case { const char* name; channelSamples samples; } cases[] = {
      {"16-bit", std::vector<uint16_t>(1000, 0)},
      {"32-bit signed", std::vector<int32_t>(1000, -5)},
  };
  for (Case& c : cases) {
    channelImage spots;
    spots.width = 1000, spots.height = 1;
    std::visit([](auto& s) { s[10] = s[500] = s[990] = (typename std::decay_t<decltype(s)>::value_type)1000; },
               c.samples);
    spots.channels.push_back(c.samples);
    io.setImage(spots);
    ASSERT_TRUE(io.picture.displayed.stretch) << c.name;
    EXPECT_EQ(io.picture.displayed.low[0], io.picture.displayed.high[0]) << c.name;
    EXPECT_EQ(io.picture.base[500 * 3], 255) << c.name;
    EXPECT_EQ(io.picture.base[501 * 3], 0) << c.name;
  }
}

// A stack shown as the user chose keeps the choice for the next stack that
// has its channels; an image without one of them shows its own default and
// says why, and the choice comes back with the next stack that fits.
TEST_F(PictureChoiceTest, AChoiceOutlivesItsImageAndFallsBackWhereAChannelIsMissing) {
  channelImage first = sixBands();
  io.setImage(first);
  io.picture.setDisplay(falseColour(false));
  EXPECT_EQ(io.picture.displayed.high[0], 4030);

  channelImage second = sixBands(5, 100);
  io.setImage(second);
  EXPECT_EQ(io.picture.displayed.describe(), "channels 4, 3, 2");
  EXPECT_FALSE(io.picture.displayed.stretch);
  EXPECT_EQ(io.picture.displayed.low[0], 4100);  // the new image's own range
  EXPECT_EQ(io.picture.displayed.high[0], 4140);
  EXPECT_EQ(io.picture.displayNote, "");
  EXPECT_EQ(io.picture.base[0], 0);
  EXPECT_EQ(io.picture.base[4 * 3], 255);

  struct Case { int channels; bool picture; std::string note; std::string shown; } cases[] = {
      {3, false, "Display: no channel 4 in this image; it shows channels 0, 1, 2.",
       "channels 0, 1, 2"},
      {1, false, "Display: no channel 4 in this image; it shows channel 0 in grey.",
       "channel 0 in grey"},
      {4, false, "Display: no channel 4 in this image; it shows channels 0, 1, 2.",
       "channels 0, 1, 2"},
      {0, false, "Display: no channel 4 in this image; it shows channel 0 in grey.",
       "channel 0 in grey"},
      {6, true, "", "channels 0, 1, 2"},  // six 8-bit samples of a photograph
  };
  for (const Case& c : cases) {
    channelImage fewer = sixBands();
    fewer.channels.resize(c.channels);
    if (c.picture) {
      for (auto& band : fewer.channels) band = std::vector<uint8_t>(4, 9);
      fewer.names = {"red", "green", "blue", "sample 4", "sample 5", "sample 6"};
    }
    if (c.channels == 0) fewer.width = fewer.height = 0;
    const size_t pixels = fewer.pixelCount();
    io.setImage(fewer);
    EXPECT_EQ(io.picture.displayNote, c.note) << c.channels;
    EXPECT_EQ(io.picture.displayed.describe(), c.shown) << c.channels;
    EXPECT_EQ(io.picture.base.size(), pixels * 3);
    io.applyImageParameters(0, 0, 0, true);
    EXPECT_EQ(composedDisplay(io, prefs.transparency).size(), io.picture.base.size());
  }
  channelImage again = sixBands();
  io.setImage(again);
  EXPECT_EQ(io.picture.displayed.describe(), "channels 4, 3, 2");
  EXPECT_EQ(io.picture.displayNote, "");
}

// A TIFF of `bands` 16-bit samples a pixel, sample b of pixel i being
// 1000 b + 10 i + offset.
std::string writeBands(const char* name, int bands, int offset) {
  std::string path = "/tmp/bivhist-" + std::to_string(getpid()) + "-" + name;
  const int w = 8, h = 2;
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, (uint32_t)w);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, (uint32_t)h);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, bands);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  std::vector<uint16_t> extra(bands - 1, 0);
  TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, bands - 1, extra.data());
  std::vector<uint16_t> row(w * bands);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++)
      for (int b = 0; b < bands; b++) row[x * bands + b] = (uint16_t)(1000 * b + 10 * (y * w + x) + offset);
    TIFFWriteScanline(tif, row.data(), y, 0);
  }
  TIFFClose(tif);
  return path;
}

void ignoreAlert(const char*) {}

class DisplayPanelTest : public viewerFixture {
protected:
  displayChooser* panel;
  void SetUp() {
    makeWindow(ignoreAlert);
    window->show();
    window->openDialog();
    window->menu->picked(window->menu->find_item("&View/&Display..."));
    panel = window->displayPanel;
  }
  void pick(Fl_Choice* choice, int item) {
    choice->value(item);
    choice->do_callback();
  }
  void type(Fl_Input* field, const char* text) {
    field->value(text);
    field->do_callback();
  }
};

TEST_F(DisplayPanelTest, ThePanelSetsWhatTheImageShowsAndRefusesWhatIsNotARange) {
  ASSERT_TRUE(panel && panel->window->shown());
  int ax, ay, aw, ah;
  Fl::screen_work_area(ax, ay, aw, ah, window->x(), window->y());
  EXPECT_GE(panel->window->y(), ay);
  EXPECT_LE(panel->window->y() + panel->window->h(), ay + ah) << "the panel runs off the screen";
  // The demo image is a photograph: its own colours, channels 0, 1, 2.
  EXPECT_EQ(panel->modeChoice->value(), 0);
  EXPECT_STREQ(panel->channelChoice[1]->text(), "1: green");
  EXPECT_STREQ(panel->lowInput[0]->value(), "0");
  EXPECT_STREQ(panel->highInput[0]->value(), "255");
  const std::vector<unsigned char> photograph = io.picture.base;

  pick(panel->channelChoice[0], 2);  // blue as red
  EXPECT_EQ(io.picture.displayed.describe(), "channels 2, 1, 2");
  for (int i = 0; i < io.image.pixelCount(); i++)
    ASSERT_EQ(io.picture.base[i * 3], photograph[i * 3 + 2]) << i;
  EXPECT_STREQ(panel->noteBox->label(), "Shown: channels 2, 1, 2, values as they are.");

  pick(panel->modeChoice, 1);  // grey, of channel 2
  EXPECT_TRUE(io.picture.displayed.grey);
  EXPECT_STREQ(panel->channelChoice[0]->label(), "Grey");
  EXPECT_FALSE(panel->channelChoice[1]->active());
  EXPECT_EQ(io.picture.base[300 * 3 + 1], photograph[300 * 3 + 2]);

  // Typed: a stretch of its own; not a number, or not a range, is refused.
  type(panel->lowInput[0], "100");
  type(panel->highInput[0], "101");
  EXPECT_TRUE(io.picture.displayed.stretch);
  EXPECT_EQ(io.picture.displayed.low[0], 100);
  EXPECT_EQ(io.picture.displayed.high[0], 101);
  struct Case { Fl_Input* field; const char* text; const char* said; } cases[] = {
      {panel->lowInput[0], "abc", "Grey: \"abc\" is not a number; the low value stays 100."},
      {panel->highInput[0], "1e999", "Grey: \"1e999\" is not a number; the high value stays 101."},
      {panel->lowInput[0], "101", "Grey: the low value must be below the high value; the stretch "
                                  "stays 100 to 101."},
  };
  for (const Case& c : cases) {
    type(c.field, c.text);
    EXPECT_STREQ(panel->noteBox->label(), c.said);
    EXPECT_EQ(io.picture.displayed.low[0], 100);
    EXPECT_STREQ(panel->lowInput[0]->value(), "100");
    EXPECT_STREQ(panel->highInput[0]->value(), "101");
  }
  resetstretchbutton_cb(0, panel);
  double low, high;
  io.image.percentiles(2, 0.005, low, high);
  EXPECT_EQ(io.picture.displayed.low[0], low);
  EXPECT_EQ(io.picture.displayed.high[0], high);
  EXPECT_EQ(panel->lowInput[0]->value(), rangeText(low));
  nostretchbutton_cb(0, panel);
  EXPECT_FALSE(io.picture.displayed.stretch);
  for (int i = 0; i < io.image.pixelCount(); i++)
    ASSERT_EQ(io.picture.base[i * 3 + 1], photograph[i * 3 + 2]) << i;
}

// A range too long for its field shows from its start, sign and leading
// digits, not from its end, where the cursor of a value set is put.
TEST_F(DisplayPanelTest, ALongRangeShowsItsStart) {
  channelImage image;
  image.width = 2, image.height = 1;
  image.channels = {std::vector<double>{-0.123456789012345678, 98765.4321098765432}};
  io.setImage(image);
  panel->showImage();
  resetstretchbutton_cb(0, panel);
  for (Fl_Input* field : {panel->lowInput[0], panel->highInput[0]}) {
    ASSERT_GT(strlen(field->value()), 12u) << "a value that fits proves nothing";
    EXPECT_EQ(field->position(), 0) << field->value();
    EXPECT_EQ(field->mark(), 0) << field->value();
  }
}

// The stack's choice, bands 5, 4, 3, stays for the next stack of six, and
// an image without channel 4 shows its own default, told in the status line
// and in the panel, whose menus then offer that image's channels.
TEST_F(DisplayPanelTest, AnotherImageKeepsTheChoiceOrFallsBackWithAMessage) {
  const std::string six = writeBands("six.tif", 6, 0), again = writeBands("again.tif", 6, 5),
                    three = writeBands("three.tif", 3, 0);
  ASSERT_TRUE(window->openImage(six.c_str()));
  EXPECT_TRUE(io.picture.displayed.stretch);
  pick(panel->channelChoice[0], 4);
  pick(panel->channelChoice[1], 3);
  EXPECT_EQ(io.picture.displayed.describe(), "channels 4, 3, 2");
  EXPECT_STREQ(panel->lowInput[0]->value(), "4000");
  EXPECT_STREQ(panel->highInput[0]->value(), "4150");

  ASSERT_TRUE(window->openImage(again.c_str()));
  EXPECT_EQ(io.picture.displayed.describe(), "channels 4, 3, 2");
  EXPECT_EQ(panel->channelChoice[0]->value(), 4);
  EXPECT_STREQ(panel->lowInput[0]->value(), "4005");
  EXPECT_EQ(io.picture.base[0], 0);
  EXPECT_EQ(io.picture.base[15 * 3], 255);

  ASSERT_TRUE(window->openImage(three.c_str()));
  const std::string note = "Display: no channel 4 in this image; it shows channels 0, 1, 2.";
  EXPECT_EQ(window->statusText, note);
  EXPECT_EQ(panel->noteBox->label(), note);
  EXPECT_EQ(panel->channelChoice[0]->size(), 4);  // three channels and the terminator
  EXPECT_EQ(panel->channelChoice[0]->value(), 0);
  EXPECT_STREQ(panel->lowInput[2]->value(), "2000");
  EXPECT_EQ(io.picture.base.size(), 16u * 3);
  for (int i = 0; i < 16; i++)
    for (int c = 0; c < 3; c++) ASSERT_EQ(io.picture.base[i * 3 + c], (i * 255 + 7) / 15) << i;
  // A channel of the menu picked after all that is one the image has.
  pick(panel->channelChoice[2], 1);
  EXPECT_EQ(io.picture.displayed.describe(), "channels 0, 1, 1");
  for (const std::string& path : {six, again, three}) unlink(path.c_str());
}

// Over a few thousand channels a menu no longer draws as it should: each
// row takes its channel's number in a field instead, its name beside it,
// and a number that is not a channel is refused with the range there is.
TEST_F(DisplayPanelTest, AStackOfMoreChannelsThanAMenuHoldsIsChosenByNumber) {
  for (int count : {displayChooser::mostChannelsInAMenu, displayChooser::mostChannelsInAMenu + 1,
                    100000}) {
    channelImage stack;
    stack.width = 2, stack.height = 1, stack.namedByFile = true;
    for (int c = 0; c < count; c++) {
      stack.channels.push_back(std::vector<uint16_t>{(uint16_t)c, (uint16_t)(c + 7)});
      stack.names.push_back(c == 1234 ? "scan@2x & more" : "band " + std::to_string(c));
    }
    io.setImage(stack);
    displayChoice first;  // not the last stack's choice, which fits this one
    first.setDefault(io.image);
    io.picture.setDisplay(first);
    panel->showImage();
    const bool menus = count <= displayChooser::mostChannelsInAMenu;
    for (int row = 0; row < 3; row++) {
      EXPECT_EQ(panel->channelChoice[row]->visible() != 0, menus) << count;
      EXPECT_EQ(panel->channelInput[row]->visible() != 0, !menus) << count;
      EXPECT_EQ(panel->channelNameBox[row]->visible() != 0, !menus) << count;
    }
    EXPECT_EQ(panel->channelChoice[0]->size(), menus ? count + 1 : 1) << count;
    if (menus) continue;
    EXPECT_STREQ(panel->channelInput[1]->value(), "1");
    EXPECT_STREQ(panel->channelNameBox[1]->label(), "band 1");
    type(panel->channelInput[0], "1234");
    EXPECT_EQ(io.picture.displayed.describe(), "channels 1234, 1, 2") << count;
    EXPECT_STREQ(panel->channelNameBox[0]->label(), "scan@@2x && more");
    EXPECT_EQ(io.picture.displayed.low[0], 1234);
    EXPECT_EQ(io.picture.displayed.high[0], 1241);
    const std::string last = std::to_string(count - 1);
    type(panel->channelInput[2], last.c_str());
    EXPECT_EQ(io.picture.displayed.channels[2], count - 1);
    for (const char* typed : {"-1", "abc", "", "99999999999999999999", "2.5"}) {
      type(panel->channelInput[0], typed);
      EXPECT_EQ(io.picture.displayed.channels[0], 1234) << typed;
      EXPECT_STREQ(panel->channelInput[0]->value(), "1234") << typed;
      EXPECT_EQ(std::string(panel->noteBox->label()),
                std::string("Red: \"") + typed + "\" is not a channel of this image: 0 to " + last +
                    "; it stays 1234.");
    }
    type(panel->channelInput[1], std::to_string(count).c_str());
    EXPECT_EQ(io.picture.displayed.channels[1], 1) << "one past the last channel";
    // Grey and back to colour: the rows coming into use take their fields'
    // channels.
    pick(panel->modeChoice, 1);
    EXPECT_STREQ(panel->channelInput[0]->label(), "Grey");
    EXPECT_FALSE(panel->channelInput[1]->active());
    pick(panel->modeChoice, 0);
    EXPECT_EQ(io.picture.displayed.describe(), "channels 1234, 1, " + last);
  }
  // Back to an image of a few channels: menus again.
  channelImage few = sixBands();
  io.setImage(few);
  panel->showImage();
  EXPECT_TRUE(panel->channelChoice[0]->visible());
  EXPECT_FALSE(panel->channelInput[0]->visible());
  EXPECT_EQ(panel->channelChoice[0]->size(), 7);
}

}  // namespace
