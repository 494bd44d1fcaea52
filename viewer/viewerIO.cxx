#include "viewer/viewerIO.h"

#include <math.h>
#include <stdio.h>

#include <stdint.h>

#include <algorithm>
#include <limits>
#include <type_traits>
#include <utility>

#include <FL/Enumerations.H>
#include <FL/Fl.H>

#include "host/host.h"

viewerIO::viewerIO()
    : showOverlay(true), composedTransparency(-1), displayVersion(0), report(0),
      reportMissingChannel(0) {
  takeChanges();
}

viewerIO::~viewerIO() {}

void viewerIO::setImage(channelImage& newImage) {
  std::swap(image, newImage);
  overlay.assign(image.pixelCount(), 0);
  strokes.clear();
  stroke.clear();
  makeBase();
  forgetDisplay();
}

namespace {

// The picture's red, green and blue come from channels 0, 1 and 2 (grey from
// channel 0 for fewer). 8-bit images show their values; any other is scaled
// from its channel's range, and what is not a finite number shows black.
template <class T>
void toBytes(const std::vector<T>& samples, bool scale, double lo, double hi,
             unsigned char* out, int stride) {
  const double factor = hi > lo ? 255.0 / (hi - lo) : 0;
  for (size_t i = 0; i < samples.size(); i++, out += stride) {
    double v = (double)samples[i];
    if (!scale) {
      *out = (unsigned char)v;
    } else if (!isfinite(v)) {
      *out = 0;
    } else {
      double s = (v - lo) * factor;
      *out = (unsigned char)(s < 0 ? 0 : s > 255 ? 255 : s + 0.5);
    }
  }
}

}  // namespace

void viewerIO::makeBase() {
  size_t n = image.pixelCount();
  base.assign(n * 3, 0);
  if (image.channelCount() == 0) return;
  // A picture's alpha is left out: it shows as the photograph it is.
  bool scale = !image.isPicture();
  bool colour = image.channelCount() >= 3;
  for (int c = 0; c < (colour ? 3 : 1); c++) {
    double lo = 0, hi = 255;
    if (scale) image.channelRange(c, lo, hi);
    std::visit([&](const auto& s) { toBytes(s, scale, lo, hi, base.data() + c, 3); },
               image.channels[c]);
  }
  if (!colour)
    for (size_t i = 0; i < n; i++) base[i * 3 + 1] = base[i * 3 + 2] = base[i * 3];
}

namespace {

// The FLTK colour map's red, green and blue of every overlay value, looked
// up once a compose rather than once a pixel.
struct markColours {
  unsigned char rgb[256][3];
  markColours() {
    for (int v = 0; v < 256; v++) Fl::get_color((Fl_Color)v, rgb[v][0], rgb[v][1], rgb[v][2]);
  }
};

// One pixel of `display`: the image's colour, with the mark mixed in.
inline void composePixel(const unsigned char* base, unsigned char mark, bool withMarks,
                         double transparency, const markColours& colours,
                         unsigned char* out) {
  out[0] = base[0], out[1] = base[1], out[2] = base[2];
  if (!withMarks || !isMark(mark)) return;
  for (int c = 0; c < 3; c++)
    out[c] = (unsigned char)(colours.rgb[mark][c] * (1 - transparency) + out[c] * transparency +
                             0.5);
}

}  // namespace

void viewerIO::composeDisplay(double transparency) {
  display = base;
  composedTransparency = transparency;
  displayVersion++;
  allChanged = true;
  if (!showOverlay) return;
  const markColours colours;
  unsigned char* out = display.data();
  for (size_t i = 0; i < overlay.size(); i++, out += 3)
    if (isMark(overlay[i])) composePixel(&base[i * 3], overlay[i], true, transparency, colours, out);
}

void viewerIO::composeStroke() {
  if (stroke.empty()) return;
  const markColours colours;
  const int w = image.width;
  for (const std::pair<int, unsigned char>& write : stroke) {
    int i = write.first, x = i % w, y = i / w;
    composePixel(&base[(size_t)i * 3], overlay[i], showOverlay, composedTransparency, colours,
                 &display[(size_t)i * 3]);
    if (changedRight < changedLeft) {
      changedLeft = changedRight = x, changedTop = changedBottom = y;
    } else {
      changedLeft = std::min(changedLeft, x), changedRight = std::max(changedRight, x);
      changedTop = std::min(changedTop, y), changedBottom = std::max(changedBottom, y);
    }
  }
}

void viewerIO::clearMarks() {
  forgetDisplay();
  overlay.assign(overlay.size(), 0);
  strokes.clear();
  stroke.clear();
}

