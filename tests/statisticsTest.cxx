// The statistics of each class of marks: against a plain two-pass
// computation in long double after random strokes, undos and clears over
// images of every sample type with NaN, infinities and no data; what a
// stroke costs; the CSV's text, read back; its failures; and the window's
// table, drawn as the marks change.
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Tabs.H>
#include <FL/Fl_Window.H>

#include "bench/processStatus.h"
#include "bivhistDialog.h"
#include "tests/fileFailures.h"
#include "tests/recordingDriver.h"
#include "tests/viewerFixture.h"
#include "viewer/files/statisticsFile.h"
#include "viewer/store/markStatistics.h"
#include "viewer/store/viewerIO.h"
#include "viewer/store/colocalization.h"
#include "viewer/windows/gridTable.h"
#include "viewer/windows/statisticsPanel.h"
#include "viewer/windows/statisticsTable.h"

namespace {

// The brush's colours, as the dialog's menu numbers them.
const unsigned char red = 1, green = 2, yellow = 3, blue = 4, magenta = 5;

struct plainClass {
  long long pixels = 0;
  long long noData = 0;  // without a measured value in any channel
  std::vector<long long> count;
  std::vector<long double> mean, sd, low, high;
};

// Two passes in long double over each class's measured values.
std::map<int, plainClass> plainStatistics(const channelImage& image,
                                          const std::vector<unsigned char>& overlay) {
  std::map<int, plainClass> classes;
  const int channels = image.channelCount();
  for (size_t p = 0; p < overlay.size(); p++) {
    plainClass& k = classes[markClass(overlay[p])];
    if (k.count.empty()) {
      k.count.assign(channels, 0);
      k.mean.assign(channels, 0), k.sd.assign(channels, 0);
      k.low.assign(channels, HUGE_VALL), k.high.assign(channels, -HUGE_VALL);
    }
    k.pixels++;
    bool measured = false;
    for (int c = 0; c < channels && !measured; c++) measured = image.shown(c, image.value(c, (int)p));
    k.noData += !measured;
  }
  for (auto& [value, k] : classes)
    for (int c = 0; c < channels; c++) {
      long double sum = 0, squares = 0;
      auto measured = [&](size_t p, long double& v) {
        v = image.value(c, (int)p);
        return markClass(overlay[p]) == value && isfinite((double)v) && !image.isNoData(c, (double)v);
      };
      long double v;
      for (size_t p = 0; p < overlay.size(); p++)
        if (measured(p, v)) {
          sum += v, k.count[c]++;
          k.low[c] = fminl(k.low[c], v), k.high[c] = fmaxl(k.high[c], v);
        }
      if (k.count[c] == 0) continue;
      k.mean[c] = sum / k.count[c];
      for (size_t p = 0; p < overlay.size(); p++)
        if (measured(p, v)) squares += (v - k.mean[c]) * (v - k.mean[c]);
      k.sd[c] = sqrtl(squares / k.count[c]);
    }
  return classes;
}

// The tolerance the kept statistics meet: the mean within 1e-15 of its
// size and 1e-9 of the spread, the spread within 1e-9 of itself; counts,
// minima and maxima exact.
void expectAsPlain(const viewerIO& io, const std::string& when) {
  const std::map<int, plainClass> plain = plainStatistics(io.image, io.marks.overlay);
  std::vector<int> used;
  for (const auto& [value, k] : plain)
    if (value != 0) used.push_back(value);
  if (plain.count(0)) used.push_back(0);
  ASSERT_EQ(io.marks.statistics.classesUsed(), used) << when;
  for (const auto& [value, k] : plain) {
    EXPECT_EQ(io.marks.statistics.classes[value].pixels, k.pixels) << when << ", class " << value;
    EXPECT_EQ(io.marks.statistics.classes[value].noData, k.noData) << when << ", class " << value;
    for (int c = 0; c < io.image.channelCount(); c++) {
      const channelSummary s = io.marks.statistics.summary(io.image, value, c);
      const std::string where = when + ", class " + std::to_string(value) + ", channel " +
                                std::to_string(c);
      ASSERT_EQ(s.count, k.count[c]) << where;
      if (s.count == 0) continue;
      EXPECT_EQ(s.low, (double)k.low[c]) << where;
      EXPECT_EQ(s.high, (double)k.high[c]) << where;
      EXPECT_NEAR(s.mean, (double)k.mean[c], 1e-15 * fabsl(k.mean[c]) + 1e-9 * k.sd[c]) << where;
      EXPECT_NEAR(s.sd, (double)k.sd[c], 1e-9 * k.sd[c]) << where;
    }
  }
}

// Every sample type, with what a file holds beside the measurements.
channelImage randomImage(int w, int h, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0, 1);
  std::normal_distribution<double> normal(0, 1);
  channelImage image;
  image.width = w, image.height = h;
  const size_t n = (size_t)w * h;
  std::vector<uint8_t> bytes(n);
  std::vector<uint16_t> counts(n);  // a band near its top, 65535 no data
  std::vector<int32_t> wide(n);
  std::vector<int16_t> signedSamples(n);
  std::vector<float> kelvin(n);     // NaN, infinities and -9999 no data
  std::vector<double> offset(n);    // a spread of 1e-3 a billion from zero
  for (size_t i = 0; i < n; i++) {
    bytes[i] = (uint8_t)(random() % 256);
    counts[i] = unit(random) < 0.03 ? 65535 : (uint16_t)(60000 + random() % 5000);
    wide[i] = (int32_t)(random() % 4294967296ll - 2147483648ll);
    signedSamples[i] = (int16_t)(random() % 65536 - 32768);
    double u = unit(random);
    kelvin[i] = u < 0.05 ? NAN : u < 0.06 ? (u < 0.055 ? INFINITY : -INFINITY)
                : u < 0.08 ? -9999.0f : (float)(300 + 0.5 * normal(random));
    offset[i] = unit(random) < 0.05 ? NAN : 1e9 + 1e-3 * unit(random);
  }
  image.channels = {bytes, counts, wide, signedSamples, kelvin, offset};
  image.names = {"bytes", "counts", "wide", "signed", "kelvin", "offset"};
  image.noData = {std::nullopt, 65535.0, std::nullopt, std::nullopt, -9999.0};
  return image;
}

