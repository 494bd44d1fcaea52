// The picture an image opens with, built by several threads: each band of
// pixels is one thread's, and the picture, the stretch and the ranges must
// be those that one thread makes, byte for byte, whatever the bands.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tests/composedPicture.h"
#include "viewer/store/viewerIO.h"

namespace {

// Of an odd size, so that no band ends on a row, in more bands than the
// most threads here.
const int W = 1001, H = 653;

// A hash of the index with no state of its own, so pixel i gets the same value whatever the order
// of calls and in every run. The product wraps modulo 2^32, and the shift folds its high bits into
// the low ones.
unsigned noise(size_t i) {
  unsigned h = (unsigned)i * 2654435761u;
  return h ^ (h >> 15);
}

// T can't be deduced from the argument, so callers name it. Each value is cast from double, so it
// has to lie within T's range: NaN and infinities are for float channels only.
template <class T>
channelSamples samples(std::function<double(size_t)> value) {
  std::vector<T> v((size_t)W * H);
  for (size_t i = 0; i < v.size(); i++) v[i] = (T)value(i);
  return v;
}

// Three clusters a channel, saturated pixels besides.
double clustered(size_t i, int channel) {
  // The offset gives each channel its own stretch of the noise, so that channels don't repeat one
  // another pixel for pixel.
  const unsigned r = noise(i + channel * 7919);
  // Pixel 0 of channel 0 has r = 0 and is saturated. Elsewhere channel 1 with r % 3 = 2 gives 6000
  // to 6399, which fits 16 bits.
  return r % 97 == 0 ? 65535 : 1000 * (1 + r % 3) * (channel + 1) + r % 400;
}

struct imageCase {
  const char* what;
  std::function<void(channelImage&)> make;
};

const double inf = std::numeric_limits<double>::infinity(), NaN = NAN;

// Compares bytes because == takes -0.0 and 0.0 for equal, and a NaN for different from itself.
bool sameBits(double a, double b) { return memcmp(&a, &b, sizeof a) == 0; }

TEST(PictureThreadsTest, ThePictureAndItsStretchAreTheSameOnAnyNumberOfThreads) {
  const imageCase cases[] = {
      {"two 16-bit bands, channel 0 in grey stretched",
       [](channelImage& image) {
         image.channels = {samples<uint16_t>([](size_t i) { return clustered(i, 0); }),
                           samples<uint16_t>([](size_t i) { return clustered(i, 1); })};
       }},
      {"three float channels with NaN, infinities and a no-data value",
       [](channelImage& image) {
         for (int c = 0; c < 3; c++)
           image.channels.push_back(samples<float>([c](size_t i) {
             const unsigned r = noise(i * 3 + c);
             return r % 50 == 0   ? NaN
                    : r % 77 == 0 ? inf
                    : r % 91 == 0 ? -9999
                                  : clustered(i, c) * 0.01;
           }));
         // Only channel 1 declares -9999 as no data; in channels 0 and 2 the same value is an
         // ordinary sample.
         image.noData = {std::nullopt, -9999.0, std::nullopt};
       }},
      // One pass keeps the zero it finds first as the low end: -0 here.
      {"a float channel whose lowest values are zeros of both signs, the first one negative",
       [](channelImage& image) {
         // The zeros lie on either side of the middle of the 653653 pixels, 326826, so two equal
         // bands hold one each. All other samples are 2 or more.
         image.channels = {samples<float>([](size_t i) {
           return i == 200003 ? -0.0 : i == 500001 ? 0.0 : 1 + clustered(i, 0) * 1e-3;
         })};
       }},
      {"32-bit signed integers of a narrow span, with a no-data value",
       [](channelImage& image) {
         image.channels = {
             samples<int32_t>([](size_t i) { return -20000 + (int)(noise(i) % 3000); }),
             samples<int32_t>([](size_t i) { return (int)(noise(i + 1) % 5) - 2; }),
             samples<int32_t>([](size_t i) { return i % 10 == 3 ? -1 : (int)i; })};
         image.noData = {std::nullopt, std::nullopt, -1.0};
       }},
      {"an 8-bit palette image with indices past its map",
       [](channelImage& image) {
         image.channels = {samples<uint8_t>([](size_t i) { return noise(i) % 256; })};
         // 600 bytes make 200 entries, so indices 200 to 255 have none.
         for (int e = 0; e < 200 * 3; e++) image.colourMap.push_back((unsigned char)(e * 7));
       }},
  };
  for (const imageCase& c : cases) {
    channelImage image;
    image.width = W, image.height = H;
    c.make(image);
    struct result {
      std::vector<unsigned char> base, display;
      std::vector<double> ends;  // each channel's range, then its percentiles
    } serial;
    // One thread has to come first: its result is the reference for the others.
    for (unsigned threads : {1u, 2u, 3u, 8u}) {
      viewerIO io;
      io.threads = threads;
      channelImage copy = image;
      io.setImage(copy);
      // Marks 160 scattered pixels; as 4099 % 6 is 1, their values run 1, 2, 3 up to 6 and round
      // again.
      for (int i = 0; i < W * H; i += 4099) io.setPixelInOverlay(i, (unsigned char)(1 + i % 6));
      result got = {io.picture.base, composedDisplay(io, 0.3), {}};
      for (int channel = 0; channel < io.image.channelCount(); channel++) {
        double lo, hi, low, high;
        io.image.channelRange(channel, lo, hi, threads);
        io.image.percentiles(channel, 0.005, low, high, threads);
        // Four ends a channel, so end 6 in a failure message is channel 1's low percentile.
        got.ends.insert(got.ends.end(), {lo, hi, low, high});
      }
      if (threads == 1) {
        serial = got;
        continue;
      }
      EXPECT_TRUE(got.base == serial.base) << c.what << ", " << threads << " threads";
      EXPECT_TRUE(got.display == serial.display) << c.what << ", " << threads << " threads";
      ASSERT_EQ(got.ends.size(), serial.ends.size());
      for (size_t e = 0; e < got.ends.size(); e++)
        EXPECT_TRUE(sameBits(got.ends[e], serial.ends[e]))
            << c.what << ", " << threads << " threads: end " << e << " is " << got.ends[e]
            << ", on one thread " << serial.ends[e];
    }
    // Found by its description: rewording that text in the table would silently drop this check.
    if (strstr(c.what, "both signs")) {
      EXPECT_TRUE(signbit(serial.ends[0])) << "the first zero found is the low end";
    }
  }
}

}  // namespace
