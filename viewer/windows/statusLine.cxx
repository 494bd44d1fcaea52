/*
 * Each draw measures the label as it would wrap in the box and, if it is too big, shortens it word
 * by word. draw() takes the result from shownText(), which tries each length with fits().
 */
#include "viewer/windows/statusLine.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

// The room Fl_Widget::draw_label gives a label aligned to a side.
static const int labelMargin = 3;

bool statusLine::fits(const std::string& text) const {
  int W = w() - Fl::box_dw(box()) - 2 * labelMargin, H = 0;
  fl_font(labelfont(), labelsize());
  // W goes in as the wrapping width and comes back as the width used, larger when a single word is
  // too wide.
  fl_measure(text.c_str(), W, H);
  return W <= w() - Fl::box_dw(box()) - 2 * labelMargin && H <= h() - Fl::box_dh(box());
}

std::string statusLine::shownText() const {
  const std::string whole = label() ? label() : "";
  if (fits(whole)) return whole;
  // The longest run of whole words that fits with the ellipsis after it.
  static const char* const ellipsis = "\xe2\x80\xa6";
  // Stays 0 when not even the first word fits, which leaves the ellipsis alone.
  size_t good = 0;
  for (size_t end = whole.find(' '); end != std::string::npos; end = whole.find(' ', end + 1)) {
    if (!fits(whole.substr(0, end) + ellipsis)) break;
    good = end;
  }
  return whole.substr(0, good) + ellipsis;
}

void statusLine::draw() {
  draw_box();
  const std::string shown = shownText();
  const bool cut = label() && shown != label();
  // The tooltip is set again only when the cut or the label changed. It points into tooltipText,
  // so that member must hold the text.
  if (cut != !tooltipText.empty() || (cut && tooltipText != label())) {
    tooltipText = cut ? label() : "";
    tooltip(cut ? tooltipText.c_str() : 0);
  }
  fl_font(labelfont(), labelsize());
  fl_color(active_r() ? labelcolor() : fl_inactive(labelcolor()));
  const int X = x() + Fl::box_dx(box()) + labelMargin, Y = y() + Fl::box_dy(box());
  fl_draw(shown.c_str(), X, Y, w() - Fl::box_dw(box()) - 2 * labelMargin, h() - Fl::box_dh(box()),
          align());
}
