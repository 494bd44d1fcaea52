// One level of the point sort's distribution over a large stretch, shared
// between threads and done in place but for small buffers.
//
// Moving points one at a time to their digit's stretch (an American flag
// sort) waits on memory at nearly every point. Here each thread instead
// gathers the points of its own stripe into one small buffer a digit and,
// whenever a buffer is full, writes it back as a block over the part of the
// stripe already read. Whole blocks then move to their digit's stretch at
// copying speed, and the few points left in the buffers fill the ends of
// the stretches that the blocks, lying on block boundaries, leave open.
#ifndef BIVHIST_VIEW_BLOCKDISTRIBUTION_H
#define BIVHIST_VIEW_BLOCKDISTRIBUTION_H

#include <stddef.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <new>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "view/BHPoint.h"
#include "view/threads.h"

// Points written before they are read, so left uninitialised: filling
// them first would cost a pass over the memory for nothing. Mapped from
// the system and given back whole when freed: from the heap, buffers of
// this size stay with the process once a large free has raised malloc's
// threshold for mapping, and repeated sorts would grow it.
class pointBuffer {
 public:
  size_t size = 0;

  pointBuffer() {}
  pointBuffer(const pointBuffer&) = delete;
  pointBuffer& operator=(const pointBuffer&) = delete;
  ~pointBuffer() { release(); }

  void grow(size_t n) {
    if (size >= n) return;
    release();
    void* mapped = mmap(0, n * sizeof(BHPoint), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    points = static_cast<BHPoint*>(mapped);
    size = n;
  }
  BHPoint& operator[](size_t i) { return points[i]; }
  const BHPoint& operator[](size_t i) const { return points[i]; }
  BHPoint* data() { return points; }

 private:
  BHPoint* points = 0;

  void release() {
    if (points) munmap(points, size * sizeof(BHPoint));
    points = 0, size = 0;
  }
};

// What a distribution works in, kept apart so that a caller can allocate
// it before threads start, and one thread reuse it stretch after stretch:
// memory a thread allocates stays with that thread's heap after it ends.
struct blockStorage {
  pointBuffer buffers;               // stripes x 256 digits x B points
  std::vector<size_t> left;          // points left in each buffer
  std::vector<size_t> fullBlocks;    // blocks each stripe wrote of each digit
  std::vector<size_t> blocksWritten; // at the front of each stripe
  pointBuffer overflow;              // the block of a slot that runs past the points
  pointBuffer carried;               // two blocks a stripe, in hand while placing
  std::unique_ptr<std::atomic<unsigned char>[]> state;  // of each block-sized slot
  size_t slots = 0;

  // Grows to what a distribution of n points needs; never shrinks.
  void prepare(unsigned stripes, size_t B, size_t n) {
    buffers.grow((size_t)stripes * 256 * B);
    grow(left, (size_t)stripes * 256);
    grow(fullBlocks, (size_t)stripes * 256);
    grow(blocksWritten, stripes);
    overflow.grow(B);
    carried.grow((size_t)stripes * 2 * B);
    if (slots < (n + B - 1) / B) {
      slots = (n + B - 1) / B;
      state.reset(new std::atomic<unsigned char>[slots]);
    }
  }

 private:
  template <class T>
  static void grow(std::vector<T>& v, size_t size) {
    if (v.size() < size) v.resize(size);
  }
};

template <class Digit>
class blockDistribution {
 public:
  // After run(), digit d's points lie in [start[d], start[d + 1]).
  size_t start[257];

  // Everything is allocated before a point moves, so that running out of
  // memory leaves the points where they were.
  blockDistribution(BHPoint* points, size_t count, Digit digit, unsigned threads, size_t blockPoints,
                    blockStorage& storage)
      : a(points), n(count), B(blockPoints), digitOf(digit), stripes(threads),
        stripeSize(((n + stripes - 1) / stripes + B - 1) / B * B), store(storage) {
    store.prepare(stripes, B, n);
    std::fill(store.left.begin(), store.left.begin() + (size_t)stripes * 256, 0);
    std::fill(store.fullBlocks.begin(), store.fullBlocks.begin() + (size_t)stripes * 256, 0);
    for (size_t k = 0; k < slots(); k++) store.state[k].store(empty, std::memory_order_relaxed);
  }

  void run() {
    std::atomic<unsigned> taken(0);
    runOnThreads(stripes, [&] {
      for (unsigned s; (s = taken++) < stripes;) gather(s);
    });
    findStretches();
    std::atomic<unsigned> placing(0);
    runOnThreads(stripes, [&] {
      for (unsigned s; (s = placing++) < stripes;) placeBlocks(s);
    });
    // The part of an overflowing block that lies within the points.
    const size_t lastSlot = slots() - 1;
    if (overflowUsed) std::copy(store.overflow.data(), store.overflow.data() + (n - lastSlot * B), a + lastSlot * B);
    fillEnds();
  }

 private:
  BHPoint* a;
  size_t n, B;
  Digit digitOf;
  unsigned stripes;  // one a thread
  size_t stripeSize;  // a whole number of blocks
  blockStorage& store;
  size_t blocksFrom[256], blocksTo[256];  // where each digit's blocks go
  // The slots' states. A block is taken out of a full slot only by whoever
  // turns it to `reading`; a slot is written only by whoever drew it from
  // its digit's `next`, once it is empty.
  enum { empty, full, reading, placed };
  std::atomic<size_t> next[256];  // each digit's next slot to fill
  bool overflowUsed = false;

