#include "viewer/store/marksStore.h"

#include <limits.h>
#include <stdio.h>

#include <atomic>
#include <mutex>
#include <new>
#include <numeric>
#include <utility>

#include <FL/Enumerations.H>

#include "host/host.h"
#include "view/pointSort.h"
#include "view/threads.h"
#include "viewer/files/imageFiles.h"
#include "viewer/store/markLegend.h"
#include "viewer/store/markMixer.h"
#include "viewer/store/pixelBands.h"
#include "viewer/store/plotColours.h"
#include "viewer/store/selectionMarks.h"

marksStore::marksStore(const channelImage& image, const unsigned& threads)
    : queued(overlay, touched, stroke), marksState(1), savedMarksState(1),
      undoByteLimit((size_t)256 << 20), painter(0), image(image), threads(threads), lastMarksState(1) {
  queued.threads = threads;
  countNoMarks();
}

marksStore::room marksStore::roomFor(size_t n) const {
  // The brush tests a bit of it for every pixel it writes, in no order:
  // on small pages nearly each of those misses the address cache too.
  room fresh;
  fresh.overlay = zerosFaultedInParallel<unsigned char>(n, threads);
  touchedPixels touched(n, zerosFaultedInParallel<uint64_t>((n + 63) / 64, threads));
  fresh.touched.swap(touched);
  return fresh;
}

void marksStore::startOver(room& fresh) {
  overlay.swap(fresh.overlay);
  touched.swap(fresh.touched);
  countNoMarks();
  statistics.forget();
  withDataCounted = false;
  strokes.clear();
  stroke = strokeRecord();
  shapesLog.forget();
  remarked = changedMarks();
  marksChange();
  marksSaved();
}

void marksStore::channelAdded() {
  // Its sums are kept a channel each: the next read counts them all again.
  statistics.forget();
  // A channel with values where the others have none (a constant) gives
  // those pixels data.
  withDataCounted = false;
}

size_t marksStore::pixelsWithData() {
  if (!withDataCounted) withData = image.pixelCount() - pixelsWithoutData(image, threads);
  withDataCounted = true;
  return withData;
}

