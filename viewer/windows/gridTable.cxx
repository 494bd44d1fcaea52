/*
 * Shows a textGrid as a scrolling table. showGrid keeps a copy of the grid and sizes rows and
 * columns from it; draw_cell reads that copy whenever the toolkit asks for a cell, so the caller's
 * grid need not outlive the call.
 */
#include "viewer/windows/gridTable.h"

#include <algorithm>

#include <FL/fl_draw.H>

#include "viewer/windows/tableCells.h"

gridTable::gridTable(int X, int Y, int W, int H, const char* L) : Fl_Table(X, Y, W, H, L) {
  col_header(1);
  col_header_height(22);
  row_height_all(22);
  col_resize(1);
  end();
}

void gridTable::showGrid(const textGrid& g) {
  grid = g;
  rows((int)grid.rows.size());
  cols((int)grid.header.size());
  fl_font(FL_HELVETICA, 12);
  for (int c = 0; c < cols(); c++) {
    // Measured in the font set above. A first-column text 100 pixels wide gets 100 + 16 + 12 =
    // 128; widths stay within 60 to 400.
    int w = (int)fl_width(grid.header[c].c_str());
    for (const auto& row : grid.rows) w = std::max(w, (int)fl_width(row[c].c_str()) + (c == 0 ? 16 : 0));
    col_width(c, std::min(400, std::max(60, w + 12)));
  }
  redraw();
}

void gridTable::draw_cell(TableContext context, int R, int C, int X, int Y, int W, int H) {
  switch (context) {
    case CONTEXT_STARTPAGE:
      fl_font(FL_HELVETICA, 12);
      return;
    case CONTEXT_COL_HEADER:
      drawHeaderCell(grid.header[C], X, Y, W, H);
      return;
    case CONTEXT_CELL:
      if (R >= (int)grid.rows.size() || C >= (int)grid.rows[R].size()) return;
      // The cells can hold a file's channel names: drawn without symbols.
      drawTextCell(grid.rows[R][C], C == 0 ? grid.colours[R] : 0, C == 0, false, X, Y, W, H);
      return;
    default:
      return;
  }
}
