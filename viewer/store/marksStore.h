// The marks painted over an image: the overlay, the strokes that can be
// undone, each value's pixel count and each class's statistics, the state
// they were last saved in, and who hears of each change.
#ifndef BIVHIST_VIEWER_MARKSSTORE_H
#define BIVHIST_VIEWER_MARKSSTORE_H

#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "viewer/store/channelImage.h"
#include "viewer/store/marksListener.h"
#include "viewer/store/markStatistics.h"
#include "viewer/store/queuedMarks.h"
#include "viewer/store/selection.h"
#include "viewer/store/selectionLog.h"
#include "viewer/store/touchedPixels.h"

// What undo needs of a stroke: every pixel it wrote, once, with its value
// before the stroke. Two arrays, so that a pixel costs 5 bytes, not 8. A
// step that rewrote more than a fifth of the image (marks opened from a
// file, a clear) keeps the whole overlay as it was instead, a byte a pixel,
// and no pixels: 120 MB for 120 megapixels, not 600.
struct strokeRecord {
  std::vector<int> pixels;
  std::vector<unsigned char> before;
  // The number of the marks' state that undoing this step returns to; 0,
  // which no state has, when none was given.
  unsigned stateBefore = 0;

  size_t size() const { return before.size(); }
  bool empty() const { return before.empty(); }
  bool whole() const { return pixels.empty() && !before.empty(); }
  // Both or neither: undo pairs them up by position.
  void add(int pixel, unsigned char value) {
    pixels.push_back(pixel);
    try {
      before.push_back(value);
    } catch (...) {
      pixels.pop_back();
      throw;
    }
  }
  size_t bytes() const { return pixels.capacity() * sizeof(int) + before.capacity(); }
};

// The pixels whose marks the last undo, clear or marks opened changed, so
// that the plot can recolour their points alone; every pixel when `all`.
struct changedMarks {
  std::vector<int> pixels;
  bool all = false;
};

// Whatever draws the marks over the image: told, as each change is made,
// the rectangle of pixels it may have changed, or that any pixel may have.
class marksPainter {
public:
  virtual ~marksPainter() {}
  // An empty rectangle (right < left) is never told.
  virtual void marksChangedIn(int left, int top, int right, int bottom) = 0;
  virtual void everyMarkChanged() = 0;
};

class marksStore {
public:
  std::vector<unsigned char> overlay;  // an FLTK colour index a pixel; 0: no mark

  // How many pixels of the overlay hold each value, so that a redisplay can
  // tell the counts without a pass over the image. A stroke's writes are
  // counted at its end, once a pixel, rather than at every write.
  size_t valueCount[256];
  // Each class's pixel count and channel statistics, kept from stroke to stroke.
  markStatistics statistics;
  // The pixels with a measured value in some channel, of which the marks'
  // shares are: counted at the first ask after the image opens.
  size_t pixelsWithData();

  std::vector<strokeRecord> strokes;  // the finished ones, oldest first, each in pixel order
  strokeRecord stroke;                // the one under way, in the order painted
  touchedPixels touched;              // the pixels `stroke` holds
  // The writes of the event under way, made as it ends (queuedMarks.h).
  // Whatever reads the overlay or the stroke within an event makes them first.
  mutable queuedMarks queued;
  void makeQueuedWrites() const {
    if (!queued.empty()) queued.apply(threads);
  }
  static const size_t undoLevels = 50;
  // Numbers each state of the marks that a change made, and the one they
  // were last saved or opened in: an undo back to that state takes the
  // marks back to what the file holds.
  unsigned marksState, savedMarksState;
  // The undo history keeps at most this many bytes (256 MB), but always the
  // last stroke: six strokes over the whole of an 8-megapixel image, or
  // thousands of ordinary ones; for a 10^8-pixel image, whose plot alone
  // takes 2.4 GB, a tenth more. A clear is kept only within it, at a byte a
  // pixel at most: any clear of an image up to 268 megapixels.
  size_t undoByteLimit;

  // The marks' steps in value space, for a selection to be saved from.
  selectionLog shapesLog;
  // Marks the pixels by a selection whose channels are this image's, over
  // the marks as they are, as one step that undo takes back whole.
  void applySelection(const selection& chosen);

  // What the last undo, clear or marks opened changed, for a plot that
  // listens to nothing: it takes it. Listeners are told it instead, and it
  // is let go once they are.
  changedMarks remarked;
  // Told after each stroke that changed a mark (at its end), undo, clear
  // and marks opened, in the order they were added; not owned. Whatever
  // marks pixels (the plot's brush, a tool of the image window) writes
  // them with setPixelInOverlay and ends with applyImageParameters or
  // endStroke, or gives them all at once to setMarks: every plot open then
  // recolours them, with nothing more to call.
  std::vector<marksListener*> listeners;
  void addListener(marksListener* listener) { listeners.push_back(listener); }
  void removeListener(marksListener* listener) {
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
  }
  // Told each change before the listeners are, so that the picture is
  // drawn again where the marks changed; may be null, not owned.
  marksPainter* painter;
  // Tells the user what a step left out of the undo history; may be empty.
  std::function<void(const char* message)> report;

