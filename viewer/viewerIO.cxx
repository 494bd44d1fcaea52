#include "viewer/viewerIO.h"

#include <stdio.h>

#include <utility>

#include <FL/Enumerations.H>
#include <FL/Fl.H>

#include "host/host.h"

viewerIO::viewerIO() : showOverlay(true), composedTransparency(-1), report(0) {}

viewerIO::~viewerIO() {}

void viewerIO::setImage(channelImage& newImage) {
  std::swap(image, newImage);
  overlay.assign(image.pixelCount(), 0);
  composedTransparency = -1;
}

// The image's own colours: red, green and blue from its first three
// channels, grey for images with fewer.
static void baseColour(const channelImage& image, int pixel, unsigned char rgb[3]) {
  if (image.channels >= 3) {
    for (int c = 0; c < 3; c++) rgb[c] = image.sample(pixel, c);
  } else {
    rgb[0] = rgb[1] = rgb[2] = image.sample(pixel, 0);
  }
}

void viewerIO::composeDisplay(double transparency) {
  int n = image.pixelCount();
  display.resize((size_t)n * 3);
  unsigned char* out = display.data();
  for (int i = 0; i < n; i++, out += 3) {
    baseColour(image, i, out);
    if (!showOverlay || !isMark(overlay[i])) continue;
    unsigned char mark[3];
    Fl::get_color(overlay[i], mark[0], mark[1], mark[2]);
    for (int c = 0; c < 3; c++)
      out[c] = (unsigned char)(mark[c] * (1 - transparency) + out[c] * transparency + 0.5);
  }
  composedTransparency = transparency;
}

bool viewerIO::subsetForBH(std::vector<BHPoint>& points, int xChannel, int yChannel,
                           double& minX, double& minY, double& maxX, double& maxY) {
  points.clear();
  minX = minY = maxX = maxY = 0;
  int missing = !hasChannel(xChannel) ? xChannel : !hasChannel(yChannel) ? yChannel : -1;
  if (!hasChannel(xChannel) || !hasChannel(yChannel)) {
    if (report) {
      char message[160];
      snprintf(message, sizeof message,
               "Channel %d does not exist: this image has channels 0 to %d.", missing,
               image.channels - 1);
      report(message);
    }
    return false;
  }
  int n = image.pixelCount();
  points.resize(n);
  for (int i = 0; i < n; i++) {
    BHPoint& p = points[i];
    p.colour = isMark(overlay[i]) ? overlay[i] : FL_BLACK;
    p.pixelIndex = i;
    p.x = image.sample(i, xChannel);
    p.y = image.sample(i, yChannel);
  }
  image.channelRange(xChannel, minX, maxX);
  image.channelRange(yChannel, minY, maxY);
  if (report) {
    char message[160];
    snprintf(message, sizeof message, "Channels %d and %d: %d points.", xChannel, yChannel, n);
    report(message);
  }
  return true;
}

void viewerIO::setPixelInOverlay(int pixelIndex, unsigned char value) {
  if (pixelIndex < 0 || pixelIndex >= image.pixelCount()) return;
  overlay[pixelIndex] = value;
}

// The viewer has no display parameters beyond the overlay switch; the
// picture is rebuilt with the transparency now in the preferences.
bool viewerIO::applyImageParameters(image_parm*, const char*, char*, bool withOverlay) {
  showOverlay = withOverlay;
  composeDisplay(fileprefs->transparency);
  return true;
}
