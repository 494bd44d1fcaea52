#include "viewer/store/queuedMarks.h"

#include <algorithm>
#include <atomic>
#include <new>

#include <FL/Fl.H>

#include "view/threads.h"
#include "viewer/store/touchedPixels.h"
#include "viewer/store/marksStore.h"

namespace {

// A stretch of pixels: 256 KB of overlay and 4 KB of the stroke's bits,
// which a core's cache holds as its writes land there in no order. A
// whole number of the bits' words, so that no two stretches share one.
const unsigned stretchShift = 18;
// The queue is cut into at most this many pieces to count and sort.
const unsigned mostPieces = 16;
// Fewer writes than this are made in order on the caller's thread.
const size_t fewWrites = (size_t)1 << 15;

size_t stretchesOf(size_t pixels) { return (pixels + ((size_t)1 << stretchShift) - 1) >> stretchShift; }

// work() on up to `threads` threads, or on the caller's alone when there
// is no memory to start them: each takes its share from a counter, so one
// thread does it all as well.
template <class Work>
void shared(unsigned threads, Work work) {
  try {
    runOnThreads(threads, work);
  } catch (const std::bad_alloc&) {
    work();
  }
}

}  // namespace

queuedMarks* queuedMarks::first = 0;
int queuedMarks::eventDepth = 0;

queuedMarks::queuedMarks(std::vector<unsigned char>& overlay, touchedPixels& touched,
                         strokeRecord& stroke)
    : bound((size_t)1 << 22), threads(1), overlay(overlay), touched(touched), stroke(stroke), stretchesMade(0), next(0),
      listed(false) {}

queuedMarks::~queuedMarks() { unlist(); }

void queuedMarks::add(int pixel, unsigned char stored) {
  if (pixels.size() == pixels.capacity()) grow();
  reserveStroke();
  pixels.push_back((uint32_t)pixel);  // within the room grow made: no allocation
  values.push_back(stored);
  list();
}

// Room for twice the writes, up to the bound, in all that sorting them
// needs; at the bound the writes are made instead. Whatever fails leaves
// the queue as it was, with room for what it holds.
void queuedMarks::grow() {
  if (pixels.size() >= bound) {
    apply(threads);
    return;
  }
  const size_t room = std::min(bound, std::max<size_t>(4096, pixels.capacity() * 2));
  const size_t stretches = stretchesOf(overlay.size());
  if (stretches != stretchesMade) {
    places.assign(stretches * mostPieces, 0);
    starts.assign(stretches + 1, 0);
    fresh.assign(stretches, 0);
    stretchesMade = stretches;
  }
  sortedPixels.resize(room);
  sortedValues.resize(room);
  pixels.reserve(room);
  values.reserve(room);
}

// The stroke's record can take every queued write as a pixel new to it.
void queuedMarks::reserveStroke() {
  const size_t needed = stroke.size() + pixels.capacity();
  for (size_t capacity : {stroke.pixels.capacity(), stroke.before.capacity()})
    if (capacity < needed) {
      const size_t more = std::max(needed, capacity * 2);
      stroke.pixels.reserve(more);
      stroke.before.reserve(more);
      return;
    }
}

void queuedMarks::applyInOrder() {
  for (size_t k = 0; k < pixels.size(); k++) {
    const uint32_t p = pixels[k];
    if (!touched.testAndSet(p)) {
      stroke.pixels.push_back((int)p);  // within the reserved room
      stroke.before.push_back(overlay[p]);
    }
    overlay[p] = values[k];
  }
}

