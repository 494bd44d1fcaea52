// Channels worked out from an expression: a table of expressions against
// the same arithmetic in C++, over channels of several types with NaN,
// infinities and no data; bands and chunks that meet in the middle of an
// image; a table of expressions refused, each with muParser's message and
// place and the image as it was; the memory refused; and the channel as
// the rest of the viewer then sees it.
#include <gtest/gtest.h>

#include <math.h>

#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "viewer/store/channelFormula.h"
#include "viewer/store/viewerIO.h"

namespace {

const double nan_ = std::numeric_limits<double>::quiet_NaN(), inf = HUGE_VAL;

// Twelve pixels, in five channels of four types, three of them named as
// an expression may call them, one named as it may not, one named as
// muParser's function.
channelImage smallImage() {
  channelImage image;
  image.width = 6, image.height = 2;
  image.channels.push_back(std::vector<uint16_t>{0, 1, 2, 100, 65535, 3000, 7, 8, 9, 10, 11, 12});
  // 5 is no data: the last five pixels.
  image.channels.push_back(std::vector<uint16_t>{0, 3, 2, 200, 65535, 1000, 0, 5, 5, 5, 5, 5});
  image.channels.push_back(
      std::vector<float>{0.5f, -1.25f, (float)nan_, (float)inf, -0.0f, 1e30f, 3.5f, 2, 1, 0, -1, 1e-3f});
  image.channels.push_back(std::vector<int8_t>{-128, 127, 0, -1, 1, 5, 6, 7, 8, 9, 10, 11});
  image.channels.push_back(std::vector<int32_t>{-2147483647 - 1, 2147483647, 16777217, -3, 0, 1, 2,
                                                3, 4, 5, 6, 7});
  image.names = {"red", "nir", "page 3", "sin", "big_1"};
  image.noData = {std::nullopt, 5.0};
  return image;
}

// What a pixel should hold: NaN where a channel read is no data or NaN,
// else the arithmetic in doubles, as a float.
float expected(const channelImage& image, const std::vector<int>& reads,
               const std::function<double(const std::vector<double>&)>& f, int pixel) {
  std::vector<double> v(image.channelCount());
  for (int c = 0; c < image.channelCount(); c++) v[c] = image.value(c, pixel);
  for (int c : reads)
    if (isnan(v[c]) || image.isNoData(c, v[c])) return (float)nan_;
  return (float)f(v);
}

void expectSame(float want, float got, const std::string& what) {
  if (isnan(want)) EXPECT_TRUE(isnan(got)) << what << ": " << got;
  else EXPECT_FLOAT_EQ(want, got) << what;
}

// The samples `expression` gives over `image`, on `threads` threads.
std::vector<float> evaluated(const channelImage& image, const std::string& expression,
                             unsigned threads, formulaCounts& counts) {
  channelFormula formula;
  EXPECT_TRUE(formula.compile(image, expression)) << expression << ": " << formula.error;
  std::vector<float> samples(image.pixelCount(), -12345);
  formula.evaluate(image, samples, threads, counts);
  return samples;
}

struct formulaCase {
  const char* expression;
  std::vector<int> reads;
  std::function<double(const std::vector<double>&)> f;
};

TEST(ChannelFormula, GivesWhatTheSameArithmeticGivesInCpp) {
  const channelImage image = smallImage();
  const std::vector<formulaCase> cases = {
      {"c0 + c1", {0, 1}, [](auto& v) { return v[0] + v[1]; }},
      {"(c1 - c0) / (c1 + c0)", {0, 1}, [](auto& v) { return (v[1] - v[0]) / (v[1] + v[0]); }},
      {"(nir - red) / (nir + red)", {0, 1}, [](auto& v) { return (v[1] - v[0]) / (v[1] + v[0]); }},
      {"nir - c1 + big_1", {1, 4}, [](auto& v) { return v[4]; }},
      {"2 * _pi", {}, [](auto&) { return 2 * M_PI; }},
      {"7", {}, [](auto&) { return 7.0; }},
      {"sqrt(c0) + sin(c3) - abs(c3)", {0, 3},
       [](auto& v) { return sqrt(v[0]) + sin(v[3]) - fabs(v[3]); }},
      {"min(c0, c3) * max(c0, 2) + c0^2", {0, 3},
       [](auto& v) { return std::min(v[0], v[3]) * std::max(v[0], 2.0) + v[0] * v[0]; }},
      {"c0 / 0", {0}, [](auto& v) { return v[0] / 0.0; }},
      {"c0 > 100 ? 1 : -1", {0}, [](auto& v) { return v[0] > 100 ? 1.0 : -1.0; }},
      // A NaN read gives NaN though the comparison alone would give 0.
      {"c2 > 0 ? 1 : 0", {2}, [](auto& v) { return v[2] > 0 ? 1.0 : 0.0; }},
      {"c2 * 2 - c3", {2, 3}, [](auto& v) { return v[2] * 2 - v[3]; }},
      {"c1 * 0 + 7", {1}, [](auto&) { return 7.0; }},
      {"c4 + 0", {4}, [](auto& v) { return v[4]; }},
      {"c0 * 1e300", {0}, [](auto& v) { return v[0] * 1e300; }},
      {"ln(c2) + log10(c0)", {0, 2}, [](auto& v) { return log(v[2]) + log10(v[0]); }},
  };
  for (const formulaCase& k : cases) {
    channelFormula formula;
    ASSERT_TRUE(formula.compile(image, k.expression)) << k.expression << ": " << formula.error;
    EXPECT_EQ(k.reads, formula.used) << k.expression;
    std::vector<float> samples(image.pixelCount(), -12345);
    formulaCounts counts;
    formula.evaluate(image, samples, 3, counts);
    for (int p = 0; p < image.pixelCount(); p++)
      expectSame(expected(image, k.reads, k.f, p), samples[p],
                 std::string(k.expression) + " at pixel " + std::to_string(p));
  }
}

TEST(ChannelFormula, CountsWhatThePlotWillLeaveOut) {
  const channelImage image = smallImage();
  struct row {
    const char* expression;
    size_t noData, notFinite, beyondFloat;
  } rows[] = {
      {"(c1 - c0) / (c1 + c0)", 5, 1, 0},  // pixel 0 is 0 / 0
      {"c0 / 0", 0, 12, 0},                  // 0 / 0 and x / 0 alike
      {"c2 + 1", 1, 1, 0},                   // a NaN read, an infinity
      {"c0 * 1e300", 0, 0, 11},             // all but the 0
      // Past the largest float, but nearer to it than to the next power
      // of two: the largest float, as rounding gives; then infinite.
      {"3.4028235e38 + c0 * 0", 0, 0, 0},
      {"3.4028236e38 + c0 * 0", 0, 0, 12},
      {"c0 + 1", 0, 0, 0},
  };
  for (const row& r : rows) {
    formulaCounts counts;
    evaluated(image, r.expression, 2, counts);
    EXPECT_EQ(r.noData, counts.noData) << r.expression;
    EXPECT_EQ(r.notFinite, counts.notFinite) << r.expression;
    EXPECT_EQ(r.beyondFloat, counts.beyondFloat) << r.expression;
  }
}

// Bands of threads and the chunks within them meet at pixels of their own:
// a pixel off at any seam shows against the loop.
TEST(ChannelFormula, BandsAndChunksMeetWithoutAPixelOff) {
  channelImage image;
  image.width = 1001, image.height = 211;  // not a whole number of chunks
  std::mt19937 random(23);
  std::vector<uint16_t> red(image.pixelCount()), nir(image.pixelCount());
  for (int p = 0; p < image.pixelCount(); p++) red[p] = random() & 0xfff, nir[p] = random() & 0xfff;
  image.channels = {red, nir};
  for (unsigned threads : {1u, 4u, 15u}) {
    formulaCounts counts;
    const std::vector<float> samples = evaluated(image, "(c1 - c0) / (c1 + c0)", threads, counts);
    int wrong = 0;
    for (int p = 0; p < image.pixelCount(); p++) {
      const float want = (float)(((double)nir[p] - red[p]) / ((double)nir[p] + red[p]));
      wrong += !(want == samples[p] || (isnan(want) && isnan(samples[p])));
    }
    EXPECT_EQ(0, wrong) << threads << " threads";
  }
}

// muParser reads an expression with stacks of its own, not by recursion:
// nesting as deep as its 20,000 characters allow is evaluated, not a crash.
TEST(ChannelFormula, TakesExpressionsAsDeepAndLongAsMuParserReads) {
  const channelImage image = smallImage();
  std::string sum = "c0";
  while (sum.size() < 19990) sum += "+c0";
  const size_t terms = (sum.size() + 1) / 3;
  struct row {
    std::string expression;
    std::function<double(double)> f;
  } rows[] = {
      {std::string(9990, '(') + "c0" + std::string(9990, ')'), [](double v) { return v; }},
      {sum, [&](double v) { return v * terms; }},
      {[] {
         std::string e = "c0";
         for (int i = 0; i < 3000; i++) e = "abs(" + e + ")";
         return e;
       }(),
       [](double v) { return v; }},
  };
  for (const row& r : rows) {
    formulaCounts counts;
    const std::vector<float> samples = evaluated(image, r.expression, 2, counts);
    for (int p = 0; p < image.pixelCount(); p++)
      EXPECT_EQ((float)r.f(image.value(0, p)), samples[p]) << r.expression.substr(0, 20) << " " << p;
  }
}

struct refusal {
  std::string expression;
  const char* says;  // a part of the message
  int at;            // where it points, -1 nowhere, -2 anywhere
};

TEST(ChannelFormula, RefusesAWrongExpressionSayingWhereAndChangesNothing) {
  const std::vector<refusal> refusals = {
      {"c0 + (3 * ", "Unexpected end of expression at position 11", 10},
      {"c0 + * 2", "Unexpected operator \"*\" found at position 5", 5},
      {"(c0 + 1", "Missing parenthesis (at position 7)", 7},
      {"c0 + 1)", "Unexpected parenthesis \")\" at position 6", 6},
      {"c5 - c0", "Unexpected token \"c5\" found at position 0", 0},
      {"c0 + c99999999999", "This image has channels c0 to c4; by name red, nir, big_1.", 5},
      {"c0 + c4294967296", "Unexpected token \"c4294967296\"", 5},
      {"c0 - c-1", "Unexpected token \"c\"", 5},
      {"c0 * 1e999", "Unexpected token \"1e999\" found at position 5.", 5},
      {"c0 ? 1", "If-then-else operator is missing an else clause", -2},
      {"sum()", "Too few parameters for function \"sum\"", -2},
      {"page 3", "Unexpected token \"page\"", 0},
      {"sin + 1", "", -2},  // channel 3's name is muParser's function
      {"sqrt(c0, c1)", "Too many parameters", -2},
      {"", "Expression is empty.", -1},
      {"c0, c1", "gives 2 values", -1},
      {"c0 = 5", "An assignment (=) at position 3", 3},
      {"c0 += 1", "An assignment (+=) at position 3", 3},
      {"\"nir\" + 1", "String", -2},
      {std::string(1 << 20, '1'), "too long", -2},
  };
  viewerIO io;
  channelImage image = smallImage();
  io.setImage(image);
  const void* firstSamples = &std::get<std::vector<uint16_t>>(io.image.channels[0])[0];
  for (const refusal& r : refusals) {
    const std::string shown = r.expression.substr(0, 40);
    channelFormula formula;
    std::string message;
    formulaCounts counts;
    EXPECT_FALSE(addFormulaChannel(io, r.expression, memorySources{HUGE_VAL, HUGE_VAL, HUGE_VAL, 0,
                                                                   HUGE_VAL, 0},
                                   formula, message, counts))
        << shown;
    EXPECT_FALSE(message.empty()) << shown;
    EXPECT_NE(std::string::npos, message.find(r.says)) << shown << ": " << message;
    if (r.at != -2) {
      EXPECT_EQ(r.at, formula.errorAt) << shown << ": " << message;
    }
    EXPECT_LE(formula.errorAt, (int)r.expression.size()) << shown;
    EXPECT_EQ(5, io.image.channelCount()) << shown;
    EXPECT_EQ(5u, io.image.names.size()) << shown;
  }
  EXPECT_EQ(firstSamples, &std::get<std::vector<uint16_t>>(io.image.channels[0])[0]);
  // A number muParser cannot read is not a channel missing.
  channelFormula formula;
  EXPECT_FALSE(formula.compile(io.image, "c0 * 1e999"));
  EXPECT_EQ("Unexpected token \"1e999\" found at position 5.", formula.error);
}

TEST(ChannelFormula, RefusesAChannelTheMemoryCannotHoldWithTheBudgetsFigures) {
  viewerIO io;
  channelImage image = smallImage();
  io.setImage(image);
  memorySources tight = {1000, HUGE_VAL, HUGE_VAL, 0, HUGE_VAL, 0};
  channelFormula formula;
  std::string message;
  formulaCounts counts;
  EXPECT_FALSE(addFormulaChannel(io, "c0 + 1", tight, formula, message, counts));
  EXPECT_NE(std::string::npos, message.find("The new channel needs ")) << message;
  EXPECT_NE(std::string::npos, message.find(" is available")) << message;
  EXPECT_EQ(5, io.image.channelCount());
}

// The new channel is one like any other: numbered after the others, named
// by its expression, floating, in the statistics and the plot.
TEST(ChannelFormula, AddsAChannelTheRestOfTheViewerTakesAsAnyOther) {
  viewerIO io;
  channelImage image = smallImage();
  io.setImage(image);
  io.marks.statistics.update(io.image, io.marks.overlay.data(), io.marks.valueCount);
  channelFormula formula;
  std::string message;
  formulaCounts counts;
  const memorySources plenty = {HUGE_VAL, HUGE_VAL, HUGE_VAL, 0, HUGE_VAL, 0};
  ASSERT_TRUE(addFormulaChannel(io, "  (nir - red) / (nir + red) ", plenty, formula, message, counts))
      << message;
  ASSERT_EQ(6, io.image.channelCount());
  EXPECT_EQ("(nir - red) / (nir + red)", io.image.channelName(5));
  EXPECT_EQ("32-bit float", io.image.typeName(5));
  EXPECT_FALSE(io.image.hasNoData(5));
  EXPECT_EQ("Channel 5 added: (nir - red) / (nir + red). 5 pixels NaN: no data in a channel it "
            "reads. 1 pixels not finite (a division by zero, a NaN of the arithmetic).",
            formulaReport(5, io.image.channelName(5), counts));
  // Pixel 1: (3 - 1) / (3 + 1).
  EXPECT_EQ("0.5", io.image.valueText(5, 1));

  io.marks.statistics.update(io.image, io.marks.overlay.data(), io.marks.valueCount);
  const channelSummary s = io.marks.statistics.summary(io.image, 0, 5);
  EXPECT_EQ(6, s.count);  // 12 pixels, less 5 of no data and one 0 / 0

  std::vector<BHPoint> points;
  double minX, minY, maxX, maxY;
  ASSERT_TRUE(io.subsetForBH(points, 5, 0, minX, minY, maxX, maxY));
  EXPECT_EQ(6u, points.size());

  // A channel of the new one: expressions build on each other.
  ASSERT_TRUE(addFormulaChannel(io, "c5 * 2", plenty, formula, message, counts)) << message;
  EXPECT_EQ("1", io.image.valueText(6, 1));
}

// The expression names the channel in menus, the status line, the dialog
// and the statistics' headers, all of one line: what muParser reads as
// blanks (a line break or a tab pasted in, any control character) is a
// blank there, runs of them one, and a long expression is cut short.
std::string longExpression(const std::string& step) {
  std::string expression = "c0";
  for (int i = 0; i < 150; i++) expression += step;
  return expression;
}

TEST(ChannelFormula, NamesTheChannelByItsExpressionOnOneLine) {
  const struct {
    const char* what;
    std::string expression, name;
  } cases[] = {
      {"a line break pasted in", "(nir - red)\n/ (nir + red)", "(nir - red) / (nir + red)"},
      {"a Windows line break", "c0\r\n+ c1", "c0 + c1"},
      {"a tab and a control character", "c0\t+\x01 c1", "c0 + c1"},
      {"blanks inside kept as typed", "c0  +  c1", "c0  +  c1"},
      {"long, on many lines", longExpression("\n+ c1"), longExpression(" + c1").substr(0, 200) + "..."},
  };
  const memorySources plenty = {HUGE_VAL, HUGE_VAL, HUGE_VAL, 0, HUGE_VAL, 0};
  for (const auto& c : cases) {
    viewerIO io;
    channelImage image = smallImage();
    io.setImage(image);
    channelFormula formula;
    std::string message;
    formulaCounts counts;
    ASSERT_TRUE(addFormulaChannel(io, c.expression, plenty, formula, message, counts))
        << c.what << ": " << message;
    EXPECT_EQ(c.name, io.image.channelName(5)) << c.what;
  }
}

}  // namespace
