// Moves of pixels between classes noted at a release and made at the next
// read give the statistics that moves made at once give, digit for digit:
// strokes, undo, reads between them, a forgotten state, and notes beyond
// their bound.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <FL/Enumerations.H>

#include "viewer/store/markStatistics.h"
#include "viewer/store/viewerIO.h"

namespace {

// An 8-bit channel and a floating one far from zero, which the compensated
// sums keep.
channelImage twoChannels(int w, int h) {
  std::mt19937 random(5);
  std::vector<unsigned char> samples((size_t)w * h);
  for (unsigned char& s : samples) s = (unsigned char)random();
  viewerIO io;
  channelImage image;
  image.setInterleaved(w, h, 1, samples.data());
  io.setImage(image);
  std::vector<float> kelvin((size_t)w * h);
  for (float& v : kelvin) v = 273.15f + (float)(random() % 10000) / 100.0f;
  io.addChannel(std::move(kelvin), "kelvin");
  return io.image;
}

struct step {
  enum { stroke, undo, read, forget } what;
  unsigned char colour = 0;
  int every = 1;  // a stroke's pixels: every this many from `first`
  int first = 0;
};

// A stroke's pixels and their values before, in pixel order, as the
// history keeps them; the overlay takes the colour.
struct kept {
  std::vector<int> pixels;
  std::vector<unsigned char> before;
};

void expectEqual(const markStatistics& a, const markStatistics& b, const channelImage& image,
                 const std::string& when) {
  ASSERT_EQ(a.classesUsed(), b.classesUsed()) << when;
  for (int v : a.classesUsed()) {
    EXPECT_EQ(a.classes[v].pixels, b.classes[v].pixels) << when;
    EXPECT_EQ(a.classes[v].noData, b.classes[v].noData) << when;
    for (int c = 0; c < image.channelCount(); c++) {
      const channelSummary x = a.summary(image, v, c), y = b.summary(image, v, c);
      EXPECT_EQ(std::vector<double>({(double)x.count, x.mean, x.sd, x.low, x.high}),
                std::vector<double>({(double)y.count, y.mean, y.sd, y.low, y.high}))
          << when << ", class " << v << ", channel " << c;
    }
  }
}

TEST(DeferredStatisticsTest, NotedMovesMadeAtTheReadEqualMovesMadeAtOnce) {
  const int w = 300, h = 200, n = w * h;
  const channelImage image = twoChannels(w, h);
  struct sequence {
    const char* name;
    size_t limit;  // the notes' bound; 0 the default
    std::vector<step> steps;
    // The notes outgrow their bound: the read makes a pass instead, and
    // gives what a pass gives.
    bool pass;
  };
  const std::vector<sequence> sequences = {
      {"strokes read once", 0,
       {{step::stroke, FL_RED, 3, 0}, {step::stroke, FL_BLUE, 5, 1}, {step::stroke, 0, 7, 2}, {step::read}}, false},
      {"strokes and undo with reads between", 0,
       {{step::stroke, FL_RED, 2, 0}, {step::read}, {step::stroke, FL_GREEN, 3, 0}, {step::undo},
        {step::stroke, FL_BLUE, 11, 4}, {step::read}, {step::undo}, {step::undo}, {step::read}}, false},
      {"a class emptied and its range worked out again", 0,
       {{step::stroke, FL_RED, 1, 0}, {step::stroke, FL_BLUE, 1, 0}, {step::undo}, {step::read}}, false},
      {"notes beyond their bound, then a pass", (size_t)n,
       {{step::stroke, FL_RED, 2, 0}, {step::stroke, FL_BLUE, 1, 0}, {step::stroke, FL_GREEN, 4, 1},
        {step::undo}, {step::read}}, true},
      {"forgotten while noted", 0,
       {{step::stroke, FL_RED, 2, 0}, {step::forget}, {step::stroke, FL_BLUE, 3, 0}, {step::read},
        {step::stroke, FL_GREEN, 5, 0}, {step::read}}, false},
  };
  for (const sequence& s : sequences) {
    SCOPED_TRACE(s.name);
    std::vector<unsigned char> overlay((size_t)n, 0);
    markStatistics now, noted;
    noted.deferLimit = s.limit;
    now.update(image, overlay.data(), nullptr);
    noted.update(image, overlay.data(), nullptr);
    std::vector<kept> history;
    int k = 0;
    for (const step& st : s.steps) {
      const std::string when = "step " + std::to_string(k++);
      if (st.what == step::stroke) {
        kept made;
        for (int p = st.first; p < n; p += st.every)
          made.pixels.push_back(p), made.before.push_back(overlay[p]), overlay[p] = st.colour;
        now.movePixels(image, made.pixels.data(), made.pixels.size(), made.before.data(), overlay.data(), false);
        noted.deferMove(image, made.pixels.data(), made.pixels.size(), made.before.data(), overlay.data(), false, 3);
        history.push_back(made);
      } else if (st.what == step::undo) {
        const kept& last = history.back();
        now.movePixels(image, last.pixels.data(), last.pixels.size(), last.before.data(), overlay.data(), true);
        noted.deferMove(image, last.pixels.data(), last.pixels.size(), last.before.data(), overlay.data(), true, 3);
        for (size_t i = 0; i < last.pixels.size(); i++) overlay[last.pixels[i]] = last.before[i];
        history.pop_back();
      } else if (st.what == step::forget) {
        now.forget(), noted.forget();
      } else {
        now.update(image, overlay.data(), nullptr);
        noted.update(image, overlay.data(), nullptr);
        EXPECT_EQ(noted.passes, now.passes + (s.pass ? 1 : 0)) << when;
        markStatistics whole;
        whole.update(image, overlay.data(), nullptr);
        expectEqual(s.pass ? whole : now, noted, image, when);
      }
    }
  }
}

}  // namespace
