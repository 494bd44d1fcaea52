// A host for the module's tests: it serves a fixture point set and records
// every call the module makes of it, in order.
#ifndef BIVHIST_TESTS_RECORDINGHOST_H
#define BIVHIST_TESTS_RECORDINGHOST_H

#include <string>
#include <utility>
#include <vector>

#include "host/host.h"

class Fl_Valuator;

class recordingHost : public imageIO, public imageViewer {
public:
  // Served by subsetForBH.
  std::vector<BHPoint> fixture;
  double minX, minY, maxX, maxY;

  // What the module asked for.
  std::vector<std::pair<int, int>> channelsAsked;
  std::vector<std::pair<int, unsigned char>> overlayWrites;
  std::vector<std::string> calls;  // "subsetForBH", "applyImageParameters", ...
  // At each displayCurrentImage: fileprefs->transparency, and the value of
  // `watchedValuator` when one is set.
  std::vector<double> transparencySeen;
  std::vector<double> valuatorSeen;
  Fl_Valuator* watchedValuator;
  preferences prefs;

  recordingHost();
  ~recordingHost();
  // Makes this the host the module sees, and clears the trace.
  void install();

  bool subsetForBH(std::vector<BHPoint>& points, int xChannel, int yChannel, double& minX,
                   double& minY, double& maxX, double& maxY);
  void setPixelInOverlay(int pixelIndex, unsigned char value);
  bool applyImageParameters(image_parm* parms, const char* name, char* message,
                            bool withOverlay);
  void displayCurrentImage();
};

// Everything dbgprintf printed since the last install().
extern std::string traceLog;

BHPoint makePoint(double x, double y, int pixelIndex = 0, BHPColour colour = 56);

#endif
