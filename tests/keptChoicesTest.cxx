// The choices the viewer keeps from one run to the next: what the dialog and
// the display panel were left at comes back, and a preferences file that
// lies is read as no choice at all rather than as a wrong one.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Preferences.H>
#include <FL/Fl_Roller.H>
#include <FL/Fl_Valuator.H>

#include "tests/viewerFixture.h"
#include "viewer/windows/keptChoices.h"

namespace {

class KeptChoicesTest : public computedPlotFixture {
protected:
  std::string folder;
  void SetUp() {
    computedPlotFixture::SetUp();
    char name[] = "/tmp/bivhist-preferences-XXXXXX";
    ASSERT_TRUE(mkdtemp(name));
    folder = name;
  }
  void TearDown() {
    computedPlotFixture::TearDown();
    system(("rm -rf '" + folder + "'").c_str());
  }
  // A file of the user's preferences, as the viewer keeps them, in the
  // test's own folder.
  std::string file() { return folder + "/test.prefs"; }
  static void writeFile(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "w");
    fputs("; FLTK preferences file format 1.0\n; vendor: bivhist\n; application: test\n\n", f);
    fputs(text.c_str(), f);
    fclose(f);
  }
};

TEST_F(KeptChoicesTest, WhatTheDialogAndThePanelWereLeftAtComesBack) {
  bivhist* d = dialog();
  d->roundBrushButton->value(1);
  d->densityButton->value(1);
  d->penWidthOutput->value(31);
  d->colourChoice->value(3);
  displayChoice grey;
  grey.grey = true, grey.stretch = true;
  grey.channels[0] = 2;
  io.picture.setDisplay(grey);
  keptChoices left;
  left.takeFrom(io, *d);
  {
    Fl_Preferences preferences(folder.c_str(), "bivhist", "test");
    left.write(preferences);
  }
  ASSERT_EQ(access(file().c_str(), R_OK), 0) << "written in the folder it was given";

  Fl_Preferences preferences(folder.c_str(), "bivhist", "test");
  keptChoices back;
  back.read(preferences);
  d->roundBrushButton->value(0), d->densityButton->value(0);
  d->penWidthOutput->value(8), d->penWidthRoller->value(8), d->colourChoice->value(0);
  back.giveTo(*d);
  EXPECT_EQ(d->roundBrushButton->value(), 1);
  EXPECT_EQ(d->noGapsButton->value(), 0);
  EXPECT_EQ(d->densityButton->value(), 1);
  EXPECT_EQ(d->penWidthOutput->value(), 31);
  EXPECT_EQ(d->penWidthRoller->value(), 31);
  EXPECT_EQ(d->colourChoice->value(), 3);
  viewerIO next;
  back.giveTo(next);
  EXPECT_TRUE(next.picture.userChose);
  EXPECT_EQ(next.picture.chosen.describe(), "channel 2 in grey");
  EXPECT_TRUE(next.picture.chosen.stretch);
}

// Values out of bounds, of another kind or missing keep the defaults: the
// dialog's own, and no display choice.
TEST_F(KeptChoicesTest, AFileThatLiesKeepsTheDefaults) {
  const char* lies[] = {
      "[./plot]\ndensity:7\nroundBrush:-1\npenWidth:1e308\ncolour:99\n"
      "[./display]\nchosen:1\ngrey:0\nstretch:1\nchannel0:-3\nchannel1:1\nchannel2:2\n",
      "[./plot]\ndensity:yes\npenWidth:nan\ncolour:-1\n[./display]\nchosen:1\nchannel0:4\n",
      "[./plot]\npenWidth:-inf\n[./display]\nchosen:2\nchannel0:0\nchannel1:1\n"
      "channel2:99999999999\n",
      "",
  };
  for (const char* text : lies) {
    writeFile(file(), text);
    Fl_Preferences preferences(folder.c_str(), "bivhist", "test");
    keptChoices read;
    read.read(preferences);
    const keptChoices defaults;
    EXPECT_EQ(read.density, defaults.density) << text;
    EXPECT_EQ(read.roundBrush, defaults.roundBrush) << text;
    EXPECT_EQ(read.penWidth, defaults.penWidth) << text;
    EXPECT_EQ(read.colour, defaults.colour) << text;
    EXPECT_FALSE(read.displayChosen) << text;
  }
}

// FLTK 1.3 crashes on a group it cannot place, which a hand's edit leaves:
// the viewer sets such a file aside, says so, and starts afresh; it reads
// its preferences from the home it is given, and from none without one.
TEST_F(KeptChoicesTest, AFileFltkWouldCrashOnIsSetAside) {
  struct Case { std::string text; bool sound; } cases[] = {
      {"[./plot]\ndensity:1\n[.]\n+more\n", true},
      {"[plot]\ndensity:1\n", false},
      {"[]\ndensity:1\n", false},
      {"[.plot]\n", false},
      // FLTK reads a line in pieces of 1023 bytes: a long value's second
      // piece is read as a line of its own.
      {"[./plot]\nname:" + std::string(1018, 'x') + "[plot]\ndensity:1\n", false},
      {"[./plot]\nname:" + std::string(1017, 'x') + "[plot]\ndensity:1\n", true},
  };
  for (const Case& c : cases) {
    writeFile(file(), c.text);
    EXPECT_EQ(preferencesFileSound(file().c_str()), c.sound) << c.text.substr(0, 40);
  }

  const char* home = getenv("HOME");
  const std::string userHome = home ? home : "";
  setenv("HOME", folder.c_str(), 1);
  system(("mkdir -p '" + folder + "/.fltk/bivhist'").c_str());
  const std::string kept = folder + "/.fltk/bivhist/bivhist-viewer.prefs";
  writeFile(kept, "[plot]\ndensity:1\n");
  {
    testing::internal::CaptureStderr();
    Fl_Preferences* preferences = openUserPreferences();
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(preferences);
    keptChoices read;
    read.read(*preferences);
    EXPECT_FALSE(read.density);
    delete preferences;
    EXPECT_NE(said.find("damaged"), std::string::npos) << said;
    EXPECT_NE(said.find(kept + ".damaged"), std::string::npos) << said;
    EXPECT_EQ(access((kept + ".damaged").c_str(), R_OK), 0) << "the user's file is kept";
  }
  setenv("HOME", "", 1);
  EXPECT_EQ(openUserPreferences(), nullptr);
  if (home) setenv("HOME", userHome.c_str(), 1);
  else unsetenv("HOME");
}

}  // namespace
