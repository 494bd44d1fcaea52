#include "viewer/store/viewerIO.h"
#include "viewer/store/workProgress.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <stdint.h>

#include <limits.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <new>
#include <numeric>
#include <type_traits>
#include <utility>

#include <FL/Enumerations.H>
#include <FL/Fl.H>

#include "host/host.h"
#include "view/blockDistribution.h"
#include "view/pointSort.h"
#include "view/threads.h"
#include "viewer/files/imageFiles.h"
#include "viewer/store/memoryBudget.h"
#include "viewer/store/pixelBands.h"
#include "viewer/store/plotColours.h"
#include "viewer/store/pointCollection.h"
#include "viewer/store/selectionMarks.h"

viewerIO::viewerIO()
    : showOverlay(true), userChose(false), composedTransparency(-1), displayVersion(0), report(0),
      reportMissingChannel(0), queued(overlay, touched, stroke), marksState(1), savedMarksState(1),
      undoByteLimit((size_t)256 << 20), threads(usableThreads()), plottedX(-1), plottedY(-1),
      lastMarksState(1) {
  queued.threads = threads;
  countNoMarks();
  takeChanges();
}

viewerIO::~viewerIO() {}

void viewerIO::setImage(channelImage& newImage) {
  // What the new image needs is allocated before anything changes: should
  // the memory run out, the image that is open stays whole, its overlay
  // and its picture its own size.
  makeQueuedWrites();
  const size_t n = newImage.pixelCount();
  std::vector<unsigned char> newOverlay = zerosFaultedInParallel<unsigned char>(n, threads),
                             newBase = zerosFaultedInParallel<unsigned char>(n * 3, threads);
  // The brush tests a bit of it for every pixel it writes, in no order:
  // on small pages nearly each of those misses the address cache too.
  touchedPixels newTouched(n, zerosFaultedInParallel<uint64_t>((n + 63) / 64, threads));
  std::string note;
  displayChoice shown = displayFor(newImage, note);
  std::swap(image, newImage);
  overlay.swap(newOverlay);
  base.swap(newBase);
  touched.swap(newTouched);
  countNoMarks();
  layer.clear();
  statistics.forget();
  withDataCounted = false;
  strokes.clear();
  stroke = strokeRecord();
  shapesLog.forget();
  plottedX = plottedY = -1;  // a plot of the old image numbers other pixels
  remarked = changedMarks();
  marksChange();
  marksSaved();
  displayed = shown;
  displayNote.swap(note);
  makeBase();
  forgetDisplay();
}

size_t viewerIO::pixelsWithData() {
  if (!withDataCounted) withData = image.pixelCount() - pixelsWithoutData(image, threads);
  withDataCounted = true;
  return withData;
}

void viewerIO::addChannel(std::vector<float>&& samples, const std::string& name) {
  // Room first, so that running out of memory changes nothing.
  image.channels.reserve(image.channels.size() + 1);
  image.names.reserve(image.channels.size() + 1);
  image.units.reserve(image.channels.size() + 1);
  image.names.resize(image.channels.size());
  image.names.push_back(name);
  // Worked out from channels of any units, it has none of its own.
  image.units.resize(image.channels.size() + 1);
  image.channels.push_back(std::move(samples));
  // Its sums are kept a channel each: the next read counts them all again.
  statistics.forget();
  // A channel with values where the others have none (a constant) gives
  // those pixels data.
  withDataCounted = false;
}

displayChoice viewerIO::displayFor(const channelImage& next, std::string& note) const {
  note.clear();
  displayChoice shown = chosen;
  const bool stack = next.channelCount() >= 4 && !next.isPicture();
  if (userChose && stack && chosen.fits(next)) {
    shown.setRanges(next);
    return shown;
  }
  shown.setDefault(next);
  // Short enough for the status line of the narrowest window.
  for (int row = 0; userChose && row < chosen.shownCount() && note.empty(); row++)
    if (chosen.channels[row] >= next.channelCount())
      note = "Display: no channel " + std::to_string(chosen.channels[row]) +
             " in this image; it shows " + shown.describe() + ".";
  return shown;
}

void viewerIO::setDisplay(const displayChoice& choice) {
  chosen = displayed = choice;
  userChose = true;
  makeBase();
  forgetDisplay();
}

