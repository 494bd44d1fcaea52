// The viewer's main window: opening, undoing, clearing, the status line,
// and the image fitted to its view.
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Roller.H>
#include <FL/Fl_Value_Input.H>
#include <FL/Fl_Window.H>

#include "bivhistDialog.h"
#include "host/HistoAxis.h"
#include "tests/fileFailures.h"
#include "tests/recordingDriver.h"
#include "tests/scratchFiles.h"
#include "tests/viewerFixture.h"
#include "dialog/bivhist.h"
#include "host/host.h"
#include "view/bivHistBox.h"
#include "viewer/windows/densityBar.h"
#include "viewer/windows/dialogWindow.h"
#include "viewer/windows/imageView.h"
#include "view/densityScale.h"
#include "tests/composedPicture.h"
#include "viewer/store/viewerIO.h"
#include "viewer/windows/viewerWindow.h"
#include "viewer/windows/recoveredMarks.h"

namespace {

class ViewerWindowTest : public viewerFixture {
protected:
  void SetUp() {
    makeWindow(recordAlert);
    window->show();
    window->openDialog();
    window->dialog->computeNewBH();
  }
  // A stroke as the brush makes one: writes, then the release.
  void stroke(const std::vector<int>& pixels, unsigned char colour) {
    for (int p : pixels) io.setPixelInOverlay(p, colour);
    io.applyImageParameters(0, 0, 0, true);
  }
  int plotted(BHPColour colour) {
    int n = 0;
    for (const BHPoint& p : window->dialog->histoBox->points) n += p.colour == colour;
    return n;
  }
  // The demo image afresh, its marks as opened, the windows shown.
  void openDemo() {
    channelImage demo;
    makeDemoImage(demo);
    io.setImage(demo);
    window->show();
    window->dialog->show();
    window->dialog->computeNewBH();
  }
  // Keys as the toolkit dispatches them, not to a widget the pointer last
  // entered.
  void shortcut(Fl_Window* w, int keysym, int state, const char* text) {
    Fl::belowmouse(0);
    Fl::e_keysym = keysym, Fl::e_state = state;
    Fl::e_text = (char*)text, Fl::e_length = (int)strlen(text);
    Fl::handle(FL_SHORTCUT, w);
    Fl::e_state = 0;
  }
  void controlQ() { shortcut(window, 'q', FL_CTRL, "\021"); }
  std::string tempFile(const char* name) {
    return "/tmp/bivhist-" + std::to_string(getpid()) + "-" + name;
  }
  // A 3 x 2 grey image to open over the demo.
  std::string writeSmallImage() {
    const std::string path = tempFile("small.pgm");
    FILE* f = fopen(path.c_str(), "wb");
    fputs("P5\n3 2\n255\n", f);
    fwrite("\x01\x02\x03\x04\x05\x06", 1, 6, f);
    fclose(f);
    return path;
  }
};

const char* const askedBeforeQuitting =
    "The marks have changes that are not saved.\nSave them before quitting?";
const char* const askedBeforeOpening =
    "The marks have changes that are not saved.\nSave them before opening another image?";

TEST_F(ViewerWindowTest, OpeningReplacesTheImageOrKeepsItWithAMessage) {
  stroke({5, 6}, FL_RED);
  // Asked first, the marks are let go, but stay while no image replaces them.
  EXPECT_FALSE(window->openImage("/nonexistent/cells.tif"));
  EXPECT_EQ(asked.size(), 1u);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0], "Cannot open '/nonexistent/cells.tif': No such file or directory.\n"
                       "The image that is open stays open.");
  EXPECT_EQ(io.image.width, 380);
  EXPECT_EQ(io.marks.overlay[5], FL_RED);

  std::string path = "/tmp/bivhist-open-" + std::to_string(getpid()) + ".pgm";
  FILE* f = fopen(path.c_str(), "wb");
  fputs("P5\n3 2\n255\n", f);
  fwrite("\x01\x02\x03\x04\x05\x06", 1, 6, f);
  fclose(f);
  window->dialog->yChannelInput->value("0");  // the new image has one channel
  EXPECT_TRUE(window->openImage(path.c_str()));
  EXPECT_EQ(io.image.width, 3);
  EXPECT_EQ(io.marks.overlay, std::vector<unsigned char>(6, 0));
  EXPECT_TRUE(io.marks.strokes.empty());
  // The plot was made again from the new image, so no old pixel number
  // can mark it.
  ASSERT_NE(window->dialog->histoBox, (bivHistBox*)0);
  EXPECT_EQ(window->dialog->histoBox->points.size(), 6u);
  EXPECT_EQ(std::string(window->label()), "bivhist-viewer: " + path);
  EXPECT_NE(std::string(channelInfoBox->label()).find("1 channel, 0 to 0"), std::string::npos);
  unlink(path.c_str());
}

TEST_F(ViewerWindowTest, UndoPutsBackEachStrokeAndThePlotAgrees) {
  stroke({10, 11, 12}, FL_RED);
  stroke({12, 13}, FL_BLUE);
  window->dialog->computeNewBH();
  EXPECT_EQ(plotted(FL_RED), 2);
  EXPECT_EQ(plotted(FL_BLUE), 2);
  window->undoStroke();
  EXPECT_EQ(io.marks.overlay[12], FL_RED);
  EXPECT_EQ(io.marks.overlay[13], 0);
  EXPECT_EQ(plotted(FL_RED), 3);
  EXPECT_EQ(plotted(FL_BLUE), 0);
  window->undoStroke();
  EXPECT_EQ(plotted(FL_RED), 0);
  window->undoStroke();
  EXPECT_EQ(window->statusText, "Nothing to undo.");

  stroke({1, 2}, FL_GREEN);
  window->clearMarks();
  EXPECT_EQ(io.marks.overlay, std::vector<unsigned char>(io.marks.overlay.size(), 0));
  EXPECT_EQ(plotted(FL_GREEN), 0);
}

