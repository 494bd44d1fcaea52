// What the viewer draws over the dialog's plots, each off until asked for:
// the whole image's regression line with Costes' (or the typed)
// thresholds, each class's confidence ellipse for the plotted pair in its
// colour (the unmarked pixels' in grey), and the histogram of each channel
// along its axis, the marks' colours stacked over the unmarked. The
// dialog's window draws it after its widgets, so the plot's own drawing
// stays as it is, and an exported plot, read from the screen or drawn
// afresh, holds it too. Every plot open has its own, of its own pair of
// channels, at its own zoom. The figures are worked out when first drawn
// after the plot, the marks or the thresholds changed.
#ifndef BIVHIST_VIEWER_PLOTFIGURES_H
#define BIVHIST_VIEWER_PLOTFIGURES_H

#include <stdint.h>

#include <vector>

#include "viewer/store/colocalization.h"

class bivhist;
class bivHistBox;
class linkedPlots;
class viewerIO;

// The counts of one axis's histogram: a bin a pixel of the plot's length
// (the whole plot, not the viewport's part), each colour's counts apart.
struct axisHistogram {
  std::vector<int> colours;  // FL_BLACK, unmarked, first, then the mark colours by value
  std::vector<std::vector<uint32_t>> counts;  // by colour, then bin
  uint32_t tallest = 0;  // of the bins' totals
};

class plotFigures {
public:
  viewerIO* io;
  bivhist* dialog;  // the first plot, whose figures the statistics show; may be null
  linkedPlots* plots;  // every plot open, drawn again when the figures change; may be null
  bool line, ellipses, histograms;
  double level;  // of the ellipses: 0.90, 0.95 or 0.99
  colocalizationSettings settings;
  // Set while an export takes the points alone, to draw the rest as vectors.
  bool withheld;

  explicit plotFigures(viewerIO* source);
  // Over the plot's viewport, as it was last drawn; nothing when all are
  // off or there is no plot. The first plot's without an argument.
  void draw();
  void draw(bivhist* which);
  // The figures of the first plot's pair of channels as the marks now
  // stand; null without a plot, or where the memory does not hold them.
  const colocalizationResult* figures();
  const colocalizationResult* figuresOf(const bivHistBox* plot);
  // The options or thresholds changed: the plots drawn again.
  void changed();
  // After the marks changed: the plots drawn again if what they show
  // follows the marks.
  void marksChanged();

  // Where the ellipse of `f` at `level` crosses `count` angles, in data
  // units; false when its spread is undefined.
  static bool ellipsePoints(const pairFigures& f, double level, int count, double* xs, double* ys);
  // The plot's points counted along each axis: by the column of the cell
  // that a point's X value starts (`across`), and by the row of its Y
  // value's (`down`, from the plot's top), in the points' colours.
  static void countAlongAxes(const bivHistBox& plot, axisHistogram& across, axisHistogram& down);
  // How far the tallest bar reaches into a viewport `viewport` pixels
  // across it.
  static int histogramReach(int viewport);

private:
  struct cachedFigures {
    int x = -1, y = -1;
    unsigned state = 0;
    const void* samples = 0;
    bool typed = false;
    double tx = 0, ty = 0;
    colocalizationResult result;
  };
  std::vector<cachedFigures> cache;  // the latest first
  struct cachedHistograms {
    const bivHistBox* plot = 0;
    unsigned state = 0;
    const void* points = 0;
    size_t count = 0;
    int w = 0, h = 0;
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    // Which axes were logarithmic: the same ends bin otherwise.
    bool logX = false, logY = false;
    axisHistogram across, down;
  };
  std::vector<cachedHistograms> histogramCache;
  bool fresh(const cachedFigures& c, int x, int y) const;
  bool plotChannels(const bivHistBox* plot, int& x, int& y) const;
  const cachedHistograms* histogramsOf(const bivHistBox* plot);
  void drawEllipses(const bivHistBox& plot, const colocalizationResult& r);
  void drawLine(const bivHistBox& plot, const colocalizationResult& r);
  void drawHistograms(const bivHistBox& plot);
};

#endif
