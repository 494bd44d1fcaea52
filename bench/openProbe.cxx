// Peak resident memory of loading a two-band scene (the open benchmarks'
// files), against the channels' own bytes: what the load holds beside them
// while it reads.
#include <stdio.h>
#include <string.h>

#include <string>

#include "bench/processStatus.h"
#include "bench/openFiles.h"
#include "viewer/files/imageFiles.h"
#include "viewer/store/channelImage.h"

int main() {
  const openFileKind kinds[] = {SIXTEEN_BIT, FLOATING, SIXTEEN_BIT_DEFLATE};
  for (openFileKind kind : kinds) openFilePath(kind);
  for (openFileKind kind : kinds) {
    // From here the peak is the load's own (Linux resets it on "5").
    FILE* reset = fopen("/proc/self/clear_refs", "w");
    if (reset) fputs("5", reset), fclose(reset);
    const double before = statusBytes("VmRSS:");
    channelImage image;
    std::string error;
    if (!loadImageFile(openFilePath(kind).c_str(), image, error)) {
      fprintf(stderr, "cannot load: %s\n", error.c_str());
      return 1;
    }
    const double channels =
        (double)image.pixelCount() * (kind == FLOATING ? 4 : 2) * image.channelCount();
    const double peak = statusBytes("VmHWM:") - before;
    printf("Loading %d x %d, two %s bands: peak %.0f MB above the %.0f MB before, for %.0f MB "
           "of channels: ratio %.3f, goal <= 1.2\n",
           image.width, image.height, openFileName(kind), peak / 1e6, before / 1e6,
           channels / 1e6, peak / channels);
  }
  return 0;
}
