// Two-band TIFFs as a satellite scene gives them, written for the open
// benchmarks: clustered values, 8 megapixels or BIVHIST_BENCH_MP of them,
// in the temporary folder, removed when the process ends.
#ifndef BIVHIST_BENCH_OPENFILES_H
#define BIVHIST_BENCH_OPENFILES_H

#include <string>

enum openFileKind {
  SIXTEEN_BIT,          // 16-bit, the two bands interleaved, uncoded strips of 16 rows
  FLOATING,             // the same in 32-bit floats
  SIXTEEN_BIT_DEFLATE,  // 16-bit, deflated 512 x 512 tiles with the predictor
};

// The side of the square image: sqrt of BIVHIST_BENCH_MP megapixels, 8 by default.
int openBenchSide();
const char* openFileName(openFileKind kind);
// Written on the first call for a kind.
const std::string& openFilePath(openFileKind kind);

#endif
