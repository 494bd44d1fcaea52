#include "viewer/windows/tableCells.h"

#include <FL/fl_draw.H>

void drawHeaderCell(const std::string& text, int X, int Y, int W, int H) {
  fl_push_clip(X, Y, W, H);
  fl_draw_box(FL_THIN_UP_BOX, X, Y, W, H, FL_BACKGROUND_COLOR);
  fl_color(FL_FOREGROUND_COLOR);
  // Without symbols: an '@' in a channel's name would start one and
  // take the rest of the name and the measure under it.
  fl_draw(text.c_str(), X + 2, Y, W - 4, H, FL_ALIGN_CENTER | FL_ALIGN_CLIP, 0, 0);
  fl_pop_clip();
}

void drawTextCell(const std::string& text, int colour, bool alignLeft, bool symbols, int X, int Y,
                  int W, int H) {
  fl_push_clip(X, Y, W, H);
  fl_color(FL_WHITE);
  fl_rectf(X, Y, W, H);
  int textX = X + 4;
  // The class's own colour beside its name, as the marks show it.
  if (colour > 0) {
    fl_color((Fl_Color)colour);
    fl_rectf(X + 4, Y + 5, 12, H - 10);
    textX += 16;
  }
  fl_color(FL_FOREGROUND_COLOR);
  fl_draw(text.c_str(), textX, Y, X + W - 4 - textX, H,
          (alignLeft ? FL_ALIGN_LEFT : FL_ALIGN_RIGHT) | FL_ALIGN_CLIP, 0, symbols);
  fl_color(FL_LIGHT2);
  fl_rect(X, Y, W, H);
  fl_pop_clip();
}
