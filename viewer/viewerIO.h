// The viewer's image store: the loaded image, its overlay of marks, the
// strokes that can be undone, and the RGB picture that the main view shows.
#ifndef BIVHIST_VIEWER_VIEWERIO_H
#define BIVHIST_VIEWER_VIEWERIO_H

#include <string>
#include <utility>
#include <vector>

#include "host/imageIO.h"
#include "viewer/channelImage.h"

class viewerIO : public imageIO {
public:
  channelImage image;
  std::vector<unsigned char> overlay;  // an FLTK colour index a pixel; 0: no mark
  std::vector<unsigned char> base;     // RGB of the image alone
  std::vector<unsigned char> display;  // RGB with the marks, as the main view shows it
  bool showOverlay;
  double composedTransparency;  // the transparency `display` was made with
  unsigned displayVersion;      // counts the times `display` was made whole
  // The pixels of `display` changed since the view last showed them:
  // everything when `allChanged`, else the rectangle (empty when right < left).
  bool allChanged;
  int changedLeft, changedTop, changedRight, changedBottom;
  // Tells the user what went wrong with a request, or what it gave; may be null.
  void (*report)(const char* message);
  // Tells that the X (axis 0) or Y (axis 1) channel asked for does not exist,
  // to a window that can name it as the user typed it; when null, `report`
  // names it by number.
  void (*reportMissingChannel)(int axis, int channel);

  // Each finished stroke: the (pixel, earlier value) of every write, in order.
  std::vector<std::vector<std::pair<int, unsigned char>>> strokes;
  std::vector<std::pair<int, unsigned char>> stroke;  // the one under way
  static const size_t undoLevels = 50;

  viewerIO();
  ~viewerIO();

  // Replaces the image, clearing the marks and the strokes.
  void setImage(channelImage& newImage);
  bool hasChannel(int channel) const { return channel >= 0 && channel < image.channelCount(); }
  void composeDisplay(double transparency);
  void clearMarks();
  // Puts back the values the last stroke overwrote; false when there is none.
  bool undoStroke();
  bool saveMarks(const char* path, std::string& error) const;

  bool subsetForBH(std::vector<BHPoint>& points, int xChannel, int yChannel, double& minX,
                   double& minY, double& maxX, double& maxY);
  void setPixelInOverlay(int pixelIndex, unsigned char value);
  bool applyImageParameters(image_parm* parms, const char* name, char* message,
                            bool withOverlay);

  void takeChanges() { allChanged = false, changedRight = changedBottom = -1, changedLeft = changedTop = 0; }

private:
  void makeBase();
  // Every pixel may change: the next redisplay composes the picture whole.
  void forgetDisplay() { composedTransparency = -1; }
  // `display` again at the pixels the stroke under way wrote, the rest as it is.
  void composeStroke();
};

// 0 and FL_BLACK are what the brush leaves when it erases.
inline bool isMark(unsigned char v) { return v != 0 && v != 56; }

bool saveMaskTiff(const char* path, int width, int height, const unsigned char* values,
                  std::string& error);

#endif