namespace {

// A channel shown from `lo` (black) to `hi` (full colour), into every
// third byte from `out`, or into all three of a pixel's for a grey
// picture; what the image does not show (not a finite number, or no data)
// is black. 8-bit values over 0 to 255 come out as they are. A range wider
// than the doubles go (hi - lo overflows) is scaled by halves, and one so
// narrow that 255 / (hi - lo) overflows by dividing. Each pixel's bytes
// depend on its sample alone, so the threads share the pixels out freely.
template <class T>
void toBytes(const channelImage& image, int channel, const std::vector<T>& samples, double lo,
             double hi, unsigned char* out, bool grey, unsigned threads) {
  const double factor = hi > lo ? 255.0 / (hi - lo) : 0;
  const bool careful = hi > lo && !(isfinite(hi - lo) && isfinite(factor));
  const double halfLo = lo / 2, halfWidth = hi / 2 - lo / 2;
  inPixelBands(samples.size(), threads, [&](size_t from, size_t to, size_t) {
    unsigned char* pixel = out + from * 3;
    for (size_t i = from; i < to; i++, pixel += 3) {
      double v = (double)samples[i];
      unsigned char byte = 0;
      if (image.shown(channel, samples[i])) {
        // A stretch of no width (most of a channel at one value) is a
        // threshold: what lies above it is as bright as above any stretch.
        double s = !(hi > lo) ? (v > hi ? 255 : 0)
                   : !careful ? (v - lo) * factor
                   : isfinite(hi - lo) ? (v - lo) / (hi - lo) * 255
                                       : (v / 2 - halfLo) / halfWidth * 255;
        byte = (unsigned char)(s < 0 ? 0 : s > 255 ? 255 : s + 0.5);
      }
      pixel[0] = byte;
      if (grey) pixel[1] = pixel[2] = byte;
    }
  });
}

// A palette image shows its indices' colours; an index past the map, black.
template <class T>
void throughColourMap(const std::vector<T>& indices, const std::vector<unsigned char>& map,
                      unsigned char* out, unsigned threads) {
  const size_t entries = map.size() / 3;
  inPixelBands(indices.size(), threads, [&](size_t from, size_t to, size_t) {
    for (size_t i = from; i < to; i++) {
      if ((size_t)indices[i] < entries) memcpy(out + i * 3, &map[(size_t)indices[i] * 3], 3);
      else memset(out + i * 3, 0, 3);
    }
  });
}

}  // namespace

void viewerIO::makeBase() {
  const size_t n = image.pixelCount();
  // Written whole below, but for an image without the channels to show,
  // which shows black.
  base.resize(n * 3);
  if (image.channelCount() == 0 || !displayed.fits(image)) {
    inPixelBands(base.size(), threads,
                 [&](size_t from, size_t to, size_t) { memset(base.data() + from, 0, to - from); });
    return;
  }
  if (!image.colourMap.empty() && image.channelCount() == 1 && !displayed.stretch) {
    if (auto* eight = std::get_if<std::vector<uint8_t>>(&image.channels[0])) {
      throughColourMap(*eight, image.colourMap, base.data(), threads);
      return;
    }
    if (auto* sixteen = std::get_if<std::vector<uint16_t>>(&image.channels[0])) {
      throughColourMap(*sixteen, image.colourMap, base.data(), threads);
      return;
    }
  }
  for (int row = 0; row < displayed.shownCount(); row++) {
    const int c = displayed.channels[row];
    std::visit(
        [&](const auto& s) {
          toBytes(image, c, s, displayed.low[row], displayed.high[row], base.data() + row,
                  displayed.grey, threads);
        },
        image.channels[c]);
  }
}

void viewerIO::composeDisplay(double transparency) {
  // The first compose of an image fills fresh memory: the old picture
  // goes only once the new one has its place.
  if (display.size() != base.size()) {
    std::vector<unsigned char> fresh = zerosFaultedInParallel<unsigned char>(base.size(), threads);
    display.swap(fresh);
  }
  makeQueuedWrites();
  composedTransparency = transparency;
  const markMixer mixer(transparency, true);
  inPixelBands(overlay.size(), threads, [&](size_t from, size_t to, size_t) {
    memcpy(display.data() + from * 3, base.data() + from * 3, (to - from) * 3);
    if (!showOverlay) return;
    unsigned char* out = display.data() + from * 3;
    for (size_t i = from; i < to; i++, out += 3)
      if (isMark(overlay[i])) mixer.mix(&base[i * 3], overlay[i], out);
  });
}

