// The whole picture the main view shows, composed at once: the image as
// the display shows it, the marks mixed in at a transparency. The view
// mixes only what it draws; tests and benchmarks compare it with this.
#ifndef BIVHIST_TESTS_COMPOSEDPICTURE_H
#define BIVHIST_TESTS_COMPOSEDPICTURE_H

#include <string.h>

#include <vector>

#include "viewer/store/markMixer.h"
#include "viewer/store/pixelBands.h"
#include "viewer/store/viewerIO.h"

// Into `display`, whose memory is used again when it has the size: the
// first compose of an image fills fresh memory, faulted in on every thread.
inline void composeDisplay(const viewerIO& io, double transparency,
                           std::vector<unsigned char>& display) {
  const std::vector<unsigned char>& base = io.picture.base;
  const std::vector<unsigned char>& overlay = io.marks.overlay;
  if (display.size() != base.size()) {
    std::vector<unsigned char> fresh = zerosFaultedInParallel<unsigned char>(base.size(), io.threads);
    display.swap(fresh);
  }
  io.marks.makeQueuedWrites();
  const markMixer mixer(transparency, true);
  inPixelBands(overlay.size(), io.threads, [&](size_t from, size_t to, size_t) {
    memcpy(display.data() + from * 3, base.data() + from * 3, (to - from) * 3);
    if (!io.picture.showOverlay) return;
    unsigned char* out = display.data() + from * 3;
    for (size_t i = from; i < to; i++, out += 3)
      if (isMark(overlay[i])) mixer.mix(&base[i * 3], overlay[i], out);
  });
}

inline std::vector<unsigned char> composedDisplay(const viewerIO& io, double transparency) {
  std::vector<unsigned char> display;
  composeDisplay(io, transparency, display);
  return display;
}

#endif
