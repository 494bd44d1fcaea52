// Text from files and from the user, made safe to show as an FLTK label.
#ifndef BIVHIST_VIEWER_WINDOWS_LABELTEXT_H
#define BIVHIST_VIEWER_WINDOWS_LABELTEXT_H

#include <string>

// FLTK takes an '@' in a label for a symbol and drops the text after the
// last one ("scan@2x.tif"): doubled, it is drawn as it is.
inline std::string asLabel(const std::string& text) {
  std::string label;
  for (char c : text) label += c == '@' ? "@@" : std::string(1, c);
  return label;
}

#endif
