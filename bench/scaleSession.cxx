/*
 * Opens an image in the viewer and then plays its user, calling the widgets' handlers and
 * callbacks directly with the pointer written into the toolkit's event fields. open() has to come
 * first, because the other steps work through the window and dialog it makes. A timed step reads
 * the clock around its work, and flushed() then draws what is damaged and waits for the server.
 * For one stroke, a driver put in place of the display's and a recorder put in place of the image
 * store note the points and writes while still passing them on.
 */
#include "bench/scaleSession.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Roller.H>
#include <FL/Fl_Valuator.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include "bench/scaleScene.h"
#include "dialog/bivhist.h"
#include "view/bivHistBox.h"
#include "viewer/files/imageFiles.h"
#include "viewer/windows/imageView.h"
#include "viewer/windows/viewerWindow.h"

pointCounter::pointCounter() : points(0), recording(false), current(0), previous(0) {}

// A second start() must not save this driver as its own predecessor, or stop() could never restore
// the real one. Neither call zeroes `points`, so a caller takes the difference of two readings.
void pointCounter::start() {
  if (fl_graphics_driver == this) return;
  previous = fl_graphics_driver;
  Fl_Display_Device::display_device()->driver(this);
  fl_graphics_driver = this;
}

void pointCounter::stop() {
  if (fl_graphics_driver != this) return;
  Fl_Display_Device::display_device()->driver(previous);
  fl_graphics_driver = previous;
}

// A point arrives without its colour, so the last one set is kept here for point() to note beside
// the coordinates.
void pointCounter::color(Fl_Color c) {
  current = c;
  Fl_Xlib_Graphics_Driver::color(c);
}

void pointCounter::point(int x, int y) {
  points++;
  if (recording) colours.push_back(current), xs.push_back(x), ys.push_back(y);
  Fl_Xlib_Graphics_Driver::point(x, y);
}

bool overlayRecorder::subsetForBH(std::vector<BHPoint>& points, int xChannel, int yChannel,
                                  double& minX, double& minY, double& maxX, double& maxY) {
  return io->subsetForBH(points, xChannel, yChannel, minX, minY, maxX, maxY);
}

void overlayRecorder::setPixelInOverlay(int pixelIndex, unsigned char value) {
  pixels.push_back(pixelIndex), values.push_back(value);
  io->setPixelInOverlay(pixelIndex, value);
}

bool overlayRecorder::applyImageParameters(image_parm* parms, const char* name, char* message,
                                           bool withOverlay) {
  return io->applyImageParameters(parms, name, message, withOverlay);
}

// Xlib only queues requests; without this round trip a time would leave out the server's drawing.
// False keeps the events already queued.
void waitForServer() { XSync(fl_display, False); }

double secondsNow() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

void resetPeak() {
  FILE* reset = fopen("/proc/self/clear_refs", "w");
  // Writing 5 sets the kernel's peak resident size back to the current one. If the file does not
  // open, the old peak stays, with no report.
  if (reset) fputs("5", reset), fclose(reset);
}

namespace {

// A modal question would wait for a user who is not there.
void alertOnTerminal(const char* message) { fprintf(stderr, "bivhist_scale: %s\n", message); }
int answerFirstChoice(const char*, const char*, const char*, const char*) { return 1; }

// The toolkit's own flush, then the server's work.
double flushed(double start) {
  // The caller's `start` decides what is counted: taken before a callback it includes the
  // callback's work, taken at the call it covers the drawing alone.
  Fl::flush();
  waitForServer();
  return secondsNow() - start;
}

}  // namespace

// A strokePen of 0 means not found yet; window and dialog stay null until open().
scaleSession::scaleSession(const std::string& file, int s, bool f)
    : path(file), side(s), floating(f), window(0), dialog(0), loadSeconds(0),
      setImageSeconds(0), composeSeconds(0), showSeconds(0), loadPeakBytes(0), strokePen(0) {}

