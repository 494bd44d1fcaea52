// Peak resident memory with an 8-megapixel three-channel 8-bit image open
// in the viewer's store, shown in a window, and a plot of it computed,
// against what the data must hold; then while the widest brush is wiggled
// over the densest cluster (BIVHIST_WIGGLE_SECONDS, 3 by default), against
// what was resident before.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <FL/Fl.H>
#include <FL/Fl_Valuator.H>
#include <FL/Fl_Window.H>

#include "bench/processStatus.h"
#include "bench/benchDialog.h"
#include "dialog/bivhist.h"
#include "host/host.h"
#include "view/bivHistBox.h"
#include "viewer/windows/imageView.h"
#include "viewer/store/viewerIO.h"

static double seconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

// `strokes` strokes that share `duration` between them, each wiggled
// without a pause and ended by its release and the redisplay of the image.
static void wiggle(bivhist* bh, int strokes, double duration, long& events) {
  bh->penWidthOutput->value(50);
  bivHistBox* plot = bh->histoBox;
  for (int stroke = 0; stroke < strokes; stroke++) {
    const double end = seconds() + duration / strokes;
    wiggleOverDensestCluster(plot, events++);
    plot->handle(FL_PUSH);
    while (seconds() < end) {
      wiggleOverDensestCluster(plot, events++);
      plot->handle(FL_DRAG);
    }
    plot->handle(FL_RELEASE);
    Fl::flush();
    waitForServer();
  }
}

int main() {
  viewerIO* io = benchImageIO(2828);
  bivhist* bh = benchDialog(io);  // computes channels 0 and 1
  Fl_Window window(700, 0, 1000, 720, "memory");  // beside the dialog's plot
  imageView view(0, 0, 1000, 720, io);
  window.end();
  mainViewer = &view;
  io->applyImageParameters(0, 0, 0, true);
  window.show();
  window.wait_for_expose();
  Fl::check();
  const double pixels = io->image.pixelCount();
  const double needed = pixels * 3      // the channels
                        + pixels * 24   // the points
                        + pixels        // the overlay
                        + pixels * 3;   // the displayed image
  const double peak = statusBytes("VmHWM:");
  printf("Peak resident memory: %.0f MB for %.0f MB of data (%d points): ratio %.3f, goal <= 1.3\n",
         peak / 1e6, needed / 1e6, (int)bh->histoBox->points.size(), peak / needed);
  const double first = statusBytes("VmRSS:");
  for (int i = 0; i < 200; i++) bh->computeNewBH();
  const double after = statusBytes("VmRSS:");
  printf("Resident memory after 1 compute: %.0f MB, after 200 more: %.0f MB: ratio %.3f, goal "
         "<= 1.05\n", first / 1e6, after / 1e6, after / first);

  const char* wanted = getenv("BIVHIST_WIGGLE_SECONDS");
  const double duration = wanted && *wanted ? atof(wanted) : 3;
  const double before = statusBytes("VmRSS:");
  for (int strokes = 1; strokes <= 3; strokes += 2) {
    // From here the peak is the wiggle's own (Linux resets it on "5").
    FILE* reset = fopen("/proc/self/clear_refs", "w");
    if (reset) fputs("5", reset), fclose(reset);
    long events = 0;
    const double start = seconds();
    wiggle(bh, strokes, duration, events);
    const double took = seconds() - start;
    const double wigglePeak = statusBytes("VmHWM:");
    printf("Wiggle of the 50-pixel brush over the densest cluster, %d stroke%s in %.1f s, %ld "
           "events of %.0f ms: peak resident %.0f MB from %.0f MB: ratio %.3f, goal <= 1.2\n",
           strokes, strokes == 1 ? "" : "s", took, events, took * 1000 / events, wigglePeak / 1e6,
           before / 1e6, wigglePeak / before);
    io->marks.clearMarksWithoutUndo();
  }
  return 0;
}
