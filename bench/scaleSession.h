// One image of the scale table opened in the viewer's own windows under
// the X server, and every step of the table done to it as a user does it:
// each step returns the seconds of what the user waits for, from the call
// the toolkit would make to the server having drawn it.
#ifndef BIVHIST_BENCH_SCALESESSION_H
#define BIVHIST_BENCH_SCALESESSION_H

#include <stddef.h>

#include <map>
#include <string>
#include <vector>

#include <FL/Fl_Device.H>

#include "bench/processStatus.h"

#include "host/host.h"
#include "viewer/store/viewerIO.h"

class bivhist;
class viewerWindow;

// Counts the points sent to the server, and notes them while `recording`,
// so that a bare loop can send the same ones again. Between start() and
// stop() it is the display's driver: the plot then sends its points one by
// one, as it does to any driver but the toolkit's own, which the timed
// steps draw through.
class pointCounter : public Fl_Xlib_Graphics_Driver {
public:
  size_t points;
  bool recording;
  std::vector<Fl_Color> colours;  // one a point noted: the colour set before it
  std::vector<int> xs, ys;
  pointCounter();
  void start();
  void stop();

protected:
  void color(Fl_Color c);
  void point(int x, int y);

private:
  Fl_Color current;
  Fl_Graphics_Driver* previous;
};

// The overlay writes of the brush, noted on their way to the viewer's store.
class overlayRecorder : public imageIO {
public:
  viewerIO* io;
  std::vector<int> pixels;
  std::vector<unsigned char> values;
  bool subsetForBH(std::vector<BHPoint>& points, int xChannel, int yChannel, double& minX,
                   double& minY, double& maxX, double& maxY);
  void setPixelInOverlay(int pixelIndex, unsigned char value);
  bool applyImageParameters(image_parm* parms, const char* name, char* message,
                            bool withOverlay);
};

class scaleSession {
public:
  std::string path;
  int side;
  bool floating;
  viewerIO io;
  preferences prefs;
  viewerWindow* window;
  bivhist* dialog;
  pointCounter counter;
  // What the open took, in seconds, step by step.
  double loadSeconds, setImageSeconds, composeSeconds, showSeconds;
  // The resident bytes the load added at its peak.
  double loadPeakBytes;

  static const int brushPixels = 50;
  static const int eventsAStroke = 8;

  scaleSession(const std::string& file, int side, bool floating);
  double pixels() const { return (double)side * side; }
  double channelBytes() const { return pixels() * 2 * (floating ? 4 : 2); }

  // Launch to image shown: the load, the store, the first compose, the
  // windows shown with the dialog, as the viewer's main() does them.
  double open();
  // The dialog's Compute; the plot's first draw follows, not timed.
  double compute();
  double fullDraw();
  // A 20 x 20 expose in the middle of the plot, as the server reports one.
  double expose();
  // The Zoom in button pressed `times`, the plot then drawn once.
  void zoomIn(int times);
  // The Reset button pressed on a zoomed plot.
  double reset();

  // The pointer at the `event`th place of a wiggle of 12 pixels either way
  // about the middle of the densest cluster.
  void pointerOverDensestCluster(int event);
  // Press at place 0; paint a new colour.
  void press(int colour);
  double drag(int event);
  double release();
  // The brush's drawing and overlay writes at each place of a stroke,
  // noted: the bare loop's input, each drag's points and writes ending
  // where pointEnds and writeEnds say.
  void recordStroke(int colour, std::vector<size_t>& pointEnds, std::vector<size_t>& writeEnds,
                    overlayRecorder& recorder);
  void densityShown(bool on);

  // A stroke of about `pixels` pixels over the sparse meadow cluster, the
  // last stroke then; the number of pixels it wrote.
  size_t strokeOf(size_t pixels, int colour);
  double undo();
  double transparencyStep();
  double clear();

private:
  double strokePen;  // found once: the points do not move between strokes
  double penFor(size_t pixels, int ex, int ey);
  void pointerAt(double x, double y, int& ex, int& ey);
};

// What the server has been asked so far, done.
void waitForServer();
double secondsNow();
// From here the peak is what is resident now.
void resetPeak();

#endif