bool viewerIO::undoStroke() {
  if (strokes.empty()) return false;
  forgetDisplay();
  const std::vector<std::pair<int, unsigned char>>& last = strokes.back();
  for (size_t i = last.size(); i-- > 0;) overlay[last[i].first] = last[i].second;
  strokes.pop_back();
  return true;
}

bool viewerIO::saveMarks(const char* path, std::string& error) const {
  return saveMaskTiff(path, image.width, image.height, overlay.data(), error);
}

namespace {

template <class X, class Y>
int collect(const std::vector<X>& xs, const std::vector<Y>& ys,
            const std::vector<unsigned char>& overlay, std::vector<BHPoint>& points,
            double& minX, double& minY, double& maxX, double& maxY) {
  const bool mayBeNaN = std::is_floating_point<X>::value || std::is_floating_point<Y>::value;
  const int n = (int)xs.size();
  // Allocated once, at the size of what is kept.
  int kept = n;
  if (mayBeNaN) {
    kept = 0;
    for (int i = 0; i < n; i++) kept += isfinite((double)xs[i]) && isfinite((double)ys[i]);
  }
  // In pixel order: the module's sort orders them faster than any order
  // this loop could write them in.
  points.resize(kept);
  double loX = HUGE_VAL, hiX = -HUGE_VAL, loY = HUGE_VAL, hiY = -HUGE_VAL;
  BHPoint* out = points.data();
  for (int i = 0; i < n; i++) {
    double x = (double)xs[i], y = (double)ys[i];
    if (mayBeNaN && !(isfinite(x) && isfinite(y))) continue;
    out->colour = isMark(overlay[i]) ? overlay[i] : FL_BLACK;
    out->pixelIndex = i;
    out->x = x;
    out->y = y;
    ++out;
    if (x < loX) loX = x;
    if (x > hiX) hiX = x;
    if (y < loY) loY = y;
    if (y > hiY) hiY = y;
  }
  if (kept > 0) minX = loX, maxX = hiX, minY = loY, maxY = hiY;
  return n - kept;
}

}  // namespace

bool viewerIO::subsetForBH(std::vector<BHPoint>& points, int xChannel, int yChannel,
                           double& minX, double& minY, double& maxX, double& maxY) {
  points.clear();
  minX = minY = maxX = maxY = 0;
  if (!hasChannel(xChannel) || !hasChannel(yChannel)) {
    if (reportMissingChannel) {
      reportMissingChannel(hasChannel(xChannel) ? 1 : 0,
                           hasChannel(xChannel) ? yChannel : xChannel);
    } else if (report) {
      char message[160];
      snprintf(message, sizeof message,
               "Channel %d does not exist: this image has channels 0 to %d.",
               !hasChannel(xChannel) ? xChannel : yChannel, image.channelCount() - 1);
      report(message);
    }
    return false;
  }
  int leftOut = std::visit(
      [&](const auto& xs, const auto& ys) {
        return collect(xs, ys, overlay, points, minX, minY, maxX, maxY);
      },
      image.channels[xChannel], image.channels[yChannel]);
  if (report) {
    char message[200];
    int n = snprintf(message, sizeof message, "Channels %d and %d: %d points.", xChannel,
                     yChannel, (int)points.size());
    if (leftOut > 0)
      snprintf(message + n, sizeof message - n,
               " %d pixels left out: not a finite number in one of the two channels.",
               leftOut);
    report(message);
  }
  return true;
}

void viewerIO::setPixelInOverlay(int pixelIndex, unsigned char value) {
  if (pixelIndex < 0 || pixelIndex >= (int)overlay.size()) return;
  // Erasing leaves no mark at all: a saved mask then has 0 and mark colours.
  unsigned char stored = isMark(value) ? value : 0;
  stroke.push_back(std::make_pair(pixelIndex, overlay[pixelIndex]));
  overlay[pixelIndex] = stored;
}

// The viewer has no display parameters beyond the overlay switch; the
// picture is rebuilt with the transparency now in the preferences. A call
// at a release also ends the stroke that the press began.
bool viewerIO::applyImageParameters(image_parm*, const char*, char*, bool withOverlay) {
  // After a stroke only its pixels can have changed.
  bool same = withOverlay == showOverlay && composedTransparency == fileprefs->transparency &&
              display.size() == base.size();
  showOverlay = withOverlay;
  if (same) composeStroke();
  else composeDisplay(fileprefs->transparency);
  if (!stroke.empty()) {
    strokes.push_back(std::vector<std::pair<int, unsigned char>>());
    strokes.back().swap(stroke);
    if (strokes.size() > undoLevels) strokes.erase(strokes.begin());
  }
  return true;
}
