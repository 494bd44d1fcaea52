// Work over every pixel of an image, shared between the cores: the pixels
// go out in bands of consecutive ones, each done whole by one thread, so
// that what a band works out is the same whichever thread takes it and
// however many there are.
#ifndef BIVHIST_VIEWER_STORE_PIXELBANDS_H
#define BIVHIST_VIEWER_STORE_PIXELBANDS_H

#include <stddef.h>
#include <stdint.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "view/blockDistribution.h"
#include "view/pointSort.h"

// The cores the process may run on, at most 16, as the sort takes them.
inline unsigned usableThreads() { return defaultPointSortPlan().threads; }

class pixelBands {
public:
  // Fewer pixels than this are not worth a thread of their own.
  static const size_t smallestBand = (size_t)1 << 16;

  // A few bands a thread, so that a thread the machine slows down leaves
  // its share to the others.
  pixelBands(size_t pixelCount, unsigned threads, size_t smallest = smallestBand)
      : pixels(pixelCount), next(0) {
    // None at all for no pixels: a band's work may take its pointers from
    // vectors that are empty, and null.
    const size_t most = (pixels + smallest - 1) / smallest;
    count = std::min<size_t>((size_t)std::max(threads, 1u) * 4, most);
    workers = (unsigned)std::max<size_t>(1, std::min<size_t>(threads, count));
  }
  size_t count;      // bands
  unsigned workers;  // threads worth starting for them

  // The next band no thread has taken, [from, to) and its number; false
  // once every band is taken.
  bool take(size_t& from, size_t& to, size_t& band) {
    band = next++;
    if (band >= count) return false;
    from = pixels * band / count, to = pixels * (band + 1) / count;
    return true;
  }

private:
  size_t pixels;
  std::atomic<size_t> next;
};

// work(from, to, band) for every band of [0, pixels), on up to `threads`
// threads, the caller's among them.
template <class Work>
void inPixelBands(size_t pixels, unsigned threads, Work work,
                  size_t smallest = pixelBands::smallestBand) {
  pixelBands bands(pixels, threads, smallest);
  runOnThreads(bands.workers, [&] {
    size_t from, to, band;
    while (bands.take(from, to, band)) work(from, to, band);
  });
}

// What work(from, to) returns for each band of [0, pixels), in the bands'
// order.
template <class Part, class Work>
std::vector<Part> partsInPixelBands(size_t pixels, unsigned threads, Work work) {
  pixelBands bands(pixels, threads);
  std::vector<Part> parts(bands.count);
  runOnThreads(bands.workers, [&] {
    size_t from, to, band;
    while (bands.take(from, to, band)) parts[band] = work(from, to);
  });
  return parts;
}

// A vector of n zeros whose fresh pages all threads fault in first, each a
// stretch of them: a single thread filling fresh memory waits on the
// kernel's page faults far longer than the filling itself takes (240 MB:
// over 200 ms against 10). Where the kernel cannot, the filling faults
// them in as before.
template <class T>
std::vector<T> zerosFaultedInParallel(size_t n, unsigned threads) {
  std::vector<T> v;
  v.reserve(n);
#ifdef MADV_POPULATE_WRITE
  const uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE),
                  start = ((uintptr_t)v.data() + page - 1) / page * page,
                  end = ((uintptr_t)v.data() + n * sizeof(T)) / page * page;
  const size_t pages = end > start ? (end - start) / page : 0, smallestStretch = 256;
#ifdef MADV_HUGEPAGE
  // Large pages where the system gives them on request: a 2 MB page is
  // one fault where 512 small ones were (120 megapixels open in half the
  // time here); a hint that changes nothing where they are off.
  if (pages >= 4 * smallestStretch) madvise((void*)start, end - start, MADV_HUGEPAGE);
#endif
  if (threads > 1 && pages >= 4 * smallestStretch)
    inPixelBands(
        pages, threads,
        [&](size_t from, size_t to, size_t) {
          madvise((void*)(start + from * page), (to - from) * page, MADV_POPULATE_WRITE);
        },
        smallestStretch);
#endif
  v.resize(n);
  return v;
}

#endif
