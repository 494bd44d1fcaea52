// What the module needs from the host's image store: the point set of two
// channels, the overlay, and the rebuilding of the displayed image.
// Declared only; every host implements it.
#ifndef BIVHIST_HOST_IMAGEIO_H
#define BIVHIST_HOST_IMAGEIO_H

#include <vector>

#include "view/BHPoint.h"

struct image_parm;

class imageIO {
public:
  // Out of line in the host, so the vtable lives with the host too.
  virtual ~imageIO();

  // One point per included pixel, in any order; then the ranges, which must
  // bound every x and y delivered.
  virtual bool subsetForBH(std::vector<BHPoint>& points, int xChannel, int yChannel,
                           double& minX, double& minY, double& maxX, double& maxY) = 0;
  virtual void setPixelInOverlay(int pixelIndex, unsigned char value) = 0;
  virtual bool applyImageParameters(image_parm* parms, const char* name, char* message,
                                    bool withOverlay) = 0;
};

#endif