  size_t slots() const { return (n + B - 1) / B; }
  size_t roundUp(size_t at) const { return (at + B - 1) / B * B; }

  // Every block written lies over points the stripe has read already.
  void gather(unsigned s) {
    BHPoint* buffer = &store.buffers[(size_t)s * 256 * B];
    size_t* fill = &store.left[(size_t)s * 256];
    size_t* blocksOf = &store.fullBlocks[(size_t)s * 256];
    const size_t from = std::min(n, s * stripeSize), to = std::min(n, from + stripeSize);
    size_t written = from;
    for (size_t i = from; i < to; i++) {
      const size_t d = digitOf(a[i]);
      BHPoint* digitBuffer = buffer + d * B;
      digitBuffer[fill[d]++] = a[i];
      if (fill[d] == B) {
        std::copy(digitBuffer, digitBuffer + B, a + written);
        written += B;
        fill[d] = 0;
        blocksOf[d]++;
      }
    }
    store.blocksWritten[s] = (written - from) / B;
  }

  // Digit d's blocks start at the first block boundary in its stretch;
  // they may run past its end by less than a block, never into the next
  // digit's blocks, which start at a boundary no earlier than theirs end.
  void findStretches() {
    for (unsigned s = 0; s < stripes; s++)
      for (size_t k = 0; k < store.blocksWritten[s]; k++) store.state[s * stripeSize / B + k] = full;
    size_t at = 0;
    for (int d = 0; d < 256; d++) {
      size_t blocks = 0, points = 0;
      for (unsigned s = 0; s < stripes; s++) {
        blocks += store.fullBlocks[(size_t)s * 256 + d];
        points += store.left[(size_t)s * 256 + d];
      }
      start[d] = at;
      blocksFrom[d] = roundUp(at);
      blocksTo[d] = blocksFrom[d] + blocks * B;
      next[d] = blocksFrom[d] / B;
      at += blocks * B + points;
    }
    start[256] = at;
  }

  BHPoint* slot(size_t k) {
    if ((k + 1) * B <= n) return a + k * B;
    overflowUsed = true;
    return store.overflow.data();
  }

  // Each block of stripe s goes to its digit's next slot; a block found
  // there that belongs elsewhere moves on in turn, until a slot was empty.
  // The stripes are placed at once, sharing only the slots' states.
  void placeBlocks(unsigned s) {
    BHPoint* moving = &store.carried[(size_t)s * 2 * B];
    BHPoint* displaced = moving + B;
    const size_t first = s * stripeSize / B;
    for (size_t k = first; k < first + store.blocksWritten[s]; k++) {
      if (!take(k)) continue;
      std::copy(a + k * B, a + (k + 1) * B, moving);
      store.state[k].store(empty, std::memory_order_release);
      for (;;) {
        const size_t d = digitOf(moving[0]);
        size_t target;
        bool wasFull;
        for (;;) {
          target = next[d]++;
          wasFull = waitForSlot(target);
          if (!wasFull || digitOf(a[target * B]) != d) break;
          // A block of this digit already in its stretch stays there.
          store.state[target].store(placed, std::memory_order_release);
        }
        BHPoint* there = slot(target);
        if (wasFull) std::copy(there, there + B, displaced);
        std::copy(moving, moving + B, there);
        store.state[target].store(placed, std::memory_order_release);
        if (!wasFull) break;
        std::swap(moving, displaced);
      }
    }
  }

  bool take(size_t k) {
    unsigned char expected = full;
    return store.state[k].compare_exchange_strong(expected, reading, std::memory_order_acquire);
  }

  // Whether the slot held a block, now ours to move; otherwise it is empty.
  bool waitForSlot(size_t k) {
    for (;;) {
      const unsigned char now = store.state[k].load(std::memory_order_acquire);
      if (now == empty) return false;
      if (now == full && take(k)) return true;
    }
  }

  const BHPoint& pointAt(size_t at) const {
    const size_t lastSlot = (n - 1) / B * B;
    return at < n ? a[at] : store.overflow[at - lastSlot];
  }

  // In order of digit, so that a digit's blocks running past its stretch
  // are moved back before the next digit fills its own stretch's front.
  void fillEnds() {
    for (int d = 0; d < 256; d++) {
      const size_t lo = start[d], hi = start[d + 1];
      const bool blocks = blocksTo[d] > blocksFrom[d];
      const size_t gapFrom = blocks ? blocksFrom[d] : hi, gapTo = blocks ? blocksTo[d] : hi;
      size_t hole = lo;
      auto put = [&](const BHPoint& p) {
        if (hole == gapFrom) hole = gapTo;
        a[hole++] = p;
      };
      for (size_t at = hi; at < gapTo; at++) put(pointAt(at));
      for (unsigned s = 0; s < stripes; s++) {
        const BHPoint* buffer = &store.buffers[((size_t)s * 256 + d) * B];
        for (size_t i = 0; i < store.left[(size_t)s * 256 + d]; i++) put(buffer[i]);
      }
    }
  }
};

#endif