double scaleSession::open() {
  resetPeak();
  const double residentBefore = statusBytes("VmRSS:");
  const double start = secondsNow();
  channelImage image;
  std::string error;
  if (!loadImageFile(path.c_str(), image, error)) {
    fprintf(stderr, "bivhist_scale: cannot open %s: %s\n", path.c_str(), error.c_str());
    exit(1);
  }
  const double loaded = secondsNow();
  // Read before setImage(), so that the store's memory does not count towards the load's peak.
  loadPeakBytes = statusBytes("VmHWM:") - residentBefore;
  io.setImage(image);
  const double stored = secondsNow();
  prefs.transparency = 0.3;
  IOBlackBox = &io;
  fileprefs = &prefs;
  window = new viewerWindow(&io, &prefs, path);
  window->alert = alertOnTerminal;
  window->ask = answerFirstChoice;
  mainViewer = window->view;
  window->greet();
  io.applyImageParameters(0, 0, 0, true);
  const double composed = secondsNow();
  window->show();
  window->openDialog();
  dialog = window->dialog;
  window->wait_for_expose();
  dialog->window->wait_for_expose();
  flushed(secondsNow());
  const double shown = secondsNow();
  // The four parts share their end points, so they add up to the seconds returned.
  loadSeconds = loaded - start, setImageSeconds = stored - loaded;
  composeSeconds = composed - stored, showSeconds = shown - composed;
  return shown - start;
}

double scaleSession::compute() {
  const double start = secondsNow();
  dialog->computeNewBH();
  const double took = secondsNow() - start;
  flushed(secondsNow());
  return took;
}

double scaleSession::fullDraw() {
  dialog->histoBox->redraw();
  return flushed(secondsNow());
}

double scaleSession::expose() {
  Fl_Widget* plot = (Fl_Widget*)dialog->scroll;
  dialog->window->damage(FL_DAMAGE_EXPOSE, plot->x() + plot->w() / 2 - 10,
                         plot->y() + plot->h() / 2 - 10, 20, 20);
  return flushed(secondsNow());
}

void scaleSession::zoomIn(int times) {
  for (int i = 0; i < times; i++) zoominbutton_cb(dialog->zoomInButton, dialog);
  flushed(secondsNow());
}

double scaleSession::reset() {
  const double start = secondsNow();
  resetbutton_cb(dialog->resetButton, dialog);
  return flushed(start);
}

// Where the plot shows data (x, y): the first column and the last row
// whose pointer position reads at least that, as the readout maps it.
void scaleSession::pointerAt(double x, double y, int& ex, int& ey) {
  bivHistBox* plot = dialog->histoBox;
  double vx, vy;
  // Both searches step before they read: with the plot at x 10 and 500 wide, columns 11 to 510 are
  // tried. Rows go upwards from the bottom, as data y grows that way. A value beyond the plot ends
  // at its edge.
  ex = plot->x(), ey = plot->y() + plot->h();
  do plot->dataFromPointer(++ex, plot->y(), vx, vy);
  while (vx < x && ex < plot->x() + plot->w());
  do plot->dataFromPointer(plot->x(), --ey, vx, vy);
  while (vy < y && ey > plot->y());
}

void scaleSession::pointerOverDensestCluster(int event) {
  int ex, ey;
  pointerAt(valueOf(lake.x, floating), valueOf(lake.y, floating), ex, ey);
  // A figure of eight, 32 motion events a turn.
  const double t = (event % 32) * 2 * M_PI / 32;
  // Event 0 is the centre, event 4 is (8, 6) from it and event 8 is (12, 0), so a stroke of eight
  // drags covers a quarter of the figure.
  Fl::e_x = ex + (int)lround(12 * sin(t));
  Fl::e_y = ey + (int)lround(6 * sin(2 * t));
}

void scaleSession::press(int colour) {
  // Setting the values runs no callbacks; they have to be in place before the push that begins the
  // stroke.
  dialog->penWidthOutput->value(brushPixels);
  dialog->colourChoice->value(colour);
  pointerOverDensestCluster(0);
  dialog->histoBox->handle(FL_PUSH);
  flushed(secondsNow());
}

double scaleSession::drag(int event) {
  // The pointer is placed before the clock starts, as the search for the cluster's column and row
  // is no part of a drag.
  pointerOverDensestCluster(event);
  const double start = secondsNow();
  dialog->histoBox->handle(FL_DRAG);
  return flushed(start);
}

