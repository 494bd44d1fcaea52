/*
 * Gathers painted shapes into strokes, files them as steps, and joins the steps back into one list
 * of strokes. Shapes wait in `pending` until keep moves them into an entry; strokes handed to
 * nextStep wait in `preparedStrokes` for keepPrepared.
 */
#include "viewer/store/selectionLog.h"

void selectionLog::take(int x, int y, const brushShape& shape) {
  // A stroke's outlines come after its shapes.
  if (pending.empty() || pending.back().xChannel != x || pending.back().yChannel != y ||
      !pending.back().outlines.empty()) {
    // Only the last stroke is compared, so shapes on pairs (0,1), (2,3), (0,1) make three strokes
    // and the paint order holds.
    pending.emplace_back();
    pending.back().xChannel = x, pending.back().yChannel = y;
  }
  pending.back().shapes.push_back(shape);
}

void selectionLog::take(int x, int y, const selectionOutline& outline) {
  pending.emplace_back();
  pending.back().xChannel = x, pending.back().yChannel = y;
  pending.back().outlines.push_back(outline);
}

void selectionLog::nextStep(stepKind kind, const std::vector<selectionStroke>& applied) {
  prepared = kind;
  preparedStrokes = applied;
}

void selectionLog::keep(stepKind kind, bool undoable) {
  // Pixels marked in a step that changed none leave nothing to refuse.
  if (pendingPixels && undoable) kind = fromPixels;
  else if (pendingLogAxes && undoable) kind = onLogAxes;
  // Reset before the early return, or a press that left no step would pass its flags to the next
  // one.
  pendingPixels = pendingLogAxes = false;
  // An undoable step is filed even without shapes, so that undo finds an entry to take back.
  if (pending.empty() && !undoable) return;
  entries.push_back(entry{kind, undoable, std::move(pending)});
  // A moved-from vector's contents are unspecified.
  pending.clear();
}

void selectionLog::keepPrepared(bool undoable) {
  // Set marks that changed nothing leave nothing to show for but the
  // shapes they were made from, if any.
  if (undoable || prepared != fromMask) entries.push_back(entry{prepared, undoable, std::move(preparedStrokes)});
  prepared = fromMask;
  preparedStrokes.clear();
}

void selectionLog::undo() {
  for (size_t k = entries.size(); k-- > 0;)
    if (entries[k].undoable) {
      // Entries that are not undoable stay: of step, press, step, press, the third goes.
      entries.erase(entries.begin() + k);
      return;
    }
}

void selectionLog::forget() {
  entries.clear();
  pending.clear();
  pendingPixels = pendingLogAxes = false;
  prepared = fromMask;
  preparedStrokes.clear();
}

bool selectionLog::current(std::vector<selectionStroke>& out, std::string& why) const {
  size_t first = 0;
  for (size_t k = entries.size(); k-- > 0;)
    if (entries[k].kind == clear) {
      // A clear erases no entries, so undoing it brings the earlier ones back into view.
      first = k + 1;
      break;
    }
  out.clear();
  for (size_t k = first; k < entries.size(); k++) {
    if (entries[k].kind == fromMask) {
      why = "some of the marks were opened from a mask, which holds pixels, not values";
      return false;
    }
    if (entries[k].kind == fromPixels) {
      why = "some of the marks were made on the image itself, by their place, not their values";
      return false;
    }
    if (entries[k].kind == onLogAxes) {
      why = "some of the marks were painted on a plot with logarithmic axes, where the brush and "
            "outlines are round and straight in decades, not in data units";
      return false;
    }
    out.insert(out.end(), entries[k].strokes.begin(), entries[k].strokes.end());
  }
  out.insert(out.end(), pending.begin(), pending.end());
  return true;
}
