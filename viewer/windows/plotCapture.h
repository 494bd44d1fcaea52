// The plot as the dialog's window shows it, for export: the Y axis beside
// the part of the viewport that shows the plot, the X axis below them, each
// axis titled with its channel, and the colour bar when the shading shows
// one. The viewport's scrollbars are no part of the plot and are left out.
#ifndef BIVHIST_VIEWER_PLOTCAPTURE_H
#define BIVHIST_VIEWER_PLOTCAPTURE_H

#include <string>
#include <vector>

class bivhist;
class channelImage;

// Window pixels placed in the picture: its columns and rows, in order, are
// the window's `columns` and `rows`, from (left, top) of the picture.
struct windowBand {
  int left, top;
  std::vector<int> columns, rows;
};

// Where each part of the picture comes from: the plot with its axes, then
// the colour bar (no rows when it is hidden), and the titles' margins:
// the Y title's column at the left, the X title's row below the X axis.
struct plotLayout {
  windowBand plot, colourBar;
  int width, height;
  int yTitleX, yTitleY, yTitleW, yTitleH;
  int xTitleX, xTitleY, xTitleW, xTitleH;
};

void layoutPlot(const bivhist* dialog, plotLayout& layout);

// The axes' titles where the layout puts them, in the picture's
// coordinates, each on one line in the largest size that fits.
void drawPlotTitles(const plotLayout& layout, const std::string& xTitle, const std::string& yTitle);

// What an axis of `channel` is titled: its name, its unit and its number.
std::string axisTitle(const channelImage& image, int channel);

// The picture, `rgb` w x h pixels of 3 bytes each, row after row. The
// pixels are those the screen shows where it shows the whole plot; where
// another window covers it or it lies partly off the screen, the window's
// widgets draw it afresh into a picture of their own. False when the
// window is not shown.
bool capturePlot(bivhist* dialog, const std::string& xTitle, const std::string& yTitle, int& w,
                 int& h, std::vector<unsigned char>& rgb);

#endif
