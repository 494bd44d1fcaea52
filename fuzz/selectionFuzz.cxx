// libFuzzer over the selection file's parser, and over marking a small
// image by whatever it accepts: no input may crash it, hang it or take
// more memory than its bounds allow.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "viewer/files/selectionFile.h"
#include "viewer/store/selectionMarks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  selection chosen;
  std::string error;
  if (!parseSelection(std::string((const char*)data, size), chosen, error)) return 0;
  static channelImage image = [] {
    channelImage im;
    std::vector<uint16_t> samples(16 * 16 * 3);
    for (size_t i = 0; i < samples.size(); i++) samples[i] = (uint16_t)(i * 2654435761u >> 20);
    im.setInterleaved(16, 16, 3, samples.data());
    return im;
  }();
  if (!matchChannels(chosen, image, error)) return 0;
  std::vector<unsigned char> overlay(image.pixelCount(), 0);
  markSelection(indexSelection(chosen), image, overlay, 1);
  return 0;
}
