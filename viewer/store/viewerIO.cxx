#include "viewer/store/viewerIO.h"

#include <math.h>
#include <stdio.h>

#include <new>
#include <string>
#include <utility>

#include "viewer/files/imageFiles.h"
#include "viewer/store/memoryBudget.h"
#include "viewer/store/pixelBands.h"
#include "viewer/store/pointCollection.h"
#include "viewer/store/workProgress.h"

viewerIO::viewerIO()
    : threads(usableThreads()), marks(image, threads), picture(image, threads), plottedX(-1),
      plottedY(-1) {
  marks.painter = &picture;
  marks.report = [this](const char* message) {
    if (report) report(message);
  };
}

viewerIO::~viewerIO() {}

void viewerIO::setImage(channelImage& newImage) {
  // What the new image needs is allocated before anything changes: should
  // the memory run out, the image that is open stays whole, its overlay
  // and its picture its own size.
  marks.makeQueuedWrites();
  const size_t n = newImage.pixelCount();
  marksStore::room marksRoom = marks.roomFor(n);
  imagePicture::room pictureRoom = picture.roomFor(newImage);
  std::swap(image, newImage);
  marks.startOver(marksRoom);
  layer.clear();
  plottedX = plottedY = -1;  // a plot of the old image numbers other pixels
  picture.showImage(pictureRoom);
}

void viewerIO::addChannel(std::vector<float>&& samples, const std::string& name) {
  // Room first, so that running out of memory changes nothing.
  image.channels.reserve(image.channels.size() + 1);
  image.names.reserve(image.channels.size() + 1);
  image.units.reserve(image.channels.size() + 1);
  image.names.resize(image.channels.size());
  image.names.push_back(name);
  // Worked out from channels of any units, it has none of its own.
  image.units.resize(image.channels.size() + 1);
  image.channels.push_back(std::move(samples));
  marks.channelAdded();
}

bool viewerIO::saveClasses(const char* path, std::string& error) const {
  if (layer.classes.size() != (size_t)image.pixelCount() || layer.classes.empty()) {
    error = "the image is not classified: classify it first (Image > Classify)";
    return false;
  }
  size_t counts[256] = {0};
  for (unsigned char v : layer.classes) counts[v]++;
  return saveMaskTiff(path, image.width, image.height, layer.classes.data(), marksLegendOf(counts),
                      image.georeferencing, error, image.slices, image.frames);
}

namespace {

// " 12 pixels left out: no data in one of the two channels."
std::string leftOutNote(const leftOutPixels& left) {
  if (left.total() == 0) return "";
  // Short enough, with the rest of the report, for the status line's two
  // lines in a narrow window.
  std::string note = " " + std::to_string(left.total()) + " pixels left out";
  if (left.nonFinite == 0) return note + " as no data.";
  if (left.noData == 0) return note + " as not finite.";
  return note + ": " + std::to_string(left.noData) + " no data, " +
         std::to_string(left.nonFinite) + " not finite.";
}

}  // namespace

// "3", or "3 (pr Jan)" where the file names its pages.
std::string viewerIO::channelTitle(int channel) const {
  const std::string name = image.channelName(channel);
  return std::to_string(channel) + (image.namedByFile && !name.empty() ? " (" + name + ")" : "");
}

// A channel of one value gives its axis a range of no width, where the
// plot places nothing: a plot left empty without a word would look like a
// fault, or like an image without data.
std::string viewerIO::oneValueNote(const std::vector<BHPoint>& points, int xChannel,
                                   int yChannel, bool flatX, bool flatY) const {
  if (points.empty() || !(flatX || flatY)) return "";
  const int pixel = points[0].pixelIndex;
  // Short enough for the status line's two lines in a narrow window.
  std::string note = " Channel ";
  if (flatX) note += std::to_string(xChannel) + " holds only " + image.valueText(xChannel, pixel);
  if (flatX && flatY && xChannel != yChannel) note += ", channel ";
  if (flatY && !(flatX && xChannel == yChannel))
    note += std::to_string(yChannel) + (flatX ? " only " : " holds only ") +
            image.valueText(yChannel, pixel);
  return note + ": shown mid-axis.";
}

namespace {

// A range of no width draws nothing (its positions are 0 / 0): a channel of
// one value (a quality band, an opaque alpha) gets a unit on each side of
// it, half a unit for a fraction, so that its points show and the brush
// finds them; whole values keep whole ends, so integer data stay integer.
// At the ends of the doubles, the next double on the side that has one.
void widenAround(double v, double& lo, double& hi) {
  const double step = floor(v) == v ? 1 : 0.5;
  lo = v - step, hi = v + step;
  if (!(lo < v)) lo = nextafter(v, -HUGE_VAL);
  if (!(hi > v)) hi = nextafter(v, HUGE_VAL);
  if (isinf(lo)) lo = v;
  if (isinf(hi)) hi = v;
}

}  // namespace