namespace {

// The rectangle that holds `pixels` of an image `width` wide; empty (right
// < left) for none. The pixels mostly come in pixel order: a division a
// row, not two a pixel.
void rectangleOf(const std::vector<int>& pixels, int width, int& left, int& top, int& right,
                 int& bottom) {
  left = top = 0, right = bottom = -1;
  int y = 0, rowStart = 0;
  for (int i : pixels) {
    if (i < rowStart || i - rowStart >= width) y = i / width, rowStart = y * width;
    const int x = i - rowStart;
    if (right < left) {
      left = right = x, top = bottom = y;
    } else {
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
}

// The sort's threads, each given 131072 pixels at least: below that,
// starting one costs more than it saves.
unsigned strokePieces(size_t pixels) {
  return (unsigned)std::max<size_t>(1, std::min<size_t>(defaultPointSortPlan().threads, pixels >> 17));
}

// What each piece of a settling stroke found: the counts its pixels move
// between values, the leftmost and rightmost columns it wrote in and
// whether it changed a mark, added up once every piece is done.
struct settledPieces {
  std::vector<long long> moved;
  std::vector<int> lefts, rights;
  std::vector<char> changes;
  explicit settledPieces(unsigned pieces)
      : moved((size_t)pieces * 256, 0), lefts(pieces, INT_MAX), rights(pieces, -1), changes(pieces, 0) {}
  long long* counts(unsigned piece) { return &moved[(size_t)piece * 256]; }
  void found(unsigned piece, int leftmost, int rightmost, bool changed) {
    lefts[piece] = leftmost, rights[piece] = rightmost, changes[piece] = changed;
  }
  // Moves the counts into `valueCount` and gives the rectangle of the
  // stroke, whose pixels run from `first` to `last`; whether any piece
  // changed a mark.
  bool total(size_t* valueCount, int first, int last, int width, int& left, int& top, int& right,
             int& bottom) const {
    const size_t pieces = lefts.size();
    for (size_t piece = 0; piece < pieces; piece++)
      for (int v = 0; v < 256; v++) valueCount[v] += moved[piece * 256 + v];
    left = *std::min_element(lefts.begin(), lefts.end());
    right = *std::max_element(rights.begin(), rights.end());
    top = first / width, bottom = last / width;
    return std::find(changes.begin(), changes.end(), 1) != changes.end();
  }
};

}  // namespace

// A pixel's place in pixel order is the number of the stroke's bits before
// it, found from a count a word: the pixels painted are scattered over the
// picture, but their earlier values land in an array of the stroke's own
// size. The bits read in order are then the pixels themselves. Each step is shared out
// between threads in pieces that write apart, and the counts each piece
// moves are added up at the end.
bool marksStore::settleStroke(int& left, int& top, int& right, int& bottom) {
  left = top = 0, right = bottom = -1;
  const size_t n = stroke.size();
  if (n == 0) return false;
  const unsigned pieces = strokePieces(n);
  std::vector<int> firsts(pieces, INT_MAX), lasts(pieces, -1);
  const int* pixels = stroke.pixels.data();
  inPieces(n, pieces, [&](size_t from, size_t to, unsigned piece) {
    int lo = INT_MAX, hi = -1;
    for (size_t k = from; k < to; k++) lo = std::min(lo, pixels[k]), hi = std::max(hi, pixels[k]);
    firsts[piece] = lo, lasts[piece] = hi;
  });
  const int first = *std::min_element(firsts.begin(), firsts.end());
  const int last = *std::max_element(lasts.begin(), lasts.end());
  if (inPixelOrder(first, last)) return settleOrderedStroke(first, last, left, top, right, bottom);
  const size_t firstWord = (size_t)first >> 6, endWord = ((size_t)last >> 6) + 1;
  // A word's bits beside their rank, so that a pixel costs one cache miss,
  // asked for a few pixels ahead: the pixels of a stroke over a cluster lie
  // all over the picture.
  struct rankedWord {
    uint64_t bits, rank;
  };
  // Faulted in by every thread: a lasso's stroke holds 10^7 pixels.
  std::vector<rankedWord> ranked = zerosFaultedInParallel<rankedWord>(endWord - firstWord + 1, threads);
  std::vector<unsigned char> before = zerosFaultedInParallel<unsigned char>(n, threads);
  uint64_t* words = touched.words.data();
  uint64_t sum = 0;
  for (size_t w = firstWord; w < endWord; w++)
    ranked[w - firstWord] = rankedWord{words[w], sum}, sum += touchedPixels::bitCount(words[w]);
  ranked[endWord - firstWord].rank = sum;
  const unsigned char* painted = stroke.before.data();
  const rankedWord* rankOf = ranked.data() - firstWord;
  settledPieces settled(pieces);
  inPieces(n, pieces, [&](size_t from, size_t to, unsigned piece) {
    long long* lost = settled.counts(piece);
    unsigned char* out = before.data();
    const size_t ahead = 24;
    for (size_t k = from; k < to; k++) {
      if (k + ahead < to) __builtin_prefetch(&rankOf[(size_t)pixels[k + ahead] >> 6]);
      const size_t p = (size_t)pixels[k];
      const rankedWord& word = rankOf[p >> 6];
      out[word.rank + touchedPixels::bitCount(word.bits & (((uint64_t)1 << (p & 63)) - 1))] = painted[k];
      lost[painted[k]]--;
    }
  });
  // Rows are walked down as the pixels come, so that no pixel costs a division.
  const int width = image.width;
  std::vector<int> inOrder = zerosFaultedInParallel<int>(n, threads);
  inPieces(endWord - firstWord, pieces, [&](size_t from, size_t to, unsigned piece) {
    long long* gained = settled.counts(piece);
    size_t k = ranked[from].rank;
    int rowStart = -1, leftmost = INT_MAX, rightmost = -1;
    bool changed = false;
    for (size_t w = firstWord + from; w < firstWord + to; w++) {
      for (uint64_t bits = words[w]; bits; bits &= bits - 1, k++) {
        const int p = (int)(w * 64 + __builtin_ctzll(bits));
        if (rowStart < 0) rowStart = p / width * width;
        while (p - rowStart >= width) rowStart += width;
        inOrder[k] = p;
        gained[overlay[p]]++;
        changed |= overlay[p] != before[k];
        leftmost = std::min(leftmost, p - rowStart), rightmost = std::max(rightmost, p - rowStart);
      }
      words[w] = 0;
    }
    settled.found(piece, leftmost, rightmost, changed);
  });
  stroke.pixels.swap(inOrder);
  stroke.before.swap(before);
  return settled.total(valueCount, first, last, width, left, top, right, bottom);
}

bool marksStore::inPixelOrder(int first, int last) const {
  const size_t n = stroke.size();
  if (n < ((size_t)1 << 14) || stroke.pixels[0] != first || stroke.pixels[n - 1] != last) return false;
  const int* pixels = stroke.pixels.data();
  std::atomic<bool> ordered(true);
  inPieces(n - 1, strokePieces(n), [&](size_t from, size_t to, unsigned) {
    for (size_t k = from; k < to && ordered; k++)
      if (!(pixels[k] < pixels[k + 1])) ordered = false;
  });
  return ordered;
}

// A stroke written all at once (a lasso's) is in pixel order already:
// only the counts, its rectangle and its bits are left to settle.
bool marksStore::settleOrderedStroke(int first, int last, int& left, int& top, int& right,
                                   int& bottom) {
  const size_t n = stroke.size();
  const unsigned pieces = strokePieces(n);
  settledPieces settled(pieces);
  const int width = image.width;
  const int* pixels = stroke.pixels.data();
  const unsigned char* before = stroke.before.data();
  uint64_t* words = touched.words.data();
  inPieces(n, pieces, [&](size_t from, size_t to, unsigned piece) {
    long long* counts = settled.counts(piece);
    int rowStart = pixels[from] / width * width, leftmost = INT_MAX, rightmost = -1;
    bool changed = false;
    for (size_t k = from; k < to; k++) {
      const int p = pixels[k];
      while (p - rowStart >= width) rowStart += width;
      counts[before[k]]--, counts[overlay[p]]++;
      changed |= overlay[p] != before[k];
      leftmost = std::min(leftmost, p - rowStart), rightmost = std::max(rightmost, p - rowStart);
    }
    settled.found(piece, leftmost, rightmost, changed);
  });
  // The bits, cleared by word; a word two pieces share is cleared by both.
  inPieces(n, pieces, [&](size_t from, size_t to, unsigned) {
    for (size_t k = from; k < to; k++) __atomic_store_n(&words[(size_t)pixels[k] >> 6], 0, __ATOMIC_RELAXED);
  });
  return settled.total(valueCount, first, last, width, left, top, right, bottom);
}

void marksStore::composeStroke(int left, int top, int right, int bottom) {
  if (right < left || !painter) return;
  painter->marksChangedIn(left, top, right, bottom);
}

void marksStore::composeChanged(const std::vector<int>& pixels) {
  int left, top, right, bottom;
  rectangleOf(pixels, image.width, left, top, right, bottom);
  composeStroke(left, top, right, bottom);
}

namespace {

// The bytes undo takes to keep `changed` pixels' values before a step:
// 5 a pixel, or the whole overlay's byte a pixel where that is less, as
// setMarks keeps them.
size_t stepBytes(size_t pixels, size_t changed) {
  return changed * 5 <= pixels ? changed * (sizeof(int) + 1) : pixels;
}

// A brush that erases where nothing is marked, or paints a mark over the
// same one, leaves the marks as they were.
bool changesMarks(const strokeRecord& stroke, const std::vector<unsigned char>& overlay) {
  for (size_t i = 0; i < stroke.pixels.size(); i++)
    if (overlay[stroke.pixels[i]] != stroke.before[i]) return true;
  return false;
}

}  // namespace

bool marksStore::clearMarks() {
  endStroke();
  const size_t marked = overlay.size() - valueCount[0];
  if (marked == 0) {
    shapesLog.nextStep(selectionLog::clear);
    shapesLog.marksWithoutStep();
    return true;
  }
  // A stroke's record is there once it is painted; the clear's would be
  // made now, so one beyond the history's bound is not: the caller asks
  // whether to clear without undo.
  if (stepBytes(overlay.size(), marked) > undoByteLimit) return false;
  try {
    // It becomes the overlay: its pages faulted in on every core, and
    // large, as setImage makes the overlay.
    std::vector<unsigned char> none = zerosFaultedInParallel<unsigned char>(overlay.size(), threads);
    strokes.reserve(strokes.size() + 1);
    shapesLog.nextStep(selectionLog::clear);
    setMarks(none);
  } catch (const std::bad_alloc&) {
    // setMarks allocates before it changes a mark.
    return false;
  }
  return true;
}

void marksStore::clearMarksWithoutUndo() {
  endStroke();
  if (valueCount[0] != overlay.size()) marksChange();
  everyPixelChanged();
  overlay.assign(overlay.size(), 0);
  countNoMarks();
  statistics.forget();
  withDataCounted = false;
  strokes.clear();
  shapesLog.forget();
  remarked = changedMarks();
  remarked.all = true;
  tellRemarked();
}

bool marksStore::undoStroke() {
  endStroke();
  if (strokes.empty()) return false;
  strokeRecord& last = strokes.back();
  remarked = changedMarks();
  if (last.whole()) {
    everyPixelChanged();
    overlay.swap(last.before);
    countMarks();
    statistics.forget();
    remarked.all = true;
  }
  statistics.deferMove(image, last.pixels.data(), last.pixels.size(), last.before.data(),
                       overlay.data(), true, threads);
  // A step's pixels are each there once: the threads' writes never meet.
  std::mutex countLock;
  inPixelBands(last.pixels.size(), threads, [&](size_t first, size_t end, size_t) {
    long long moved[256] = {};
    for (size_t i = first; i < end; i++) {
      unsigned char& value = overlay[last.pixels[i]];
      moved[value]--, moved[last.before[i]]++;
      value = last.before[i];
    }
    std::lock_guard<std::mutex> hold(countLock);
    for (int v = 0; v < 256; v++) valueCount[v] += (size_t)moved[v];
  });
  // Only the stroke's pixels changed: the picture and the plot need no more.
  composeChanged(last.pixels);
  remarked.pixels.swap(last.pixels);
  marksState = last.stateBefore;
  strokes.pop_back();
  shapesLog.undo();
  tellRemarked();
  return true;
}

bool marksStore::saveMarks(const char* path, std::string& error) {
  endStroke();
  if (!saveMaskTiff(path, image.width, image.height, overlay.data(), marksLegend(),
                    image.georeferencing, error, image.slices, image.frames))
    return false;
  marksSaved();
  return true;
}

bool marksStore::marksChanged() const {
  makeQueuedWrites();
  return marksState != savedMarksState || changesMarks(stroke, overlay);
}

bool marksStore::openMarks(const char* path, std::string& note, std::string& error) {
  endStroke();
  std::vector<unsigned char> values;
  if (!loadMaskFile(path, image.width, image.height, values, note, error, image.slices,
                    image.frames))
    return false;
  const size_t black = setMarks(values);
  marksSaved();
  if (black)
    note += (note.empty() ? "" : " ") + std::to_string(black) +
            " pixels of value 56, the black the brush erases with, read as unmarked.";
  return true;
}

void marksStore::countMarks() {
  std::fill(valueCount, valueCount + 256, 0);
  std::mutex countLock;
  inPixelBands(overlay.size(), threads, [&](size_t first, size_t end, size_t) {
    size_t counts[256] = {};
    for (size_t i = first; i < end; i++) counts[overlay[i]]++;
    std::lock_guard<std::mutex> hold(countLock);
    for (int v = 0; v < 256; v++) valueCount[v] += counts[v];
  });
}

size_t marksStore::setMarks(std::vector<unsigned char>& values) {
  endStroke();
  std::atomic<size_t> blacks(0), changes(0), unmarks(0);
  // Each band's changed pixels, counted, tell where the band's part of the
  // step's record begins: the bands then fill it at once, in pixel order.
  std::vector<size_t> changedInBand(pixelBands(values.size(), threads).count + 1, 0);
  inPixelBands(values.size(), threads, [&](size_t first, size_t end, size_t band) {
    size_t black = 0, changed = 0, unmarked = 0;
    for (size_t i = first; i < end; i++) {
      if (values[i] == FL_BLACK) values[i] = 0, black++;
      changed += values[i] != overlay[i];
      unmarked += values[i] == 0;
    }
    changedInBand[band + 1] = changed;
    blacks += black, changes += changed, unmarks += unmarked;
  });
  const size_t black = blacks, changed = changes, unmarked = unmarks;
  if (changed == 0) {
    shapesLog.marksWithoutStep();
    return black;
  }
  strokeRecord step;
  remarked = changedMarks();
  if (changed * 5 <= overlay.size()) {
    step.pixels.resize(changed), step.before.resize(changed);
    std::partial_sum(changedInBand.begin(), changedInBand.end(), changedInBand.begin());
    inPixelBands(values.size(), threads, [&](size_t first, size_t end, size_t band) {
      size_t k = changedInBand[band];
      for (size_t i = first; i < end; i++)
        if (values[i] != overlay[i])
          step.pixels[k] = (int)i, step.before[k++] = overlay[i], std::swap(overlay[i], values[i]);
    });
    composeChanged(step.pixels);
    // So many pixels' points are recoloured by a pass over the plot, which
    // needs no list of them.
    if (recolouredByPass(changed, overlay.size())) remarked.all = true;
    else remarked.pixels = step.pixels;
  } else {
    overlay.swap(values);
    step.before.swap(values);
    remarked.all = true;
    everyPixelChanged();
  }
  // A clear's counts are known without a pass over the image.
  if (unmarked == overlay.size()) countNoMarks();
  else countMarks();
  step.stateBefore = marksState;
  marksChange();
  keepStep(step);
  shapesLog.marksKept();
  tellRemarked();
  return black;
}

std::string marksStore::marksLegend() const { return marksLegendOf(valueCount); }

void marksStore::setPixelInOverlay(int pixelIndex, unsigned char value) {
  if (pixelIndex < 0 || pixelIndex >= (int)overlay.size()) return;
  if (queuedMarks::queueing()) {
    queued.add(pixelIndex, isMark(value) ? value : 0);
    return;
  }
  unsigned char& stored = overlay[pixelIndex];
  // A record that runs out of memory leaves the pixel unflagged and
  // unwritten, for the next stroke to note.
  if (!touched.testAndSet(pixelIndex)) {
    try {
      stroke.add(pixelIndex, stored);
    } catch (const std::bad_alloc&) {
      touched.unset(pixelIndex);
      throw;
    }
  }
  // Erasing leaves no mark at all: a saved mask then has 0 and mark colours.
  stored = isMark(value) ? value : 0;
}

void marksStore::setPixelsInOverlay(const std::vector<int>& pixels, unsigned char value) {
  const size_t n = overlay.size();
  makeQueuedWrites();
  if (pixels.size() < ((size_t)1 << 14)) {
    for (int p : pixels) setPixelInOverlay(p, value);
    // The caller goes on to read the marks it made.
    makeQueuedWrites();
    return;
  }
  // The pixels as bits, in pixel order.
  const size_t words = touched.words.size();
  std::vector<uint64_t> wanted = zerosFaultedInParallel<uint64_t>(words, threads);
  inPixelBands(pixels.size(), threads, [&](size_t from, size_t to, size_t) {
    for (size_t k = from; k < to; k++) {
      const int p = pixels[k];
      if (p >= 0 && (size_t)p < n)
        __atomic_fetch_or(&wanted[(size_t)p >> 6], (uint64_t)1 << (p & 63), __ATOMIC_RELAXED);
    }
  });
  setPixelsInOverlay(wanted, value);
}

void marksStore::setPixelsInOverlay(const std::vector<uint64_t>& wanted, unsigned char value) {
  makeQueuedWrites();
  const size_t n = overlay.size();
  const size_t words = std::min(touched.words.size(), wanted.size());
  // Bits beyond the last pixel name none.
  const uint64_t lastWordBits = n % 64 ? ((uint64_t)1 << (n % 64)) - 1 : ~(uint64_t)0;
  auto bitsOf = [&](size_t w) { return w + 1 == (n + 63) / 64 ? wanted[w] & lastWordBits : wanted[w]; };
  // Each band of words on its own, first counting the pixels new to the
  // stroke, so that its record grows once, before anything is written.
  pixelBands counting(words, threads, 1 << 12);
  std::vector<size_t> fresh(counting.count + 1, 0);
  const size_t bands = counting.count;
  runOnThreads(counting.workers, [&] {
    size_t from, to, band;
    while (counting.take(from, to, band)) {
      size_t count = 0;
      for (size_t w = from; w < to; w++) count += touchedPixels::bitCount(bitsOf(w) & ~touched.words[w]);
      fresh[band + 1] = count;
    }
  });
  for (size_t b = 0; b < bands; b++) fresh[b + 1] += fresh[b];
  const size_t start = stroke.size();
  if (start == 0) {
    // Fresh memory, faulted in by every thread.
    std::vector<int> pixelsOf = zerosFaultedInParallel<int>(fresh[bands], threads);
    std::vector<unsigned char> beforeOf = zerosFaultedInParallel<unsigned char>(fresh[bands], threads);
    stroke.pixels.swap(pixelsOf), stroke.before.swap(beforeOf);
  } else {
    stroke.pixels.resize(start + fresh[bands]);
    try {
      stroke.before.resize(start + fresh[bands]);
    } catch (...) {
      stroke.pixels.resize(start);
      throw;
    }
  }
  const unsigned char stored = isMark(value) ? value : 0;
  pixelBands writing(words, threads, 1 << 12);
  runOnThreads(writing.workers, [&] {
    size_t from, to, band;
    while (writing.take(from, to, band)) {
      size_t at = start + fresh[band];
      for (size_t w = from; w < to; w++) {
        const uint64_t want = bitsOf(w), fresher = want & ~touched.words[w];
        touched.words[w] |= want;
        for (uint64_t bits = want; bits; bits &= bits - 1) {
          const size_t p = w * 64 + (size_t)__builtin_ctzll(bits);
          if (fresher & (bits & -bits)) stroke.pixels[at] = (int)p, stroke.before[at++] = overlay[p];
          overlay[p] = stored;
        }
      }
    }
  });
}

bool marksStore::endStroke() {
  makeQueuedWrites();
  if (stroke.empty()) return false;
  finishStroke();
  if (mainViewer) mainViewer->displayCurrentImage();
  return true;
}

void marksStore::finishStroke() {
  makeQueuedWrites();
  int left, top, right, bottom;
  const bool changed = settleStroke(left, top, right, bottom);
  composeStroke(left, top, right, bottom);
  commitStroke(changed);
  // The history keeps the stroke just committed last, in pixel order.
  if (changed) tell(strokes.back().pixels, false, left, top, right, bottom);
}

void marksStore::tell(const std::vector<int>& pixels, bool all, int left, int top, int right,
                    int bottom) {
  if (all) left = top = 0, right = image.width - 1, bottom = image.height - 1;
  const ::marksChange change = {pixels, all, left, top, right, bottom};
  // A listener may stop listening as it is told (a plot that closes).
  const std::vector<marksListener*> told = listeners;
  for (marksListener* listener : told)
    if (std::find(listeners.begin(), listeners.end(), listener) != listeners.end())
      listener->marksChanged(change);
}

void marksStore::tellRemarked() {
  if (listeners.empty()) return;
  changedMarks changed;
  std::swap(changed, remarked);
  int left, top, right, bottom;
  rectangleOf(changed.pixels, image.width, left, top, right, bottom);
  tell(changed.pixels, changed.all, left, top, right, bottom);
}

void marksStore::commitStroke(bool changesMarks) {
  if (stroke.empty()) {
    shapesLog.pressWithoutStep();
    return;
  }
  stroke.stateBefore = marksState;
  if (changesMarks) marksChange();
  keepStep(stroke);
  shapesLog.strokeKept();
}

void marksStore::applySelection(const selection& chosen) {
  endStroke();
  std::vector<unsigned char> values = overlay;
  markSelection(indexSelection(chosen), image, values, threads);
  shapesLog.nextStep(selectionLog::strokes, chosen.strokes);
  setMarks(values);
}

void marksStore::keepStep(strokeRecord& step) {
  // The overlay holds the step's values by now.
  if (step.whole()) statistics.forget();
  else statistics.deferMove(image, step.pixels.data(), step.pixels.size(), step.before.data(),
                            overlay.data(), false, threads);
  strokes.push_back(strokeRecord());
  std::swap(strokes.back(), step);
  strokes.back().pixels.shrink_to_fit();
  strokes.back().before.shrink_to_fit();
  if (strokes.size() > undoLevels) strokes.erase(strokes.begin());
  size_t dropped = 0;
  while (strokes.size() > 1 && historyBytes() > undoByteLimit) {
    strokes.erase(strokes.begin());
    dropped++;
  }
  if (dropped && report) {
    char message[100];
    snprintf(message, sizeof message, "Oldest strokes dropped from the undo history: %d kept.",
             (int)strokes.size());
    report(message);
  }
}

size_t marksStore::historyBytes() const {
  size_t bytes = 0;
  for (const strokeRecord& s : strokes) bytes += s.bytes();
  return bytes;
}
