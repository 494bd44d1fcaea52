// Whatever shows the marks and keeps up with them (each open plot) hears
// from the store once after every change: a stroke's end, an undo, a clear,
// marks opened. One change a step, whoever made it, so that a selection
// made in one plot shows in every other.
#ifndef BIVHIST_VIEWER_MARKSLISTENER_H
#define BIVHIST_VIEWER_MARKSLISTENER_H

#include <vector>

struct marksChange {
  // The pixels whose marks may have changed, each once, in pixel order;
  // empty when `all`, when any pixel may have.
  const std::vector<int>& pixels;
  bool all;
  // The image's rectangle that holds them (the whole image when `all`).
  int left, top, right, bottom;
};

class marksListener {
public:
  virtual ~marksListener() {}
  virtual void marksChanged(const marksChange& change) = 0;
};

#endif
