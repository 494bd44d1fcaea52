// One stroke over the densest cluster of a scale-table image, step by
// step: the press, each drag, the release, with the statistics table kept
// or not, then an undo and a clear; for a profiler to watch (perf record -g bivhist_stroke_probe MP).
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include <FL/Fl.H>

#include "bench/scaleScene.h"
#include "bench/scaleSession.h"
#include "dialog/bivhist.h"
#include "view/bivHistBox.h"

int main(int argc, char** argv) {
  const int mp = argc > 1 ? atoi(argv[1]) : 8;
  const bool floating = argc > 2 && std::string(argv[2]) == "f32";
  const int strokes = argc > 3 ? atoi(argv[3]) : 3;
  if (mp < 1 || mp > 200 || strokes < 1 || strokes > 100) {
    fprintf(stderr, "usage: bivhist_stroke_probe [megapixels 1..200 [u16|f32 [strokes]]]\n");
    return 2;
  }
  const int side = mp == 120 ? 10980 : (int)(sqrt(mp * 1e6) + 0.5);
  const std::string path = "/tmp/stroke-probe-" + std::to_string(getpid()) + ".tif";
  std::string error;
  if (!writeScene(path, side, floating, error)) {
    fprintf(stderr, "bivhist_stroke_probe: %s\n", error.c_str());
    unlink(path.c_str());
    return 1;
  }
  scaleSession s(path, side, floating);
  printf("open %.3f s\n", s.open());
  unlink(path.c_str());
  printf("compute %.3f s\n", s.compute());
  printf("full draw %.3f s\n", s.fullDraw());
  for (int k = 0; k < strokes; k++) {
    const double start = secondsNow();
    s.press(1 + k % 5);
    const double pressed = secondsNow() - start;
    double dragging = 0;
    for (int e = 1; e <= scaleSession::eventsAStroke; e++) dragging += s.drag(e);
    printf("stroke %d: press %.3f s, drag %.3f s an event, release %.3f s\n", k, pressed,
           dragging / scaleSession::eventsAStroke, s.release());
  }
  for (int k = 0; k < strokes; k++) {
    const size_t pixels = s.strokeOf(100000, 1 + k % 5);
    const double undone = s.undo();
    printf("undo of a stroke of %zu pixels %.3f s\n", pixels, undone);
  }
  s.strokeOf(100000, 2);
  printf("clear %.3f s\n", s.clear());
  printf("undo of the clear %.3f s\n", s.undo());
  return 0;
}
