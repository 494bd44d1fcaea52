// The plot as a page of a vector file: the points' picture as the export
// captures it, shown only over the viewport and the colour bar, the
// overlays held back from it; the axes, their titles and the overlays
// (line, thresholds, ellipses, histograms) drawn again through a
// figureRecorder as marks, in the picture's coordinates.
#ifndef BIVHIST_VIEWER_WINDOWS_PLOTPAGE_H
#define BIVHIST_VIEWER_WINDOWS_PLOTPAGE_H

#include <string>
#include <vector>

#include "viewer/files/figurePage.h"

class bivhist;
class plotFigures;

// False when the window is not shown. `figures` may be null.
bool composePlotPage(bivhist* dialog, plotFigures* figures, const std::string& xTitle,
                     const std::string& yTitle, int& w, int& h, std::vector<unsigned char>& rgb,
                     figurePage& page);

#endif
