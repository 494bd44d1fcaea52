// A selection marking pixels: each pixel of the plot's kind (a finite value
// in both channels, no data in neither) takes the paint of the last shape
// that holds its pair of values, tested as the brush tests it (an outline
// as the plot's Lasso and Rectangle test it, by closedOutline); the others
// keep what they had. The shapes are filed in a grid over value space, so
// that a pixel is tested against the few whose bounds reach its cell,
// latest first, and the first that holds it decides.
#ifndef BIVHIST_VIEWER_STORE_SELECTIONMARKS_H
#define BIVHIST_VIEWER_STORE_SELECTIONMARKS_H

#include <stdint.h>

#include <string>
#include <vector>

#include "viewer/store/channelImage.h"
#include "viewer/store/closedOutline.h"
#include "viewer/store/selection.h"

// The shapes of consecutive strokes on one pair of channels.
class shapeIndex {
public:
  int xChannel, yChannel;

  shapeIndex(int x, int y, const std::vector<const brushShape*>& shapes);
  // A run's strokes in order: each one's shapes, then its outlines.
  shapeIndex(int x, int y, const std::vector<const selectionStroke*>& strokes);
  // The overlay value of the last shape holding (x, y): its paint's low
  // 8 bits, 0 for one that erases; -1 when none holds it.
  int paintAt(double x, double y) const {
    const uint32_t* first;
    const uint32_t* last;
    const int known = cellOf(x, y, first, last);
    if (known != undecided) return known;
    return paintAmong(first, last, x, y);
  }

  // The same for a value of an integer type of at most 16 bits, whose
  // cells are looked up rather than worked out.
  int paintAtInteger(int x, int y) const {
    const int c = integerColumns[x + integerOffset], r = integerRows[y + integerOffset];
    if ((c | r) < 0) return outside.empty() ? -1 : paintAt((double)x, (double)y);
    const size_t cell = (size_t)r * columns + c;
    const int known = decided[cell];
    if (known != undecided) return known;
    return paintAmong(cellShapes.data() + cellStart[cell], cellShapes.data() + cellStart[cell + 1],
                      (double)x, (double)y);
  }
  static const int integerOffset = 32768;  // from -32768 (int16) to 65535 (uint16)

private:
  int paintAmong(const uint32_t* first, const uint32_t* last, double x, double y) const {
    BHPoint p;
    p.x = x, p.y = y;
    while (last != first) {
      const filed& s = shapes[*--last];
      if (s.isOutline ? outlines[s.at].holds(x, y)
                      : s.isDisc ? discs[s.at].holds(p) : capsules[s.at].holds(p))
        return s.value;
    }
    return -1;
  }
  // The cells of every value of those types, by cellAlong itself; -1 outside.
  std::vector<int16_t> integerColumns, integerRows;

  struct filed {
    bool isDisc, isOutline;
    uint32_t at;  // in discs, capsules or outlines
    int value;
    double left, right, bottom, top;  // bounds that hold whatever the shape does
  };
  std::vector<filed> shapes;
  std::vector<brushDisc> discs;
  std::vector<brushCapsule> capsules;
  std::vector<closedOutline> outlines;

  void fileShape(const brushShape& s);
  void fileOutline(const selectionOutline& o);
  void buildGrid();
  // The grid over the bounds of the shapes with finite ones; each cell the
  // shapes reaching it in order, `outside` those that reach everywhere.
  int columns, rows;
  double left, right, bottom, top, columnsPerUnit, rowsPerUnit;
  std::vector<uint32_t> cellStart, cellShapes, outside;

  int columnOf(double x) const;
  int rowOf(double y) const;
  // What a cell's every value takes, where one shape decides them all or
  // none reaches the cell; `undecided` where its values are to be tested.
  static const int undecided = -2;
  std::vector<int16_t> decided;

  int cellOf(double x, double y, const uint32_t*& first, const uint32_t*& last) const {
    const int c = columnOf(x), r = rowOf(y);
    if (c < 0 || r < 0) {
      first = outside.data(), last = first + outside.size();
      return outside.empty() ? -1 : undecided;
    }
    const size_t cell = (size_t)r * columns + c;
    first = cellShapes.data() + cellStart[cell], last = cellShapes.data() + cellStart[cell + 1];
    return decided[cell];
  }
  // Whether the shape holds every value of [x0, x1] x [y0, y1], with room
  // to spare for the roundings of its own test.
  bool coversCell(const filed& s, double x0, double x1, double y0, double y1) const;
  // Whether it holds none of them, as surely.
  bool missesCell(const filed& s, double x0, double x1, double y0, double y1) const;
  void decideCells();
};

// The selection's strokes as indexes, one for each run of consecutive
// strokes on one pair, in order.
std::vector<shapeIndex> indexSelection(const selection& chosen);

// Points the selection's pairs at the image's channels: a channel the
// selection names is the image's channel of that name, wherever it is, and
// an unnamed one is taken by its number. False, with `error` naming the
// channel, when the image has no such channel.
bool matchChannels(selection& chosen, const channelImage& image, std::string& error);
// The image's channel that a file made on another image means: the one of
// `name`, its own `number` first where a name repeats, or by `number`
// alone when unnamed; -1 when the image has none.
int channelNamed(const channelImage& image, int number, const std::string& name);
// "channel 3", "channel 'red' (0 where it was made)": such a channel in words.
std::string channelNamedTitle(int number, const std::string& name);

// Marks the pixels [from, to) of two channels' samples in `overlay`, which
// has the channels' size; a sample equal to its channel's no-data value
// (if any: a NaN one stands for every NaN) is none of the plot's.
void markSamples(const shapeIndex& index, const channelSamples& xs, const channelSamples& ys,
                 const std::optional<double>& noDataX, const std::optional<double>& noDataY,
                 size_t from, size_t to, unsigned char* overlay);

// Marks the whole image's overlay by every run of the selection, whose
// channels matchChannels has pointed at the image's, on `threads` threads.
void markSelection(const std::vector<shapeIndex>& runs, const channelImage& image,
                   std::vector<unsigned char>& overlay, unsigned threads);
// The same into the image's pixelCount() values at `overlay`.
void markSelection(const std::vector<shapeIndex>& runs, const channelImage& image,
                   unsigned char* overlay, unsigned threads);

#endif
