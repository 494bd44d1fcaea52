// Which point of a plot each pixel of the image has, so that the points
// of a stroke's pixels are found at once, where a search of them would
// sort the pixels and a pass would read every point. Four bytes a pixel:
// kept for plots that follow another plot's strokes.
#ifndef BIVHIST_VIEWER_PIXELPOINTS_H
#define BIVHIST_VIEWER_PIXELPOINTS_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "viewer/store/plotColours.h"

class bivHistBox;

class pixelPoints {
public:
  pixelPoints();
  // Whether the map is that of the plot's points as they are now, for an
  // image of `pixels` pixels, made anew when not. False where the memory
  // for it does not fit, or two points share a pixel.
  bool follow(const bivHistBox& plot, size_t pixels);
  // The points of `pixels` (each at most once) take their colours from
  // `overlay`, as recolourPixels gives them; only after a follow that held.
  recolouredPoints recolour(std::vector<BHPoint>& points, const std::vector<int>& pixels,
                            const std::vector<unsigned char>& overlay) const;
  // The same for several plots at once, each with its map, between the
  // same threads: while one waits on its memory, another's reads go on.
  struct plotToRecolour {
    const pixelPoints* map;
    std::vector<BHPoint>* points;
    recolouredPoints changed;
  };
  static void recolour(std::vector<plotToRecolour>& plots, const std::vector<int>& pixels,
                       const std::vector<unsigned char>& overlay);
  void drop();

private:
  std::vector<uint32_t> places;  // 1 + the index of each pixel's point, 0 for none
  unsigned pointsMade;           // the plot's set of points when made
  size_t count;
  const BHPoint* data;
  bool refused;  // the set that could not be mapped, not to be tried again
};

#endif
