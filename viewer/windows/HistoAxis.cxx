// The viewer's axis widgets: ticks at round values (1, 2 or 5 times a power
// of ten) with their labels, placed where the plot draws those values. A
// horizontal axis sits below the plot, a vertical one to its left; each
// spans the viewport, and the plot lies 2 pixels inside it.
#include "host/HistoAxis.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include <FL/Fl_Scroll.H>
#include <FL/fl_draw.H>

#include "dialog/bivhist.h"
#include "view/bivHistBox.h"

HistoAxis::HistoAxis(int X, int Y, int W, int H, const char* label)
    : Fl_Widget(X, Y, W, H, label), minimum(NAN), maximum(NAN), dialog(0) {}

namespace {

const int labelFont = FL_HELVETICA;
const int largestSize = 11, smallestSize = 7;

// factor x 10^exponent, the factor 1, 2 or 5.
struct roundStep {
  double size;
  int exponent;
};

// The round step that is at least `raw`. A denormal range's share of a
// tick can come to nothing, and 10^-324 does: no step is finer than the
// smallest double, and the powers are taken in long double.
roundStep roundStepOf(double raw) {
  raw = std::max(raw, std::numeric_limits<double>::denorm_min());
  int exponent = (int)floor(log10(raw));
  long double power = powl(10, exponent);
  const double factors[] = {1, 2, 5};
  for (double f : factors)
    if ((double)(f * power) >= raw) return roundStep{(double)(f * power), exponent};
  return roundStep{(double)(10 * power), exponent + 1};
}

// The value in as many digits as it needs and no more: `exponent` is that
// of its last significant digit. Written out in full where that stays
// readable (1000000, not 1e+06), with an exponent only where it would not.
std::string labelOf(double value, int exponent) {
  if (value == 0) return "0";
  char text[64];
  int decimals = exponent < 0 ? -exponent : 0;
  if (fabs(value) < 1e16 && decimals <= 9) {
    snprintf(text, sizeof text, "%.*f", decimals, value);
    if (strchr(text, '.')) {
      char* end = text + strlen(text);
      while (end[-1] == '0') *--end = 0;
      if (end[-1] == '.') end[-1] = 0;
    }
  } else {
    int digits = (int)floor(log10(fabs(value))) - exponent + 1;
    snprintf(text, sizeof text, "%.*g", std::max(1, std::min(17, digits)), value);
  }
  return text;
}

// The exponent of the last digit of the shortest decimal that reads back as `value`.
int lastDigitOf(double value) {
  if (value == 0) return 0;
  char text[64];
  int digits = 1;
  for (; digits < 17; digits++) {
    snprintf(text, sizeof text, "%.*e", digits - 1, value);
    if (strtod(text, 0) == value) break;
  }
  return (int)floor(log10(fabs(value))) - (digits - 1);
}

struct tick {
  double along;  // from the plot's start, in pixels
  std::string label;
};

// Where the plot draws `value` on an axis: the middle of its cell. A range
// wider than the doubles go is taken at half its size, which keeps the ratio.
double placeOf(double value, double minimum, double maximum, int length, double cell) {
  const double range = maximum - minimum;
  double fraction = range > 0 ? (value - minimum) / range : 0.5;
  if (isinf(range)) fraction = (value / 2 - minimum / 2) / (maximum / 2 - minimum / 2);
  return (length - cell) * fraction + cell / 2;
}

// At most about `most` ticks at round values, each placed where the plot
// draws the value its label reads as.
std::vector<tick> ticksOf(double minimum, double maximum, int length, double cell, bool integer,
                          int most) {
  const double range = maximum - minimum;
  roundStep step;
  if (range > 0) {
    const int count = most > 1 ? most : 1;
    step = roundStepOf(isinf(range) ? (maximum / 2 - minimum / 2) / count * 2 : range / count);
    if (integer && step.size < 1) step = roundStep{1, 0};
  } else {
    step = roundStep{1, lastDigitOf(minimum)};  // the one tick reads as minimum
  }
  // Counted in steps from 0, so that no sum runs past the doubles' end.
  const double first = range > 0 ? ceil(minimum / step.size) : 0;
  std::vector<tick> ticks;
  for (int i = 0; i < (range > 0 ? 1000 : 1); i++) {
    double v = range > 0 ? (first + i) * step.size : minimum;
    if (!(v - maximum <= step.size * 1e-9)) break;  // maximum + that can overflow
    if (range > 0 && fabs(v) < step.size * 1e-9) v = 0;  // not 1e-17 for a sum of tenths
    std::string label = labelOf(v, step.exponent);
    // Where the doubles are sparser than the step, neighbours read alike.
    if (!ticks.empty() && label == ticks.back().label) continue;
    ticks.push_back(tick{placeOf(strtod(label.c_str(), 0), minimum, maximum, length, cell), label});
  }
  return ticks;
}

// Where the plot draws `value` on a log axis whose ends are logMin and
// logMax (log10 of values): its points are placed as floating data's.
double placeOfLog(double value, double logMin, double logMax, int length) {
  return (length - 1) * ((log10(value) - logMin) / (logMax - logMin)) + 0.5;
}

// A log axis's ticks: at decades, every few of them where many are in
// view; with 2 and 5 times each decade too where few are; where the axis
// spans less than a decade or two, at round values as a linear axis puts
// them, each placed by its log.
std::vector<tick> ticksOfLog(double logMin, double logMax, int length, int most) {
  std::vector<tick> ticks;
  if (!(logMin < logMax) || !isfinite(logMin) || !isfinite(logMax)) return ticks;
  const int count = most > 1 ? most : 1;
  const double first = ceil(logMin), last = floor(logMax);
  const double decades = last - first + 1;
  auto add = [&](double value, int exponent) {
    const std::string label = labelOf(value, exponent);
    const double read = strtod(label.c_str(), 0);
    if (!(read > 0) || (!ticks.empty() && label == ticks.back().label)) return;
    ticks.push_back(tick{placeOfLog(read, logMin, logMax, length), label});
  };
  if (decades >= 2) {
    const double every = std::max(1.0, roundStepOf(decades / count).size);
    const bool between = decades * 3 <= count && every == 1;
    for (double k = ceil(floor(logMin) / every) * every; k <= last; k += every) {
      const long double power = powl(10, k);
      for (double f : {1.0, 2.0, 5.0}) {
        if (f > 1 && !between) break;
        const double v = (double)(f * power);
        if (v > 0 && isfinite(v) && log10(v) >= logMin - 1e-9 && log10(v) <= logMax + 1e-9)
          add(v, (int)k);
      }
    }
    return ticks;
  }
  const double low = pow(10, logMin), high = pow(10, logMax);
  const roundStep step = roundStepOf((high - low) / count);
  for (double i = ceil(low / step.size); i * step.size <= high * (1 + 1e-12) && ticks.size() < 1000; i++)
    add(i * step.size, step.exponent);
  return ticks;
}

// The first and last pixel of the axis that show the plot, and where its
// labels must end: the viewport's frame is 2 pixels wide, and a scrollbar
// across the axis's way hides what lies level with it. The viewport decides
// on its scrollbars as it draws; the dialog's window draws the axes again
// when it changes its mind.
void shownSpan(const HistoAxis& axis, bool horizontal, int& first, int& last, int& labelEnd) {
  const int start = horizontal ? axis.x() : axis.y();
  labelEnd = start + (horizontal ? axis.w() : axis.h());
  first = start + 2, last = labelEnd - 3;
  const Fl_Scroll* viewport = axis.dialog ? axis.dialog->scroll : 0;
  if (!viewport) return;
  const Fl_Scrollbar& across = horizontal ? viewport->scrollbar : viewport->hscrollbar;
  if (!across.visible()) return;
  labelEnd = horizontal ? across.x() : across.y();
  last = labelEnd - 1;
}

double widestLabel(const std::vector<tick>& ticks) {
  double widest = 0;
  for (const tick& t : ticks) widest = std::max(widest, fl_width(t.label.c_str()));
  return widest;
}

// Horizontal labels must not run into each other.
bool labelsApart(const std::vector<tick>& ticks) {
  const double room = widestLabel(ticks) + 6;
  for (size_t i = 1; i < ticks.size(); i++)
    if (ticks[i].along - ticks[i - 1].along < room) return false;
  return true;
}

}  // namespace

