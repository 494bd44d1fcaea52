// The plot following the marks that an undo, a clear or marks opened
// changed: their points take their colours again without a compute, so the
// plot keeps its zoom and its scroll, and only where they lie is drawn again.
#ifndef BIVHIST_VIEWER_PLOTMARKS_H
#define BIVHIST_VIEWER_PLOTMARKS_H

#include "viewer/store/marksListener.h"

class bivhist;
class bivHistBox;
class pixelPoints;
class viewerIO;
struct recolouredPoints;

// The points of `change`'s pixels recoloured, each plot on the channels it
// shows, found through `map` where it is given and fits the plot; with
// Density on, the plot drawn again as at the end of its own stroke. A plot
// that is not of io's image is computed again.
void plotChangedMarks(bivhist* dialog, viewerIO& io, const marksChange& change, pixelPoints* map = 0);
// Whether the plot's pixel numbers are those of io's image.
bool plotFitsImage(const bivHistBox& plot, const viewerIO& io);
// What plotChangedMarks shows of the points it recoloured.
void showRecoloured(bivHistBox* plot, const recolouredPoints& recoloured);
// The same for what io.marks.remarked holds, which it takes.
void plotChangedMarks(bivhist* dialog, viewerIO& io);

// The part of the viewport where points within the box of `where` lie
// drawn again at the next flush.
void redrawPointsWhere(bivHistBox* plot, const recolouredPoints& where);

#endif
