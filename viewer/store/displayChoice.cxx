/*
 * Chooses which channels an image is drawn from and the values that bound each. Ranges follow from
 * the channels and the stretch flag, so changing either leaves low and high out of date until
 * setRange() or setRanges() runs again.
 */
#include "viewer/store/displayChoice.h"

#include <stdint.h>

#include "viewer/store/channelImage.h"

const double displayChoice::stretchShare = 0.005;

displayChoice::displayChoice() : grey(true), stretch(false) {
  for (int row = 0; row < 3; row++) channels[row] = row, low[row] = 0, high[row] = 255;
}

void displayChoice::setDefault(const channelImage& image) {
  // Two channels are too few for colour, so such an image shows channel 0 in grey.
  grey = image.channelCount() < 3;
  for (int row = 0; row < 3; row++) channels[row] = row;
  stretch = !image.isPicture() && image.colourMap.empty();
  setRanges(image);
}

bool displayChoice::fits(const channelImage& image) const {
  // In grey only row 0 is tested: a one-channel image fits though rows 1 and 2 still hold 1 and 2.
  for (int row = 0; row < shownCount(); row++)
    if (channels[row] < 0 || channels[row] >= image.channelCount()) return false;
  return true;
}

void displayChoice::setRange(const channelImage& image, int row) {
  const int c = channels[row];
  // Stays for a channel the image lacks and for unstretched uint8_t samples; signed 8-bit ones
  // take their measured range.
  low[row] = 0, high[row] = 255;
  if (c < 0 || c >= image.channelCount()) return;
  if (stretch) image.percentiles(c, stretchShare, low[row], high[row]);
  else if (!std::holds_alternative<std::vector<uint8_t>>(image.channels[c]))
    image.channelRange(c, low[row], high[row]);
}

void displayChoice::setRanges(const channelImage& image) {
  // Grey leaves rows 1 and 2 untouched, so turning to colour needs another call.
  for (int row = 0; row < shownCount(); row++) setRange(image, row);
}

std::string displayChoice::describe() const {
  if (grey) return "channel " + std::to_string(channels[0]) + " in grey";
  return "channels " + std::to_string(channels[0]) + ", " + std::to_string(channels[1]) + ", " +
         std::to_string(channels[2]);
}