// A disc of one colour, written and released as the brush does it.
void paintDisc(viewerIO& io, int cx, int cy, int r, unsigned char colour) {
  for (int y = cy - r; y <= cy + r; y++)
    for (int x = cx - r; x <= cx + r; x++)
      if (x >= 0 && y >= 0 && x < io.image.width && y < io.image.height &&
          (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
        io.setPixelInOverlay(y * io.image.width + x, colour);
  io.marks.endStroke();
}

void update(viewerIO& io) { io.marks.statistics.update(io.image, io.marks.overlay.data(), io.marks.valueCount); }

// The channels of randomImage that can lack data, over a footprint: a
// fifth of the pixels, in a band, hold no data in any channel, as around a
// scene's edge, beside those that lack it in one channel alone.
channelImage footprintImage(int w, int h, unsigned seed) {
  channelImage whole = randomImage(w, h, seed), image;
  image.width = w, image.height = h;
  for (int c : {1, 4, 5}) {
    image.channels.push_back(whole.channels[c]);
    image.names.push_back(whole.names[c]);
    image.noData.push_back(whole.noData.size() > (size_t)c ? whole.noData[c] : std::nullopt);
  }
  for (int p = 0; p < w * h; p++)
    if (p % w < w / 5) {
      std::get<std::vector<uint16_t>>(image.channels[0])[p] = 65535;
      std::get<std::vector<float>>(image.channels[1])[p] = p % 2 ? NAN : -9999.0f;
      std::get<std::vector<double>>(image.channels[2])[p] = NAN;
    }
  return image;
}

TEST(MarkStatisticsTest, KeptThroughRandomStrokesUndosAndClearsAsAPlainComputationGives) {
  for (bool footprint : {false, true}) {
    SCOPED_TRACE(footprint ? "a footprint of no data" : "every sample type");
    const unsigned seed = 15;
    std::mt19937 random(seed);
    viewerIO io;
    channelImage image = footprint ? footprintImage(97, 61, seed) : randomImage(97, 61, seed);
    io.setImage(image);
    update(io);
    expectAsPlain(io, "opened");
    // The paint colours, another value a mask may hold, and erasing.
    const unsigned char colours[] = {1, 2, 3, 4, 9, FL_BLACK, 0};
    for (int step = 0; step < 150; step++) {
      const int what = random() % 20;
      std::string did;
      if (what < 4) {
        io.marks.undoStroke();
        did = "undo";
      } else if (what == 4) {
        io.marks.clearMarks();
        did = "clear";
      } else {
        const unsigned char colour = colours[random() % 7];
        paintDisc(io, random() % 97, random() % 61, random() % 20, colour);
        did = "stroke of " + std::to_string(colour);
      }
      update(io);
      expectAsPlain(io, "step " + std::to_string(step) + ", " + did);
      if (HasFatalFailure()) return;
    }
  }
}

TEST(MarkStatisticsTest, AStrokeMovesItsPixelsAloneUnlessAMinimumOrAMaximumLeaves) {
  viewerIO io;
  channelImage image;
  std::vector<unsigned char> grey(100 * 100);
  for (size_t i = 0; i < grey.size(); i++) grey[i] = (unsigned char)(100 + i % 7);
  grey[0] = 0, grey[9999] = 255;  // the unmarked extremes, never painted
  image.setInterleaved(100, 100, 1, grey.data());
  io.setImage(image);
  update(io);
  EXPECT_EQ(io.marks.statistics.passes, 1u);
  paintDisc(io, 50, 50, 10, red);
  paintDisc(io, 30, 30, 5, blue);
  paintDisc(io, 52, 50, 3, blue);
  io.marks.undoStroke();
  update(io);
  EXPECT_EQ(io.marks.statistics.passes, 1u) << "the strokes and the undo made a pass";
  expectAsPlain(io, "after strokes and an undo");
  // Erasing every red 100 takes away red's minimum: red alone is worked out again.
  for (int p = 0; p < 10000; p++)
    if (io.marks.overlay[p] == red && grey[p] == 100) io.setPixelInOverlay(p, FL_BLACK);
  io.marks.endStroke();
  update(io);
  EXPECT_EQ(io.marks.statistics.passes, 2u);
  expectAsPlain(io, "after red's minimum left");
  EXPECT_EQ(io.marks.statistics.summary(io.image, red, 0).low, 101);
}

TEST(MarkStatisticsTest, AClassThatEmptiesOrLosesItsRangeStartsAfreshFromItsValues) {
  // Left: a billion and a little; right: around one.
  viewerIO io;
  channelImage image;
  image.width = 40, image.height = 20;
  std::vector<double> v(800);
  std::mt19937 random(3);
  std::normal_distribution<double> normal(0, 1);
  for (int p = 0; p < 800; p++) v[p] = p % 40 < 20 ? 1e9 + normal(random) : 1 + 0.1 * normal(random);
  image.channels = {v};
  io.setImage(image);
  update(io);
  auto paintHalf = [&](bool left, unsigned char colour) {
    for (int p = 0; p < 800; p++)
      if ((p % 40 < 20) == left) io.setPixelInOverlay(p, colour);
    io.marks.endStroke();
    update(io);
  };
  const double spread = 0.1 * sqrt(399.0 / 400);
  // Emptied of values near a billion, red takes values near one.
  paintHalf(true, red);
  paintHalf(true, FL_BLACK);
  paintHalf(false, red);
  expectAsPlain(io, "red emptied, then over the right");
  EXPECT_NEAR(io.marks.statistics.summary(io.image, red, 0).sd, spread, 0.02);
  // Red from the left again, then over both; the left's values, and with
  // them red's maximum, leave: red is summed again from its values' mean.
  paintHalf(false, 0);
  paintHalf(true, red);
  paintHalf(false, red);
  paintHalf(true, 0);
  expectAsPlain(io, "red moved from the left to the right");
  EXPECT_NEAR(io.marks.statistics.summary(io.image, red, 0).sd, spread, 0.02);
}

TEST(MarkStatisticsTest, MarksOpenedAndTheirUndoAreCountedAsTheyChangeFewPixelsOrAll) {
  // Each class's extremes in pixels the marks opened leave alone.
  viewerIO io;
  channelImage image;
  std::vector<unsigned char> grey(50 * 40);
  for (size_t i = 0; i < grey.size(); i++) grey[i] = (unsigned char)(100 + i % 7);
  grey[0] = 0, grey[1999] = 255;
  image.setInterleaved(50, 40, 1, grey.data());
  io.setImage(image);
  paintDisc(io, 20, 20, 8, red);
  update(io);
  // A few pixels changed, kept as a step of its pixels; then most of the
  // image, kept as the whole overlay before.
  std::vector<unsigned char> few = io.marks.overlay;
  for (int p = 1; p < 41; p++) few[p * 37] = blue;
  std::vector<unsigned char> most(io.marks.overlay.size());
  for (size_t p = 0; p < most.size(); p++) most[p] = p % 3 ? green : 9;
  const unsigned passes = io.marks.statistics.passes;
  io.marks.setMarks(few);
  update(io);
  EXPECT_EQ(io.marks.statistics.passes, passes) << "a few pixels opened made a pass";
  expectAsPlain(io, "a few pixels opened");
  io.marks.setMarks(most);
  update(io);
  expectAsPlain(io, "most of the image opened");
  ASSERT_TRUE(io.marks.undoStroke());
  update(io);
  expectAsPlain(io, "most of the image undone");
  ASSERT_TRUE(io.marks.undoStroke());
  update(io);
  expectAsPlain(io, "a few pixels undone");
}

// Doubles whose differences square beyond the largest double: a spread
// of 1e300 is 1e300, not 0, and a mean near the limits is no infinity.
TEST(MarkStatisticsTest, DoublesNearTheirLimitsKeepTheirMeanAndSpread) {
  const struct {
    const char* name;
    double low, high;
  } cases[] = {
      {"of 1e300 either side of zero", -1e300, 1e300},
      {"near the largest double", 1e308, 1.7e308},
      {"from the least to the largest", -1.7e308, 1.7e308},
  };
  for (const auto& c : cases) {
    channelImage image;
    image.width = 10, image.height = 10;
    std::vector<double> samples(100);
    for (int i = 0; i < 100; i++) samples[i] = i % 2 ? c.low * (1 - i / 100.0) + c.high * (i / 100.0) : c.high;
    samples[7] = NAN;
    image.channels = {samples};
    viewerIO io;
    io.setImage(image);
    update(io);
    expectAsPlain(io, std::string(c.name) + ", whole");
    for (int p = 0; p < 30; p++) io.setPixelInOverlay(p, red);
    io.marks.endStroke();
    update(io);
    expectAsPlain(io, std::string(c.name) + ", after a stroke");
    io.marks.undoStroke();
    update(io);
    expectAsPlain(io, std::string(c.name) + ", after its undo");
  }
}

// Values whose squares, summed over a class, overflow or underflow a
// double: huge values over many pixels, tiny ones and denormals; and
// ordinary ones, which must keep their digits. Each against a plain two-pass
// computation in long double, whose range holds all their squares, in a
// class of a ninth of the pixels and the rest unmarked, whole and after a
// stroke.
TEST(MarkStatisticsTest, TheSpreadOfHugeTinyAndDenormalValuesIsNotLostOverAnyCount) {
  const struct {
    const char* name;
    int width, height;
    double low, high;
  } cases[] = {
      // Each square is 4e301: a few million of them overflow.
      {"-3.2e150 and 3.2e150 over 9 million pixels", 3000, 3000, -3.2e150, 3.2e150},
      {"near 1e-170", 100, 100, 1e-170, 1.01e-170},
      {"denormals near 1e-310", 100, 100, 1e-310, 1.2e-310},
      {"the least denormals", 10, 10, 0x1p-1074, 0x1p-1070},
      {"near 2^-400", 100, 100, 0x1p-400, 0x1.8p-400},
      {"near 2^400, far from zero", 100, 100, 0x1p400, 0x1.0001p400},
      {"ordinary, a billion and a little", 100, 100, 1e9, 1e9 + 1e-3},
  };
  for (const auto& c : cases) {
    channelImage image;
    image.width = c.width, image.height = c.height;
    const int n = c.width * c.height;
    std::vector<double> samples(n);
    // Half the values at the high end, a quarter at the low end and the
    // rest between, each class's first value at its low end, so that most
    // of its differences are of the whole spread.
    for (int i = 0; i < n; i++)
      samples[i] = i % 4 == 0 ? c.low : i % 4 < 3 ? c.high : c.low + (c.high - c.low) * (i % 97) / 96;
    samples[1] = c.low, samples[5] = NAN;
    image.channels = {std::move(samples)};
    std::vector<unsigned char> overlay(n);
    for (int i = 0; i < n; i += 9) overlay[i] = red;
    markStatistics statistics;
    auto expectAsPlainHere = [&](const std::string& when) {
      for (int value : {(int)red, 0}) {
        // Summed from the low end, exact in long double for each value.
        long double sum = 0, squares = 0;
        long long count = 0;
        for (int i = 0; i < n; i++)
          if (markClass(overlay[i]) == value && image.shown(0, image.value(0, i)))
            sum += (long double)image.value(0, i) - c.low, count++;
        const long double mean = c.low + sum / count;
        for (int i = 0; i < n; i++)
          if (markClass(overlay[i]) == value && image.shown(0, image.value(0, i)))
            squares += (image.value(0, i) - mean) * (image.value(0, i) - mean);
        const double sd = (double)sqrtl(squares / count);
        const channelSummary s = statistics.summary(image, value, 0);
        const std::string where = std::string(c.name) + ", " + when + ", class " + std::to_string(value);
        ASSERT_EQ(s.count, count) << where;
        EXPECT_GT(s.sd, 0) << where;
        // A result among the denormals is as near as they are to each other.
        const double step = 0x1p-1074;
        EXPECT_NEAR(s.sd, sd, std::max(1e-9 * sd, step)) << where;
        EXPECT_NEAR(s.mean, (double)mean, std::max((double)(1e-15 * fabsl(mean)) + 1e-9 * sd, step)) << where;
      }
    };
    statistics.update(image, overlay.data(), nullptr);
    expectAsPlainHere("whole");
    // Red's low end and a few more leave it for the unmarked.
    std::vector<int> pixels = {0, 9, 18, 27, 36};
    std::vector<unsigned char> before(pixels.size(), red);
    for (int p : pixels) overlay[p] = 0;
    statistics.movePixels(image, pixels.data(), pixels.size(), before.data(), overlay.data(), false);
    statistics.update(image, overlay.data(), nullptr);
    expectAsPlainHere("after a stroke");
  }
}

TEST(MarkStatisticsTest, OnePixelClassesHaveTheirValueAndNoSpread) {
  viewerIO io;
  channelImage image = randomImage(20, 10, 4);
  io.setImage(image);
  update(io);
  // Reached from a larger class, whose sums were taken from another value.
  for (int p = 21; p < 30; p++) io.setPixelInOverlay(p, red);
  io.marks.endStroke();
  io.setPixelInOverlay(40, blue);
  io.marks.endStroke();
  update(io);
  for (int p = 21; p < 29; p++) io.setPixelInOverlay(p, FL_BLACK);
  io.marks.endStroke();
  update(io);
  for (int value : {red, blue}) {
    const int pixel = value == red ? 29 : 40;
    for (int c = 0; c < image.channelCount(); c++) {
      const channelSummary s = io.marks.statistics.summary(io.image, value, c);
      const double sample = io.image.value(c, pixel);
      if (!io.image.shown(c, sample)) {
        EXPECT_EQ(s.count, 0) << value << ", channel " << c;
        continue;
      }
      EXPECT_EQ(s.count, 1);
      EXPECT_EQ(s.mean, sample) << value << ", channel " << c;
      EXPECT_EQ(s.sd, 0) << value << ", channel " << c;
      EXPECT_EQ(s.low, sample);
      EXPECT_EQ(s.high, sample);
    }
  }
}

// Six pixels: red over 0 and 1, blue over 2, in a grey channel and a float
// channel whose name needs quoting, with NaN and a no-data value.
void csvFixture(viewerIO& io) {
  channelImage image;
  image.width = 3, image.height = 2;
  image.channels = {std::vector<uint8_t>{10, 20, 30, 40, 50, 60},
                    std::vector<float>{0.5f, 2.25f, NAN, -9999, 1, 4}};
  image.names = {"grey", "a, \"b\""};
  image.namedByFile = true;
  image.noData = {std::nullopt, -9999.0};
  io.setImage(image);
  io.setPixelInOverlay(0, red), io.setPixelInOverlay(1, red);
  io.setPixelInOverlay(2, blue);
  io.marks.endStroke();
  update(io);
}

const char* const fixtureCsv =
    "class,pixels,share,channel 0 (grey) mean,channel 0 (grey) sd,channel 0 (grey) min,"
    "channel 0 (grey) max,\"channel 1 (a, \"\"b\"\") mean\",\"channel 1 (a, \"\"b\"\") sd\","
    "\"channel 1 (a, \"\"b\"\") min\",\"channel 1 (a, \"\"b\"\") max\"\n"
    "Red,2,0.3333333333333333,15,5,10,20,1.375,0.875,0.5,2.25\n"
    "Blue,1,0.16666666666666666,30,0,30,30,,,,\n"
    "Unmarked,3,0.5,50,8.16496580927726,40,60,2.5,1.5,1,4\n";

// The fields of each line, as a CSV reader takes them.
std::vector<std::vector<std::string>> readCsv(const std::string& text) {
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (size_t i = 0; i < text.size(); i++) {
    const char c = text[i];
    if (quoted && c == '"' && i + 1 < text.size() && text[i + 1] == '"') rows.back().back() += '"', i++;
    else if (c == '"') quoted = !quoted;
    else if (!quoted && c == ',') rows.back().push_back("");
    else if (!quoted && c == '\n') rows.push_back(std::vector<std::string>(1));
    else rows.back().back() += c;
  }
  if (rows.back().size() == 1 && rows.back()[0].empty()) rows.pop_back();
  return rows;
}

TEST(StatisticsCsvTest, TheTextOfASmallImageExactlyAndReadBackToTheSameNumbers) {
  viewerIO io;
  csvFixture(io);
  const std::string text = statisticsCsv(io.marks.statistics, io.image);
  EXPECT_EQ(text, fixtureCsv);
  EXPECT_LE(text.size(), statisticsCsvBound(io.image, (int)io.marks.statistics.classesUsed().size()));
  const auto rows = readCsv(text);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0][6], "channel 0 (grey) max");
  EXPECT_EQ(rows[0][7], "channel 1 (a, \"b\") mean");
  const std::vector<int> classes = io.marks.statistics.classesUsed();
  for (size_t r = 1; r < rows.size(); r++) {
    ASSERT_EQ(rows[r].size(), 11u);
    const int value = classes[r - 1];
    EXPECT_EQ(rows[r][0], markClassName(value));
    EXPECT_EQ(atoll(rows[r][1].c_str()), io.marks.statistics.classes[value].pixels);
    for (int c = 0; c < 2; c++) {
      const channelSummary s = io.marks.statistics.summary(io.image, value, c);
      const double shown[4] = {s.mean, s.sd, s.low, s.high};
      for (int m = 0; m < 4; m++) {
        const std::string& field = rows[r][3 + 4 * c + m];
        if (s.count == 0) EXPECT_EQ(field, "");
        else EXPECT_EQ(strtod(field.c_str(), nullptr), shown[m]) << field;
      }
    }
  }
}

