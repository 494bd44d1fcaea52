// The names of the marks, as a mask's legend gives them.
#ifndef BIVHIST_VIEWER_STORE_MARKLEGEND_H
#define BIVHIST_VIEWER_STORE_MARKLEGEND_H

#include <stddef.h>

#include <string>

// "red" for 1, as the dialog's colour menu names its paints; "colour 9" for
// a value it has no paint for.
std::string markColourName(unsigned char v);
// "1 red, 4 blue": the mark values of which `counts` (256, by overlay
// value) has pixels; "no marks".
std::string marksLegendOf(const size_t* counts);

#endif
