// The colocalization figures: a table worked by hand, hostile classes, and
// random images of integer and floating types with classes and no data
// against a plain computation in doubles written here from the figures'
// definitions.
#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "viewer/store/colocalization.h"
#include "viewer/store/compensatedSum.h"

namespace {

typedef std::optional<double> maybe;
const maybe none;

struct handCase {
  const char* what;
  std::vector<double> x, y;
  maybe pearson, spearman, icq, slope, thresholdX, thresholdY, m1, m2;
};

// Pearson's r, Spearman's rho, Li's ICQ, the orthogonal line and Costes'
// thresholds with Manders' coefficients, worked by hand.
const handCase handCases[] = {
    // Means 3 and 6; the middle pixel's product is 0, the other four positive.
    // Going down, T = 5 .. 2 leave pixels on the line, T = 1 one pixel.
    {"a line", {1, 2, 3, 4, 5}, {2, 4, 6, 8, 10}, 1, 1, 0.3, 2, 1, 2, 1, 1},
    // Falling: both ends' products negative, the middle's 0; no rising
    // line for Costes' method to step along.
    {"a falling line", {1, 2, 3}, {3, 2, 1}, -1, -1, -0.5, -1, none, none, none, none},
    // Four corners: two products positive, two negative; no line.
    {"corners", {1, 1, 2, 2}, {1, 2, 1, 2}, 0, 0, 0, none, none, none, none, none},
    {"constant X", {3, 3, 3}, {1, 2, 3}, none, none, none, none, none, none, none, none},
    {"one pixel", {7}, {9}, none, none, none, none, none, none, none, none},
    {"no pixel", {}, {}, none, none, none, none, none, none, none, none},
};

void expectMaybe(const maybe& got, const maybe& want, const char* name, const char* what) {
  ASSERT_EQ(got.has_value(), want.has_value()) << what << ": " << name;
  if (want) {
    EXPECT_NEAR(*got, *want, 1e-12) << what << ": " << name;
  }
}

template <class T>
colocalizationResult figuresOf(const std::vector<double>& x, const std::vector<double>& y,
                               const colocalizationSettings& settings = colocalizationSettings()) {
  const channelSamples xs = std::vector<T>(x.begin(), x.end()), ys = std::vector<T>(y.begin(), y.end());
  colocalizationInput in;
  in.x = &xs, in.y = &ys;
  return computeColocalization(in, settings);
}

TEST(Colocalization, HandWorkedTable) {
  for (const handCase& c : handCases)
    for (int type = 0; type < 2; type++) {
      const colocalizationResult r = type ? figuresOf<float>(c.x, c.y) : figuresOf<uint16_t>(c.x, c.y);
      const pairFigures& f = r.whole;
      EXPECT_EQ(f.pixels, (long long)c.x.size()) << c.what;
      expectMaybe(f.pearson, c.pearson, "pearson", c.what);
      expectMaybe(f.spearman, c.spearman, "spearman", c.what);
      expectMaybe(f.icq, c.icq, "icq", c.what);
      expectMaybe(f.slope, c.slope, "slope", c.what);
      // Floating values step in 4096 steps of the range, not by 1.
      if (type == 0) expectMaybe(f.thresholdX, c.thresholdX, "thresholdX", c.what);
      if (type == 0) expectMaybe(f.thresholdY, c.thresholdY, "thresholdY", c.what);
      expectMaybe(f.m1, c.m1, "m1", c.what);
      expectMaybe(f.m2, c.m2, "m2", c.what);
    }
}

TEST(Colocalization, TypedThresholdsGiveMandersCoefficients) {
  // Above 2 in X: pixels 3, 4, 5 (x 3 + 4 + 5 = 12); of them above 5 in Y:
  // y 6 and 9 at x 4 and 5. Above 5 in Y: y 6, 9 and 7 (x 1), sum 22.
  colocalizationSettings typed;
  typed.typedThresholds = true, typed.thresholdX = 2, typed.thresholdY = 5;
  const std::vector<double> x = {1, 2, 3, 4, 5}, y = {7, 1, 2, 6, 9};
  for (const colocalizationResult& r : {figuresOf<uint8_t>(x, y, typed), figuresOf<double>(x, y, typed)}) {
    ASSERT_TRUE(r.whole.m1 && r.whole.m2);
    EXPECT_DOUBLE_EQ(*r.whole.m1, 9.0 / 12);
    EXPECT_DOUBLE_EQ(*r.whole.m2, 15.0 / 22);
    EXPECT_EQ(*r.whole.thresholdX, 2);
  }
  // A constant X leaves r undefined, but not the shares above thresholds.
  const std::vector<double> flat = {5, 5, 5}, rising = {1, 6, 9};
  for (const colocalizationResult& r : {figuresOf<uint16_t>(flat, rising, typed), figuresOf<float>(flat, rising, typed)}) {
    EXPECT_FALSE(r.whole.pearson);
    ASSERT_TRUE(r.whole.m1 && r.whole.m2);
    EXPECT_DOUBLE_EQ(*r.whole.m1, 10.0 / 15);
    EXPECT_DOUBLE_EQ(*r.whole.m2, 1);
  }
}

// The figures straight from their definitions, in doubles.
struct plainFigures {
  long long n = 0;
  maybe pearson, spearman, icq, slope, thresholdX, m1, m2;
};

std::vector<double> ranks(const std::vector<double>& v) {
  std::vector<double> r(v.size());
  for (size_t i = 0; i < v.size(); i++) {
    double below = 0, equal = 0;
    for (double w : v) below += w < v[i], equal += w == v[i];
    r[i] = below + (equal + 1) / 2;
  }
  return r;
}

maybe plainPearson(const std::vector<double>& x, const std::vector<double>& y) {
  const size_t n = x.size();
  if (n < 2) return none;
  double mx = 0, my = 0;
  for (size_t i = 0; i < n; i++) mx += x[i] / n, my += y[i] / n;
  double u = 0, v = 0, w = 0;
  for (size_t i = 0; i < n; i++) u += (x[i] - mx) * (x[i] - mx), v += (y[i] - my) * (y[i] - my), w += (x[i] - mx) * (y[i] - my);
  if (u <= 1e-9 * (1 + mx * mx) || v <= 1e-9 * (1 + my * my)) return none;
  return w / sqrt(u * v);
}

plainFigures plain(const std::vector<double>& x, const std::vector<double>& y, bool integers) {
  plainFigures f;
  const size_t n = x.size();
  f.n = n;
  f.pearson = plainPearson(x, y);
  if (!f.pearson) return f;
  f.spearman = plainPearson(ranks(x), ranks(y));
  double mx = 0, my = 0, u = 0, v = 0, w = 0;
  for (size_t i = 0; i < n; i++) mx += x[i] / n, my += y[i] / n;
  long long positive = 0;
  for (size_t i = 0; i < n; i++) {
    positive += (x[i] - mx) * (y[i] - my) > 0;
    u += (x[i] - mx) * (x[i] - mx), v += (y[i] - my) * (y[i] - my), w += (x[i] - mx) * (y[i] - my);
  }
  f.icq = (double)positive / n - 0.5;
  const double a = (v - u + sqrt((v - u) * (v - u) + 4 * w * w)) / (2 * w), b = my - a * mx;
  f.slope = a;
  if (!(a > 0)) return f;
  // Costes: T steps down over the X range until the pixels at or below
  // both thresholds correlate no more.
  const double low = *std::min_element(x.begin(), x.end()), high = *std::max_element(x.begin(), x.end());
  const int steps = integers && high - low + 1 <= 4096 ? (int)(high - low) + 1 : 4096;
  const double step = integers && steps == high - low + 1 ? 1 : (high - low) / 4095;
  int t = steps - 1;
  for (; t > 0; t--) {
    const double T = t == steps - 1 ? high : low + t * step;
    std::vector<double> bx, by;
    for (size_t i = 0; i < n; i++)
      if (x[i] <= T && y[i] <= a * T + b) bx.push_back(x[i]), by.push_back(y[i]);
    const maybe r = plainPearson(bx, by);
    if (!r || *r <= 1e-12) break;
  }
  const double T = t == steps - 1 ? high : low + t * step, U = a * T + b;
  f.thresholdX = T;
  double both1 = 0, above1 = 0, both2 = 0, above2 = 0;
  for (size_t i = 0; i < n; i++) {
    if (x[i] > T) above1 += x[i];
    if (y[i] > U) above2 += y[i];
    if (x[i] > T && y[i] > U) both1 += x[i], both2 += y[i];
  }
  if (above1) f.m1 = both1 / above1;
  if (above2) f.m2 = both2 / above2;
  return f;
}

void expectClose(const maybe& got, const maybe& want, double tolerance, const std::string& what) {
  ASSERT_EQ(got.has_value(), want.has_value()) << what;
  if (want) {
    EXPECT_NEAR(*got, *want, tolerance) << what;
  }
}

// Random classes of correlated pairs, with pixels of no data and NaN, as
// 16-bit integers and as floats: each class and the whole image against
// the plain figures.
TEST(Colocalization, RandomClassesAgainstPlainComputation) {
  std::mt19937 random(27);
  for (int type = 0; type < 3; type++) {
    const size_t n = 3000;
    std::vector<double> x(n), y(n);
    std::vector<unsigned char> overlay(n);
    std::normal_distribution<double> noise(0, 1);
    for (size_t i = 0; i < n; i++) {
      overlay[i] = i % 7 == 0 ? 1 : i % 5 == 0 ? 4 : i % 11 == 0 ? 56 : 0;
      const double signal = 100 + 40 * noise(random);
      x[i] = std::max(0.0, std::round(signal + 10 * noise(random) + 50 * (overlay[i] == 1)));
      y[i] = std::max(0.0, std::round(0.5 * signal + 20 * noise(random) + 30 + 80 * (overlay[i] == 4)));
      if (type == 2) y[i] = std::min(y[i], 255.0);  // an 8-bit Y
      if (i % 97 == 3) x[i] = 999;  // no data
    }
    channelSamples xs, ys;
    if (type == 0) xs = std::vector<uint16_t>(x.begin(), x.end()), ys = std::vector<uint16_t>(y.begin(), y.end());
    else if (type == 1) xs = std::vector<float>(x.begin(), x.end()), ys = std::vector<float>(y.begin(), y.end());
    else xs = std::vector<int32_t>(x.begin(), x.end()), ys = std::vector<uint8_t>(y.begin(), y.end());
    if (type == 1) std::get<std::vector<float>>(ys)[5] = NAN;
    colocalizationInput in;
    in.x = &xs, in.y = &ys, in.noDataX = 999, in.overlay = overlay.data();
    colocalizationSettings settings;
    settings.threads = 3;
    const colocalizationResult r = computeColocalization(in, settings);
    ASSERT_EQ(r.classes, (std::vector<int>{1, 4, 0}));
    for (int k = -1; k < 3; k++) {
      std::vector<double> cx, cy;
      for (size_t i = 0; i < n; i++) {
        const int c = overlay[i] == 56 ? 0 : overlay[i];
        if (x[i] == 999 || (type == 1 && i == 5)) continue;
        if (k < 0 || c == r.classes[k]) cx.push_back(x[i]), cy.push_back(y[i]);
      }
      const plainFigures want = plain(cx, cy, type != 1);
      const pairFigures& got = k < 0 ? r.whole : r.byClass[k];
      const std::string what = "type " + std::to_string(type) + " class " + std::to_string(k);
      EXPECT_EQ(got.pixels, want.n) << what;
      expectClose(got.pearson, want.pearson, 1e-12, what + " pearson");
      expectClose(got.spearman, want.spearman, 1e-12, what + " spearman");
      expectClose(got.icq, want.icq, 1e-12, what + " icq");
      expectClose(got.slope, want.slope, 1e-9, what + " slope");
      expectClose(got.thresholdX, want.thresholdX, 1e-9, what + " threshold");
      expectClose(got.m1, want.m1, 1e-12, what + " m1");
      expectClose(got.m2, want.m2, 1e-12, what + " m2");
    }
    // The same on one thread as on several.
    settings.threads = 1;
    const colocalizationResult one = computeColocalization(in, settings);
    EXPECT_EQ(*one.whole.pearson, *r.whole.pearson);
    EXPECT_EQ(*one.whole.m1, *r.whole.m1);
  }
}

// The same values as 8 or 16-bit integers, summed exactly and ranked from
// their counts, and as floats and doubles, summed in doubles and ranked by
// sorting: every figure the same within rounding, the thresholds
// exactly where both step alike (ranges of 4096 values or more, over which
// both take 4096 steps), typed thresholds too, with no data, classes and
// a one-pixel class.
TEST(Colocalization, IntegerAndFloatingPathsAgreeOnTheSameValues) {
  std::mt19937 random(41);
  std::normal_distribution<double> noise(0, 1);
  const struct {
    const char* what;
    double spread, base;
    bool eightBit, typed;
  } cases[] = {
      {"16-bit, a wide range: Costes", 9000, 20000, false, false},
      {"16-bit, typed thresholds", 9000, 20000, false, true},
      {"8-bit, typed thresholds", 40, 100, true, true},
      {"16-bit, a narrow range, typed", 300, 1000, false, true},
  };
  for (const auto& c : cases) {
    const size_t n = 20000;
    std::vector<double> x(n), y(n);
    std::vector<unsigned char> overlay(n);
    const double top = c.eightBit ? 255 : 65535;
    for (size_t i = 0; i < n; i++) {
      overlay[i] = i == 17 ? 9 : i % 7 == 0 ? 1 : i % 5 == 0 ? 4 : 0;
      const double signal = c.spread * noise(random);
      x[i] = std::min(top, std::max(0.0, std::round(c.base + signal + 0.3 * c.spread * noise(random))));
      y[i] = std::min(top, std::max(0.0, std::round(c.base / 2 + 0.7 * signal + 0.4 * c.spread * noise(random) +
                                                     c.spread * (overlay[i] == 4))));
      if (i % 89 == 3) x[i] = 7;  // no data
    }
    colocalizationSettings settings;
    settings.threads = 4;
    settings.typedThresholds = c.typed;
    settings.thresholdX = c.base + 0.5, settings.thresholdY = c.base / 2;
    auto run = [&](const channelSamples& xs, const channelSamples& ys) {
      colocalizationInput in;
      in.x = &xs, in.y = &ys, in.noDataX = 7, in.overlay = overlay.data();
      return computeColocalization(in, settings);
    };
    const colocalizationResult exact =
        c.eightBit ? run(std::vector<uint8_t>(x.begin(), x.end()), std::vector<uint8_t>(y.begin(), y.end()))
                   : run(std::vector<uint16_t>(x.begin(), x.end()), std::vector<uint16_t>(y.begin(), y.end()));
    const colocalizationResult floats = run(std::vector<float>(x.begin(), x.end()), std::vector<float>(y.begin(), y.end()));
    const colocalizationResult doubles = run(x, y);
    ASSERT_TRUE(exact.exact);
    ASSERT_FALSE(floats.exact);
    ASSERT_EQ(exact.classes, (std::vector<int>{1, 4, 9, 0})) << c.what;
    for (const colocalizationResult* general : {&floats, &doubles}) {
      ASSERT_EQ(general->classes, exact.classes) << c.what;
      for (int k = -1; k < (int)exact.classes.size(); k++) {
        const pairFigures& a = k < 0 ? exact.whole : exact.byClass[k];
        const pairFigures& b = k < 0 ? general->whole : general->byClass[k];
        const std::string what = std::string(c.what) + ", class " + std::to_string(k);
        EXPECT_EQ(a.pixels, b.pixels) << what;
        const struct {
          const char* name;
          const maybe &got, &want;
        } figures[] = {{"pearson", a.pearson, b.pearson}, {"spearman", a.spearman, b.spearman},
                       {"icq", a.icq, b.icq},             {"slope", a.slope, b.slope},
                       {"intercept", a.intercept, b.intercept}, {"m1", a.m1, b.m1},
                       {"m2", a.m2, b.m2},                {"mean x", a.meanX, b.meanX},
                       {"variance y", a.varianceY, b.varianceY}, {"covariance", a.covariance, b.covariance}};
        for (const auto& f : figures) {
          ASSERT_EQ(f.got.has_value(), f.want.has_value()) << what << " " << f.name;
          if (f.got) {
            EXPECT_NEAR(*f.got, *f.want, 1e-9 * std::max(1.0, fabs(*f.want))) << what << " " << f.name;
          }
        }
        ASSERT_EQ(a.thresholdX.has_value(), b.thresholdX.has_value()) << what;
        if (a.thresholdX) {
          EXPECT_EQ(*a.thresholdX, *b.thresholdX) << what;
        }
        if (a.thresholdY) {
          EXPECT_NEAR(*a.thresholdY, *b.thresholdY, 1e-9 * fabs(*b.thresholdY)) << what;
        }
      }
    }
    EXPECT_TRUE(c.typed || exact.whole.thresholdX) << c.what;
  }
}

// Floating values far from zero with a small spread: a one-pass sum of
// squares would lose every digit of it.
TEST(Colocalization, FloatingValuesFarFromZeroKeepTheirSpread) {
  const size_t n = 200000;
  std::vector<double> x(n), y(n);
  for (size_t i = 0; i < n; i++) x[i] = 1e9 + (i % 2), y[i] = 1e9 + (i % 4 < 2 ? i % 2 : 0);
  const colocalizationResult r = figuresOf<double>(x, y);
  // y is x at half the pixels and 0 at the others: r = sqrt(1/3).
  ASSERT_TRUE(r.whole.pearson);
  EXPECT_NEAR(*r.whole.pearson, sqrt(1.0 / 3), 1e-12);
  EXPECT_NEAR(*r.whole.spearman, sqrt(1.0 / 3), 1e-12);
}

// 10^8 pixels of two values, as the floating sums add them: to the last
// digit or so of what long double, exact here, gives; a plain double sum
// is off in its ninth.
TEST(Colocalization, TheCompensatedSumOf100MillionValuesKeepsItsDigits) {
  const double a = 0.1, b = 1e3 + 0.7;
  double sum[2] = {0, 0}, plain = 0;
  const long n = 100000000;
  for (long i = 0; i < n; i++) {
    const double x = i & 1 ? b : a;
    addCompensated(sum, x);
    plain += x;
  }
  const long double exact = (long double)(n / 2) * a + (long double)(n / 2) * b;
  EXPECT_LT(fabsl((sum[0] + sum[1]) - exact) / exact, 2e-16);
  EXPECT_GT(fabsl(plain - exact) / exact, 1e-12);  // what it saves
}

// Doubles whose squares overflow or underflow: the figures of the same
// data in ordinary units, taken to theirs (their variances, past what a
// double holds, aside).
TEST(Colocalization, DoublesNearTheLimitsGiveTheFiguresOfOrdinaryOnes) {
  std::mt19937 random(8);
  std::normal_distribution<double> noise(0, 1);
  std::vector<double> x(2000), y(2000);
  for (size_t i = 0; i < x.size(); i++) {
    const double s = 3 * noise(random);
    x[i] = 10 + s + noise(random), y[i] = 20 + 2 * s + noise(random);
  }
  const pairFigures plainFigures = figuresOf<double>(x, y).whole;
  for (double unit : {0x1p1000, 0x1p-1000}) {
    std::vector<double> ux(x), uy(y);
    for (size_t i = 0; i < x.size(); i++) ux[i] *= unit, uy[i] *= unit;
    const pairFigures f = figuresOf<double>(ux, uy).whole;
    const std::string what = unit > 1 ? "huge" : "tiny";
    ASSERT_TRUE(f.pearson && f.spearman && f.slope && f.thresholdX && f.m1) << what;
    EXPECT_NEAR(*f.pearson, *plainFigures.pearson, 1e-12) << what;
    EXPECT_EQ(*f.spearman, *plainFigures.spearman) << what;
    EXPECT_NEAR(*f.slope, *plainFigures.slope, 1e-12) << what;
    EXPECT_NEAR(*f.meanX / unit, *plainFigures.meanX, 1e-12) << what;
    EXPECT_NEAR(*f.thresholdX / unit, *plainFigures.thresholdX, 1e-9) << what;
    EXPECT_NEAR(*f.m1, *plainFigures.m1, 1e-12) << what;
  }
}

TEST(Colocalization, NaNOnlyAndNoDataOnlyLeaveEveryFigureEmpty) {
  const channelSamples xs = std::vector<float>(10, NAN), ys = std::vector<float>(10, 1.0f);
  const channelSamples us = std::vector<uint16_t>(10, 5), vs = std::vector<uint16_t>(10, 7);
  colocalizationInput nan;
  nan.x = &xs, nan.y = &ys;
  colocalizationInput noData;
  noData.x = &us, noData.y = &vs, noData.noDataY = 7;
  for (const colocalizationInput& in : {nan, noData}) {
    const pairFigures f = computeColocalization(in, colocalizationSettings()).whole;
    EXPECT_EQ(f.pixels, 0);
    EXPECT_FALSE(f.pearson || f.spearman || f.icq || f.slope || f.thresholdX || f.m1 || f.meanX);
  }
}

}  // namespace
