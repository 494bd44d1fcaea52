// Peak resident memory with an 8-megapixel three-channel 8-bit image open
// in the viewer's store, shown in a window, and a plot of it computed,
// against what the data must hold.
#include <stdio.h>
#include <string.h>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include "bench/benchDialog.h"
#include "dialog/bivhist.h"
#include "host/host.h"
#include "view/bivHistBox.h"
#include "viewer/imageView.h"
#include "viewer/viewerIO.h"

// "VmHWM:" is the peak, "VmRSS:" what is resident now.
static double statusBytes(const char* field) {
  FILE* f = fopen("/proc/self/status", "r");
  char line[256];
  double kb = 0;
  while (f && fgets(line, sizeof line, f))
    if (strncmp(line, field, strlen(field)) == 0) sscanf(line + strlen(field), "%lf", &kb);
  if (f) fclose(f);
  return kb * 1024;
}

int main() {
  viewerIO* io = benchImageIO(2828);
  bivhist* bh = benchDialog(io);  // computes channels 0 and 1
  Fl_Window window(1000, 720, "memory");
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
  return 0;
}
