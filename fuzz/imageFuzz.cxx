// libFuzzer over the viewer's image loading: whatever the bytes, a file is
// either refused with a reason or loaded whole, and nothing crashes.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <variant>

#include "viewer/files/imageFiles.h"
#include "viewer/store/channelImage.h"

#include <cpl_conv.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // GDAL's datum-shift grids reserve their whole claimed size inside GDAL's
  // own open, before the viewer can weigh it against the file (it refuses
  // them then, and the memory is never touched): a fuzzer's allocation
  // limit would stop at GDAL's reservation, not at a fault of the viewer's.
  CPLSetConfigOption("GDAL_SKIP", "CTable2 NTv2 GTX LOSLAS NTv1");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The loaders read files, as the viewer's users give them.
  static const std::string path = "/tmp/bivhist-fuzz-" + std::to_string(getpid());
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) abort();
  fwrite(data, 1, size, f);
  fclose(f);
  channelImage image;
  std::string error;
  if (loadImageFile(path.c_str(), image, error)) {
    if (image.width <= 0 || image.height <= 0 || image.channelCount() <= 0) abort();
    // A stack's planes fill its height, each alike.
    if (image.slices < 1 || image.frames < 1 || image.planeHeight() * image.planes() != image.height)
      abort();
    for (const channelSamples& c : image.channels)
      if (std::visit([](const auto& v) { return v.size(); }, c) != (size_t)image.pixelCount())
        abort();
  } else if (error.empty()) {
    abort();  // a refusal must say why
  }
  return 0;
}