TEST(StatisticsCsvTest, AFailedWriteSaysWhyAndLeavesWhatWasThere) {
  // Larger than the small disk and the size limit of the failures.
  viewerIO io;
  channelImage image = randomImage(300, 200, 5);
  io.setImage(image);
  for (int p = 0; p < 60000; p += 2) io.setPixelInOverlay(p, (unsigned char)(1 + p % 255));
  io.marks.endStroke();
  update(io);
  const std::string text = statisticsCsv(io.marks.statistics, io.image);
  ASSERT_GT(text.size(), 70000u);
  EXPECT_LE(text.size(), statisticsCsvBound(io.image, (int)io.marks.statistics.classesUsed().size()));
  expectEachFailureSaysWhy("statistics.csv", [&](const std::string& path, std::string& error) {
    return saveStatisticsCsv(path.c_str(), text, error);
  });
}

// Six pixels of two float channels: 2 and 4 hold no data in either, 1 and
// 3 in one of them only.
channelImage sixPixelsPartlyWithoutData() {
  channelImage image;
  image.width = 3, image.height = 2;
  image.channels = {std::vector<float>{1, NAN, NAN, 4, -9999, 6},
                    std::vector<double>{10, 20, INFINITY, NAN, NAN, 60}};
  image.noData = {-9999.0};
  return image;
}

