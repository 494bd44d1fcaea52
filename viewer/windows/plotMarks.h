// The plot following the marks that an undo, a clear or marks opened
// changed: their points take their colours again without a compute, so the
// plot keeps its zoom and its scroll, and only where they lie is drawn again.
#ifndef BIVHIST_VIEWER_PLOTMARKS_H
#define BIVHIST_VIEWER_PLOTMARKS_H

class bivhist;
class bivHistBox;
class viewerIO;
struct recolouredPoints;

// Takes io.remarked. A plot that is not of io's image is computed again.
void plotChangedMarks(bivhist* dialog, viewerIO& io);

// The part of the viewport where points within the box of `where` lie
// drawn again at the next flush.
void redrawPointsWhere(bivHistBox* plot, const recolouredPoints& where);

#endif
