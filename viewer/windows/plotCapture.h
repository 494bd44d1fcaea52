// The plot as the dialog's window draws it, for export: the Y axis, the
// viewport, the X axis and the strip below it that holds the colour bar.
#ifndef BIVHIST_VIEWER_PLOTCAPTURE_H
#define BIVHIST_VIEWER_PLOTCAPTURE_H

#include <vector>

class bivhist;

// The rectangle captured, in the dialog window's coordinates.
void plotRectangle(const bivhist* dialog, int& x, int& y, int& w, int& h);

// Draws the window's widgets over that rectangle into a picture of their
// own and reads it back, so that a window that is covered, or partly off
// the screen, gives what it would show. `rgb` gets w x h pixels, 3 bytes
// each, row after row. False when the window is not shown.
bool capturePlot(bivhist* dialog, int& w, int& h, std::vector<unsigned char>& rgb);

#endif
