// A synthetic remote-sensing scene of two bands, written as a TIFF the way
// a band stack comes from a GIS: a small lake, fields of four kinds of
// cover in blocks, and a tenth of the pixels mixed anywhere. In the plot the
// lake is the densest cluster, the one the brush figures paint over.
#ifndef BIVHIST_BENCH_SCALESCENE_H
#define BIVHIST_BENCH_SCALESCENE_H

#include <string>

// Where a cluster sits and how far it spreads, as fractions of the bands'
// ranges; valueOf maps a fraction to a sample.
struct sceneCluster {
  double x, y, spreadX, spreadY;
};
extern const sceneCluster lake;    // the densest: a fiftieth of the pixels
extern const sceneCluster meadow;  // a sparse one, which the undo figure paints

// The sample a fraction of a band's range stands for: 500 to 10000 for
// 16-bit (reflectance times 10^4), 0.05 to 0.95 for float.
double valueOf(double fraction, bool floating);

// A side x side contiguous two-sample TIFF, 16-bit unsigned or 32-bit
// float; false with `error` set when it cannot be written.
bool writeScene(const std::string& path, int side, bool floating, std::string& error);

#endif