// Clear marks is one step: undoing it puts back every mark, the counts and
// the plot's colours, and the strokes before it stay undoable; a clear of
// marks on most of the image keeps the whole overlay, a byte a pixel.
TEST_F(ViewerWindowTest, ClearMarksIsUndoneWhole) {
  const int pixels = 380 * 280;
  struct Case { const char* what; int first, count; bool whole; } cases[] = {
      {"a few marks", 1000, 300, false},
      {"marks on most of the image", 0, pixels - 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    openDemo();
    std::vector<int> reds, blues;
    for (int p = c.first; p < c.first + c.count; p++) (p % 3 ? reds : blues).push_back(p);
    stroke(reds, 1);
    stroke(blues, 4);
    window->redisplay(true);
    const std::vector<unsigned char> marks = io.marks.overlay;
    const std::vector<size_t> counts(io.marks.valueCount, io.marks.valueCount + 256);
    const std::string countText = markCountBox->label();
    const int red = plotted(1), blue = plotted(4);
    ASSERT_EQ(red + blue, c.count);

    window->clearMarks();
    EXPECT_EQ(io.marks.overlay, std::vector<unsigned char>(pixels, 0));
    EXPECT_STREQ(markCountBox->label(), "No pixels marked.");
    EXPECT_EQ(plotted(1) + plotted(4), 0);
    ASSERT_EQ(io.marks.strokes.size(), 3u);
    EXPECT_EQ(io.marks.strokes.back().whole(), c.whole);
    EXPECT_LE(io.marks.strokes.back().bytes(), c.whole ? (size_t)pixels : (size_t)c.count * 5);

    window->undoStroke();
    EXPECT_EQ(io.marks.overlay, marks);
    EXPECT_EQ(std::vector<size_t>(io.marks.valueCount, io.marks.valueCount + 256), counts);
    EXPECT_EQ(markCountBox->label(), countText);
    EXPECT_EQ(plotted(1), red);
    EXPECT_EQ(plotted(4), blue);
    window->undoStroke();
    EXPECT_EQ(plotted(4), 0);
    window->undoStroke();
    EXPECT_EQ(io.marks.overlay, std::vector<unsigned char>(pixels, 0));
    EXPECT_TRUE(asked.empty());
  }
}

// A clear whose marks the undo history has no room for asks before the
// marks go: Cancel keeps them, strokes and all; Clear clears for good.
TEST_F(ViewerWindowTest, AClearThatCannotBeUndoneAsksFirst) {
  std::vector<int> pixels;
  for (int p = 0; p < 2000; p++) pixels.push_back(p);
  stroke(pixels, 2);
  const std::vector<unsigned char> marks = io.marks.overlay;
  io.marks.undoByteLimit = 1000;
  answers = {0};
  window->clearMarks();
  EXPECT_EQ(asked, std::vector<std::string>{"There is no room to keep these marks for undo.\n"
                                            "Clear them for good?"});
  EXPECT_EQ(io.marks.overlay, marks);
  EXPECT_EQ(io.marks.strokes.size(), 1u);
  answers = {1};
  window->clearMarks();
  EXPECT_EQ(io.marks.overlay, std::vector<unsigned char>(marks.size(), 0));
  EXPECT_EQ(io.marks.valueCount[2], 0u);
  window->undoStroke();
  EXPECT_EQ(window->statusText, "Nothing to undo.");
  // Marks gone for good are not the marks opened: quitting asks.
  answers = {0};
  controlQ();
  EXPECT_EQ(asked.back(), askedBeforeQuitting);
}

// Every way of quitting, and opening another image, asks first when the
// marks changed since they were opened: Cancel, a chooser cancelled and a
// save that fails leave the image, its marks and their history as they
// were; Discard goes on; Save goes on once the file is written.
TEST_F(ViewerWindowTest, ChangedMarksAskBeforeQuittingOrOpening) {
  const std::string saved = tempFile("asked.tif"), small = writeSmallImage();
  const std::string unwritable = "/nonexistent/marks.tif";
  struct Way { const char* what; std::function<void()> go; bool opens; } ways[] = {
      {"File > Quit, Ctrl+Q", [&] { controlQ(); }, false},
      {"Escape", [&] { shortcut(window, FL_Escape, 0, "\033"); }, false},
      {"the window manager's close", [&] { Fl::handle(FL_CLOSE, window); }, false},
      {"File > Open", [&] { window->openImage(small.c_str()); }, true},
  };
  struct Answer { const char* what; int button; std::string file; bool goesOn; } replies[] = {
      {"Cancel", 0, "", false},
      {"Discard", 2, "", true},
      {"Save", 1, saved, true},
      {"Save, the chooser cancelled", 1, "", false},
      {"Save, to a folder that does not exist", 1, unwritable, false},
  };
  for (const Way& way : ways)
    for (const Answer& reply : replies) {
      SCOPED_TRACE(std::string(way.what) + ", " + reply.what);
      openDemo();
      unlink(saved.c_str());
      stroke({5, 6, 7}, 1);
      stroke({7, 8}, 3);
      const std::vector<unsigned char> marks = io.marks.overlay;
      asked.clear(), alerts.clear();
      answers = {reply.button};
      chosenFile = reply.file;
      way.go();
      EXPECT_EQ(asked, std::vector<std::string>{way.opens ? askedBeforeOpening : askedBeforeQuitting});
      const bool wentOn = way.opens ? io.image.width == 3 : !window->shown();
      EXPECT_EQ(wentOn, reply.goesOn);
      EXPECT_EQ(access(saved.c_str(), F_OK) == 0, reply.file == saved);
      EXPECT_EQ(alerts.size(), reply.file == unwritable ? 1u : 0u);
      if (!reply.goesOn) {
        EXPECT_TRUE(window->shown());
        EXPECT_TRUE(window->dialog->window->shown());
        EXPECT_EQ(io.image.width, 380);
        EXPECT_EQ(io.marks.overlay, marks);
        EXPECT_EQ(io.marks.strokes.size(), 2u);
        EXPECT_TRUE(io.marks.marksChanged());
      }
    }
  unlink(saved.c_str());
  unlink(small.c_str());
}

// Marks as they were last saved or opened go without a question: none
// painted, saved since, undone back to what was saved, a stroke that
// changed no mark, marks or another image just opened. Closing only the dialog
// never asks.
TEST_F(ViewerWindowTest, MarksAsSavedOrOpenedGoWithoutAQuestion) {
  const std::string saved = tempFile("unasked.tif"), small = writeSmallImage();
  auto save = [&] { ASSERT_TRUE(window->saveMarks(saved.c_str())); };
  auto undo = [&] { window->undoStroke(); };
  auto paint = [&] { stroke({20, 21}, 1); };
  struct Case { const char* what; std::vector<std::function<void()>> steps; bool asks; } cases[] = {
      {"nothing painted", {}, false},
      {"a stroke", {paint}, true},
      {"a stroke under way", {[&] { io.setPixelInOverlay(9, 5); }}, true},
      {"a stroke, saved", {paint, save}, false},
      {"a stroke undone", {paint, undo}, false},
      {"saved, another stroke undone", {paint, save, paint, undo}, false},
      {"saved, then undone", {paint, save, undo}, true},
      {"an erasing stroke where nothing is marked", {[&] { stroke({30, 31}, FL_BLACK); }}, false},
      {"saved, cleared", {paint, save, [&] { window->clearMarks(); }}, true},
      {"saved, cleared, the clear undone", {paint, save, [&] { window->clearMarks(); }, undo},
       false},
      {"saved, cleared, opened again from the file",
       {paint, save, [&] { window->clearMarks(); }, [&] { window->openMarks(saved.c_str()); }},
       false},
      {"saved, cleared, opened again, the open undone",
       {paint, save, [&] { window->clearMarks(); }, [&] { window->openMarks(saved.c_str()); }, undo},
       true},
      {"another image opened over a stroke",
       {paint, [&] { window->openImage(small.c_str()); }, [&] { asked.clear(); }}, false},
      {"the dialog closed, by Escape and by the window manager",
       {paint, [&] { shortcut(window->dialog->window, FL_Escape, 0, "\033"); },
        [&] { window->dialog->show(); }, [&] { Fl::handle(FL_CLOSE, window->dialog->window); },
        [&] { EXPECT_FALSE(window->dialog->window->shown()); },
        [&] { EXPECT_TRUE(window->shown()); }},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    openDemo();
    answers.clear();
    for (const auto& step : c.steps) step();
    EXPECT_TRUE(asked.empty());
    answers = {0};
    controlQ();
    EXPECT_EQ(asked.size(), c.asks ? 1u : 0u);
    EXPECT_EQ(window->shown(), c.asks);
    asked.clear();
  }
  unlink(saved.c_str());
  unlink(small.c_str());
}

// Marks that a signal kept when it ended the viewer, offered when the image
// opens next: taken, they are the marks, to be saved yet; discarded, gone;
// put off, kept for the open after. Marks kept for an image of another size
// are refused with a message and stay.
TEST_F(ViewerWindowTest, MarksKeptWhenASignalEndedTheViewerAreOfferedAtTheNextOpen) {
  const std::string small = writeSmallImage();
  const std::string kept = tempFile("small-recovered-marks.tif");
  const std::string question =
      "Marks that were not saved when the viewer was last ended are kept in '" + kept +
      "'.\nTake them, or discard them?";
  struct Case { const char* what; int button; bool otherSize, taken, fileStays; } cases[] = {
      {"Later", 0, false, false, true},
      {"Take", 1, false, true, false},
      {"Discard", 2, false, false, false},
      {"Take, kept for an image of another size", 1, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unlink(kept.c_str());
    ASSERT_TRUE(window->openImage(small.c_str()));
    stroke({1, 4}, 3);
    const std::vector<unsigned char> painted = io.marks.overlay;
    if (c.otherSize) openDemo();
    EXPECT_EQ(keepUnsavedMarks(io, window->imageName),
              "the marks that were not saved are kept in '" + kept +
                  "', and offered when the image is next opened");
    // Opened afresh, as at the next start.
    openDemo();
    asked.clear(), alerts.clear();
    answers = {c.button};
    ASSERT_TRUE(window->openImage(small.c_str()));
    EXPECT_EQ(asked, std::vector<std::string>{question});
    EXPECT_EQ(access(kept.c_str(), F_OK) == 0, c.fileStays);
    EXPECT_EQ(alerts.size(), c.otherSize ? 1u : 0u);
    EXPECT_EQ(io.marks.overlay, c.taken ? painted : std::vector<unsigned char>(6, 0));
    EXPECT_EQ(io.marks.marksChanged(), c.taken);
    if (c.taken) {
      // Undone, the marks are those on disk: nothing to save.
      window->undoStroke();
      EXPECT_FALSE(io.marks.marksChanged());
    }
  }
  unlink(kept.c_str());
  unlink(small.c_str());
}

// What is already at the name beside the image when a signal ends the
// viewer: the marks go only where the next open takes them from, which is a
// file of this user's and not a link, and what was there stays as it was.
// Anything else sends them to the state folder.
TEST_F(ViewerWindowTest, MarksAreKeptOnlyWhereTheNextOpenFindsThem) {
  const std::string small = writeSmallImage();
  const std::string beside = tempFile("small-recovered-marks.tif");
  scratchFolder state, elsewhere;
  const char* const stateBefore = getenv("XDG_STATE_HOME");
  const std::string keptState = stateBefore ? stateBefore : "";
  setenv("XDG_STATE_HOME", state.path.c_str(), 1);
  const uid_t nobody = 65534;
  const std::string linked = elsewhere.path + "/linked.tif";
  struct Case {
    const char* what;
    bool rootOnly;
    std::function<void()> plant;
    bool keptBeside;
  } cases[] = {
      {"nothing there", false, [] {}, true},
      {"this user's recovery from before", false, [&] { writeText(beside, "old"); }, true},
      {"another user's file", true,
       [&] {
         writeText(beside, "theirs");
         chmod(beside.c_str(), 0666);
         chown(beside.c_str(), nobody, nobody);
       },
       false},
      {"this user's link to a file elsewhere", false,
       [&] {
         writeText(linked, "linked");
         symlink(linked.c_str(), beside.c_str());
       },
       false},
      {"another user's link in a shared folder", true,
       [&] {
         writeText(linked, "linked");
         symlink(linked.c_str(), beside.c_str());
         lchown(beside.c_str(), nobody, nobody);
       },
       false},
      {"a pipe", false, [&] { mkfifo(beside.c_str(), 0600); }, false},
  };
  ASSERT_TRUE(window->openImage(small.c_str()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.rootOnly && geteuid() != 0) continue;
    unlink(beside.c_str());
    unlink(linked.c_str());
    std::filesystem::remove_all(state.path + "/bivhist-viewer");
    c.plant();
    struct stat planted = {};
    lstat(beside.c_str(), &planted);
    stroke({1, 4}, 3);
    const std::string told = keepUnsavedMarks(io, window->imageName);
    const std::string found = recoveredMarksFor(window->imageName);
    EXPECT_NE(found, "") << told;
    EXPECT_NE(told.find("kept in '" + found + "'"), std::string::npos) << told;
    EXPECT_EQ(found == beside, c.keptBeside) << found;
    if (!c.keptBeside) {
      struct stat after = {};
      EXPECT_EQ(lstat(beside.c_str(), &after), 0);
      EXPECT_EQ(after.st_mode, planted.st_mode);
      EXPECT_EQ(after.st_uid, planted.st_uid);
      EXPECT_EQ(after.st_ino, planted.st_ino);
      if (S_ISLNK(planted.st_mode)) {
        EXPECT_EQ(readText(linked), "linked");
      }
    }
    if (!found.empty()) unlink(found.c_str());
  }
  unlink(beside.c_str());
  if (stateBefore) setenv("XDG_STATE_HOME", keptState.c_str(), 1);
  else unsetenv("XDG_STATE_HOME");
  unlink(small.c_str());
}

TEST_F(ViewerWindowTest, TheStatusLineShowsThePixelUnderThePointer) {
  window->setStatus("ready");
  window->showPixel(380 * 85 + 95);  // the disc's centre
  std::string text = window->status->label();
  EXPECT_EQ(text.substr(0, 12), "x 95, y 85: ");
  char expected[64];
  snprintf(expected, sizeof expected, "x 95, y 85: %g, %g, %g", io.image.value(0, 380 * 85 + 95),
           io.image.value(1, 380 * 85 + 95), io.image.value(2, 380 * 85 + 95));
  EXPECT_EQ(text, expected);
  window->showPixel(-1);
  EXPECT_STREQ(window->status->label(), "ready");
}

// A marked pixel is named by its mark's colour, as the count line names it;
// the black the brush erases with, and no mark, say nothing.
TEST_F(ViewerWindowTest, TheStatusLineNamesTheColourOfAMark) {
  struct Case { unsigned char mark; const char* said; } cases[] = {
      {2, "  (marked green)"}, {6, "  (marked cyan)"}, {200, "  (marked colour 200)"},
      {56, ""}, {0, ""},
  };
  for (const Case& c : cases) {
    io.marks.overlay[7] = c.mark;
    window->showPixel(7);
    const std::string text = window->status->label();
    const size_t note = text.find("  (");
    EXPECT_EQ(note == std::string::npos ? "" : text.substr(note), c.said) << (int)c.mark;
  }
}

// Each value with the digits its type needs: integers whole, floating values
// as the shortest text that reads back the same.
TEST_F(ViewerWindowTest, TheStatusLineShowsEveryValueWhole) {
  struct Case { channelSamples samples; const char* shown; } cases[] = {
      {std::vector<int32_t>{1000001}, "1000001"},
      {std::vector<int32_t>{-2147483647 - 1}, "-2147483648"},
      {std::vector<uint32_t>{4294967295u}, "4294967295"},
      {std::vector<int8_t>{-128}, "-128"},
      {std::vector<float>{0.1f}, "0.1"},
      {std::vector<float>{16777216.0f}, "16777216"},
      {std::vector<double>{0.1}, "0.1"},
      {std::vector<double>{1.0 / 3}, "0.3333333333333333"},
      {std::vector<float>{NAN}, "NaN"},
      {std::vector<double>{-NAN}, "NaN"},
      {std::vector<double>{-INFINITY}, "-inf"},
  };
  for (const Case& c : cases) {
    channelImage image;
    image.width = image.height = 1;
    image.channels = {c.samples, std::vector<uint8_t>{7}};
    io.setImage(image);
    window->showPixel(0);
    EXPECT_EQ(std::string(window->status->label()), std::string("x 0, y 0: ") + c.shown + ", 7");
  }
}

// Text that is not a number is read as the module reads it, and the box says
// so; a channel that does not exist is named as the user typed it.
TEST_F(ViewerWindowTest, TheChannelBoxSaysHowTheTextWasRead) {
  const char* points = "Channels ";
  struct Case { const char* x; const char* y; const char* line; const char* status; } cases[] = {
      {"", "1", "X: \"\" is not a number: read as channel 0, red", points},
      {"abc", "1", "X: \"abc\" is not a number: read as channel 0, red", points},
      {"0x1", "1", "X: \"0x1\" is not a number: read as channel 0, red", points},
      {"1x", "1", "X: \"1x\" is not a number: read as channel 1, green", points},
      {" 2", "1", "X: channel 2, blue", points},
      {"+1", "1", "X: channel 1, green", points},
      {"-1", "1", "X: channel \"-1\" does not exist",
       "Channel \"-1\" does not exist: this image has channels 0 to 2."},
      {"99999999999", "1", "X: channel \"99999999999\" does not exist",
       "Channel \"99999999999\" does not exist: this image has channels 0 to 2."},
      {"-99999999999", "1", "X: channel \"-99999999999\" does not exist",
       "Channel \"-99999999999\" does not exist: this image has channels 0 to 2."},
      {"0", " 3 ", "X: channel 0, red",
       "Channel \" 3 \" does not exist: this image has channels 0 to 2."},
  };
  for (const Case& c : cases) {
    window->dialog->xChannelInput->value(c.x);
    window->dialog->yChannelInput->value(c.y);
    window->describeChannels();
    std::string box = channelInfoBox->label();
    size_t start = box.find("\nX: ") + 1;
    EXPECT_EQ(box.substr(start, box.find('\n', start) - start), c.line) << '"' << c.x << '"';
    window->dialog->computeNewBH();
    EXPECT_EQ(window->statusText.substr(0, strlen(c.status)), c.status) << '"' << c.x << '"';
  }
}

// An '@' is a symbol to FLTK's labels, which drop the text after it: the
// status line and the channel box still draw every character they are given.
TEST_F(ViewerWindowTest, TextWithAnAtSignIsDrawnWhole) {
  window->dialog->xChannelInput->value("1@x");
  window->describeChannels();
  window->setStatus("Marks saved to /tmp/scan@2x-marks.tif");
  for (Fl_Widget* w : {(Fl_Widget*)window->status, (Fl_Widget*)channelInfoBox}) {
    recordingDriver recorder;
    w->window()->make_current();
    w->draw();
    recorder.stop();
    std::string drawn;
    for (const drawCall& d : recorder.calls)
      if (d.what == drawCall::TEXT) drawn += recorder.texts[d.c] + " ";  // lines wrap at blanks
    const char* whole = w == window->status ? "Marks saved to /tmp/scan@2x-marks.tif"
                                            : "X: \"1@x\" is not a number: read as channel 1";
    EXPECT_NE(drawn.find(whole), std::string::npos) << drawn;
  }
}

void typeKey(Fl_Window* window, int keysym, const char* text) {
  Fl::e_keysym = keysym;
  Fl::e_text = (char*)text;
  Fl::e_length = (int)strlen(text);
  Fl::e_state = 0;
  Fl::handle(FL_KEYBOARD, window);
}

void click(Fl_Window* window, Fl_Widget* w) {
  Fl::e_x = w->x() + w->w() / 2, Fl::e_y = w->y() + w->h() / 2;
  Fl::e_state = 0, Fl::e_keysym = FL_Button + 1;
  Fl::handle(FL_PUSH, window);
  Fl::handle(FL_RELEASE, window);
}

// After a compute the zoom keys zoom: the field typed in gives up the keys,
// and takes them back when clicked.
TEST_F(ViewerWindowTest, AfterAComputeTheKeysGoToTheZoomButtons) {
  bivhist* bh = window->dialog;
  bh->window->wait_for_expose();
  bh->xChannelInput->value("");
  click(bh->window, bh->xChannelInput);
  ASSERT_EQ(Fl::focus(), bh->xChannelInput);
  typeKey(bh->window, '2', "2");
  typeKey(bh->window, FL_Enter, "\r");
  ASSERT_NE(bh->histoBox, (bivHistBox*)0);
  EXPECT_EQ(window->statusText.substr(0, 17), "Channels 2 and 1:");
  int fitted = bh->histoBox->w();
  typeKey(bh->window, '+', "+");
  EXPECT_EQ(bh->histoBox->w(), 2 * fitted);
  EXPECT_STREQ(bh->xChannelInput->value(), "2");

  click(bh->window, bh->xChannelInput);
  EXPECT_EQ(Fl::focus(), bh->xChannelInput);
  typeKey(bh->window, '+', "+");
  EXPECT_EQ(bh->histoBox->w(), 2 * fitted);
  EXPECT_STREQ(bh->xChannelInput->value(), "2+");
}

// Two files open as one image of their channels, the first one's path its
// name; a plot of the first file's channel against the second's pairs each
// pixel's values from both.
TEST_F(ViewerWindowTest, TwoFilesOpenAsOneImageAndPlotAgainstEachOther) {
  const std::string first = tempFile("first.pgm"), second = tempFile("second.pgm");
  writeFile(first, std::string("P5\n3 2\n255\n") + "\x01\x02\x03\x04\x05\x06");
  writeFile(second, std::string("P5\n3 2\n255\n") + "\x0a\x14\x1e\x28\x32\x3c");
  ASSERT_TRUE(window->openImages({first, second}));
  ASSERT_EQ(io.image.channelCount(), 2);
  EXPECT_EQ(window->imageName, first);
  EXPECT_EQ(std::string(window->label()), "bivhist-viewer: " + first + " + 1 more");
  EXPECT_EQ(marksFileFor(window->imageName), fileBesideImage(first, "-marks.tif"));
  window->computePlot(0, 1);
  ASSERT_NE(window->dialog->histoBox, (bivHistBox*)0);
  const std::vector<BHPoint>& points = window->dialog->histoBox->points;
  ASSERT_EQ(points.size(), 6u);
  for (const BHPoint& p : points) EXPECT_EQ(p.y, 10 * p.x) << p.pixelIndex;
  for (const BHPoint& p : points) EXPECT_EQ(p.x, p.pixelIndex + 1);
  // The channels go by their files' names.
  const std::string pid = std::to_string(getpid());
  EXPECT_EQ(window->statusText, "Channels 0 (bivhist-" + pid + "-first) and 1 (bivhist-" + pid +
                                    "-second): 6 points.");
  // A file of another size among them leaves the image as it was, and says why.
  writeFile(second, std::string("P5\n2 3\n255\n") + "\x0a\x14\x1e\x28\x32\x3c");
  EXPECT_FALSE(window->openImages({first, second}));
  ASSERT_FALSE(alerts.empty());
  EXPECT_EQ(alerts.back(), "Cannot open 2 files as one image: " + second + " is 2 x 3, " + first +
                               " is 3 x 2.\nThe image that is open stays open.");
  EXPECT_EQ(io.image.channelCount(), 2);
  unlink(first.c_str());
  unlink(second.c_str());
}

// -x and -y fill in the fields they name, leave the other as it is, and
// compute; the plot's count replaces the greeting, and what the file said
// of itself when it was read (an unreadable no-data value) stays with it.
TEST_F(ViewerWindowTest, ChannelsGivenAtStartAreComputedAndTheFilesNotesKept) {
  const std::string note = "GDAL_NODATA \"abc\" is not a number: ignored.";
  struct Case { int x, y; const char* xField; const char* yField; const char* status; } cases[] = {
      {2, 0, "2", "0", "Channels 2 and 0: "},
      {-1, 2, "2", "2", "Channels 2 and 2: "},
      {1, -1, "1", "2", "Channels 1 and 2: "},
  };
  io.image.loadNotes = note;
  window->greet();
  for (const Case& c : cases) {
    window->computePlot(c.x, c.y);
    EXPECT_STREQ(window->dialog->xChannelInput->value(), c.xField) << c.x << " " << c.y;
    EXPECT_STREQ(window->dialog->yChannelInput->value(), c.yField) << c.x << " " << c.y;
    const std::string& said = window->statusText;
    EXPECT_EQ(said.substr(0, strlen(c.status)), c.status) << said;
    EXPECT_EQ(said.size() > note.size() ? said.substr(said.size() - note.size()) : said, note)
        << said;
    EXPECT_EQ(said.find(note), said.rfind(note)) << said;
  }
}

// The pen and transparency boxes take typed values, clamped to their
// bounds where the user sees them, and move their rollers; a transparency
// typed reaches the picture as one rolled does.
TEST_F(ViewerWindowTest, TypedPenAndTransparencyAreClampedAndMoveTheirRollers) {
  bivhist* bh = window->dialog;
  bh->window->wait_for_expose();
  // A mark in the image's corner, whose colour on the screen shows the
  // transparency the picture was drawn with.
  io.setPixelInOverlay(0, FL_RED);
  window->redisplay(false);
  auto cornerAsComposed = [&](double transparency) {
    Fl::flush();
    int ox, oy;
    window->view->imageOrigin(ox, oy);
    window->make_current();
    uchar* shown = fl_read_image(0, ox, oy, 1, 1);
    const bool same = memcmp(shown, composedDisplay(io, transparency).data(), 3) == 0;
    delete[] shown;
    return same;
  };
  struct Case {
    bool pen;
    const char* typed;
    double value;
    const char* shown;
  } cases[] = {
      {true, "15", 15, "15"},         {true, "250", 200, "200"}, {true, "-5", 0, "0"},
      // Read as the decimal the box shows, not as C's octal.
      {true, "015", 15, "15"},        {true, "08", 8, "8"},      {true, "0x10", 16, "0x10"},
      {false, "0.55", 0.55, "0.55"},  {false, "1.5", 1, "1.00"}, {false, "-0.2", 0, "0.00"},
      {false, "1e999", 1, "1.00"},
  };
  for (const Case& c : cases) {
    Fl_Value_Input* box = (Fl_Value_Input*)(c.pen ? bh->penWidthOutput : bh->transparencyOutput);
    Fl_Roller* roller = c.pen ? bh->penWidthRoller : bh->transparencyRoller;
    box->input.value("");
    // The box takes a press as the start of a drag, unless it is a click.
    Fl::e_is_click = 1;
    click(bh->window, box);
    ASSERT_EQ(Fl::focus(), &box->input) << c.typed;
    for (const char* k = c.typed; *k; k++) typeKey(bh->window, *k, std::string(1, *k).c_str());
    typeKey(bh->window, FL_Enter, "\r");
    EXPECT_EQ(box->value(), c.value) << c.typed;
    EXPECT_STREQ(box->input.value(), c.shown) << c.typed;
    EXPECT_EQ(roller->value(), c.value) << c.typed;
    if (!c.pen) {
      EXPECT_EQ(prefs.transparency, c.value) << c.typed;
      EXPECT_TRUE(cornerAsComposed(c.value)) << c.typed;
    }
  }
  // The roller covers the same range, and its box follows it.
  EXPECT_EQ(bh->penWidthRoller->maximum(), 200);
  bh->penWidthRoller->value(150);
  bh->penWidthRoller->do_callback();
  EXPECT_EQ(bh->penWidthOutput->value(), 150);
}

TEST(MarkCountTextTest, ThousandsInThreesAndOneDecimalOfShare) {
  struct Case {
    size_t count, total;
    const char* text;
  } cases[] = {
      {3323, 123456, "Red 3,323 (2.7 %)"},
      {999, 1000, "Red 999 (99.9 %)"},
      {1000, 1000, "Red 1,000 (100.0 %)"},
      {1234567, 8000000, "Red 1,234,567 (15.4 %)"},
      {100000000, 100000000, "Red 100,000,000 (100.0 %)"},
      {0, 0, "Red 0 (0.0 %)"},
  };
  for (const Case& c : cases) EXPECT_EQ(markCountText("Red", c.count, c.total), c.text);
}

// The box's counts, against a plain count of the overlay, after each thing
// that changes the marks.
TEST_F(ViewerWindowTest, TheCountBoxFollowsStrokesUndoClearAndAnotherImage) {
  bivhist* bh = window->dialog;
  bh->window->wait_for_expose();
  auto expected = [&]() {
    static const char* const names[] = {"Red", "Green", "Yellow", "Blue", "Magenta", "Cyan"};
    std::string text;
    for (int v = 1; v <= 6; v++) {
      size_t n = std::count(io.marks.overlay.begin(), io.marks.overlay.end(), (unsigned char)v);
      if (n) text += (text.empty() ? "" : "    ") + markCountText(names[v - 1], n, io.marks.overlay.size());
    }
    return text.empty() ? std::string("No pixels marked.") : text;
  };
  EXPECT_STREQ(markCountBox->label(), "No pixels marked.");
  // A press and release on the plot, through the brush.
  click(bh->window, bh->histoBox);
  EXPECT_EQ(markCountBox->label(), expected());
  // The dialog paints its menu's colours, indices 1 (red) to 6.
  stroke({10, 11, 12}, 1);
  stroke({12, 13}, 4);
  mainViewer->displayCurrentImage();
  EXPECT_EQ(markCountBox->label(), expected());
  EXPECT_NE(std::string(markCountBox->label()).find("Blue 2 (0.0 %)"), std::string::npos);
  window->undoStroke();
  EXPECT_EQ(markCountBox->label(), expected());
  EXPECT_EQ(std::string(markCountBox->label()).find("Blue"), std::string::npos);
  window->clearMarks();
  EXPECT_STREQ(markCountBox->label(), "No pixels marked.");

  stroke({1, 2}, 2);
  std::string path = "/tmp/bivhist-counts-" + std::to_string(getpid()) + ".pgm";
  FILE* f = fopen(path.c_str(), "wb");
  fputs("P5\n3 2\n255\n", f);
  fwrite("\x01\x02\x03\x04\x05\x06", 1, 6, f);
  fclose(f);
  bh->yChannelInput->value("0");
  ASSERT_TRUE(window->openImage(path.c_str()));
  unlink(path.c_str());
  EXPECT_STREQ(markCountBox->label(), "No pixels marked.");
  stroke({0, 1, 2}, 1);
  mainViewer->displayCurrentImage();
  EXPECT_STREQ(markCountBox->label(), "Red 3 (50.0 %)");
}

// A zoom or a scroll moves the plot without a word to the axes: the
// dialog's window draws them again as it shows the plot's new place.
TEST_F(ViewerWindowTest, TheAxesAreDrawnAgainAfterAZoom) {
  bivhist* bh = window->dialog;
  bh->window->wait_for_expose();
  Fl::flush();
  bh->enlargeHisto();
  recordingDriver recorder;
  Fl::flush();
  recorder.stop();
  const std::vector<std::string> labels = recorder.textsDrawn();
  // The demo's channels run from about 20 to 220: zoomed in on the middle,
  // the axes read from about 70 to 170, and no longer from the ends.
  EXPECT_NE(std::find(labels.begin(), labels.end(), "130"), labels.end());
  EXPECT_EQ(std::find(labels.begin(), labels.end(), "20"), labels.end());
  // Drawn over a clean ground: as a redraw of the whole window draws them.
  for (Fl_Widget* axis : {(Fl_Widget*)bh->xAxis, (Fl_Widget*)bh->yAxis}) {
    bh->window->make_current();
    uchar* zoomed = fl_read_image(0, axis->x(), axis->y(), axis->w(), axis->h());
    bh->window->redraw();
    Fl::flush();
    bh->window->make_current();
    uchar* whole = fl_read_image(0, axis->x(), axis->y(), axis->w(), axis->h());
    EXPECT_EQ(memcmp(zoomed, whole, axis->w() * axis->h() * 3), 0);
    delete[] zoomed;
    delete[] whole;
  }
}

// The colour bar shows with the shading alone, after the plot in each
// flush, so that it tells the count the plot's draw has just set: its grey
// ramp is the module's scale, and its labels run from 1 to that count.
TEST_F(ViewerWindowTest, TheColourBarShowsWithTheShadingAndTellsItsCounts) {
  bivhist* bh = window->dialog;
  bh->window->wait_for_expose();
  Fl::flush();
  densityBar* legend = ((dialogWindow*)bh->window)->densityLegend;
  ASSERT_TRUE(legend);
  EXPECT_FALSE(legend->visible());
  auto labelsOfAFlush = [&] {
    recordingDriver recorder;
    Fl::flush();
    recorder.stop();
    return recorder.textsDrawn();
  };
  auto has = [](const std::vector<std::string>& labels, const std::string& text) {
    return std::find(labels.begin(), labels.end(), text) != labels.end();
  };
  bh->densityButton->value(1);
  bh->densityButton->do_callback();
  EXPECT_TRUE(legend->visible());
  std::vector<std::string> labels = labelsOfAFlush();
  const uint32_t fitted = bh->histoBox->densityMaximum;
  ASSERT_GT(fitted, 10u);
  EXPECT_TRUE(has(labels, "Points per pixel"));
  EXPECT_TRUE(has(labels, "1"));
  EXPECT_TRUE(has(labels, std::to_string(fitted)));
  // The ramp's ends: one point's grey, and the maximum's black.
  const densityScale scale(fitted);
  unsigned char one[3], most[3];
  scale.shade(1, one);
  scale.shade(fitted, most);
  bh->window->make_current();
  const int rampY = legend->y() + 8;
  uchar* first = fl_read_image(0, legend->x() + 100, rampY, 1, 1);
  uchar* last = fl_read_image(0, legend->x() + legend->w() - 15, rampY, 1, 1);
  EXPECT_EQ(memcmp(first, one, 3), 0);
  EXPECT_EQ(memcmp(last, most, 3), 0);
  delete[] first;
  delete[] last;

  // Zoomed in, fewer points share a pixel; the bar follows in the same flush.
  bh->enlargeHisto();
  labels = labelsOfAFlush();
  EXPECT_LT(bh->histoBox->densityMaximum, fitted);
  EXPECT_TRUE(has(labels, std::to_string(bh->histoBox->densityMaximum)));

  bh->densityButton->value(0);
  bh->densityButton->do_callback();
  Fl::flush();
  EXPECT_FALSE(legend->visible());
  EXPECT_EQ(bh->histoBox->densityMaximum, 0u);
}

// A host that runs out of memory halfway through collecting the points, as
// a large image's compute does under a memory limit.
struct starvedIO : viewerIO {
  bool subsetForBH(std::vector<BHPoint>& points, int, int, double&, double&, double&,
                   double&) override {
    points.assign(5, BHPoint());
    throw std::bad_alloc();
  }
};

void hideEveryWindow(void*) {
  while (Fl::first_window()) Fl::first_window()->hide();
}

void computeWithoutMemory(void* dialog) {
  static starvedIO starved;
  IOBlackBox = &starved;
  Fl::add_timeout(0.05, hideEveryWindow);
  ((bivhist*)dialog)->computeNewBH();
}

// The loop outlives an operation that runs out of memory: the user is
// told, and the plot it cut short is emptied rather than left unsorted.
TEST_F(ViewerWindowTest, RunningOutOfMemoryIsAMessageNotTheEnd) {
  Fl::add_timeout(0, computeWithoutMemory, window->dialog);
  EXPECT_EQ(window->run(), 0);
  IOBlackBox = &io;
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0], "There is not enough memory to finish that: the plot is cleared.\n"
                       "The image and its marks are kept.");
  ASSERT_NE(window->dialog->histoBox, (bivHistBox*)0);
  EXPECT_TRUE(window->dialog->histoBox->points.empty());
  EXPECT_EQ(io.image.width, 380);
}

double residentBytes() {
  FILE* f = fopen("/proc/self/status", "r");
  char line[256];
  double kb = 0;
  while (f && fgets(line, sizeof line, f))
    if (strncmp(line, "VmRSS:", 6) == 0) sscanf(line + 6, "%lf", &kb);
  if (f) fclose(f);
  return kb * 1024;
}

// Each compute frees the last plot: 200 of them leave the memory where the
// first put it. (AddressSanitizer holds freed memory back on purpose, so
// there the figure means nothing.)
TEST_F(ViewerWindowTest, TwoHundredComputesLeaveMemoryFlat) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "freed memory is quarantined under AddressSanitizer";
#endif
  channelImage image;
  std::vector<unsigned char> samples(1000 * 1000 * 3);
  for (size_t i = 0; i < samples.size(); i++) samples[i] = (unsigned char)(i * 2654435761u >> 24);
  image.setInterleaved(1000, 1000, 3, samples.data());
  io.setImage(image);
  window->dialog->computeNewBH();
  const double first = residentBytes();
  for (int i = 0; i < 200; i++) window->dialog->computeNewBH();
  EXPECT_LT(residentBytes(), first * 1.05);
}

