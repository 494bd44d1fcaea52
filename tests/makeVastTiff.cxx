// Writes a TIFF of zeros of the size asked, far larger than its file
// (vastTiff.h), for the viewer to be shown one it has no memory for.
#include <stdio.h>
#include <stdlib.h>

#include "vastTiff.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: make_vast_tiff OUT.tif WIDTH HEIGHT BANDS\n");
    return 2;
  }
  return writeVastTiff(argv[1], (uint32_t)atol(argv[2]), (uint32_t)atol(argv[3]), atoi(argv[4]))
             ? 0
             : 1;
}
