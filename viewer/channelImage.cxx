/*
 * Finds one channel's extremes in a single pass over the pixels.
 */
#include "viewer/channelImage.h"

void channelImage::channelRange(int channel, double& minimum, double& maximum) const {
  int n = pixelCount();
  if (n == 0) {
    minimum = maximum = 0;
    return;
  }
  // Inverted start: the first sample sets both ends.
  unsigned char lo = 255, hi = 0;
  for (int i = 0; i < n; i++) {
    unsigned char v = sample(i, channel);
    if (v < lo) lo = v;
    if (v > hi) hi = v;
  }
  minimum = lo;
  maximum = hi;
}