bool viewerIO::subsetForBH(std::vector<BHPoint>& points, int xChannel, int yChannel,
                           double& minX, double& minY, double& maxX, double& maxY) {
  // The new plot takes its colours from the overlay: the stroke that made
  // them must be one that undo can take back.
  marks.endStroke();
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
  if (ahead.xChannel == xChannel && ahead.yChannel == yChannel) {
    points.swap(ahead.points);
    minX = ahead.minX, minY = ahead.minY, maxX = ahead.maxX, maxY = ahead.maxY;
    const leftOutPixels left = ahead.left;
    dropAhead();
    return pointsCollected(points, xChannel, yChannel, left, minX, minY, maxX, maxY);
  }
  dropAhead();
  // Weighed before the points are allocated, for every pixel: under a
  // cgroup's limit an allocation too large is not refused, the viewer is
  // killed as it fills it.
  std::string shortfall;
  if (!memoryFits(plotBytes(image.pixelCount()), shortfall)) {
    if (report)
      report(("Channels " + channelTitle(xChannel) + " and " + channelTitle(yChannel) +
              " are not plotted: the plot of " + std::to_string(image.pixelCount()) +
              " pixels needs " + shortfall + ".")
                 .c_str());
    return false;
  }
  const leftOutPixels left = collectPoints(image, xChannel, yChannel, marks.overlay, points, minX, minY, maxX,
                                           maxY, collectionThreads(image.pixelCount()));
  return pointsCollected(points, xChannel, yChannel, left, minX, minY, maxX, maxY);
}

bool viewerIO::pointsCollected(std::vector<BHPoint>& points, int xChannel, int yChannel,
                               const leftOutPixels& left, double& minX, double& minY,
                               double& maxX, double& maxY) {
  plottedX = xChannel, plottedY = yChannel;
  if (report)
    report(("Channels " + channelTitle(xChannel) + " and " + channelTitle(yChannel) + ": " +
            std::to_string(points.size()) + " points." + leftOutNote(left) +
            oneValueNote(points, xChannel, yChannel, minX == maxX, minY == maxY))
               .c_str());
  if (!points.empty() && minX == maxX) widenAround(minX, minX, maxX);
  if (!points.empty() && minY == maxY) widenAround(minY, minY, maxY);
  return true;
}

bool viewerIO::collectAhead(int xChannel, int yChannel) {
  dropAhead();
  std::string shortfall;
  if (!hasChannel(xChannel) || !hasChannel(yChannel) ||
      !memoryFits(plotBytes(image.pixelCount()), shortfall) || !workGoesOn(0))
    return false;
  collectedPoints& c = ahead;
  try {
    c.left = collectPoints(image, xChannel, yChannel, marks.overlay, c.points, c.minX, c.minY, c.maxX,
                           c.maxY, collectionThreads(image.pixelCount()));
  } catch (const std::bad_alloc&) {
    // Another program took the memory meanwhile: the compute collects
    // once the plot has let go of its points.
    dropAhead();
    return false;
  }
  if (!workGoesOn(1)) {
    dropAhead();
    return false;
  }
  c.xChannel = xChannel, c.yChannel = yChannel;
  return true;
}

namespace {
bool sortGoesOn_cb(double fraction, void*) { return workGoesOn(fraction); }
}  // namespace

bool viewerIO::sortAhead() {
  std::vector<BHPoint>& points = ahead.points;
  if (ahead.xChannel < 0 || !workGoesOn(0)) return false;
  workNowDoing("Sorting the points");
  pointSortPlan plan = defaultPointSortPlan();
  plan.reportDone = sortGoesOn_cb;
  try {
    BHPoint* sortable;
    sortBHPointsNaNLast(points.data(), points.data() + points.size(), sortable, plan);
  } catch (const std::bad_alloc&) {
    // No room for the sort's scratch beside the plot: the compute collects
    // and sorts once the plot has let go of its points.
    dropAhead();
    return false;
  }
  if (!workGoesOn(1)) {
    dropAhead();
    return false;
  }
  return true;
}

void viewerIO::dropAhead() {
  std::vector<BHPoint>().swap(ahead.points);
  ahead.xChannel = ahead.yChannel = -1;
}

// The viewer has no display parameters beyond the overlay switch; the view
// mixes what it shows with the transparency in the preferences as it
// draws. A call at a release also ends the stroke that the press began.
bool viewerIO::applyImageParameters(image_parm*, const char*, char*, bool withOverlay) {
  // After a stroke only its pixels can have changed.
  if (withOverlay != picture.showOverlay) picture.forgetDisplay();
  picture.showOverlay = withOverlay;
  marks.finishStroke();
  return true;
}