double scaleSession::release() {
  const double start = secondsNow();
  dialog->histoBox->handle(FL_RELEASE);
  return flushed(start);
}

void scaleSession::recordStroke(int colour, std::vector<size_t>& pointEnds,
                                std::vector<size_t>& writeEnds, overlayRecorder& recorder) {
  recorder.io = &io;
  IOBlackBox = &recorder;
  counter.start();
  press(colour);
  // The press has written pixels too; dropping them makes the first drag's writes begin at 0. Its
  // points were not noted, as recording was still off. The counter's lists are not cleared here,
  // so they must be empty on entry for the points to begin at 0 as well.
  recorder.pixels.clear(), recorder.values.clear();
  counter.recording = true;
  for (int event = 1; event <= eventsAStroke; event++) {
    drag(event);
    // Ends are running totals: drags of 120 and 80 points give 120 and 200, and the second drag
    // owns 120 to 199.
    pointEnds.push_back(counter.xs.size());
    writeEnds.push_back(recorder.pixels.size());
  }
  counter.recording = false;
  release();
  counter.stop();
  // The recorder belongs to the caller and may go before the session does, so the global must not
  // keep pointing at it.
  IOBlackBox = &io;
  fullDraw();  // the plot's picture is the screen's again
}

void scaleSession::densityShown(bool on) {
  dialog->densityButton->value(on);
  dialog->densityButton->do_callback();
  flushed(secondsNow());
}

// The pen whose brush over (ex, ey) holds about `pixels` points: the
// brush's radius in data units is the pen times the smaller of the two
// axes' units a screen pixel.
double scaleSession::penFor(size_t pixels, int ex, int ey) {
  bivHistBox* plot = dialog->histoBox;
  double mx, my;
  plot->dataFromPointer(ex, ey, mx, my);
  if (plot->isInteger) mx = floor(mx), my = floor(my);
  const double unit = std::min((plot->maxX - plot->minX) / plot->w(),
                               (plot->maxY - plot->minY) / plot->h());
  const double step = 0.05, widest = 200;
  // Counts the points by the pen that would just reach them, in bins of 0.05, which finds the pen
  // in one pass without sorting. The extra bin takes a quotient that rounds up to 4000.
  std::vector<size_t> within((size_t)(widest / step) + 1, 0);
  for (const BHPoint& p : plot->points) {
    const double pen = hypot(p.x - mx, p.y - my) / unit;
    if (pen < widest) within[(size_t)(pen / step)]++;
  }
  size_t sum = 0;
  // Returns the upper edge of the bin where the sum reaches `pixels`: for 100, bins of 40, 50 and
  // 30 give 0.15 and hold 120 points. With too few points in reach the widest pen is returned.
  for (size_t bin = 0; bin < within.size(); bin++)
    if ((sum += within[bin]) >= pixels) return (bin + 1) * step;
  return widest;
}

size_t scaleSession::strokeOf(size_t pixels, int colour) {
  int ex, ey;
  pointerAt(valueOf(meadow.x, floating), valueOf(meadow.y, floating), ex, ey);
  // The first call's `pixels` fixes the pen; later calls reuse it whatever number they pass.
  if (strokePen == 0) strokePen = penFor(pixels, ex, ey);
  dialog->penWidthOutput->value(strokePen);
  dialog->colourChoice->value(colour);
  Fl::e_x = ex, Fl::e_y = ey;
  dialog->histoBox->handle(FL_PUSH);
  release();
  return io.marks.strokes.empty() ? 0 : io.marks.strokes.back().size();
}

double scaleSession::undo() {
  const double start = secondsNow();
  window->undoStroke();
  return flushed(start);
}

double scaleSession::transparencyStep() {
  Fl_Roller* roller = dialog->transparencyRoller;
  // Each step has to change the value: from 0.30 it climbs to about 0.50, then goes back and forth
  // around there.
  roller->value(roller->value() < 0.5 ? roller->value() + 0.01 : roller->value() - 0.01);
  const double start = secondsNow();
  roller->do_callback();
  return flushed(start);
}

double scaleSession::clear() {
  const double start = secondsNow();
  window->clearMarks();
  return flushed(start);
}
