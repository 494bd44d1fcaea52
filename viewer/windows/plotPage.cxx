/*
 * Splits the plot into a raster picture of its points and a list of vector marks for everything
 * drawn round and over them. The picture is captured first with the figures withheld, then blanked
 * outside the viewport and the colour bar. The axes and figures are then drawn through a recorder
 * in window coordinates and mapped to the picture's coordinates, while the titles are laid out in
 * those coordinates already. The mapping depends on the layout, so the layout is taken before
 * anything is recorded.
 */
#include "viewer/windows/plotPage.h"

#include <math.h>

#include <algorithm>

#include <FL/Fl.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include "dialog/bivhist.h"
#include "host/HistoAxis.h"
#include "view/bivHistBox.h"
#include "viewer/windows/figureRecorder.h"
#include "viewer/windows/plotCapture.h"
#include "viewer/windows/plotFigures.h"

namespace {

// Where a window coordinate falls along a band: the band's place of its
// pixel, and the fraction within it; one in a gap the band leaves out (a
// scrollbar) at the gap's end.
double alongBand(const std::vector<int>& span, int start, double v) {
  // The span must ascend, as the search is binary. With start 5 and span {10, 11, 12, 20, 21},
  // 11.25 gives 6.25, 15 falls in the gap and gives 8, and 23.5 lies past the end and gives 11.5.
  if (span.empty()) return start;
  const double pixel = floor(v);
  // Held to a billion either way before the cast, since converting a double outside int's range is
  // undefined.
  const size_t i = std::lower_bound(span.begin(), span.end(), (int)std::max(-1e9, std::min(1e9, pixel))) - span.begin();
  if (i < span.size() && span[i] == pixel) return start + i + (v - pixel);
  if (i == span.size()) return start + span.size() + std::max(0.0, v - (span.back() + 1));
  return start + i;
}

// Keeps a reference, so the layout that owns the band must outlive it. A rectangle is mapped by
// its two corners, so one that spans a gap comes out narrower by the gap's width.
struct bandMapping {
  const windowBand& band;
  double x(double v) const { return alongBand(band.columns, band.left, v); }
  double y(double v) const { return alongBand(band.rows, band.top, v); }
  figureRectangle rectangle(double x0, double y0, double w, double h) const {
    const double left = x(x0), top = y(y0);
    return figureRectangle{left, top, x(x0 + w) - left, y(y0 + h) - top};
  }
};

// For a line or a text the second pair is mapped as a point; for the other kinds it is a width and
// a height, which would come out wrong if mapped as a position. The clip is a rectangle for
// either.
void mapMark(const bandMapping& m, figureMark& mark) {
  if (mark.what == figureMark::LINE || mark.what == figureMark::TEXT) {
    mark.x0 = m.x(mark.x0), mark.y0 = m.y(mark.y0), mark.x1 = m.x(mark.x1), mark.y1 = m.y(mark.y1);
  } else {
    const figureRectangle r = m.rectangle(mark.x0, mark.y0, mark.x1, mark.y1);
    mark.x0 = r.x, mark.y0 = r.y, mark.x1 = r.w, mark.y1 = r.h;
  }
  if (mark.clipped) mark.clip = m.rectangle(mark.clip.x, mark.clip.y, mark.clip.w, mark.clip.h);
}

// The picture outside the rectangles in the background's colour: the
// axes and titles are the marks' alone.
void blankOutside(const std::vector<figureRectangle>& shown, const unsigned char* background, int w,
                  int h, std::vector<unsigned char>& rgb) {
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      // Right and bottom edges are exclusive, so a rectangle from 60 of width 460 keeps columns 60
      // to 519.
      bool inside = false;
      for (const figureRectangle& r : shown)
        inside = inside || (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h);
      if (inside) continue;
      unsigned char* p = &rgb[((size_t)y * w + x) * 3];
      p[0] = background[0], p[1] = background[1], p[2] = background[2];
    }
}

}  // namespace

bool composePlotPage(bivhist* dialog, plotFigures* figures, const std::string& xTitle,
                     const std::string& yTitle, int& w, int& h, std::vector<unsigned char>& rgb,
                     figurePage& page) {
  Fl_Window* window = dialog->window;
  if (!window->shown()) return false;
  // The points alone in the picture; the screen shows the figures again after.
  if (figures) {
    figures->withheld = true;
    if (dialog->histoBox) dialog->histoBox->redraw();
  }
  // Empty titles here, because the real ones are added below as marks.
  const bool captured = capturePlot(dialog, "", "", w, h, rgb);
  if (figures) {
    figures->withheld = false;
    if (dialog->histoBox) dialog->histoBox->redraw();
  }
  // Tested only after the figures are released, so that a failed capture does not leave them
  // withheld on the screen. Until here the page is untouched.
  if (!captured) return false;
  plotLayout layout;
  layoutPlot(dialog, layout);
  const bandMapping plot = {layout.plot};
  page.marks.clear();
  page.pictureShown.clear();
  Fl::get_color(window->color(), page.background[0], page.background[1], page.background[2]);
  // The viewport, frame and all, and the colour bar.
  const Fl_Scroll* viewport = dialog->scroll;
  const double left = plot.x(viewport->x());
  // With the viewport's left edge at 60 and a plot band of 500 columns from 20, the width is 20 +
  // 500 - 60 = 460.
  page.pictureShown.push_back(
      figureRectangle{left, 0, layout.plot.left + layout.plot.columns.size() - left, (double)layout.yTitleH});
  if (!layout.colourBar.rows.empty())
    page.pictureShown.push_back(figureRectangle{(double)layout.colourBar.left, (double)layout.colourBar.top,
                                                (double)layout.colourBar.columns.size(),
                                                (double)layout.colourBar.rows.size()});
  blankOutside(page.pictureShown, page.background, w, h, rgb);
  // The axes are drawn outside FLTK's own drawing pass, so the window has to be made current
  // first.
  window->make_current();
  {
    figureRecorder recorder;
    dialog->xAxis->draw();
    dialog->yAxis->draw();
    if (figures) figures->draw(dialog);
    recorder.stop();
    for (figureMark& m : recorder.marks) mapMark(plot, m);
    page.marks = recorder.marks;
  }
  {
    // A second recorder keeps the titles apart from the marks mapped above; mapping them too would
    // shift them.
    figureRecorder recorder;
    drawPlotTitles(layout, xTitle, yTitle);
    recorder.stop();
    page.marks.insert(page.marks.end(), recorder.marks.begin(), recorder.marks.end());
  }
  return true;
}
