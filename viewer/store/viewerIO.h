// The host's image as the module sees it: the loaded image, the marks
// over it (marksStore.h), and the RGB picture the main view mixes them into.
#ifndef BIVHIST_VIEWER_VIEWERIO_H
#define BIVHIST_VIEWER_VIEWERIO_H

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "host/imageIO.h"
#include "viewer/store/channelImage.h"
#include "viewer/store/classLayer.h"
#include "viewer/store/imagePicture.h"
#include "viewer/store/markLegend.h"
#include "viewer/store/markMixer.h"
#include "viewer/store/marksStore.h"
#include "viewer/store/pointCollection.h"

class viewerIO : public imageIO {
public:
  channelImage image;
  // The threads that build the picture and share the marks' work: the
  // machine's cores by default.
  unsigned threads;
  // The marks over the image, which tell the picture where they change.
  marksStore marks;
  // The picture of the image that the main view mixes the marks into.
  imagePicture picture;
  // The image classified from the marks, drawn over the image under them.
  classLayer layer;
  // The layer, or how it shows, changed: the view draws every pixel again.
  void layerChanged() { picture.forgetDisplay(); }
  // Tells the user what went wrong with a request, or what it gave; may be empty.
  std::function<void(const char* message)> report;
  // Tells that the X (axis 0) or Y (axis 1) channel asked for does not exist,
  // to a window that can name it as the user typed it; when empty, `report`
  // names it by number.
  std::function<void(int axis, int channel)> reportMissingChannel;

  // The channels of the last plot collected from this image; -1 when none is.
  int plottedX, plottedY;

  viewerIO();
  ~viewerIO();
  viewerIO(const viewerIO&) = delete;
  viewerIO& operator=(const viewerIO&) = delete;

  // Replaces the image, clearing the marks and the strokes.
  void setImage(channelImage& newImage);
  bool hasChannel(int channel) const { return channel >= 0 && channel < image.channelCount(); }
  // Appends a channel of floats to the image, after its others; the marks
  // and the display stay as they are.
  void addChannel(std::vector<float>&& samples, const std::string& name);
  // The class layer as a mask file: each pixel its class's mark colour, 0
  // where none, with the legend and georeferencing the marks' file has.
  bool saveClasses(const char* path, std::string& error) const;
  // The points of two channels collected before the plot is asked for
  // them, on a thread other than the event loop's, while the plot shown
  // stays whole: the next subsetForBH of those channels takes them as they
  // are, the same points it would collect. False, with nothing kept, when
  // the memory does not hold them beside the plot (subsetForBH then
  // collects them itself, once the plot is gone) or when the work is
  // cancelled (workProgress.h).
  bool collectAhead(int xChannel, int yChannel);
  // Puts the points collected ahead in the plot's order, those it leaves
  // out last, on the same thread, the bar following the sort: the plot's
  // own sort then finds them in order. False, with nothing kept, when the
  // work is cancelled.
  bool sortAhead();
  void dropAhead();

  bool subsetForBH(std::vector<BHPoint>& points, int xChannel, int yChannel, double& minX,
                   double& minY, double& maxX, double& maxY);
  // The module's writes, and the end of its stroke at a release, go to the marks.
  void setPixelInOverlay(int pixelIndex, unsigned char value) { marks.setPixelInOverlay(pixelIndex, value); }
  bool applyImageParameters(image_parm* parms, const char* name, char* message,
                            bool withOverlay);

private:
  // The end of subsetForBH, once the points are there: the report, and
  // ranges widened about a single value.
  bool pointsCollected(std::vector<BHPoint>& points, int xChannel, int yChannel,
                       const leftOutPixels& left, double& minX, double& minY, double& maxX,
                       double& maxY);
  struct collectedPoints {
    std::vector<BHPoint> points;
    int xChannel = -1, yChannel = -1;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    leftOutPixels left;
  } ahead;
  std::string channelTitle(int channel) const;
  std::string oneValueNote(const std::vector<BHPoint>& points, int xChannel, int yChannel,
                           bool flatX, bool flatY) const;
};


#endif