class StatisticsWindowTest : public viewerFixture {
protected:
  void SetUp() {
    makeWindow(recordAlert);
    window->show();
    window->openDialog();
  }
  // As the brush makes a stroke: writes, the release, the redisplay.
  void stroke(int first, int count, unsigned char colour) {
    for (int p = first; p < first + count; p++) io.setPixelInOverlay(p, colour);
    io.applyImageParameters(0, 0, 0, true);
    window->view->displayCurrentImage();
  }
  std::vector<std::string> column(int col) {
    std::vector<std::string> texts;
    for (int r = 0; r < window->statistics->table->rows(); r++)
      texts.push_back(window->statistics->table->cellText(r, col));
    return texts;
  }
  typedef std::vector<std::string> texts;
};

TEST_F(StatisticsWindowTest, TheTableShowsARowAClassAndFollowsStrokesUndosAndClears) {
  stroke(0, 100, red);
  stroke(1000, 10, blue);
  window->openStatistics();
  statisticsTable* table = window->statistics->table;
  ASSERT_TRUE(window->statistics->window->shown());
  EXPECT_EQ(table->cols(), 3 + 4 * 3);
  EXPECT_EQ(column(0), (texts{"Red", "Blue", "Unmarked"}));
  EXPECT_EQ(column(1), (texts{"100", "10", "106,290"}));
  EXPECT_EQ(column(2), (texts{"0.1 %", "0.0 %", "99.9 %"}));
  EXPECT_EQ(table->headerText(3), "channel 0 (red)\nmean");
  EXPECT_EQ(table->headerText(14), "channel 2 (blue)\nmax");
  // What is drawn: each row's name, count and share, red's and blue's swatches.
  {
    window->statistics->window->wait_for_expose();
    recordingDriver recorder;
    window->statistics->window->redraw();
    Fl::flush();
    recorder.stop();
    for (const char* text : {"Red", "Blue", "Unmarked", "100", "10", "106,290", "99.9 %", "Pixels"})
      EXPECT_NE(std::find(recorder.texts.begin(), recorder.texts.end(), text), recorder.texts.end())
          << text;
    for (int colour : {red, blue})
      EXPECT_NE(std::find(recorder.calls.begin(), recorder.calls.end(), colourCall(colour)),
                recorder.calls.end());
  }
  const channelSummary redBlue = io.marks.statistics.summary(io.image, red, 2);
  EXPECT_EQ(table->cellText(0, 3 + 4 * 2 + 2), std::to_string((int)redBlue.low));

  stroke(50, 100, green);
  EXPECT_EQ(column(0), (texts{"Red", "Green", "Blue", "Unmarked"}));
  EXPECT_EQ(column(1), (texts{"50", "100", "10", "106,240"}));
  window->undoStroke();
  EXPECT_EQ(column(1), (texts{"100", "10", "106,290"}));
  window->clearMarks();
  EXPECT_EQ(column(0), (texts{"Unmarked"}));
  // Hidden, it works nothing out; shown again, it catches up.
  window->statistics->window->hide();
  const unsigned passes = io.marks.statistics.passes;
  stroke(7, 3, yellow);
  window->clearMarks();
  stroke(7, 3, magenta);
  EXPECT_EQ(io.marks.statistics.passes, passes);
  window->openStatistics();
  EXPECT_EQ(column(0), (texts{"Magenta", "Unmarked"}));
}

