// What the memory budget says opening an image and computing its plot
// need, against what the process then takes: a two-band 16-bit image of
// BIVHIST_BENCH_MP megapixels (8 by default), written as a TIFF of zeros
// that is a few megabytes on disk, opened, shown composed and plotted.
// Resident memory is what the machine and a cgroup count, the address
// space what `ulimit -v` counts; the estimate must cover both.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench/processStatus.h"
#include "host/host.h"
#include "tests/vastTiff.h"
#include "view/pointSort.h"
#include "viewer/files/imageFiles.h"
#include "viewer/store/memoryBudget.h"
#include "viewer/store/viewerIO.h"

int main() {
  const char* mp = getenv("BIVHIST_BENCH_MP");
  const double megapixels = mp ? atof(mp) : 8;
  const uint32_t side = (uint32_t)sqrt(megapixels * 1e6);
  const std::string path = "/tmp/bivhist-budget-" + std::to_string(getpid()) + ".tif";
  if (!writeVastTiff(path, side, side, 2)) return 1;
  preferences prefs;
  prefs.transparency = 0.3;
  fileprefs = &prefs;
  viewerIO io;
  IOBlackBox = &io;
  const double pixels = (double)side * side;

  const double rssBefore = statusBytes("VmRSS:"), sizeBefore = statusBytes("VmSize:");
  channelImage image;
  std::string error;
  const bool opened = loadImageFile(path.c_str(), image, error);
  unlink(path.c_str());
  if (!opened) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  io.setImage(image);
  channelImage().channels.swap(image.channels);
  io.applyImageParameters(0, 0, 0, true);
  const double openEstimate = imageOpenBytes(pixels, pixels * 4, pixels * 2);
  const double openPeak = statusBytes("VmHWM:") - rssBefore;
  const double openSize = statusBytes("VmSize:") - sizeBefore;

  const double rssOpen = statusBytes("VmRSS:"), sizeOpen = statusBytes("VmSize:");
  std::vector<BHPoint> points;
  double minX, minY, maxX, maxY;
  io.subsetForBH(points, 0, 1, minX, minY, maxX, maxY);
  double sizePeak = statusBytes("VmSize:");
  sortBHPoints(points.data(), points.data() + points.size());
  const double computeEstimate = plotBytes(pixels);
  const double computePeak = statusBytes("VmHWM:") - rssOpen;
  sizePeak = std::max(sizePeak, statusBytes("VmPeak:")) - sizeOpen;

  printf("%u x %u (%.0f MP), two 16-bit bands, %zu points\n", side, side, pixels / 1e6,
         points.size());
  printf("open:    estimate %s; resident peak %s (%.2f of it), address space %s (%.2f)\n",
         memorySize(openEstimate).c_str(), memorySize(openPeak).c_str(), openPeak / openEstimate,
         memorySize(openSize).c_str(), openSize / openEstimate);
  printf("compute: estimate %s; resident peak %s (%.2f of it), address space %s (%.2f)\n",
         memorySize(computeEstimate).c_str(), memorySize(computePeak).c_str(),
         computePeak / computeEstimate, memorySize(sizePeak).c_str(), sizePeak / computeEstimate);
  printf("headroom beside them: %s and %s\n", memorySize(memoryHeadroom(openEstimate)).c_str(),
         memorySize(memoryHeadroom(computeEstimate)).c_str());
  return 0;
}
