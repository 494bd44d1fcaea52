// The viewer as a user has it: the main window on the demo image, with its
// dialog, over the viewer's own host. Include <gtest/gtest.h> before this.
#ifndef BIVHIST_TESTS_VIEWERFIXTURE_H
#define BIVHIST_TESTS_VIEWERFIXTURE_H

#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include "dialog/bivhist.h"
#include "host/host.h"
#include "view/bivHistBox.h"
#include "viewer/store/viewerIO.h"
#include "viewer/windows/imageView.h"
#include "viewer/windows/viewerWindow.h"

// Each pixel's colour in a plot of `points`, -1 for a pixel without a point.
inline std::vector<long> coloursByPixel(const std::vector<BHPoint>& points, size_t pixels) {
  std::vector<long> colours(pixels, -1);
  for (const BHPoint& p : points) colours[p.pixelIndex] = p.colour;
  return colours;
}

// What a compute of channels x and y of `io`'s image, with its overlay, gives each pixel.
inline std::vector<long> freshColours(const viewerIO& io, int x, int y) {
  viewerIO fresh;
  channelImage copy = io.image;
  fresh.setImage(copy);
  fresh.marks.overlay = io.marks.overlay;
  std::vector<BHPoint> points;
  double minX, minY, maxX, maxY;
  fresh.subsetForBH(points, x, y, minX, minY, maxX, maxY);
  return coloursByPixel(points, io.marks.overlay.size());
}

// Puts the pointer where `view` shows the data value (x, y).
inline void pointAtValue(bivHistBox* view, double x, double y) {
  double vx, vy;
  Fl::e_x = view->x();
  do view->dataFromPointer(++Fl::e_x, view->y(), vx, vy);
  while (vx < x && Fl::e_x < view->x() + view->w());
  Fl::e_y = view->y() + view->h();
  do view->dataFromPointer(view->x(), --Fl::e_y, vx, vy);
  while (vy < y && Fl::e_y > view->y());
}

class viewerFixture : public testing::Test {
protected:
  viewerIO io;
  preferences prefs;
  viewerWindow* window;
  // The questions the window asked, and the buttons that answer the next
  // ones in turn; Discard (2) once none is left.
  inline static std::vector<std::string> asked;
  inline static std::vector<int> answers;
  // What the save chooser gives: "" as a chooser cancelled.
  inline static std::string chosenFile;

  static int answer(const char* question, const char*, const char*, const char*) {
    asked.push_back(question);
    if (answers.empty()) return 2;
    const int button = answers.front();
    answers.erase(answers.begin());
    return button;
  }
  static std::string chooseFile() { return chosenFile; }
  // What the window told the user, in turn, for the tests that pass
  // recordAlert to makeWindow.
  inline static std::vector<std::string> alerts;
  static void recordAlert(const char* message) { alerts.push_back(message); }

  // The window on the demo image, not yet shown; failures go to `alert`.
  void makeWindow(void (*alert)(const char* message)) {
    channelImage demo;
    makeDemoImage(demo);
    io.setImage(demo);
    prefs.transparency = 0.3;
    IOBlackBox = &io;
    fileprefs = &prefs;
    window = new viewerWindow(&io, &prefs, "demo image");
    mainViewer = window->view;
    window->alert = alert;
    window->ask = answer;
    window->chooseMarksFile = chooseFile;
    asked.clear(), answers.clear(), chosenFile.clear(), alerts.clear();
  }
  void TearDown() {
    delete window->dialog->window;
    delete window->dialog;
    delete window;
    IOBlackBox = 0, mainViewer = 0, fileprefs = 0;
  }
};

// The viewer as a user has it: the main window on the demo image, the
// dialog beside it with channels 0 and 1 computed.
class computedPlotFixture : public viewerFixture {
protected:
  void SetUp() {
    makeWindow([](const char*) {});
    io.applyImageParameters(0, 0, 0, true);
    window->show();
    window->wait_for_expose();
    window->openDialog();
    dialog()->window->wait_for_expose();
    Fl::check();
    dialog()->computeNewBH();
    Fl::flush();
  }
  bivhist* dialog() { return window->dialog; }
  bivHistBox* plot() { return window->dialog->histoBox; }

  // Puts the pointer where the plot shows the data value (x, y).
  void pointAt(double x, double y) { pointAtValue(plot(), x, y); }
};

#endif