// Red over 0, blue over 3 of the six pixels.
TEST_F(StatisticsWindowTest, SharesAreOfThePixelsWithDataAndNoDataHasARowOfItsOwn) {
  channelImage image = sixPixelsPartlyWithoutData();
  io.setImage(image);
  window->view->fit();
  window->redisplay(false);
  EXPECT_EQ(io.marks.pixelsWithData(), 4u);
  stroke(0, 1, red);
  stroke(3, 1, blue);
  EXPECT_STREQ(markCountBox->label(), "Red 1 (25.0 %)    Blue 1 (25.0 %)");
  window->openStatistics();
  EXPECT_EQ(column(0), (texts{"Red", "Blue", "Unmarked", "No data"}));
  EXPECT_EQ(column(1), (texts{"1", "1", "2", "2"}));
  EXPECT_EQ(column(2), (texts{"25.0 %", "25.0 %", "50.0 %", "-"}));
  EXPECT_EQ(window->statistics->table->cellText(3, 3), "-");
  EXPECT_EQ(statisticsCsv(io.marks.statistics, io.image),
            "class,pixels,share,channel 0 mean,channel 0 sd,channel 0 min,channel 0 max,"
            "channel 1 mean,channel 1 sd,channel 1 min,channel 1 max\n"
            "Red,1,0.25,1,0,1,1,10,0,10,10\n"
            "Blue,1,0.25,4,0,4,4,,,,\n"
            "Unmarked,2,0.5,6,0,6,6,40,20,20,60\n"
            "No data,2,,,,,,,,,\n");
  // Painted over with a pixel of data, as a mask may mark it, a pixel
  // without data stays under No data; and both go back with the undo.
  stroke(1, 2, red);
  EXPECT_EQ(column(1), (texts{"2", "1", "1", "2"}));
  EXPECT_EQ(column(2), (texts{"50.0 %", "25.0 %", "25.0 %", "-"}));
  window->undoStroke();
  EXPECT_EQ(column(1), (texts{"1", "1", "2", "2"}));
  // Without a pixel of data there is no share to give.
  channelImage empty;
  empty.width = 2, empty.height = 1;
  empty.channels = {std::vector<float>{NAN, NAN}};
  io.setImage(empty);
  window->redisplay(false);
  EXPECT_EQ(column(0), (texts{"Unmarked", "No data"}));
  EXPECT_EQ(column(2), (texts{"-", "-"}));
}