  // The marks of `image`, shared out between `threads`: both are the
  // owner's, which may change them.
  marksStore(const channelImage& image, const unsigned& threads);

  // A new image's marks, none yet: made before the image changes, so that
  // running out of memory leaves the marks open as they are.
  struct room {
    std::vector<unsigned char> overlay;
    touchedPixels touched;
  };
  room roomFor(size_t pixels) const;
  // The marks of the image just opened, in `fresh`: none, and no strokes.
  void startOver(room& fresh);
  // The image gained a channel: the figures kept of the others are counted again.
  void channelAdded();

  // Clears every mark as one step that undo takes back whole. False, with
  // nothing changed, when that step cannot be kept: it would not fit the
  // undo byte limit, or the memory runs out.
  bool clearMarks();
  // Clears every mark for good, and with them the strokes' undo history,
  // which would otherwise put back parts of marks that are gone.
  void clearMarksWithoutUndo();
  // Puts back the values the last stroke (the one under way, if any)
  // overwrote; false when there is none.
  bool undoStroke();
  // ImageDescription "1 red, 4 blue" is the mask's legend of the values it holds.
  bool saveMarks(const char* path, std::string& error);
  // The marks differ from what they were last saved as or opened from.
  bool marksChanged() const;
  // The marks as they now are are those of a file: saved, or opened.
  void marksSaved() { savedMarksState = marksState; }
  // The marks from a mask saved for this image, as one step that undo takes
  // back whole. On failure the overlay is as it was and `error` says why;
  // `note` tells what the file held that the marks do not show.
  bool openMarks(const char* path, std::string& note, std::string& error);
  // The overlay made `values` (of the overlay's size; FL_BLACK, which the
  // brush erases with, read as no mark), as one undoable step, taking
  // `values` over. The number of FL_BLACK values.
  size_t setMarks(std::vector<unsigned char>& values);
  // "1 red, 4 blue": the mark values the overlay holds; "no marks".
  std::string marksLegend() const;
  // Ends the stroke under way, as its release would: it joins the undo
  // history and the main view is told to show it. Whatever else ends a
  // stroke (a compute, an undo, a save, a clear, another image, the dialog
  // hiding under a held button) calls this first. False when none was under way.
  bool endStroke();
  // Settles, notes and commits the stroke under way, and tells the
  // listeners its pixels when it changed a mark: a release's end.
  void finishStroke();

  void setPixelInOverlay(int pixelIndex, unsigned char value);
  // setPixelInOverlay for each of `pixels` (distinct or not, in any order),
  // the same marks and the same stroke, shared between threads: a lasso's
  // 10^7 pixels lie all over the picture, a cache miss each one by one.
  // Nothing is written when the stroke's record cannot grow.
  void setPixelsInOverlay(const std::vector<int>& pixels, unsigned char value);
  // The same for the pixels whose bits are set (pixel p is bit p % 64 of
  // word p / 64), in pixel order.
  void setPixelsInOverlay(const std::vector<uint64_t>& wanted, unsigned char value);

private:
  const channelImage& image;
  const unsigned& threads;
  // Every pixel of the overlay as it is when cleared: no mark.
  void countNoMarks() {
    std::fill(valueCount, valueCount + 256, 0);
    valueCount[0] = overlay.size();
  }
  // Counted between threads: an undo of a clear of 10^8 pixels counts them all.
  void countMarks();
  // Puts the stroke under way in pixel order, moves the counts of its
  // pixels from the values they had to those they now hold, and clears its
  // bits; gives the rectangle it wrote in (empty, right < left, for none),
  // and whether it changed any pixel's mark.
  bool settleStroke(int& left, int& top, int& right, int& bottom);
  // Whether the stroke's pixels, from first to last, rise throughout.
  bool inPixelOrder(int first, int last) const;
  bool settleOrderedStroke(int first, int last, int& left, int& top, int& right, int& bottom);
  // Tells the painter that rectangle, for the view to mix and draw again.
  void composeStroke(int left, int top, int right, int bottom);
  // Moves the settled stroke into the undo history, within its bounds.
  void commitStroke(bool changesMarks);
  // Tells every listener what `remarked` holds, and lets it go.
  void tellRemarked();
  void tell(const std::vector<int>& pixels, bool all, int left, int top, int right, int bottom);
  // Tells the painter the rectangle of `pixels`, whose marks changed.
  void composeChanged(const std::vector<int>& pixels);
  void everyPixelChanged() {
    if (painter) painter->everyMarkChanged();
  }
  void keepStep(strokeRecord& step);
  // The marks are in a state that no undo returns to: a new number for it.
  void marksChange() { marksState = ++lastMarksState; }
  unsigned lastMarksState;  // the last number given to a state of the marks
  size_t withData = 0;
  bool withDataCounted = false;
  size_t historyBytes() const;
};

#endif
