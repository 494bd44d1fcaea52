// Classification against a direct computation of every pixel's distances
// with Eigen's own solver, for each rule with and without a reject level;
// the chi-square levels against published values; the confusion matrix of
// a small table worked out by hand.
#include <gtest/gtest.h>

#include <math.h>

#include <Eigen/Dense>
#include <random>
#include <vector>

#include "viewer/store/pixelClassifier.h"

namespace {

// The tolerance is relative, so a quantile near 1.4 and one near 17 are both held to about nine
// digits.
TEST(ClassifierTest, ChiSquareLevelsAreThePublishedOnes) {
  struct level {
    double p;
    int k;
    // With two degrees of freedom the quantile is -2 ln(1 - p), so p = 0.5 gives 2 ln 2 =
    // 1.386..., which is the third row.
    double x;
  } levels[] = {{0.95, 1, 3.841458820694124}, {0.99, 6, 16.811893829770927},
                {0.5, 2, 1.3862943611198906}, {0.999, 3, 16.26623619623813},
                {0.05, 10, 3.9402991361190605}};
  for (const level& l : levels)
    EXPECT_NEAR(chiSquareQuantile(l.p, l.k), l.x, 1e-9 * l.x) << l.p << ", " << l.k;
  // A chi-square variable has no upper bound, so level 1 has to give infinity. The comparison is
  // exact because a difference of two infinities is NaN and would fail any tolerance.
  EXPECT_EQ(chiSquareQuantile(1, 3), HUGE_VAL);
}

// Three float channels of three Gaussian classes, a no-data pixel and a NaN.
channelImage threeClasses(std::vector<trainedClass>& signatures) {
  std::mt19937 rng(7);
  std::normal_distribution<double> normal;
  const double means[3][3] = {{10, 20, 30}, {14, 18, 35}, {8, 26, 28}};
  channelImage image;
  image.width = 60, image.height = 50;
  std::vector<std::vector<float>> channels(3, std::vector<float>(3000));
  for (int i = 0; i < 3000; i++) {
    // Classes alternate by index, 1000 pixels each, so pixel 5 is drawn from the third class and
    // pixel 7 from the second.
    const int k = i % 3;
    const double a = normal(rng), b = normal(rng), c = normal(rng);
    // Each pixel is its class mean plus a lower triangular matrix times (a, b, c). The matrix
    // built for the signatures below must keep these same coefficients, or the covariances no
    // longer describe the pixels.
    channels[0][i] = (float)(means[k][0] + 2 * a);
    channels[1][i] = (float)(means[k][1] + a * (k - 1) + 1.5 * b);
    channels[2][i] = (float)(means[k][2] + 0.5 * b + (1 + k) * c);
  }
  // One pixel for each way of being unmeasured: -999 counts as no data in channel 0 only, and NaN
  // needs no declared value. The rule test expects class 0 at both indices.
  channels[0][5] = -999, channels[1][7] = NAN;
  for (auto& c : channels) image.channels.push_back(std::move(c));
  image.noData = {-999.0, std::nullopt, std::nullopt};
  for (int k = 0; k < 3; k++) {
    // Values start at 1 because 0 in the result means no class.
    trainedClass s{k + 1, {means[k][0], means[k][1], means[k][2]}, {}};
    const Eigen::Matrix3d a{{2, 0, 0}, {k - 1.0, 1.5, 0}, {0, 0.5, 1.0 + k}};
    // For independent unit normals z, the covariance of Az is A times its transpose. With k = 0
    // the first two channels have variances 4 and 3.25 and covariance -2; the sign turns positive
    // at k = 2.
    const Eigen::Matrix3d cov = a * a.transpose();
    for (int r = 0; r < 3; r++)
      for (int c = 0; c < 3; c++) s.covariance.push_back(cov(r, c));
    signatures.push_back(s);
  }
  return image;
}

TEST(ClassifierTest, EveryRuleGivesWhatADirectComputationGives) {
  std::vector<trainedClass> signatures;
  const channelImage image = threeClasses(signatures);
  struct rulesCase {
    classifyRule rule;
    double reject;
  } cases[] = {{minimumDistance, 0},  {mahalanobis, 0},    {maximumLikelihood, 0},
               {minimumDistance, 0.9}, {mahalanobis, 0.95}, {maximumLikelihood, 0.5}};
  for (const rulesCase& c : cases) {
    classifyOptions options;
    options.rule = c.rule, options.rejectLevel = c.reject, options.channels = {0, 1, 2};
    options.threads = 3;
    std::vector<unsigned char> classes;
    std::string error;
    ASSERT_TRUE(classifyPixels(image, signatures, options, classes, error)) << error;
    // One degree of freedom per channel used: level 0.95 gives about 7.81 as the largest squared
    // distance kept. Level 0 means no rejection, hence the infinite limit.
    const double limit = c.reject > 0 ? chiSquareQuantile(c.reject, 3) : HUGE_VAL;
    int wrong = 0, near = 0, rejected = 0;
    for (int i = 0; i < image.pixelCount(); i++) {
      Eigen::Vector3d x;
      bool measured = true;
      for (int ch = 0; ch < 3; ch++) {
        x[ch] = image.value(ch, i);
        measured = measured && isfinite(x[ch]) && !image.isNoData(ch, x[ch]);
      }
      int expected = 0;
      if (measured) {
        std::vector<double> scores, own;
        for (const trainedClass& s : signatures) {
          // Eigen maps column by column while the signature was filled row by row; the matrix is
          // symmetric, so both read the same.
          const Eigen::Matrix3d cov = Eigen::Map<const Eigen::Matrix3d>(s.covariance.data());
          const Eigen::Vector3d d = x - Eigen::Map<const Eigen::Vector3d>(s.mean.data());
          const double m = d.dot(cov.ldlt().solve(d));
          // The Mahalanobis distance is kept for every rule, since rejection is judged by it even
          // where minimum distance picks the class by plain Euclidean distance.
          own.push_back(m);
          // For maximum likelihood this is -2 times the log density without its constant, so the
          // smallest score is the likeliest class at equal priors.
          scores.push_back(c.rule == minimumDistance ? d.squaredNorm()
                           : c.rule == mahalanobis ? m
                                                   : m + log(cov.determinant()));
        }
        const size_t j = std::min_element(scores.begin(), scores.end()) - scores.begin();
        std::vector<double> sorted = scores;
        std::sort(sorted.begin(), sorted.end());
        // A near tie, or a distance at the level, may go either way by rounding.
        if (sorted[1] - sorted[0] < 1e-9 * fabs(sorted[1]) || fabs(own[j] - limit) < 1e-9 * limit) {
          // With no reject level the limit is infinite and the second test above is never true, so
          // only ties between classes are skipped.
          near++;
          continue;
        }
        expected = own[j] <= limit ? signatures[j].value : 0;
      }
      // Unmeasured pixels are left out, so pixels 5 and 7 cannot by themselves satisfy the check
      // that something was rejected.
      rejected += measured && expected == 0;
      wrong += classes[i] != expected;
    }
    EXPECT_EQ(wrong, 0) << "rule " << c.rule << ", reject " << c.reject;
    // Bounds the skipped pixels, so that skipping cannot hide real disagreement.
    EXPECT_LT(near, 3);
    EXPECT_EQ(classes[5], 0);
    EXPECT_EQ(classes[7], 0);
    if (c.reject > 0) {
      EXPECT_GT(rejected, 0);
    }
  }
}

TEST(ClassifierTest, ACovarianceOfTooFewPixelsIsRefusedByClass) {
  std::vector<trainedClass> signatures;
  const channelImage image = threeClasses(signatures);
  // All ones is a matrix of rank 1: its determinant is 0 and it has no inverse, so no Mahalanobis
  // distance exists for this class.
  signatures[1].covariance = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  classifyOptions options;
  options.channels = {0, 1, 2};
  std::vector<unsigned char> classes;
  std::string error;
  EXPECT_FALSE(classifyPixels(image, signatures, options, classes, error));
  EXPECT_NE(error.find("class 2"), std::string::npos) << error;
  options.rule = minimumDistance;  // needs no covariance
  EXPECT_TRUE(classifyPixels(image, signatures, options, classes, error)) << error;
  // The image has channels 0 to 2 only. The rule is still minimum distance, so the singular
  // covariance cannot be what fails here.
  options.channels = {0, 9, 2};
  EXPECT_FALSE(classifyPixels(image, signatures, options, classes, error));
  EXPECT_NE(error.find("channel 9"), std::string::npos) << error;
}

TEST(ClassifierTest, TheConfusionMatrixCountsTheTrainingPixels) {
  // Truth 1 1 1 1 2 2 2 0 3(no class) ; taken 1 1 2 0 2 2 1 2 1
  const std::vector<unsigned char> marks = {1, 1, 1, 1, 2, 2, 2, 0, 3};
  const std::vector<unsigned char> classes = {1, 1, 2, 0, 2, 2, 1, 2, 1};
  // Only the class values matter for counting, so means and covariances stay empty.
  const std::vector<trainedClass> signatures = {{1, {}, {}}, {2, {}, {}}};
  const confusionMatrix m = confusionOf(marks, classes, signatures);
  ASSERT_EQ(m.counts.size(), 2u);
  // Columns are the classes taken in signature order, then the unclassified pixels: of four pixels
  // marked 1, two were taken as 1, one as 2 and one as none.
  EXPECT_EQ(m.counts[0], std::vector<long long>({2, 1, 1}));
  EXPECT_EQ(m.counts[1], std::vector<long long>({1, 2, 0}));
  // The diagonal holds 2 + 2 pixels of the 7 whose mark has a signature; marks 0 and 3 are not
  // counted.
  EXPECT_DOUBLE_EQ(m.accuracy, 4.0 / 7);
  // Chance: (4 * 3 + 3 * 3) / 49.
  const double chance = 21.0 / 49;
  // Chance multiplies each class's marked total by its taken total, 4 by 3 and 3 by 3. Kappa is
  // then (4/7 - 3/7) / (4/7) = 1/4.
  EXPECT_DOUBLE_EQ(m.kappa, (4.0 / 7 - chance) / (1 - chance));
}

}  // namespace
