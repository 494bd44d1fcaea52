// The line under the image: its text wraps at blanks onto as many lines as
// the box holds, so that a message stays whole in a narrow window. A text
// longer than that (a path or a typed channel of a hundred characters, the
// values of a stack of many pages) ends at the last word that fits, with an
// ellipsis, and the tooltip holds it whole.
#ifndef BIVHIST_VIEWER_STATUSLINE_H
#define BIVHIST_VIEWER_STATUSLINE_H

#include <string>

#include <FL/Fl_Box.H>

class statusLine : public Fl_Box {
public:
  statusLine(int X, int Y, int W, int H) : Fl_Box(X, Y, W, H) {}
  void draw();
  // What draw() shows of the label: all of it, or the words that fit and
  // an ellipsis.
  std::string shownText() const;

private:
  std::string tooltipText;  // the whole label while it is cut
  bool fits(const std::string& text) const;
};

#endif