TEST(ImageViewTest, LargeImagesAreReducedAndSmallOnesEnlargedByWholeFactors) {
  struct Case { int iw, ih, vw, vh; double scale; int cornerX, cornerY; } cases[] = {
      {6000, 4000, 1000, 700, 1000.0 / 6000, 0, 16},  // reduced to 1000 x 667, centred
      {380, 280, 480, 320, 1, 50, 20},
      {100, 50, 480, 320, 4, 40, 60},                  // 400 x 200
      {1000, 10, 500, 500, 0.5, 0, 247},
  };
  for (const Case& c : cases) {
    viewerIO io;
    channelImage image;
    std::vector<unsigned char> grey((size_t)c.iw * c.ih, 9);
    image.setInterleaved(c.iw, c.ih, 1, grey.data());
    io.setImage(image);
    imageView view(0, 0, c.vw, c.vh, &io);
    EXPECT_DOUBLE_EQ(view.scale(), c.scale) << c.iw;
    int ox, oy;
    view.imageOrigin(ox, oy);
    EXPECT_EQ(ox, c.cornerX) << c.iw;
    EXPECT_EQ(oy, c.cornerY) << c.iw;
    EXPECT_EQ(view.pixelAt(ox, oy), 0) << c.iw;
    EXPECT_EQ(view.pixelAt(ox - 1, oy), -1) << c.iw;
    // The last screen pixel shows the last image pixels, and the next none.
    int dw = (int)ceil(c.iw * c.scale - 1e-9), dh = (int)ceil(c.ih * c.scale - 1e-9);
    int corner = view.pixelAt(ox + dw - 1, oy + dh - 1);
    int span = (int)ceil(1 / c.scale);
    EXPECT_GE(corner % c.iw, c.iw - span) << c.iw;
    EXPECT_GE(corner / c.iw, c.ih - span) << c.iw;
    EXPECT_EQ(view.pixelAt(ox + dw, oy), -1) << c.iw;
    EXPECT_EQ(view.pixelAt(ox, oy + dh), -1) << c.iw;
  }
}

}  // namespace

