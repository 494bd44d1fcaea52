// The viewer's image store: the loaded image, its overlay of marks and the
// RGB picture that the main view shows.
#ifndef BIVHIST_VIEWER_VIEWERIO_H
#define BIVHIST_VIEWER_VIEWERIO_H

#include <vector>

#include "host/imageIO.h"
#include "viewer/channelImage.h"

class viewerIO : public imageIO {
public:
  channelImage image;
  std::vector<unsigned char> overlay;  // an FLTK colour index a pixel; 0: no mark
  std::vector<unsigned char> display;  // RGB, as the main view shows it
  bool showOverlay;
  double composedTransparency;  // the transparency `display` was made with
  // Tells the user what went wrong with a request, or null.
  void (*report)(const char* message);

  viewerIO();
  ~viewerIO();

  // Replaces the image and clears the marks.
  void setImage(channelImage& newImage);
  bool hasChannel(int channel) const { return channel >= 0 && channel < image.channels; }
  void composeDisplay(double transparency);

  bool subsetForBH(std::vector<BHPoint>& points, int xChannel, int yChannel, double& minX,
                   double& minY, double& maxX, double& maxY);
  void setPixelInOverlay(int pixelIndex, unsigned char value);
  bool applyImageParameters(image_parm* parms, const char* name, char* message,
                            bool withOverlay);
};

// 0 and FL_BLACK are what the brush leaves when it erases.
inline bool isMark(unsigned char v) { return v != 0 && v != 56; }

#endif
