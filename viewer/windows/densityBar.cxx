#include "viewer/windows/densityBar.h"

#include <limits.h>
#include <math.h>
#include <stdint.h>

#include <algorithm>
#include <string>
#include <vector>

#include <FL/fl_draw.H>

#include "dialog/bivhist.h"
#include "view/bivHistBox.h"
#include "view/densityScale.h"

densityBar::densityBar(int X, int Y, int W, int H, const char* label)
    : Fl_Widget(X, Y, W, H, label), dialog(0) {}

namespace {

const int captionWidth = 100, rightMargin = 14, rampHeight = 10;

// 12,345 as the dialog's counts write it.
std::string withThousands(uint32_t value) {
  std::string digits = std::to_string(value), text;
  for (size_t i = 0; i < digits.size(); i++) {
    if (i && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

struct mark {
  uint32_t count;
  int at;  // pixels along the ramp
};

int labelWidth(uint32_t count) { return (int)ceil(fl_width(withThousands(count).c_str())); }

// 1, 10, 100 ... up to the maximum, and the maximum itself. The maximum's
// label is kept inside the bar's right edge, which can pull it left of its
// mark; a power of ten whose label would run into it, or into the power
// before, gives way: past a million at one pixel the powers stand closer
// than their labels are wide.
std::vector<mark> marksOf(uint32_t maximum, int length) {
  std::vector<mark> marks;
  const double logMaximum = log((double)maximum);
  auto along = [&](uint32_t count) {
    return maximum > 1 ? (int)lround(log((double)count) / logMaximum * (length - 1)) : length - 1;
  };
  const int gap = 4;
  const int maximumLeft = std::min(along(maximum) - labelWidth(maximum) / 2,
                                   length + rightMargin - labelWidth(maximum) - 1);
  int previousRight = INT_MIN / 2;
  for (uint64_t v = 1; v < maximum; v *= 10) {
    const int at = along((uint32_t)v), width = labelWidth((uint32_t)v);
    const int left = at - width / 2, right = left + width;
    if (left < previousRight + gap || right + gap > maximumLeft) continue;
    marks.push_back(mark{(uint32_t)v, at});
    previousRight = right;
  }
  marks.push_back(mark{maximum, along(maximum)});
  return marks;
}

}  // namespace

// Blank until the plot has been drawn shaded: there are no counts to tell.
void densityBar::draw() {
  draw_box();
  const bivHistBox* plot = dialog ? dialog->histoBox : 0;
  const uint32_t maximum = plot ? plot->densityMaximum : 0;
  if (maximum == 0) return;
  const densityScale scale(maximum);
  const int left = x() + captionWidth, top = y() + 3;
  const int length = w() - captionWidth - rightMargin;

  fl_font(FL_HELVETICA, 11);
  fl_color(FL_FOREGROUND_COLOR);
  fl_draw("Points per pixel", x() + 4, y(), captionWidth - 8, 15, FL_ALIGN_LEFT);
  fl_draw("(log scale)", x() + 4, y() + 14, captionWidth - 8, 15, FL_ALIGN_LEFT);

  // Each column the shade of the count it stands for, so a small maximum
  // shows the few greys it has.
  for (int i = 0; i < length; i++) {
    const double fraction = length > 1 ? (double)i / (length - 1) : 1;
    const uint32_t count = (uint32_t)lround(pow((double)maximum, fraction));
    unsigned char rgb[3];
    scale.shade(count, rgb);
    fl_color(rgb[0], rgb[1], rgb[2]);
    fl_yxline(left + i, top, top + rampHeight - 1);
  }
  fl_color(FL_FOREGROUND_COLOR);
  fl_rect(left - 1, top - 1, length + 2, rampHeight + 2);

  fl_font(FL_HELVETICA, 10);
  for (const mark& m : marksOf(maximum, length)) {
    const int px = left + m.at;
    fl_yxline(px, top + rampHeight, top + rampHeight + 2);
    const std::string text = withThousands(m.count);
    const int width = (int)ceil(fl_width(text.c_str()));
    const int textLeft = std::min(px - width / 2, x() + w() - width - 1);
    fl_draw(text.c_str(), textLeft, top + rampHeight + 2, width, 12, FL_ALIGN_CENTER | FL_ALIGN_TOP);
  }
}