// The writes go into stretches in a stable counting sort, pieces of the
// queue side by side; each stretch is then written whole by one thread, in
// the order its writes were made, so that a pixel's first write notes its
// value before and its last write stays.
void queuedMarks::apply(unsigned threadCount) {
  const size_t n = pixels.size();
  const size_t stretches = stretchesOf(overlay.size());
  if (n < fewWrites || threadCount < 2 || stretches != stretchesMade || sortedPixels.size() < n) {
    applyInOrder();
  } else {
    const unsigned pieces = (unsigned)std::min<size_t>(std::min(threadCount, mostPieces), n / fewWrites + 1);
    const uint32_t* from = pixels.data();
    std::fill(places.begin(), places.begin() + (size_t)pieces * stretches, 0);
    std::atomic<unsigned> counting(0);
    shared(pieces, [&] {
      for (unsigned piece; (piece = counting++) < pieces;) {
        uint32_t* count = &places[(size_t)piece * stretches];
        for (size_t k = n / pieces * piece, end = piece + 1 < pieces ? n / pieces * (piece + 1) : n; k < end; k++)
          count[from[k] >> stretchShift]++;
      }
    });
    size_t at = 0;
    for (size_t s = 0; s < stretches; s++) {
      starts[s] = at;
      for (unsigned piece = 0; piece < pieces; piece++) {
        uint32_t& place = places[(size_t)piece * stretches + s];
        const uint32_t count = place;
        place = (uint32_t)at;
        at += count;
      }
    }
    starts[stretches] = at;
    uint32_t* toPixels = sortedPixels.data();
    unsigned char* toValues = sortedValues.data();
    const unsigned char* value = values.data();
    std::atomic<unsigned> sorting(0);
    shared(pieces, [&] {
      for (unsigned piece; (piece = sorting++) < pieces;) {
        uint32_t* place = &places[(size_t)piece * stretches];
        for (size_t k = n / pieces * piece, end = piece + 1 < pieces ? n / pieces * (piece + 1) : n; k < end; k++) {
          const uint32_t at = place[from[k] >> stretchShift]++;
          toPixels[at] = from[k], toValues[at] = value[k];
        }
      }
    });
    // Each stretch's new pixels, with their values before, where its
    // writes were: a new pixel's place is never past the write read.
    unsigned char* marks = overlay.data();
    std::atomic<size_t> nextStretch(0);
    shared(threadCount, [&] {
      for (size_t s; (s = nextStretch++) < stretches;) {
        size_t kept = starts[s];
        for (size_t k = starts[s]; k < starts[s + 1]; k++) {
          const uint32_t p = toPixels[k];
          const unsigned char v = toValues[k];
          if (!touched.testAndSet(p)) toPixels[kept] = p, toValues[kept++] = marks[p];
          marks[p] = v;
        }
        fresh[s] = kept - starts[s];
      }
    });
    const size_t start = stroke.size();
    size_t added = 0;
    for (size_t s = 0; s < stretches; s++) {
      const size_t count = fresh[s];
      fresh[s] = added;
      added += count;
    }
    stroke.pixels.resize(start + added);  // within the reserved room
    stroke.before.resize(start + added);
    int* recordPixels = stroke.pixels.data() + start;
    unsigned char* recordBefore = stroke.before.data() + start;
    std::atomic<size_t> copying(0);
    shared(threadCount, [&] {
      for (size_t s; (s = copying++) < stretches;) {
        const size_t count = (s + 1 < stretches ? fresh[s + 1] : added) - fresh[s];
        std::copy(toPixels + starts[s], toPixels + starts[s] + count, recordPixels + fresh[s]);
        std::copy(toValues + starts[s], toValues + starts[s] + count, recordBefore + fresh[s]);
      }
    });
  }
  pixels.clear();
  values.clear();
  unlist();
}

void queuedMarks::list() {
  if (listed) return;
  next = first, first = this, listed = true;
}

void queuedMarks::unlist() {
  if (!listed) return;
  for (queuedMarks** at = &first; *at; at = &(*at)->next)
    if (*at == this) {
      *at = next;
      break;
    }
  next = 0, listed = false;
}

void queuedMarks::applyAll() {
  while (first) first->apply(first->threads);
}

int queuedMarks::dispatch(int event, Fl_Window* window) {
  // What an event within this one's handling (a modal loop) reads is whole.
  applyAll();
  eventDepth++;
  int handled = 0;
  try {
    handled = Fl::handle_(event, window);
  } catch (...) {
    eventDepth--;
    applyAll();
    throw;
  }
  eventDepth--;
  applyAll();
  return handled;
}
