// Neumaier's compensated summation: a sum of doubles that keeps, beside
// its rounded value, what each addition's rounding lost, so that 10^8
// values add up as if in twice the precision.
#ifndef BIVHIST_VIEWER_STORE_COMPENSATEDSUM_H
#define BIVHIST_VIEWER_STORE_COMPENSATEDSUM_H

#include <math.h>

// The sum in s[0], what its rounding lost in s[1]; s[0] + s[1] is the sum.
inline void addCompensated(double* s, double x) {
  const double t = s[0] + x;
  s[1] += fabs(s[0]) >= fabs(x) ? (s[0] - t) + x : (x - t) + s[0];
  s[0] = t;
}

#endif
