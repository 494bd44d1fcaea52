#include "viewer/windows/statisticsTable.h"

#include <stdio.h>

#include <algorithm>

#include <FL/fl_draw.H>

#include "viewer/windows/tableCells.h"

namespace {

const int fixedColumns = 3;  // class, pixels, share
const char* const measures[4] = {"mean", "sd", "min", "max"};

// Digits in threes: counts run to 10^8 pixels.
std::string withSeparators(long long n) {
  std::string digits = std::to_string(n), text;
  for (size_t i = 0; i < digits.size(); i++) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

// Seven significant digits: the table is read, the CSV keeps them all.
std::string shortNumber(double v) {
  char text[32];
  snprintf(text, sizeof text, "%.7g", v);
  return text;
}

}  // namespace

statisticsTable::statisticsTable(int X, int Y, int W, int H, const char* L)
    : Fl_Table(X, Y, W, H, L), statistics(0), image(0) {
  col_header(1);
  col_header_height(36);
  row_height_all(22);
  col_resize(1);
  end();
}

void statisticsTable::showStatistics(const markStatistics& s, const channelImage& im) {
  statistics = &s, image = &im;
  classes = s.classesUsed();
  if (s.noDataPixels() > 0) classes.push_back(noDataRow);
  rows((int)classes.size());
  cols(fixedColumns + 4 * im.channelCount());
  col_width(0, 100);
  col_width(1, 90);
  col_width(2, 60);
  // Wide enough for the channel's label in the header, which a file's
  // own page names make longer than any number.
  fl_font(FL_HELVETICA, 12);
  for (int c = fixedColumns; c < cols(); c++) {
    const std::string label = statisticsChannelLabel(im, (c - fixedColumns) / 4);
    col_width(c, std::max(80, (int)fl_width(label.c_str()) + 12));
  }
  redraw();
}

std::string statisticsTable::headerText(int col) const {
  if (col < fixedColumns) return col == 0 ? "Class" : col == 1 ? "Pixels" : "Share";
  const int channel = (col - fixedColumns) / 4;
  return statisticsChannelLabel(*image, channel) + "\n" + measures[(col - fixedColumns) % 4];
}

std::string statisticsTable::cellText(int row, int col) const {
  const int value = classes[row];
  if (value == noDataRow) {
    // Its pixels are what the shares leave out, and hold no value to tell.
    if (col == 0) return "No data";
    return col == 1 ? withSeparators(statistics->noDataPixels()) : "-";
  }
  const long long pixels = statistics->pixelsWithData(value), total = statistics->dataPixels();
  if (col == 0) return markClassName(value);
  if (col == 1) return withSeparators(pixels);
  if (col == 2) {
    if (total == 0) return "-";
    char share[32];
    snprintf(share, sizeof share, "%.1f %%", 100.0 * pixels / total);
    return share;
  }
  const channelSummary s = statistics->summary(*image, value, (col - fixedColumns) / 4);
  // A class without a measured value in the channel: nothing to tell.
  if (s.count == 0) return "-";
  const double shown[4] = {s.mean, s.sd, s.low, s.high};
  return shortNumber(shown[(col - fixedColumns) % 4]);
}

void statisticsTable::draw_cell(TableContext context, int R, int C, int X, int Y, int W, int H) {
  switch (context) {
    case CONTEXT_STARTPAGE:
      fl_font(FL_HELVETICA, 12);
      return;
    case CONTEXT_COL_HEADER:
      drawHeaderCell(headerText(C), X, Y, W, H);
      return;
    case CONTEXT_CELL:
      drawTextCell(cellText(R, C), C == 0 && classes[R] > 0 ? classes[R] : 0, C == 0, true, X, Y, W, H);
      return;
    default:
      return;
  }
}
