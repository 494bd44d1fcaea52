/*
 * Stands in for the image program around the module, through the globals by which the module
 * reaches its host. install() points IOBlackBox, mainViewer and fileprefs at one recordingHost;
 * calls made through them are then noted in order in `calls`, with their details in further lists.
 * Points and bounds are served as the test set them. Debug text gathers in traceLog, which all
 * hosts share and install() empties.
 */
#include "tests/recordingHost.h"

#include <stdarg.h>
#include <stdio.h>

#include <FL/Fl_Valuator.H>

imageIO* IOBlackBox = 0;
imageViewer* mainViewer = 0;
preferences* fileprefs = 0;
std::string traceLog;

imageIO::~imageIO() {}
imageViewer::~imageViewer() {}

void dbgprintf(const char* format, ...) {
  // A message longer than 1023 characters is cut there.
  char line[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  traceLog += line;
}

HistoAxis::HistoAxis(int X, int Y, int W, int H, const char* label)
    : Fl_Widget(X, Y, W, H, label), minimum(0), maximum(0), dialog(0) {}

void HistoAxis::draw() {}

recordingHost::recordingHost()
    : minX(0), minY(0), maxX(0), maxY(0), watchedValuator(0) {
  prefs.transparency = 0;
}

// Only pointers still aimed at this host are cleared, so destroying an old host leaves a newer one
// installed.
recordingHost::~recordingHost() {
  if (IOBlackBox == this) IOBlackBox = 0;
  if (mainViewer == this) mainViewer = 0;
  if (fileprefs == &prefs) fileprefs = 0;
}

void recordingHost::install() {
  IOBlackBox = this;
  mainViewer = this;
  fileprefs = &prefs;
  traceLog.clear();
}

bool recordingHost::subsetForBH(std::vector<BHPoint>& points, int xChannel, int yChannel,
                                double& minX_, double& minY_, double& maxX_, double& maxY_) {
  calls.push_back("subsetForBH");
  channelsAsked.push_back(std::make_pair(xChannel, yChannel));
  // Replaces whatever the caller's vector held.
  points = fixture;
  minX_ = minX;
  minY_ = minY;
  maxX_ = maxX;
  maxY_ = maxY;
  return true;
}

void recordingHost::setPixelInOverlay(int pixelIndex, unsigned char value) {
  calls.push_back("setPixelInOverlay");
  overlayWrites.push_back(std::make_pair(pixelIndex, value));
}

bool recordingHost::applyImageParameters(image_parm* parms, const char* name, char* message,
                                         bool withOverlay) {
  char call[96];
  snprintf(call, sizeof call, "applyImageParameters(%s, %s, %s, %s)", parms ? "parms" : "null",
           name ? "name" : "null", message ? "message" : "null", withOverlay ? "true" : "false");
  calls.push_back(call);
  return true;
}

void recordingHost::displayCurrentImage() {
  calls.push_back("displayCurrentImage");
  transparencySeen.push_back(fileprefs->transparency);
  // With no watched valuator nothing is added, so the two lists match entry for entry only if one
  // is set throughout.
  if (watchedValuator) valuatorSeen.push_back(watchedValuator->value());
}

BHPoint makePoint(double x, double y, int pixelIndex, BHPColour colour) {
  BHPoint p;
  p.colour = colour;
  p.pixelIndex = pixelIndex;
  p.x = x;
  p.y = y;
  return p;
}