namespace {

// The axes: ticks at round values, where the plot draws those values (the
// middle of an integer value's cell), each with its label.
TEST(HistoAxisTest, TicksAtRoundValuesWhereThePlotDrawsThem) {
  Fl_Window window(500, 500);
  HistoAxis below(0, 0, 420, 40), beside(430, 0, 65, 420), empty(0, 50, 420, 40),
      unset(0, 100, 420, 40), mask(0, 150, 420, 40), fraction(0, 200, 420, 40);
  window.end();
  // Floating data from 0 to 1: whole ends, but no cells, as its plot says.
  bivhist dialog;
  bivHistBox floating(2, 202, 416, 36, 0);  // where the plot of a fitted view lies
  floating.isInteger = false;
  floating.points.push_back(BHPoint{FL_BLACK, 0, 0.5, 0.5});  // a plot without points labels nothing
  dialog.histoBox = &floating;
  fraction.dialog = &dialog;
  fraction.minimum = 0, fraction.maximum = 1;
  below.minimum = 11, below.maximum = 232;
  beside.minimum = 17, beside.maximum = 223;
  empty.minimum = empty.maximum = 5;
  mask.minimum = 0, mask.maximum = 2;  // three values, a cell of 138.67 pixels each
  window.show();
  window.wait_for_expose();
  struct Case {
    HistoAxis* axis;
    std::vector<std::string> labels;
    std::vector<int> ticks;  // along the axis, from its start
  } cases[] = {
      {&below, {"50", "100", "150", "200"}, {}},
      {&beside, {"20", "40", "60", "80", "100", "120", "140", "160", "180", "200", "220"}, {}},
      {&empty, {"5"}, {}},
      {&unset, {}, {}},
      {&mask, {"0", "1", "2"}, {}},
      {&fraction, {"0", "0.2", "0.4", "0.6", "0.8", "1"}, {}},
  };
  for (Case& c : cases) {
    recordingDriver recorder;
    window.make_current();
    c.axis->draw();
    recorder.stop();
    std::vector<std::string> labels;
    std::vector<int> ticks;
    bool horizontal = c.axis->w() >= c.axis->h();
    for (const drawCall& d : recorder.calls) {
      if (d.what == drawCall::TEXT) labels.push_back(recorder.texts[d.c]);
      bool tick = d.what == drawCall::LINE && (horizontal ? d.a == d.c && d.d - d.b == 4
                                                          : d.b == d.d && d.c - d.a == 4);
      if (tick) ticks.push_back(horizontal ? d.a - c.axis->x() : d.b - c.axis->y());
    }
    EXPECT_EQ(labels, c.labels);
    ASSERT_EQ(ticks.size(), c.labels.size());
    double lo = c.axis->minimum, hi = c.axis->maximum;
    double cell = c.axis == &fraction ? 1 : 416 / (hi - lo + 1);
    for (size_t i = 0; i < ticks.size() && hi > lo; i++) {
      double v = atof(c.labels[i].c_str());
      // The plot puts the value's cell at (416 - cell) x its fraction, from
      // the left or up from the bottom.
      double along = (416 - cell) * (v - lo) / (hi - lo) + cell / 2;
      // At the nearest pixel, a half going back toward the cell's start.
      EXPECT_EQ(ticks[i], horizontal ? 2 + (int)ceil(along - 0.5) : 2 + (int)ceil(416 - along - 0.5))
          << c.labels[i];
    }
  }
}

// Labels of long numbers show whole inside the axis, each reading back as
// the value the plot draws at its tick: integers around 10^6 and 2^31 with
// all their digits, the ends of the doubles with an exponent, none alike.
TEST(HistoAxisTest, LabelsShowWholeAndReadBackAsTheValuesAtTheirTicks) {
  const double M = std::numeric_limits<double>::max();
  const double tiny = std::numeric_limits<double>::denorm_min();
  Fl_Window window(500, 500);
  HistoAxis below(0, 0, 420, 40), beside(430, 0, 65, 420);
  window.end();
  window.show();
  window.wait_for_expose();
  struct Range { double lo, hi; bool fits; } ranges[] = {
      {1000000, 1000090, true}, {0, 1000000, true}, {999990.5, 1000010.25, true},
      {0, 2147483647, true}, {-2147483648.0, 2147483647, true}, {2147483000, 2147483647, true},
      {-M, M, true}, {0, M, true}, {-M, 0, true}, {0, 1e-310, true}, {0.1, 0.7, true},
      {0, 5 * tiny, true}, {-tiny, tiny, true},  // a tick's share of the range is below any double
      {1e15, 1e15 + 3, false},  // sixteen digits are wider than the vertical axis
  };
  for (const Range& r : ranges) {
    for (HistoAxis* axis : {&below, &beside}) {
      const bool horizontal = axis == &below;
      char what[80];
      snprintf(what, sizeof what, "%.17g to %.17g, %s", r.lo, r.hi, horizontal ? "below" : "beside");
      axis->minimum = r.lo, axis->maximum = r.hi;
      recordingDriver recorder;
      window.make_current();
      axis->draw();
      recorder.stop();
      std::vector<int> ticks;
      std::vector<const drawCall*> labels;
      for (const drawCall& d : recorder.calls) {
        if (d.what == drawCall::TEXT) labels.push_back(&d);
        bool tick = d.what == drawCall::LINE && (horizontal ? d.a == d.c && d.d - d.b == 4
                                                            : d.b == d.d && d.c - d.a == 4);
        if (tick) ticks.push_back(horizontal ? d.a - axis->x() : d.b - axis->y());
      }
      ASSERT_GE(labels.size(), 2u) << what;
      ASSERT_EQ(labels.size(), ticks.size()) << what;
      const long double range = (long double)r.hi - r.lo;
      const bool integer = floor(r.lo) == r.lo && floor(r.hi) == r.hi;
      const double cell = integer ? (double)(416 / (range + 1)) : 1;
      double previous = -HUGE_VAL;
      int previousRight = axis->x();
      for (size_t i = 0; i < labels.size(); i++) {
        const std::string& text = recorder.texts[labels[i]->c];
        char* end;
        double v = strtod(text.c_str(), &end);
        EXPECT_TRUE(*end == 0 && isfinite(v) && v >= r.lo && v <= r.hi) << what << ": " << text;
        EXPECT_GT(v, previous) << what << ": " << text;
        previous = v;
        long double along = (416 - cell) * (((long double)v - r.lo) / range) + cell / 2;
        EXPECT_NEAR(ticks[i], horizontal ? 2 + (int)along : 2 + (int)(416 - along), 1) << what << ": " << text;

        fl_font(FL_HELVETICA, recorder.textSizes[labels[i]->c]);
        const int left = labels[i]->a, baseline = labels[i]->b;
        const double width = fl_width(text.c_str());
        const int right = horizontal ? axis->x() + axis->w() : axis->x() + axis->w() - 8;  // the ticks
        if (!r.fits && !horizontal) continue;
        EXPECT_GE(left, horizontal ? previousRight : axis->x()) << what << ": " << text;
        EXPECT_LE(left + width, right) << what << ": " << text;
        EXPECT_GE(baseline - (fl_height() - fl_descent()), axis->y()) << what << ": " << text;
        EXPECT_LE(baseline + fl_descent(), axis->y() + axis->h()) << what << ": " << text;
        previousRight = left + (int)ceil(width);
      }
    }
  }
}

// A plot with no points (no finite value in a channel, a channel that does
// not exist) gets ranges of 0 to 0 from the host: its axes must not label
// a value that no pixel has.
TEST(HistoAxisTest, AnEmptyPlotsAxesLabelNothing) {
  Fl_Window window(500, 500);
  HistoAxis below(0, 0, 420, 40), beside(430, 0, 65, 420);
  window.end();
  bivhist dialog;
  bivHistBox plot(2, 2, 416, 416, 0);
  dialog.histoBox = &plot;
  below.dialog = beside.dialog = &dialog;
  below.minimum = beside.minimum = below.maximum = beside.maximum = 0;
  window.show();
  window.wait_for_expose();
  for (HistoAxis* axis : {&below, &beside}) {
    recordingDriver recorder;
    window.make_current();
    axis->draw();
    recorder.stop();
    for (const drawCall& d : recorder.calls)
      EXPECT_NE(d.what, drawCall::TEXT) << recorder.texts[d.c];
  }
}

// The bar's count labels stay whole inside it and clear of each other,
// whatever the most points at one pixel: the maximum's label, kept inside
// the bar's right edge, must not run into the power of ten before it.
TEST(DensityBarTest, CountLabelsShowWholeAndApart) {
  Fl_Window window(500, 100);
  densityBar bar(75, 10, 420, 32);
  window.end();
  bivhist dialog;
  bivHistBox plot(0, 0, 10, 10, 0);
  dialog.histoBox = &plot;
  bar.dialog = &dialog;
  window.show();
  window.wait_for_expose();
  for (uint32_t maximum : {1u, 9u, 10u, 11u, 99999u, 100000u, 123456u, 1000000u, 100000000u, 4294967295u}) {
    plot.densityMaximum = maximum;
    recordingDriver recorder;
    window.make_current();
    bar.draw();
    recorder.stop();
    int previousRight = bar.x(), labels = 0;
    for (const drawCall& d : recorder.calls) {
      if (d.what != drawCall::TEXT) continue;
      const std::string& text = recorder.texts[d.c];
      fl_font(FL_HELVETICA, recorder.textSizes[d.c]);
      const int width = (int)ceil(fl_width(text.c_str()));
      if (recorder.textSizes[d.c] != 10) {  // the caption, left of the ramp
        previousRight = std::max(previousRight, d.a + width);
        continue;
      }
      EXPECT_GE(d.a, previousRight + 2) << maximum << ": " << text;
      EXPECT_LE(d.a + width, bar.x() + bar.w()) << maximum << ": " << text;
      previousRight = d.a + width;
      labels++;
    }
    EXPECT_GE(labels, maximum > 1 ? 2 : 1) << maximum;
  }
}

// Zoomed, the plot runs past its viewport: the axes label the part that
// shows, each tick where the plot draws its value, and none outside.
TEST(HistoAxisTest, TicksFollowAZoomedPlot) {
  Fl_Window window(500, 500);
  HistoAxis below(0, 0, 420, 40), beside(430, 0, 65, 420);
  window.end();
  bivhist dialog;
  bivHistBox plot(-622, -830, 1664, 1664, 0);  // fitted 416 x 416, zoomed in twice
  plot.isInteger = true;
  plot.points.push_back(BHPoint{FL_BLACK, 0, 20, 20});
  dialog.histoBox = &plot;
  below.dialog = beside.dialog = &dialog;
  below.minimum = beside.minimum = 20, below.maximum = beside.maximum = 220;
  window.show();
  window.wait_for_expose();
  struct Case { HistoAxis* axis; int start; } cases[] = {{&below, -622}, {&beside, -830}};
  for (const Case& c : cases) {
    recordingDriver recorder;
    window.make_current();
    c.axis->draw();
    recorder.stop();
    const bool horizontal = c.axis == &below;
    std::vector<int> ticks;
    std::vector<std::string> labels;
    for (const drawCall& d : recorder.calls) {
      if (d.what == drawCall::TEXT) labels.push_back(recorder.texts[d.c]);
      bool tick = d.what == drawCall::LINE && (horizontal ? d.a == d.c && d.d - d.b == 4
                                                          : d.b == d.d && d.c - d.a == 4);
      if (tick) ticks.push_back(horizontal ? d.a : d.b);
    }
    ASSERT_GE(ticks.size(), 2u) << horizontal;
    ASSERT_EQ(ticks.size(), labels.size()) << horizontal;
    const double cell = 1664 / 201.0;
    for (size_t i = 0; i < ticks.size(); i++) {
      double along = (1664 - cell) * (atof(labels[i].c_str()) - 20) / 200 + cell / 2;
      EXPECT_EQ(ticks[i], c.start + (int)ceil((horizontal ? along : 1664 - along) - 0.5)) << labels[i];
      EXPECT_GE(ticks[i], (horizontal ? c.axis->x() : c.axis->y()) + 2) << labels[i];
      EXPECT_LE(ticks[i], horizontal ? c.axis->x() + c.axis->w() - 3 : c.axis->y() + c.axis->h() - 3)
          << labels[i];
    }
  }
}

}  // namespace
