// A table of text cells with a header row, drawn cell by cell as it
// scrolls: the figures of the statistics window, each row's class colour
// beside its name.
#ifndef BIVHIST_VIEWER_GRIDTABLE_H
#define BIVHIST_VIEWER_GRIDTABLE_H

#include <string>

#include <FL/Fl_Table.H>

#include "viewer/store/figureTables.h"

class gridTable : public Fl_Table {
public:
  textGrid grid;

  gridTable(int X, int Y, int W, int H, const char* L = 0);
  // Shows `g`, its columns as wide as their header or cells need.
  void showGrid(const textGrid& g);

protected:
  void draw_cell(TableContext context, int R, int C, int X, int Y, int W, int H);
};

#endif
