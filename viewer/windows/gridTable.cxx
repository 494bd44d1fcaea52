#include "viewer/windows/gridTable.h"

#include <algorithm>

#include <FL/fl_draw.H>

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
      fl_push_clip(X, Y, W, H);
      fl_draw_box(FL_THIN_UP_BOX, X, Y, W, H, FL_BACKGROUND_COLOR);
      fl_color(FL_FOREGROUND_COLOR);
      // Without symbols: a channel's name may hold an '@'.
      fl_draw(grid.header[C].c_str(), X + 2, Y, W - 4, H, FL_ALIGN_CENTER | FL_ALIGN_CLIP, 0, 0);
      fl_pop_clip();
      return;
    case CONTEXT_CELL: {
      if (R >= (int)grid.rows.size() || C >= (int)grid.rows[R].size()) return;
      fl_push_clip(X, Y, W, H);
      fl_color(FL_WHITE);
      fl_rectf(X, Y, W, H);
      int textX = X + 4;
      if (C == 0 && grid.colours[R] > 0) {
        fl_color((Fl_Color)grid.colours[R]);
        fl_rectf(X + 4, Y + 5, 12, H - 10);
        textX += 16;
      }
      fl_color(FL_FOREGROUND_COLOR);
      fl_draw(grid.rows[R][C].c_str(), textX, Y, X + W - 4 - textX, H,
              (C == 0 ? FL_ALIGN_LEFT : FL_ALIGN_RIGHT) | FL_ALIGN_CLIP, 0, 0);
      fl_color(FL_LIGHT2);
      fl_rect(X, Y, W, H);
      fl_pop_clip();
      return;
    }
    default:
      return;
  }
}
