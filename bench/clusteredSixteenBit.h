// A two-band 16-bit image of broad clusters, as a remote-sensing stack
// gives, of as many megapixels as BIVHIST_BENCH_MP asks (8 when unset), and
// the brush's places over its densest cluster.
#ifndef BIVHIST_BENCH_CLUSTEREDSIXTEENBIT_H
#define BIVHIST_BENCH_CLUSTEREDSIXTEENBIT_H

class bivHistBox;
class viewerIO;

// BIVHIST_BENCH_MP, or 8.
double benchMegapixels();
// A square image of about `megapixels`, its two channels 16-bit.
viewerIO* clusteredSixteenBitIO(double megapixels);
// Puts the pointer at the `event`th place of a brush wiggled to and fro
// over the densest cluster of that image, 12 pixels either way.
void wiggleOverDensestSixteenBitCluster(bivHistBox* view, long event);

#endif
