// What the viewer draws over the dialog's plot, each off until asked for:
// the whole image's regression line with Costes' (or the typed)
// thresholds, and each class's confidence ellipse for the plotted pair
// in its colour (the unmarked pixels' in grey). The dialog's window draws
// it after its widgets, so the plot's own drawing stays as it is, and an
// exported plot, read from the screen or drawn afresh, holds it too.
// The figures are worked out when first drawn after the plot, the marks
// or the thresholds changed.
#ifndef BIVHIST_VIEWER_PLOTFIGURES_H
#define BIVHIST_VIEWER_PLOTFIGURES_H

#include "viewer/store/colocalization.h"

class bivhist;
class bivHistBox;
class viewerIO;

class plotFigures {
public:
  viewerIO* io;
  bivhist* dialog;  // whose plot it draws over; may be null
  bool line, ellipses;
  double level;  // of the ellipses: 0.90, 0.95 or 0.99
  colocalizationSettings settings;

  explicit plotFigures(viewerIO* source);
  // Over the plot's viewport, as it was last drawn; nothing when both are
  // off or there is no plot.
  void draw();
  // The figures of the plot's pair of channels as the marks now stand;
  // null without a plot, or where the memory does not hold them.
  const colocalizationResult* figures();
  // The options or thresholds changed: the plot drawn again.
  void changed();
  // After the marks changed: the plot drawn again if the ellipses show,
  // which follow them.
  void marksChanged();

  // Where the ellipse of `f` at `level` crosses `count` angles, in data
  // units; false when its spread is undefined.
  static bool ellipsePoints(const pairFigures& f, double level, int count, double* xs, double* ys);

private:
  bool cached;
  int cachedX, cachedY;
  unsigned cachedState;
  const void* cachedSamples;
  bool cachedTyped;
  double cachedTX, cachedTY;
  colocalizationResult result;
  bool fresh() const;
  bool plotChannels(int& x, int& y) const;
};

#endif
