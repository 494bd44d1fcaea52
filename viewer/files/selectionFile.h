// A selection as text: the version line, then each stroke's channels and
// shapes in data units, and an end line that tells a whole file from a cut
// one. docs/selection-format.md describes it.
#ifndef BIVHIST_VIEWER_FILES_SELECTIONFILE_H
#define BIVHIST_VIEWER_FILES_SELECTIONFILE_H

#include <string>

#include "viewer/store/selection.h"

// The highest version this reader takes. It writes the lowest that holds
// the selection: 1 for the brush's shapes alone, 2 with a lasso or rectangle.
const int selectionFormatVersion = 2;
// A lasso of more vertices than this is refused: a hand drawing one a
// vertex a motion would drag for a quarter of an hour.
const size_t lassoVertexLimit = 100000;
// More shapes than this are refused before they are kept: 64 bytes each.
const size_t selectionShapeLimit = 4000000;

// The text of `chosen`; shapes whose numbers hold no value at all (a NaN
// or infinite centre, a NaN radius) are left out and counted in `skipped`.
// A lasso of fewer than three vertices is written with its last one
// repeated, which closedOutline holds alike.
std::string selectionText(const selection& chosen, size_t& skipped);
// False, and `error`, for a selection this format cannot hold: a lasso of
// more than lassoVertexLimit vertices.
bool selectionFits(const selection& chosen, std::string& error);
// Written whole beside the file `path` finally names and renamed over it.
bool saveSelectionFile(const char* path, const selection& chosen, size_t& skipped,
                       std::string& error);
// The selection a text holds; false, with `error` naming the line and what
// is wrong with it, for anything this version does not write.
bool parseSelection(const std::string& text, selection& chosen, std::string& error);
// A regular file's text, parsed; a FIFO, a device or a folder is not opened.
bool loadSelectionFile(const char* path, selection& chosen, std::string& error);

#endif
