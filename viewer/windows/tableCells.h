// How the statistics window's tables draw a cell: a header's text on a
// raised box, a cell's text on white with, in the first column, its
// class's colour beside the name.
#ifndef BIVHIST_VIEWER_TABLECELLS_H
#define BIVHIST_VIEWER_TABLECELLS_H

#include <string>

void drawHeaderCell(const std::string& text, int X, int Y, int W, int H);
// `colour` an FLTK colour index drawn as a swatch before the text; 0 for
// none. With `symbols`, an '@' starts one of FLTK's symbols; text that
// holds a file's names draws without.
void drawTextCell(const std::string& text, int colour, bool alignLeft, bool symbols, int X, int Y,
                  int W, int H);

#endif