// The counts line tells what the statistics tell: a mark's pixels with
// data, of all the pixels with data. A brush or a mask that covers pixels
// without data never takes a share past 100 %.
TEST_F(StatisticsWindowTest, TheCountsLineCountsAMarksPixelsWithDataAsTheTableDoes) {
  const channelImage image = sixPixelsPartlyWithoutData();
  const struct {
    const char* what;
    std::vector<unsigned char> overlay;
    const char* line;
  } cases[] = {
      {"red over a pixel without data", {red, red, red, 0, 0, 0}, "Red 2 (50.0 %)"},
      {"every pixel red", {red, red, red, red, red, red}, "Red 4 (100.0 %)"},
      {"blue only where there is no data", {red, 0, blue, 0, blue, 0},
       "Red 1 (25.0 %)    Blue 0 (0.0 %)"},
  };
  for (const auto& c : cases) {
    channelImage copy = image;  // setImage takes the samples
    io.setImage(copy);
    window->view->fit();
    for (int p = 0; p < 6; p++)
      if (c.overlay[p]) stroke(p, 1, c.overlay[p]);
    EXPECT_STREQ(markCountBox->label(), c.line) << c.what;
  }
}

// FLTK reads an '@' in drawn text as the start of a symbol: a channel
// named so keeps its name and the measure under it in the header.
TEST_F(StatisticsWindowTest, AChannelNameWithAnAtSignIsDrawnAsItIs) {
  window->openStatistics();
  window->statistics->window->wait_for_expose();
  for (const char* name : {"scan@2x", "@", "a@@b", "@-> @C1"}) {
    io.image.names[0] = name;
    window->statistics->refresh();
    recordingDriver recorder;
    window->statistics->window->redraw();
    Fl::flush();
    recorder.stop();
    for (const std::string& text : {"channel 0 (" + std::string(name) + ")", std::string("mean"),
                                   std::string("sd"), std::string("min"), std::string("max")})
      EXPECT_NE(std::find(recorder.texts.begin(), recorder.texts.end(), text), recorder.texts.end())
          << name << ": " << text;
  }
}

