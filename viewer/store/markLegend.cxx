/*
 * Names overlay values and lists those that have pixels, in rising order of value.
 */
#include "viewer/store/markLegend.h"

#include "viewer/store/markMixer.h"

std::string markColourName(unsigned char v) {
  static const char* const names[] = {"red", "green", "yellow", "blue", "magenta", "cyan"};
  return v >= 1 && v <= 6 ? names[v - 1] : "colour " + std::to_string(v);
}

std::string marksLegendOf(const size_t* counts) {
  std::string legend;
  // isMark() also drops 56, so erased pixels do not show up as "colour 56".
  for (int v = 1; v < 256; v++)
    if (isMark((unsigned char)v) && counts[v])
      legend += (legend.empty() ? "" : ", ") + std::to_string(v) + " " +
                markColourName((unsigned char)v);
  return legend.empty() ? "no marks" : legend;
}
