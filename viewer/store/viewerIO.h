// The viewer's image store: the loaded image, its overlay of marks, the
// strokes that can be undone, and the RGB picture the main view mixes them into.
#ifndef BIVHIST_VIEWER_VIEWERIO_H
#define BIVHIST_VIEWER_VIEWERIO_H

#include <algorithm>
#include <string>
#include <vector>

#include "host/imageIO.h"
#include "viewer/store/channelImage.h"
#include "viewer/store/classLayer.h"
#include "viewer/store/displayChoice.h"
#include "viewer/store/markLegend.h"
#include "viewer/store/markMixer.h"
#include "viewer/store/marksListener.h"
#include "viewer/store/markStatistics.h"
#include "viewer/store/pointCollection.h"
#include "viewer/store/queuedMarks.h"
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

class viewerIO : public imageIO {
public:
  channelImage image;
  std::vector<unsigned char> overlay;  // an FLTK colour index a pixel; 0: no mark
  std::vector<unsigned char> base;     // RGB of the image alone
  // RGB with the marks, whole, as composeDisplay last made it. The main view
  // does not read it: it mixes what it shows as it draws, so that a change
  // of transparency costs the pixels on the screen, not the image's.
  std::vector<unsigned char> display;
  bool showOverlay;
  // The image classified from the marks, drawn over the image under them.
  classLayer layer;
  // The layer, or how it shows, changed: the view draws every pixel again.
  void layerChanged() { forgetDisplay(); }
  displayChoice displayed;  // what `base` shows of the image
  // The user's last choice, if any: a later stack of four or more channels
  // that has its channels is shown by it too.
  displayChoice chosen;
  bool userChose;
  // Why the last image opened is not shown as the user chose; "" when it is.
  std::string displayNote;
  double composedTransparency;  // the transparency `display` was made with
  unsigned displayVersion;      // counts the times every pixel of the picture may have changed
  // The pixels of the picture changed since the view last showed them:
  // everything when `allChanged`, else the rectangle (empty when right < left).
  bool allChanged;
  int changedLeft, changedTop, changedRight, changedBottom;
  // Tells the user what went wrong with a request, or what it gave; may be null.
  void (*report)(const char* message);
  // Tells that the X (axis 0) or Y (axis 1) channel asked for does not exist,
  // to a window that can name it as the user typed it; when null, `report`
  // names it by number.
  void (*reportMissingChannel)(int axis, int channel);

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
  // The threads that build the picture: the machine's cores by default.
  unsigned threads;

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
  // The channels of the last plot collected from this image; -1 when none is.
  int plottedX, plottedY;

  viewerIO();
  ~viewerIO();

  // Replaces the image, clearing the marks and the strokes.
  void setImage(channelImage& newImage);
  bool hasChannel(int channel) const { return channel >= 0 && channel < image.channelCount(); }
  // Appends a channel of floats to the image, after its others; the marks
  // and the display stay as they are.
  void addChannel(std::vector<float>&& samples, const std::string& name);
  // The whole picture into `display`, for what needs all of it at once.
  void composeDisplay(double transparency);
  // Shows the image as the user chose; the next redisplay composes it whole.
  void setDisplay(const displayChoice& choice);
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
  // The class layer as a mask file: each pixel its class's mark colour, 0
  // where none, with the legend and georeferencing the marks' file has.
  bool saveClasses(const char* path, std::string& error) const;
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

  // The points of two channels collected before the plot is asked for
  // them, on a thread other than the event loop's, while the plot shown
  // stays whole: the next subsetForBH of those channels takes them as they
  // are, the same points it would collect. False, with nothing kept, when
  // the memory does not hold them beside the plot (subsetForBH then
  // collects them itself, once the plot is gone) or when the work is
  // cancelled (workProgress.h).
  bool collectAhead(int xChannel, int yChannel);
  void dropAhead();

  bool subsetForBH(std::vector<BHPoint>& points, int xChannel, int yChannel, double& minX,
                   double& minY, double& maxX, double& maxY);
  void setPixelInOverlay(int pixelIndex, unsigned char value);
  // setPixelInOverlay for each of `pixels` (distinct or not, in any order),
  // the same marks and the same stroke, shared between threads: a lasso's
  // 10^7 pixels lie all over the picture, a cache miss each one by one.
  // Nothing is written when the stroke's record cannot grow.
  void setPixelsInOverlay(const std::vector<int>& pixels, unsigned char value);
  // The same for the pixels whose bits are set (pixel p is bit p % 64 of
  // word p / 64), in pixel order.
  void setPixelsInOverlay(const std::vector<uint64_t>& wanted, unsigned char value);
  bool applyImageParameters(image_parm* parms, const char* name, char* message,
                            bool withOverlay);

  void takeChanges() { allChanged = false, changedRight = changedBottom = -1, changedLeft = changedTop = 0; }

private:
  // Every pixel of the overlay as it is when cleared: no mark.
  void countNoMarks() {
    std::fill(valueCount, valueCount + 256, 0);
    valueCount[0] = overlay.size();
  }
  // Counted between threads: an undo of a clear of 10^8 pixels counts them all.
  void countMarks();
  void makeBase();
  // The display for the image `next`: the user's choice where it applies,
  // else the image's own default, and in `note` why the choice does not.
  displayChoice displayFor(const channelImage& next, std::string& note) const;
  // Every pixel may change: the next redisplay draws all the view shows.
  void forgetDisplay() { displayVersion++, allChanged = true; }
  // Puts the stroke under way in pixel order, moves the counts of its
  // pixels from the values they had to those they now hold, and clears its
  // bits; gives the rectangle it wrote in (empty, right < left, for none),
  // and whether it changed any pixel's mark.
  bool settleStroke(int& left, int& top, int& right, int& bottom);
  // Whether the stroke's pixels, from first to last, rise throughout.
  bool inPixelOrder(int first, int last) const;
  bool settleOrderedStroke(int first, int last, int& left, int& top, int& right, int& bottom);
  // Notes that rectangle as changed, for the view to mix and draw again.
  void composeStroke(int left, int top, int right, int bottom);
  // Moves the settled stroke into the undo history, within its bounds.
  void commitStroke(bool changesMarks);
  // Settles, notes and commits the stroke under way, and tells the
  // listeners its pixels when it changed a mark.
  void finishStroke();
  // Tells every listener what `remarked` holds, and lets it go.
  void tellRemarked();
  void tell(const std::vector<int>& pixels, bool all, int left, int top, int right, int bottom);
  // Notes the rectangle of `pixels`, whose marks changed, as changed.
  void composeChanged(const std::vector<int>& pixels);
  void keepStep(strokeRecord& step);
  // The marks are in a state that no undo returns to: a new number for it.
  void marksChange() { marksState = ++lastMarksState; }
  unsigned lastMarksState;  // the last number given to a state of the marks
  // The end of subsetForBH, once the points are there: the report, and
  // ranges widened about a single value.
  bool pointsCollected(std::vector<BHPoint>& points, int xChannel, int yChannel,
                       const leftOutPixels& left, double& minX, double& minY, double& maxX,
                       double& maxY);
  struct collectedPoints {
    std::vector<BHPoint> points;
    int xChannel = -1, yChannel = -1;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    leftOutPixels left;
  } ahead;
  size_t withData = 0;
  bool withDataCounted = false;
  size_t historyBytes() const;
  std::string channelTitle(int channel) const;
  std::string oneValueNote(const std::vector<BHPoint>& points, int xChannel, int yChannel,
                           bool flatX, bool flatY) const;
};


#endif
