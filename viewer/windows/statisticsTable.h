// The table of the statistics of the marks: a row a class, with its colour,
// pixel count and share of the pixels with data, then each channel's mean,
// standard deviation, minimum and maximum, drawn cell by cell as the table
// scrolls; and a last row of the pixels without data, if any.
#ifndef BIVHIST_VIEWER_STATISTICSTABLE_H
#define BIVHIST_VIEWER_STATISTICSTABLE_H

#include <string>
#include <vector>

#include <FL/Fl_Table.H>

#include "viewer/store/channelImage.h"
#include "viewer/store/markStatistics.h"

class statisticsTable : public Fl_Table {
public:
  const markStatistics* statistics;
  const channelImage* image;
  std::vector<int> classes;  // the class of each row, or noDataRow
  static constexpr int noDataRow = -1;

  statisticsTable(int X, int Y, int W, int H, const char* L = 0);
  // The rows and columns of `s`, as update() left them for `im`.
  void showStatistics(const markStatistics& s, const channelImage& im);
  // What a cell or a column's header says.
  std::string cellText(int row, int col) const;
  std::string headerText(int col) const;

protected:
  void draw_cell(TableContext context, int R, int C, int X, int Y, int W, int H);
};

#endif
