// The viewer as a user has it: the main window on the demo image, with its
// dialog, over the viewer's own host. Include <gtest/gtest.h> before this.
#ifndef BIVHIST_TESTS_VIEWERFIXTURE_H
#define BIVHIST_TESTS_VIEWERFIXTURE_H

#include <string>
#include <vector>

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

#endif
