// Speed is only ever reported as a ratio against a baseline measured in the
// same run: each benchmark file declares the pairs it compares.
#ifndef BIVHIST_BENCH_RATIOREPORTER_H
#define BIVHIST_BENCH_RATIOREPORTER_H

// Reports the median time of `measured` over that of `baseline`, with `what`
// saying what the ratio means.
bool declareRatio(const char* measured, const char* baseline, const char* what);

#endif