namespace {

// The sort's threads, each given 131072 pixels at least: below that,
// starting one costs more than it saves.
unsigned strokePieces(size_t pixels) {
  return (unsigned)std::max<size_t>(1, std::min<size_t>(defaultPointSortPlan().threads, pixels >> 17));
}

}  // namespace

// A pixel's place in pixel order is the number of the stroke's bits before
// it, found from a count a word: the pixels painted are scattered over the
// picture, but their earlier values land in an array of the stroke's own
// size. The bits read in order are then the pixels themselves. Each step is shared out
// between threads in pieces that write apart, and the counts each piece
// moves are added up at the end.
bool viewerIO::settleStroke(int& left, int& top, int& right, int& bottom) {
  left = top = 0, right = bottom = -1;
  const size_t n = stroke.size();
  if (n == 0) return false;
  const unsigned pieces = strokePieces(n);
  std::vector<int> firsts(pieces, INT_MAX), lasts(pieces, -1), lefts(pieces, INT_MAX), rights(pieces, -1);
  std::vector<long long> moved((size_t)pieces * 256, 0);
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
  inPieces(n, pieces, [&](size_t from, size_t to, unsigned piece) {
    long long* lost = &moved[(size_t)piece * 256];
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
  std::vector<char> changes(pieces, 0);
  inPieces(endWord - firstWord, pieces, [&](size_t from, size_t to, unsigned piece) {
    long long* gained = &moved[(size_t)piece * 256];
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
    lefts[piece] = leftmost, rights[piece] = rightmost, changes[piece] = changed;
  });
  stroke.pixels.swap(inOrder);
  stroke.before.swap(before);
  for (unsigned piece = 0; piece < pieces; piece++)
    for (int v = 0; v < 256; v++) valueCount[v] += moved[(size_t)piece * 256 + v];
  left = *std::min_element(lefts.begin(), lefts.end());
  right = *std::max_element(rights.begin(), rights.end());
  top = first / width, bottom = last / width;
  return std::find(changes.begin(), changes.end(), 1) != changes.end();
}

bool viewerIO::inPixelOrder(int first, int last) const {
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
bool viewerIO::settleOrderedStroke(int first, int last, int& left, int& top, int& right,
                                   int& bottom) {
  const size_t n = stroke.size();
  const unsigned pieces = strokePieces(n);
  std::vector<long long> moved((size_t)pieces * 256, 0);
  std::vector<int> lefts(pieces, INT_MAX), rights(pieces, -1);
  std::vector<char> changes(pieces, 0);
  const int width = image.width;
  const int* pixels = stroke.pixels.data();
  const unsigned char* before = stroke.before.data();
  uint64_t* words = touched.words.data();
  inPieces(n, pieces, [&](size_t from, size_t to, unsigned piece) {
    long long* counts = &moved[(size_t)piece * 256];
    int rowStart = pixels[from] / width * width, leftmost = INT_MAX, rightmost = -1;
    bool changed = false;
    for (size_t k = from; k < to; k++) {
      const int p = pixels[k];
      while (p - rowStart >= width) rowStart += width;
      counts[before[k]]--, counts[overlay[p]]++;
      changed |= overlay[p] != before[k];
      leftmost = std::min(leftmost, p - rowStart), rightmost = std::max(rightmost, p - rowStart);
    }
    lefts[piece] = leftmost, rights[piece] = rightmost, changes[piece] = changed;
  });
  // The bits, cleared by word; a word two pieces share is cleared by both.
  inPieces(n, pieces, [&](size_t from, size_t to, unsigned) {
    for (size_t k = from; k < to; k++) __atomic_store_n(&words[(size_t)pixels[k] >> 6], 0, __ATOMIC_RELAXED);
  });
  for (unsigned piece = 0; piece < pieces; piece++)
    for (int v = 0; v < 256; v++) valueCount[v] += moved[(size_t)piece * 256 + v];
  left = *std::min_element(lefts.begin(), lefts.end());
  right = *std::max_element(rights.begin(), rights.end());
  top = first / width, bottom = last / width;
  return std::find(changes.begin(), changes.end(), 1) != changes.end();
}

void viewerIO::composeStroke(int left, int top, int right, int bottom) {
  if (right < left) return;
  if (changedRight < changedLeft) {
    changedLeft = left, changedRight = right, changedTop = top, changedBottom = bottom;
  } else {
    changedLeft = std::min(changedLeft, left), changedRight = std::max(changedRight, right);
    changedTop = std::min(changedTop, top), changedBottom = std::max(changedBottom, bottom);
  }
}

void viewerIO::composeChanged(const std::vector<int>& pixels) {
  const int w = image.width;
  // The pixels mostly come in pixel order: a division a row, not two a pixel.
  int y = 0, rowStart = 0;
  for (int i : pixels) {
    if (i < rowStart || i - rowStart >= w) y = i / w, rowStart = y * w;
    const int x = i - rowStart;
    if (changedRight < changedLeft) {
      changedLeft = changedRight = x, changedTop = changedBottom = y;
    } else {
      changedLeft = std::min(changedLeft, x), changedRight = std::max(changedRight, x);
      changedTop = std::min(changedTop, y), changedBottom = std::max(changedBottom, y);
    }
  }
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

bool viewerIO::clearMarks() {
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

void viewerIO::clearMarksWithoutUndo() {
  endStroke();
  if (valueCount[0] != overlay.size()) marksChange();
  forgetDisplay();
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

bool viewerIO::undoStroke() {
  endStroke();
  if (strokes.empty()) return false;
  strokeRecord& last = strokes.back();
  remarked = changedMarks();
  if (last.whole()) {
    forgetDisplay();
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

bool viewerIO::saveMarks(const char* path, std::string& error) {
  endStroke();
  if (!saveMaskTiff(path, image.width, image.height, overlay.data(), marksLegend(),
                    image.georeferencing, error, image.slices, image.frames))
    return false;
  marksSaved();
  return true;
}

bool viewerIO::saveClasses(const char* path, std::string& error) const {
  if (layer.classes.size() != (size_t)image.pixelCount() || layer.classes.empty()) {
    error = "the image is not classified: classify it first (Image > Classify)";
    return false;
  }
  size_t counts[256] = {0};
  for (unsigned char v : layer.classes) counts[v]++;
  return saveMaskTiff(path, image.width, image.height, layer.classes.data(), marksLegendOf(counts),
                      image.georeferencing, error, image.slices, image.frames);
}

bool viewerIO::marksChanged() const {
  makeQueuedWrites();
  return marksState != savedMarksState || changesMarks(stroke, overlay);
}

bool viewerIO::openMarks(const char* path, std::string& note, std::string& error) {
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

void viewerIO::countMarks() {
  std::fill(valueCount, valueCount + 256, 0);
  std::mutex countLock;
  inPixelBands(overlay.size(), threads, [&](size_t first, size_t end, size_t) {
    size_t counts[256] = {};
    for (size_t i = first; i < end; i++) counts[overlay[i]]++;
    std::lock_guard<std::mutex> hold(countLock);
    for (int v = 0; v < 256; v++) valueCount[v] += counts[v];
  });
}

size_t viewerIO::setMarks(std::vector<unsigned char>& values) {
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
    forgetDisplay();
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

std::string viewerIO::marksLegend() const { return marksLegendOf(valueCount); }

namespace {

// " 12 pixels left out: no data in one of the two channels."
std::string leftOutNote(const leftOutPixels& left) {
  if (left.total() == 0) return "";
  // Short enough, with the rest of the report, for the status line's two
  // lines in a narrow window.
  std::string note = " " + std::to_string(left.total()) + " pixels left out";
  if (left.nonFinite == 0) return note + " as no data.";
  if (left.noData == 0) return note + " as not finite.";
  return note + ": " + std::to_string(left.noData) + " no data, " +
         std::to_string(left.nonFinite) + " not finite.";
}

}  // namespace

// "3", or "3 (pr Jan)" where the file names its pages.
std::string viewerIO::channelTitle(int channel) const {
  const std::string name = image.channelName(channel);
  return std::to_string(channel) + (image.namedByFile && !name.empty() ? " (" + name + ")" : "");
}

// A channel of one value gives its axis a range of no width, where the
// plot places nothing: a plot left empty without a word would look like a
// fault, or like an image without data.
std::string viewerIO::oneValueNote(const std::vector<BHPoint>& points, int xChannel,
                                   int yChannel, bool flatX, bool flatY) const {
  if (points.empty() || !(flatX || flatY)) return "";
  const int pixel = points[0].pixelIndex;
  // Short enough for the status line's two lines in a narrow window.
  std::string note = " Channel ";
  if (flatX) note += std::to_string(xChannel) + " holds only " + image.valueText(xChannel, pixel);
  if (flatX && flatY && xChannel != yChannel) note += ", channel ";
  if (flatY && !(flatX && xChannel == yChannel))
    note += std::to_string(yChannel) + (flatX ? " only " : " holds only ") +
            image.valueText(yChannel, pixel);
  return note + ": shown mid-axis.";
}

namespace {

// A range of no width draws nothing (its positions are 0 / 0): a channel of
// one value (a quality band, an opaque alpha) gets a unit on each side of
// it, half a unit for a fraction, so that its points show and the brush
// finds them; whole values keep whole ends, so integer data stay integer.
// At the ends of the doubles, the next double on the side that has one.
void widenAround(double v, double& lo, double& hi) {
  const double step = floor(v) == v ? 1 : 0.5;
  lo = v - step, hi = v + step;
  if (!(lo < v)) lo = nextafter(v, -HUGE_VAL);
  if (!(hi > v)) hi = nextafter(v, HUGE_VAL);
  if (isinf(lo)) lo = v;
  if (isinf(hi)) hi = v;
}

}  // namespace

bool viewerIO::subsetForBH(std::vector<BHPoint>& points, int xChannel, int yChannel,
                           double& minX, double& minY, double& maxX, double& maxY) {
  // The new plot takes its colours from the overlay: the stroke that made
  // them must be one that undo can take back.
  endStroke();
  points.clear();
  minX = minY = maxX = maxY = 0;
  if (!hasChannel(xChannel) || !hasChannel(yChannel)) {
    if (reportMissingChannel) {
      reportMissingChannel(hasChannel(xChannel) ? 1 : 0,
                           hasChannel(xChannel) ? yChannel : xChannel);
    } else if (report) {
      char message[160];
      snprintf(message, sizeof message,
               "Channel %d does not exist: this image has channels 0 to %d.",
               !hasChannel(xChannel) ? xChannel : yChannel, image.channelCount() - 1);
      report(message);
    }
    return false;
  }
  if (ahead.xChannel == xChannel && ahead.yChannel == yChannel) {
    points.swap(ahead.points);
    minX = ahead.minX, minY = ahead.minY, maxX = ahead.maxX, maxY = ahead.maxY;
    const leftOutPixels left = ahead.left;
    dropAhead();
    return pointsCollected(points, xChannel, yChannel, left, minX, minY, maxX, maxY);
  }
  dropAhead();
  // Weighed before the points are allocated, for every pixel: under a
  // cgroup's limit an allocation too large is not refused, the viewer is
  // killed as it fills it.
  std::string shortfall;
  if (!memoryFits(plotBytes(image.pixelCount()), shortfall)) {
    if (report)
      report(("Channels " + channelTitle(xChannel) + " and " + channelTitle(yChannel) +
              " are not plotted: the plot of " + std::to_string(image.pixelCount()) +
              " pixels needs " + shortfall + ".")
                 .c_str());
    return false;
  }
  const leftOutPixels left = collectPoints(image, xChannel, yChannel, overlay, points, minX, minY, maxX,
                                           maxY, collectionThreads(image.pixelCount()));
  return pointsCollected(points, xChannel, yChannel, left, minX, minY, maxX, maxY);
}

bool viewerIO::pointsCollected(std::vector<BHPoint>& points, int xChannel, int yChannel,
                               const leftOutPixels& left, double& minX, double& minY,
                               double& maxX, double& maxY) {
  plottedX = xChannel, plottedY = yChannel;
  if (report)
    report(("Channels " + channelTitle(xChannel) + " and " + channelTitle(yChannel) + ": " +
            std::to_string(points.size()) + " points." + leftOutNote(left) +
            oneValueNote(points, xChannel, yChannel, minX == maxX, minY == maxY))
               .c_str());
  if (!points.empty() && minX == maxX) widenAround(minX, minX, maxX);
  if (!points.empty() && minY == maxY) widenAround(minY, minY, maxY);
  return true;
}

bool viewerIO::collectAhead(int xChannel, int yChannel) {
  dropAhead();
  std::string shortfall;
  if (!hasChannel(xChannel) || !hasChannel(yChannel) ||
      !memoryFits(plotBytes(image.pixelCount()), shortfall) || !workGoesOn(0))
    return false;
  collectedPoints& c = ahead;
  try {
    c.left = collectPoints(image, xChannel, yChannel, overlay, c.points, c.minX, c.minY, c.maxX,
                           c.maxY, collectionThreads(image.pixelCount()));
  } catch (const std::bad_alloc&) {
    // Another program took the memory meanwhile: the compute collects
    // once the plot has let go of its points.
    dropAhead();
    return false;
  }
  if (!workGoesOn(1)) {
    dropAhead();
    return false;
  }
  c.xChannel = xChannel, c.yChannel = yChannel;
  return true;
}

void viewerIO::dropAhead() {
  std::vector<BHPoint>().swap(ahead.points);
  ahead.xChannel = ahead.yChannel = -1;
}

void viewerIO::setPixelInOverlay(int pixelIndex, unsigned char value) {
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

void viewerIO::setPixelsInOverlay(const std::vector<int>& pixels, unsigned char value) {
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

void viewerIO::setPixelsInOverlay(const std::vector<uint64_t>& wanted, unsigned char value) {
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

// The viewer has no display parameters beyond the overlay switch; the view
// mixes what it shows with the transparency in the preferences as it
// draws. A call at a release also ends the stroke that the press began.
bool viewerIO::applyImageParameters(image_parm*, const char*, char*, bool withOverlay) {
  // After a stroke only its pixels can have changed.
  if (withOverlay != showOverlay) forgetDisplay();
  showOverlay = withOverlay;
  finishStroke();
  return true;
}

bool viewerIO::endStroke() {
  makeQueuedWrites();
  if (stroke.empty()) return false;
  finishStroke();
  if (mainViewer) mainViewer->displayCurrentImage();
  return true;
}

void viewerIO::finishStroke() {
  makeQueuedWrites();
  int left, top, right, bottom;
  const bool changed = settleStroke(left, top, right, bottom);
  composeStroke(left, top, right, bottom);
  commitStroke(changed);
  // The history keeps the stroke just committed last, in pixel order.
  if (changed) tell(strokes.back().pixels, false, left, top, right, bottom);
}

void viewerIO::tell(const std::vector<int>& pixels, bool all, int left, int top, int right,
                    int bottom) {
  if (all) left = top = 0, right = image.width - 1, bottom = image.height - 1;
  const ::marksChange change = {pixels, all, left, top, right, bottom};
  // A listener may stop listening as it is told (a plot that closes).
  const std::vector<marksListener*> told = listeners;
  for (marksListener* listener : told)
    if (std::find(listeners.begin(), listeners.end(), listener) != listeners.end())
      listener->marksChanged(change);
}

void viewerIO::tellRemarked() {
  if (listeners.empty()) return;
  changedMarks changed;
  std::swap(changed, remarked);
  int left = 0, top = 0, right = -1, bottom = -1;
  const int w = image.width;
  for (int i : changed.pixels) {
    const int x = i % w, y = i / w;
    if (right < left) left = right = x, top = bottom = y;
    else left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
  }
  tell(changed.pixels, changed.all, left, top, right, bottom);
}

void viewerIO::commitStroke(bool changesMarks) {
  if (stroke.empty()) {
    shapesLog.pressWithoutStep();
    return;
  }
  stroke.stateBefore = marksState;
  if (changesMarks) marksChange();
  keepStep(stroke);
  shapesLog.strokeKept();
}

void viewerIO::applySelection(const selection& chosen) {
  endStroke();
  std::vector<unsigned char> values = overlay;
  markSelection(indexSelection(chosen), image, values, threads);
  shapesLog.nextStep(selectionLog::strokes, chosen.strokes);
  setMarks(values);
}

void viewerIO::keepStep(strokeRecord& step) {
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

size_t viewerIO::historyBytes() const {
  size_t bytes = 0;
  for (const strokeRecord& s : strokes) bytes += s.bytes();
  return bytes;
}