TEST_F(StatisticsWindowTest, AnExportWritesTheTableAsCsvOrSaysWhyNot) {
  scratchFolder folder;
  stroke(0, 100, red);
  const std::string path = folder.path + "/demo-statistics.csv";
  window->exportStatistics(path.c_str());
  EXPECT_TRUE(alerts.empty());
  EXPECT_EQ(readText(path), statisticsCsv(io.marks.statistics, io.image));
  EXPECT_EQ(readCsv(readText(path)).size(), 3u);
  EXPECT_EQ(window->statusText, "Statistics exported to " + path);

  const std::string missing = folder.path + "/no/such/folder.csv";
  window->exportStatistics(missing.c_str());
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0], "Cannot export the statistics to '" + missing + "': no such folder.");
  EXPECT_EQ(listing(folder.path), "demo-statistics.csv");
  EXPECT_EQ(statisticsFileFor("/data/cells.tif"), "/data/cells-statistics.csv");
}

TEST_F(StatisticsWindowTest, AnExportOfALargeCsvAsksFirstAndCancelledWritesNothing) {
  scratchFolder folder;
  stroke(0, 100, red);
  const std::string path = folder.path + "/demo-statistics.csv";
  window->largeCsvBytes = 100;
  answers = {0};
  window->exportStatistics(path.c_str());
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], "The statistics come to 0 MB of CSV.\nWrite them to '" + path + "'?");
  EXPECT_EQ(listing(folder.path), "");
  EXPECT_EQ(window->statusText, "The statistics are not exported.");
  answers = {1};
  window->exportStatistics(path.c_str());
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(readText(path), statisticsCsv(io.marks.statistics, io.image));
  // Below the size, no question.
  window->largeCsvBytes = 100e6;
  window->exportStatistics(path.c_str());
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_TRUE(alerts.empty());
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// A stack of 12,000 pages of 16 x 16 pixels holding every mark value: the
// sums of its 255 classes take 392 MB, which a limit of 300 MB more than
// the process holds does not leave. Refused with the sizes, by the window
// and the export alike; with one class the same stack fits.
TEST_F(StatisticsWindowTest, StatisticsThatDoNotFitTheMemoryAreRefusedWithTheirSize) {
  channelImage stack;
  stack.width = stack.height = 16;
  for (int c = 0; c < 12000; c++) stack.channels.push_back(std::vector<uint8_t>(256, (uint8_t)c));
  io.setImage(stack);
  window->view->fit();
  window->redisplay(false);
  std::vector<unsigned char> everyValue(256);
  for (int p = 0; p < 256; p++) everyValue[p] = (unsigned char)p;
  io.marks.setMarks(everyValue);
  scratchFolder folder;
  const std::string path = folder.path + "/stack-statistics.csv";
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_DATA, &saved), 0);
  struct rlimit limit = saved;
  limit.rlim_cur = (rlim_t)(statusBytes("VmData:") + 300e6);
  if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < limit.rlim_cur) GTEST_SKIP();
  ASSERT_EQ(setrlimit(RLIMIT_DATA, &limit), 0);
  window->openStatistics();
  window->exportStatistics(path.c_str());
  const std::string note = window->statistics->noteBox->label();
  const int rows = window->statistics->table->rows();
  window->clearMarks();
  window->statistics->refresh();
  const int rowsOfOneClass = window->statistics->table->rows();
  setrlimit(RLIMIT_DATA, &saved);
  const std::regex refused(" need [0-9]+ MB of memory; [0-9]+ MB is available\\.$");
  EXPECT_TRUE(std::regex_search(note, refused)) << note;
  EXPECT_EQ(note.find("The statistics are not worked out:"), 0u) << note;
  EXPECT_EQ(rows, 0);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].find("Cannot export the statistics to '" + path + "': they need "), 0u)
      << alerts[0];
  EXPECT_TRUE(std::regex_search(alerts[0], refused)) << alerts[0];
  EXPECT_EQ(listing(folder.path), "");
  EXPECT_EQ(rowsOfOneClass, 1);
  EXPECT_EQ(window->statistics->noteBox->label(), std::string(window->statistics->usualNote));
}
#endif

}  // namespace

