// The value-space record of the marks: the brush's shapes as they were
// painted with, grouped into the same steps as the undo history, so that an
// undo takes back the shapes of the step it undoes. A press that took no
// pixel makes no step to undo; its shapes stay. A clear starts afresh,
// and marks that came from a mask, or were made on the image itself (its
// Brush, its Lasso, a click on a pixel), hold no shapes: while they show,
// the marks are no selection.
#ifndef BIVHIST_VIEWER_STORE_SELECTIONLOG_H
#define BIVHIST_VIEWER_STORE_SELECTIONLOG_H

#include <string>
#include <vector>

#include "viewer/store/selection.h"

class selectionLog {
public:
  enum stepKind { strokes, clear, fromMask, fromPixels, onLogAxes };

  // A shape the brush painted with on the plot of channels x and y.
  void take(int x, int y, const brushShape& shape);
  // An outline the plot's Lasso or Rectangle painted with on that plot.
  void take(int x, int y, const selectionOutline& outline);
  // The stroke under way marked pixels by their place in the image.
  void pixelsMarked() { pendingPixels = true; }
  // The stroke under way painted on a plot with log axes, whose shapes are
  // no shapes in data units.
  void paintedOnLogAxes() { pendingLogAxes = true; }
  // What the next step that setMarks keeps is; fromMask unless said.
  void nextStep(stepKind kind, const std::vector<selectionStroke>& applied = {});
  // The undo history kept a step: the stroke under way, or the one said.
  void strokeKept() { keep(strokes, true); }
  void marksKept() { keepPrepared(true); }
  // A press that left no step, or marks set that changed none.
  void pressWithoutStep() { keep(strokes, false); }
  void marksWithoutStep() { keepPrepared(false); }
  // Undo took back the last step it holds.
  void undo();
  void forget();

  // The strokes the marks are made of, oldest first; false, and `why`,
  // when some of the marks came from a mask.
  bool current(std::vector<selectionStroke>& strokes, std::string& why) const;

private:
  struct entry {
    stepKind kind;
    bool undoable;
    std::vector<selectionStroke> strokes;
  };
  std::vector<entry> entries;
  std::vector<selectionStroke> pending;
  bool pendingPixels = false;
  bool pendingLogAxes = false;
  stepKind prepared = fromMask;
  std::vector<selectionStroke> preparedStrokes;

  void keep(stepKind kind, bool undoable);
  void keepPrepared(bool undoable);
};

#endif
