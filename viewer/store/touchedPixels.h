// The pixels the stroke under way has written, a bit each. The brush writes
// a pixel again at every event that reaches it, and only the first write
// is recorded; read in order, the bits are the stroke's pixels in pixel
// order, which the release walks rather than the order they were painted
// in, a random walk over the whole picture.
#ifndef BIVHIST_VIEWER_TOUCHEDPIXELS_H
#define BIVHIST_VIEWER_TOUCHEDPIXELS_H

#include <stddef.h>
#include <stdint.h>

#include <utility>
#include <vector>

class touchedPixels {
public:
  std::vector<uint64_t> words;  // pixel p is bit p % 64 of word p / 64

  touchedPixels() : pixels(0) {}
  explicit touchedPixels(size_t n) : words((n + 63) / 64, 0), pixels(n) {}
  // Over words made elsewhere: (n + 63) / 64 of them, all zero.
  touchedPixels(size_t n, std::vector<uint64_t>&& zeros) : words(std::move(zeros)), pixels(n) {}

  size_t size() const { return pixels; }
  // Whether the pixel was already set; it is set in any case.
  bool testAndSet(size_t p) {
    uint64_t& word = words[p >> 6];
    const uint64_t bit = (uint64_t)1 << (p & 63);
    const bool was = (word & bit) != 0;
    word |= bit;
    return was;
  }
  // In plain arithmetic: without an instruction set that has one,
  // __builtin_popcountll is a call.
  static unsigned bitCount(uint64_t v) {
    v -= (v >> 1) & 0x5555555555555555ull;
    v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
    v = (v + (v >> 4)) & 0x0f0f0f0f0f0f0f0full;
    return (unsigned)((v * 0x0101010101010101ull) >> 56);
  }
  void unset(size_t p) { words[p >> 6] &= ~((uint64_t)1 << (p & 63)); }
  void swap(touchedPixels& other) {
    words.swap(other.words);
    std::swap(pixels, other.pixels);
  }

private:
  size_t pixels;
};

#endif
