// Opens an image as the viewer does at its start, without a window: the
// loader and then setImage, under whatever limits it was started with.
// Prints "opened", or the message, and exits 0, 1 when the image was
// refused with a reason, 3 when setImage ran out of memory after all.
#include <stdio.h>

#include <new>
#include <string>

#include "viewer/files/imageFiles.h"
#include "viewer/store/memoryBudget.h"
#include "viewer/store/viewerIO.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: open_image IMAGE\n");
    return 2;
  }
  fewerHeapArenasUnderAnAddressLimit();
  channelImage image;
  std::string error;
  if (!loadImageFile(argv[1], image, error)) {
    printf("%s\n", error.c_str());
    return 1;
  }
  viewerIO io;
  try {
    io.setImage(image);
  } catch (const std::bad_alloc&) {
    printf("there is not enough memory for the image\n");
    return 3;
  }
  printf("opened\n");
  return 0;
}