void HistoAxis::draw() {
  draw_box();
  // NaN until the first compute: there is no range to show yet.
  if (!isfinite(minimum) || !isfinite(maximum)) return;
  const bool horizontal = w() >= h();
  // The ticks follow the plot where it lies: zoomed, it runs past the axis
  // both ways and the axis shows the part in the viewport. Without one it
  // lies 2 pixels inside the axis.
  const bivHistBox* plot = dialog ? dialog->histoBox : 0;
  // A plot without points has ranges of 0 to 0 from the host, which no
  // pixel holds: a "0" would read as its data.
  if (plot && plot->points.empty()) return;
  const int start = plot ? (horizontal ? plot->x() : plot->y()) : (horizontal ? x() : y()) + 2;
  const int length = plot ? (horizontal ? plot->w() : plot->h()) : (horizontal ? w() : h()) - 4;
  const bool logScale = plot && (horizontal ? plot->logX : plot->logY);
  const double range = maximum - minimum;
  // Integer data are drawn in cells a data unit wide (or tall), one for each
  // of the range + 1 values; a tick marks the middle of its value's cell.
  // Floating data whose ends are whole (0 to 1) are not: the plot says which.
  const bool wholeEnds = floor(minimum) == minimum && floor(maximum) == maximum;
  const bool integer = (plot ? plot->isInteger : wholeEnds) && range >= 1;
  const double cell = integer ? length / (range + 1) : 1;
  fl_color(FL_FOREGROUND_COLOR);
  const int edge = horizontal ? y() + 3 : x() + w() - 4;
  if (horizontal) fl_line(x() + 2, edge, x() + w() - 3, edge);
  else fl_line(edge, y() + 2, edge, y() + h() - 3);

  // Labels show whole: fewer ticks where they would overlap along the
  // axis, a smaller font where they would be wider than a vertical axis.
  int most = length / (horizontal ? 70 : 35);
  fl_font(labelFont, largestSize);
  const double logMin = logScale ? (horizontal ? plot->logMinX : plot->logMinY) : 0;
  const double logMax = logScale ? (horizontal ? plot->logMaxX : plot->logMaxY) : 0;
  auto ticksFor = [&](int most) {
    return logScale ? ticksOfLog(logMin, logMax, length, most)
                    : ticksOf(minimum, maximum, length, cell, integer, most);
  };
  std::vector<tick> ticks = ticksFor(most);
  if (horizontal) {
    while (most > 1 && !labelsApart(ticks)) ticks = ticksFor(most /= 2);
  } else {
    for (int size = largestSize - 1; size >= smallestSize && widestLabel(ticks) > w() - 9; size--)
      fl_font(labelFont, size);
  }

  int first, last, labelEnd;
  shownSpan(*this, horizontal, first, last, labelEnd);
  for (const tick& t : ticks) {
    if (!(t.along > -1e9 && t.along < 1e9)) continue;
    const char* text = t.label.c_str();
    const int width = (int)ceil(fl_width(text));
    // The nearest pixel, a half going back toward the cell's start: the
    // pointer there reads the label to within a pixel (a row reads as its
    // bottom edge), and floating data's ends stay on the plot.
    if (horizontal) {
      int px = start + (int)ceil(t.along - 0.5);
      if (px < first || px > last) continue;
      fl_line(px, edge, px, edge + 4);
      int left = std::max(x(), std::min(px - width / 2, labelEnd - width));
      fl_draw(text, left, edge + 5, width, 14, FL_ALIGN_CENTER | FL_ALIGN_TOP);
    } else {
      // The plot's y grows downwards: the cell's middle is `along` above its bottom.
      int py = start + (int)ceil(length - t.along - 0.5);
      if (py < first || py > last) continue;
      fl_line(edge - 4, py, edge, py);
      int top = std::max(y(), std::min(py - 7, labelEnd - 14));
      fl_draw(text, x(), top, w() - 9, 14, FL_ALIGN_RIGHT);
    }
  }
}