namespace {

// The figures' tables in the statistics window: the colocalization of the
// plotted pair once there is a plot, its cells those of the figures
// worked out alone, a dash for what is undefined; typed thresholds that
// are not numbers said so; and the signatures' rows as the classes stand.
class FigureTablesTest : public StatisticsWindowTest {};

TEST_F(FigureTablesTest, TheTablesShowTheFiguresAndFollowTheMarks) {
  window->openStatistics();
  statisticsPanel* panel = window->statistics;
  EXPECT_EQ(panel->colocalization->rows(), 0);
  EXPECT_EQ(std::string(panel->colocalizationNote->label()), "The plotted pair: compute a plot first");
  window->dialog->computeNewBH();
  // One red pixel: its r, rho, ICQ and line undefined.
  stroke(0, 1, red);
  stroke(5000, 400, blue);
  colocalizationSettings settings;
  settings.threads = 1;
  const colocalizationResult r = computeColocalization(plottedPair(io), settings);
  const textGrid& shown = panel->colocalization->grid;
  ASSERT_EQ(shown.rows.size(), 4u);
  EXPECT_EQ(shown.rows[0][0], "Whole image");
  char pearson[32];
  snprintf(pearson, sizeof pearson, "%.7g", *r.whole.pearson);
  EXPECT_EQ(shown.rows[0][2], pearson);
  EXPECT_EQ(shown.rows[1][0], "Red");
  EXPECT_EQ(shown.rows[1][1], "1");
  for (int c = 2; c < (int)shown.rows[1].size(); c++) EXPECT_EQ(shown.rows[1][c], "\xe2\x80\x94") << c;
  EXPECT_EQ(std::string(panel->colocalizationNote->label()), "X channel 0 (red), Y channel 1 (green)");
  // The signatures, worked out once their tab shows: red's single pixel
  // has no covariance, and says so.
  EXPECT_EQ(panel->signatures->grid.rows.size(), 0u);
  panel->figureTabs->value(panel->signaturesTab);
  panel->figureTabs->do_callback();
  const textGrid& signatures = panel->signatures->grid;
  ASSERT_EQ(signatures.rows.size(), 3u);
  EXPECT_EQ(signatures.rows[0][2], "fewer than 2 pixels in channel 0 (red)");
  EXPECT_EQ(signatures.rows[1][2], "usable");
  EXPECT_EQ(panel->separations->grid.rows.size(), 3u);
  EXPECT_EQ(panel->separations->grid.rows[0][5], "cannot tell");
  // Typed thresholds: text that is not a number is refused by name.
  panel->figureTabs->value(panel->colocalizationTab);
  panel->figureTabs->do_callback();
  panel->typedButton->value(1);
  panel->thresholdXInput->value("12");
  panel->thresholdYInput->value("1e");
  panel->thresholdsChanged();
  EXPECT_EQ(std::string(panel->colocalizationNote->label()), "The plotted pair: type a number for each threshold");
  panel->thresholdYInput->value(" 40 ");
  panel->thresholdsChanged();
  ASSERT_EQ(panel->colocalization->grid.rows.size(), 4u);
  EXPECT_EQ(panel->colocalization->grid.rows[0][7], "12");
  EXPECT_EQ(panel->colocalization->grid.rows[0][8], "40");
  EXPECT_EQ(window->plotOverlay.settings.typedThresholds, true);
  EXPECT_EQ(window->plotOverlay.settings.thresholdY, 40);
}

}  // namespace
