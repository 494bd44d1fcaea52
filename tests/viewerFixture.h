// The viewer as a user has it: the main window on the demo image, with its
// dialog, over the viewer's own host. Include <gtest/gtest.h> before this.
#ifndef BIVHIST_TESTS_VIEWERFIXTURE_H
#define BIVHIST_TESTS_VIEWERFIXTURE_H

#include "dialog/bivhist.h"
#include "host/host.h"
#include "viewer/store/viewerIO.h"
#include "viewer/windows/imageView.h"
#include "viewer/windows/viewerWindow.h"

class viewerFixture : public testing::Test {
protected:
  viewerIO io;
  preferences prefs;
  viewerWindow* window;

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
  }
  void TearDown() {
    delete window->dialog->window;
    delete window->dialog;
    delete window;
    IOBlackBox = 0, mainViewer = 0, fileprefs = 0;
  }
};

#endif
