// A selection in value space: the strokes painted in the viewer saved,
// reopened and applied give back their marks pixel for pixel, on integer
// and floating data; a file that lies, is cut short or comes from a later
// version is refused with a message that says what is wrong.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <random>
#include <type_traits>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Valuator.H>
#include <tiffio.h>

#include "batch/applyRun.h"
#include "tests/scratchFiles.h"
#include "tests/viewerFixture.h"
#include "viewer/files/imageFiles.h"
#include "viewer/files/selectionFile.h"
#include "viewer/store/closedOutline.h"
#include "viewer/store/markMixer.h"
#include "viewer/store/selectionMarks.h"
#include "viewer/windows/dialogWindow.h"
#include "viewer/windows/imageView.h"

namespace {

// Three channels of clustered values, written with libtiff: floats with
// fractions, or 16-bit integers.
template <class T>
void writeClusteredTiff(const std::string& path, int w, int h, unsigned seed) {
  // The seed fixes the samples, so a failing case can be run again on the same image.
  std::mt19937 rng(seed);
  std::normal_distribution<float> spread(0, 6);
  std::vector<T> samples((size_t)w * h * 3);
  for (size_t i = 0; i < (size_t)w * h; i++) {
    const int cluster = rng() % 3;
    // The channel means are 20, 50 and 80, turned round by the cluster: cluster 1 gives 50, 80 and
    // 20. A 16-bit sample is scaled by 97, so a mean of 50 becomes 4850. The floor at zero matters
    // for the unsigned type, because converting a negative float to it is undefined.
    for (int c = 0; c < 3; c++)
      samples[i * 3 + c] = (T)(std::max(0.0f, 20 + 30 * ((cluster + c) % 3) + spread(rng)) *
                               (sizeof(T) == 2 ? 97 : 1));
  }
  const bool floating = std::is_floating_point<T>::value;
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, (int)(8 * sizeof(T)));
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, floating ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  // The whole image is declared as one strip, which is what lets the single write of strip 0 below
  // hold all the rows.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
  TIFFWriteEncodedStrip(tif, 0, samples.data(), (tmsize_t)(samples.size() * sizeof(T)));
  TIFFClose(tif);
}

// Every pixel against every shape, latest first, without the index.
std::vector<unsigned char> markedDirectly(const selection& chosen, const channelImage& image) {
  // The strokes are walked in stored order and a shape that holds the pixel overwrites what stands
  // there, so the last one to hold it decides. Within a stroke the brush shapes come before the
  // outlines.
  std::vector<unsigned char> out(image.pixelCount(), 0);
  for (int i = 0; i < image.pixelCount(); i++) {
    for (const selectionStroke& s : chosen.strokes) {
      const double x = image.value(s.xChannel, i), y = image.value(s.yChannel, i);
      // The test is made per stroke, not per pixel: a value missing in one stroke's channels skips
      // that stroke, while a later stroke on another pair may still mark the same pixel.
      if (!isfinite(x) || !isfinite(y) || image.isNoData(s.xChannel, x) ||
          image.isNoData(s.yChannel, y))
        continue;
      BHPoint p;
      p.x = x, p.y = y;
      for (const brushShape& b : s.shapes) {
        // A disc is built with rX for both of its last two radii, so its rY plays no part here; a
        // capsule uses rX and rY.
        const bool holds = b.kind == brushShape::disc
                               ? brushDisc(b.ax, b.ay, b.radius, b.rX, b.rX).holds(p)
                               : brushCapsule(b.ax, b.ay, b.bx, b.by, b.rX, b.rY).holds(p);
        // The low byte of the paint is the mark. A paint that isMark turns down writes 0, which is
        // how an erasing shape takes back what an earlier one left.
        if (holds) out[i] = isMark(b.paint & 0xff) ? b.paint & 0xff : 0;
      }
      for (const selectionOutline& o : s.outlines)
        if (closedOutline(o.xs, o.ys).holds(x, y)) out[i] = isMark(o.paint & 0xff) ? o.paint & 0xff : 0;
    }
  }
  return out;
}

// CSV fields equal, numbers to 1e-9 of their size.
void expectSameStatistics(const std::string& got, const std::string& expected) {
  // Commas and newlines both end a field, so "a,b\n" gives "a", "b" and an empty last field. The
  // list starts with one empty field so that out.back() is valid from the first character.
  auto fields = [](const std::string& text) {
    std::vector<std::string> out(1);
    for (char c : text) {
      if (c == ',' || c == '\n') out.emplace_back();
      else out.back() += c;
    }
    return out;
  };
  const std::vector<std::string> a = fields(got), b = fields(expected);
  // The loop below indexes both lists by the length of the first, so a difference in length has to
  // stop here. ASSERT leaves this helper alone; the calling test goes on, with the failure
  // recorded.
  ASSERT_EQ(a.size(), b.size()) << got << "\n" << expected;
  for (size_t i = 0; i < a.size(); i++) {
    char* end;
    const double x = strtod(b[i].c_str(), &end);
    // The expected field decides how the pair is compared. It is a number if strtod consumes it to
    // the end; an empty field also leaves *end at zero, hence the separate check that sends it to
    // the text comparison.
    if (b[i].empty() || *end) {
      EXPECT_EQ(a[i], b[i]);
    } else {
      // An expected 2000 may be off by about 2e-6. The added 1e-12 leaves some room where the
      // expected value is zero and the relative part vanishes.
      EXPECT_NEAR(strtod(a[i].c_str(), 0), x, 1e-9 * fabs(x) + 1e-12) << "field " << i;
    }
  }
}

// One parameter set: the name goes into the test's name and its scratch files, and the seed drives
// both the generated image and the random session.
struct sessionCase {
  const char* name;
  int file;  // 0: the demo image; 16: a 16-bit TIFF; 32: a float TIFF
  unsigned seed;
};

// Joins the viewer fixture, which supplies the window, dialog and plot, with the parameter
// interface that TEST_P needs.
class SelectionSessionTest : public computedPlotFixture,
                             public testing::WithParamInterface<sessionCase> {};

// Plays a seeded random session of strokes, settings, undos and view changes, then takes the
// resulting overlay as the reference. The saved selection must reproduce it by four routes: the
// index, the direct test, the batch on the image file and the viewer's own apply. The reference is
// copied before the marks are cleared, and the batch part is left out for the demo image, which
// has no file here.
TEST_P(SelectionSessionTest, StrokesSavedAndAppliedGiveTheirMarksPixelForPixel) {
  const sessionCase c = GetParam();
  const std::string image = tempPath(std::string(c.name) + ".tif"),
                    saved = tempPath(std::string(c.name) + ".sel");
  if (c.file) {
    if (c.file == 16) writeClusteredTiff<uint16_t>(image, 90, 70, c.seed);
    else writeClusteredTiff<float>(image, 90, 70, c.seed);
    ASSERT_TRUE(window->openImage(image.c_str()));
    dialog()->computeNewBH();
    Fl::flush();
  }
  ASSERT_FALSE(plot()->points.empty());
  std::mt19937 rng(c.seed);
  bool pressed = false;
  for (int step = 0; step < 160; step++) {
    // Of 24 values, 0 to 15 are mouse events, 16 to 18 change the brush, 19 undoes, 20 changes the
    // zoom and 21 the channel pair. 22 clears the marks one time in three; otherwise it and 23 do
    // nothing.
    const int op = rng() % 24;
    if (op < 16) {
      // With no button down any mouse step becomes a push, so no stray drag or release is sent.
      // With it down, 0 to 2 push again without a release, 3 to 12 drag and 13 to 15 release.
      int event = op < 3 || !pressed ? FL_PUSH : op < 13 ? FL_DRAG : FL_RELEASE;
      // Positions run from 10 pixels before the plot to 9 past its far edge, so strokes also
      // start, cross and end outside it.
      Fl::e_x = plot()->x() - 10 + (int)(rng() % (plot()->w() + 20));
      Fl::e_y = plot()->y() - 10 + (int)(rng() % (plot()->h() + 20));
      plot()->handle(event);
      pressed = event != FL_RELEASE;
      continue;
    }
    // An open stroke is finished before anything else is done, so settings, undo, zoom and clear
    // do not fall in the middle of a drag.
    if (pressed) plot()->handle(FL_RELEASE), pressed = false;
    if (op < 19) {
      dialog()->paintButton->value(rng() % 4 != 0);
      ((Fl_Choice*)dialog()->colourChoice)->value(rng() % 6);
      // Width 0 is drawn on purpose one time in five, besides turning up among the 0 to 39 of the
      // other draws, so the thinnest pen is well covered.
      dialog()->penWidthOutput->value(rng() % 5 == 0 ? 0 : rng() % 40);
      dialog()->roundBrushButton->value(rng() % 2);
      dialog()->noGapsButton->value(rng() % 2);
    } else if (op == 19) {
      window->undoStroke();
    } else if (op == 20) {
      if (rng() % 2) dialog()->enlargeHisto();
      else dialog()->fitHisto();
      Fl::flush();
    } else if (op == 21) {
      // The other pair: the strokes keep their own channels.
      window->computePlot(rng() % 3, rng() % 3);
      Fl::flush();
    } else if (op == 22 && rng() % 3 == 0) {
      window->clearMarks();
    }
  }
  if (pressed) plot()->handle(FL_RELEASE);
  // Over the middle of the plot, where the clusters are, whatever went before.
  dialog()->paintButton->value(1);
  // A fixed width and a 20 pixel drag make this last stroke independent of the random settings,
  // apart from the colour, brush form and gap setting left by the session.
  dialog()->penWidthOutput->value(30);
  Fl::e_x = plot()->x() + plot()->w() / 2, Fl::e_y = plot()->y() + plot()->h() / 2;
  plot()->handle(FL_PUSH);
  Fl::e_x += 20;
  plot()->handle(FL_DRAG);
  plot()->handle(FL_RELEASE);
  // A copy, since the overlay itself is cleared and painted again further down.
  const std::vector<unsigned char> painted = io.marks.overlay;
  int marked = 0;
  for (unsigned char v : painted) marked += v != 0;
  // Two empty overlays would agree too, so the comparisons mean something only if marks are
  // present.
  ASSERT_GT(marked, 0) << "the session painted nothing to compare";

  ASSERT_TRUE(window->saveSelection(saved.c_str()));
  // The order matters: the file is parsed, its channels are matched to the open image, and only
  // then is the selection indexed and applied.
  selection reread;
  std::string error;
  ASSERT_TRUE(loadSelectionFile(saved.c_str(), reread, error)) << error;
  ASSERT_TRUE(matchChannels(reread, io.image, error)) << error;
  // The index and the direct test agree, and both are what the brush made.
  std::vector<unsigned char> applied(io.marks.overlay.size(), 0);
  markSelection(indexSelection(reread), io.image, applied, 3);
  EXPECT_TRUE(applied == markedDirectly(reread, io.image));
  int differ = 0;
  // Differing pixels are counted rather than just compared, so that a failure tells a stray edge
  // pixel from a wholly wrong mask.
  for (size_t i = 0; i < painted.size(); i++) differ += applied[i] != painted[i];
  EXPECT_EQ(differ, 0) << "of " << marked << " marked pixels";

  // The batch's mask of the file is the same.
  if (c.file) {
    applyOptions options;
    const std::string scratch = tempPath("x");
    // tempPath gives a file name, so the part before its last slash is the scratch folder:
    // "/tmp/bivhist-123-x" becomes "/tmp".
    options.outputFolder = scratch.substr(0, scratch.rfind('/'));
    options.threads = 2;
    // Loaded afresh from the file, because the selection used above has already been through
    // matchChannels for the viewer's image.
    selection unmatched;
    ASSERT_TRUE(loadSelectionFile(saved.c_str(), unmatched, error));
    imageOutcome outcome;
    ASSERT_TRUE(applyToImageFile(unmatched, image, options, outcome)) << outcome.error;
    std::vector<unsigned char> mask;
    std::string note;
    ASSERT_TRUE(loadMaskFile(outcome.mask.c_str(), io.image.width, io.image.height, mask, note,
                             error))
        << error;
    EXPECT_TRUE(mask == painted);
    size_t counted = 0;
    // Entry v of the counts belongs to paint v. Value 56 is the erasing paint and is left out, as
    // is 0, so the sum should equal the non-zero pixels counted in the overlay.
    for (int v = 1; v < 256; v++) counted += outcome.counts[v] * (v != 56);
    EXPECT_EQ(counted, (size_t)marked);
    EXPECT_FALSE(outcome.readInBands);
    // Not again without --force.
    imageOutcome again;
    EXPECT_FALSE(applyToImageFile(unmatched, image, options, again));
    EXPECT_NE(again.error.find("--force"), std::string::npos) << again.error;
    // Read a few rows at a time: the same mask, and the same statistics but
    // for the last digits of what was merged band by band.
    const std::string whole = readFile(outcome.statistics);
    // The first statistics must be read before this point, since force lets the second run write
    // over them. A row of 90 pixels takes 540 bytes as 16-bit samples and 1080 as floats, so 6000
    // bytes is far below the 37800 or 75600 of the whole image.
    options.force = true, options.inBands = true, options.bandBytes = 6000;
    ASSERT_TRUE(applyToImageFile(unmatched, image, options, again)) << again.error;
    EXPECT_TRUE(again.readInBands);
    ASSERT_TRUE(loadMaskFile(again.mask.c_str(), io.image.width, io.image.height, mask, note, error));
    EXPECT_TRUE(mask == painted);
    expectSameStatistics(readFile(again.statistics), whole);
    remove(outcome.mask.c_str()), remove(outcome.statistics.c_str());
  }

  // Through the menu, over no marks, as one step that undo takes back.
  window->clearMarks();
  // The marks were cleared just before, so equality shows that the selection alone makes them, and
  // a single undo must bring back an empty overlay.
  ASSERT_TRUE(window->applySelection(saved.c_str()));
  EXPECT_TRUE(io.marks.overlay == painted);
  window->undoStroke();
  for (unsigned char v : io.marks.overlay) ASSERT_EQ(v, 0);
  remove(saved.c_str());
  if (c.file) remove(image.c_str());
}

INSTANTIATE_TEST_SUITE_P(Data, SelectionSessionTest,
                         testing::Values(sessionCase{"eight_bit", 0, 11},
                                         sessionCase{"sixteen_bit", 16, 29},
                                         sessionCase{"floating", 32, 5}),
                         [](const testing::TestParamInfo<sessionCase>& i) {
                           // gtest takes only letters, digits and underscores in these names, so
                           // new cases must keep to them.
                           return std::string(i.param.name);
                         });

class SelectionWindowTest : public computedPlotFixture {};

// Two refusals in one window: saving marks that came from a mask, and applying a selection whose
// channel name the image lacks. The alerts are recorded instead of shown and are not cleared
// between the two, so the second is found at index 1.
TEST_F(SelectionWindowTest, MarksFromAMaskAndAMissingChannelAreRefusedByName) {
  window->alert = recordAlert;
  const std::string mask = tempPath("mask.tif"), sel = tempPath("missing.sel");
  pointAt(100, 100);
  plot()->handle(FL_PUSH), plot()->handle(FL_RELEASE);
  ASSERT_TRUE(window->saveMarks(mask.c_str()));
  // Cleared first so that the marks on screen afterwards come from the mask and not from the dab
  // made above.
  window->clearMarks();
  ASSERT_TRUE(window->openMarks(mask.c_str()));
  EXPECT_FALSE(window->saveSelection(sel.c_str()));
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find("opened from a mask"), std::string::npos) << alerts[0];

  // The file is well formed and its channel numbers are ordinary; it is the name NIR that must
  // cause the refusal.
  writeFile(sel, "bivhist-selection 1\npair 0 1\nxname NIR\nstroke 2 1\ndisc 1 2 3 3\nend\n");
  // A refused selection must leave the marks as they were, so they are kept for comparison.
  const std::vector<unsigned char> before = io.marks.overlay;
  EXPECT_FALSE(window->applySelection(sel.c_str()));
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_NE(alerts[1].find("no channel 'NIR'"), std::string::npos) << alerts[1];
  EXPECT_TRUE(io.marks.overlay == before);
  remove(mask.c_str()), remove(sel.c_str());
}

TEST_F(SelectionWindowTest, StrokesInTwoPlotsKeepTheirOwnChannels) {
  bivhist* other = window->newPlot();
  other->xChannelInput->value("2");
  other->yChannelInput->value("1");
  ((dialogWindow*)other->window)->computeButton->do_callback();
  other->window->show();
  other->window->wait_for_expose();
  // Confirms that the second plot really shows another pair; without that, the strokes below would
  // not tell the plots apart.
  ASSERT_EQ(other->histoBox->xChannel, 2);
  const std::string sel = tempPath("two-plots.sel");
  // The plots take turns, so a stroke from the second lies between two from the first. The saved
  // order has to hold across plots, since a later stroke may paint over an earlier one.
  for (bivhist* d : {dialog(), other, dialog()}) {
    bivHistBox* view = d->histoBox;
    ((Fl_Choice*)d->colourChoice)->value(d == other ? 3 : 1);
    d->penWidthOutput->value(25);
    Fl::e_x = view->x() + view->w() / (d == other ? 3 : 2), Fl::e_y = view->y() + view->h() / 2;
    view->handle(FL_PUSH);
    Fl::e_x += 15;
    view->handle(FL_DRAG);
    view->handle(FL_RELEASE);
  }
  const std::vector<unsigned char> painted = io.marks.overlay;
  // Fewer zeros than pixels means that something was painted.
  ASSERT_TRUE(std::count(painted.begin(), painted.end(), 0) < (long)painted.size());
  ASSERT_TRUE(window->saveSelection(sel.c_str()));
  EXPECT_NE(readFile(sel).find("pair 2 1\n"), std::string::npos) << readFile(sel);
  window->clearMarks();
  ASSERT_TRUE(window->applySelection(sel.c_str()));
  EXPECT_TRUE(io.marks.overlay == painted);
  remove(sel.c_str());
}

// The plot's Lasso and Rectangle beside the brush: saved as outlines in
// data units, they give back what the viewer marked, pixel for pixel.
class SelectionToolsTest : public SelectionSessionTest {
protected:
  dialogWindow* dialogWin() { return (dialogWindow*)dialog()->window; }
  // A press, drags and a release at fractions of the plot, with `tool`
  // (0 brush, 1 lasso, 2 rectangle) in `colour` (0 erases).
  void outline(int tool, int colour, const std::vector<double>& at) {
    // The colour argument is the mark value, while the choice's entries count from 0, so colour 3
    // picks entry 2. Colour 0 switches painting off and leaves the choice alone.
    dialogWin()->toolChoice->value(tool);
    dialog()->paintButton->value(colour != 0);
    if (colour) ((Fl_Choice*)dialog()->colourChoice)->value(colour - 1);
    for (size_t k = 0; k < at.size(); k += 2) {
      Fl::e_x = plot()->x() + (int)(at[k] * plot()->w());
      Fl::e_y = plot()->y() + (int)(at[k + 1] * plot()->h());
      // The list holds x, y pairs. Four numbers make a push at the first point and a release at
      // the second, with no drag between; drags need three points or more. The button state is
      // already zero at the release.
      Fl::e_state = k + 2 < at.size() ? FL_BUTTON1 : 0;
      // FLTK works out which mouse button an event belongs to from the key symbol, so it has to be
      // set along with the position.
      Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
      const int event = k == 0 ? FL_PUSH : k + 2 < at.size() ? FL_DRAG : FL_RELEASE;
      if (tool == 0) plot()->handle(event);
      else dialogWin()->handle(event);
      // With a single pair the loop sends just the push, so the release at the same spot is added
      // here.
      if (at.size() == 2) (tool == 0 ? plot()->handle(FL_RELEASE) : dialogWin()->handle(FL_RELEASE));
    }
  }
};

// Draws brush, lasso and rectangle strokes that overlap, one of them erasing and two with fewer
// than three vertices, then checks the saved text and compares the marks by index, direct test,
// menu and, for files, the batch.
TEST_P(SelectionToolsTest, LassosAndRectanglesSavedAndAppliedGiveTheirMarksPixelForPixel) {
  const sessionCase c = GetParam();
  // The "-tools" ending keeps these files apart from those of the session test, whose case names
  // are the same.
  const std::string image = tempPath(std::string(c.name) + "-tools.tif"),
                    saved = tempPath(std::string(c.name) + "-tools.sel");
  if (c.file) {
    if (c.file == 16) writeClusteredTiff<uint16_t>(image, 90, 70, c.seed);
    else writeClusteredTiff<float>(image, 90, 70, c.seed);
    ASSERT_TRUE(window->openImage(image.c_str()));
    dialog()->computeNewBH();
    Fl::flush();
  }
  ASSERT_TRUE(dialogWin()->toolChoice);
  dialog()->penWidthOutput->value(30);
  // Where points are: the fractions of the plot of two of their values.
  auto placeOf = [&](const BHPoint& p, double& fx, double& fy) {
    // pointAt leaves the position in Fl::e_x and Fl::e_y. The half pixel aims at the pixel's
    // middle, so that truncation in outline() finds it again: offset 100 of 400 gives 0.25125,
    // then 100.5, then 100. A bare 100/w could round to 99.
    pointAt(p.x, p.y);
    fx = (Fl::e_x - plot()->x() + 0.5) / plot()->w(), fy = (Fl::e_y - plot()->y() + 0.5) / plot()->h();
  };
  double ax, ay, bx, by;
  // Places are taken from actual points, so the brush and the tiny lassos land on data whichever
  // image is open.
  placeOf(plot()->points[plot()->points.size() / 3], ax, ay);
  placeOf(plot()->points[plot()->points.size() / 2], bx, by);
  outline(0, 1, {ax, ay, ax + 0.05, ay});
  // The fourth vertex, at 0.5, 0.4, is pulled inwards, which makes this outline concave.
  outline(1, 2, {0.1, 0.1, 0.9, 0.15, 0.85, 0.9, 0.5, 0.4, 0.15, 0.8});
  outline(2, 3, {0.2, 0.5, 0.6, 0.95});
  outline(1, 0, {0.4, 0.3, 0.7, 0.45, 0.45, 0.7});          // an erasing lasso
  outline(1, 5, {ax, ay, bx, by});                           // two vertices
  outline(1, 4, {bx, by});                                   // a click: one vertex
  dialogWin()->toolChoice->value(0);
  const std::vector<unsigned char> painted = io.marks.overlay;
  int colours = 0;
  // Later outlines may cover earlier ones and the eraser removes some, so three of the five
  // colours are enough.
  for (int v = 1; v <= 5; v++) colours += std::count(painted.begin(), painted.end(), v) > 0;
  ASSERT_GE(colours, 3) << "too little painted to compare";

  ASSERT_TRUE(window->saveSelection(saved.c_str()));
  const std::string text = readFile(saved);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  // Outlines call for version 2 of the format.
  EXPECT_EQ(text.rfind("bivhist-selection 2\n", 0), 0u) << text;
  EXPECT_NE(text.find("\nrectangle "), std::string::npos) << text;
  // The erasing lasso is stored as a stroke of its own, with paint 56 and one shape.
  EXPECT_NE(text.find("\nstroke 56 1\nlasso "), std::string::npos) << text;
  selection reread;
  std::string error;
  ASSERT_TRUE(loadSelectionFile(saved.c_str(), reread, error)) << error;
  ASSERT_TRUE(matchChannels(reread, io.image, error)) << error;
  std::vector<unsigned char> applied(io.marks.overlay.size(), 0);
  markSelection(indexSelection(reread), io.image, applied, 3);
  EXPECT_TRUE(applied == markedDirectly(reread, io.image));
  EXPECT_TRUE(applied == painted);

  // On marks cleared without a trace, through the menu; and by the batch.
  io.marks.clearMarksWithoutUndo();
  ASSERT_TRUE(window->applySelection(saved.c_str()));
  EXPECT_TRUE(io.marks.overlay == painted);
  if (c.file) {
    applyOptions options;
    options.outputFolder = image.substr(0, image.rfind('/'));
    options.threads = 2;
    selection unmatched;
    ASSERT_TRUE(loadSelectionFile(saved.c_str(), unmatched, error));
    imageOutcome outcome;
    ASSERT_TRUE(applyToImageFile(unmatched, image, options, outcome)) << outcome.error;
    std::vector<unsigned char> mask;
    std::string note;
    ASSERT_TRUE(loadMaskFile(outcome.mask.c_str(), io.image.width, io.image.height, mask, note,
                             error))
        << error;
    EXPECT_TRUE(mask == painted);
    remove(outcome.mask.c_str()), remove(outcome.statistics.c_str());
    remove(image.c_str());
  }
  remove(saved.c_str());
}

INSTANTIATE_TEST_SUITE_P(Data, SelectionToolsTest,
                         testing::Values(sessionCase{"eight_bit", 0, 3},
                                         sessionCase{"sixteen_bit", 16, 17},
                                         sessionCase{"floating", 32, 23}),
                         [](const testing::TestParamInfo<sessionCase>& i) {
                           return std::string(i.param.name);
                         });

// Marks made on the image hold no values: Save selection refuses while
// they stand, and saves again once undo takes them back.
TEST_F(SelectionWindowTest, MarksMadeOnTheImageRefuseASelectionUntilUndone) {
  window->alert = recordAlert;
  imageView* view = window->view;
  const std::string sel = tempPath("image-marks.sel");
  // A stroke in the plot is laid down first. It stays when the image's stroke is undone, so there
  // is still something to save.
  pointAt(100, 100);
  plot()->handle(FL_PUSH), plot()->handle(FL_RELEASE);
  struct Case {
    const char* what;
    imageView::tool tool;
    int zoom;  // 0 fitted
    std::vector<int> path;  // from the image area's corner
  } cases[] = {
      {"the image's brush", imageView::brushTool, 0, {20, 20, 60, 40}},
      {"the image's lasso", imageView::lassoTool, 0, {10, 10, 120, 20, 60, 90}},
      {"a click at 8x", imageView::lassoTool, 8, {50, 60}},
  };
  for (const Case& c : cases) {
    if (c.zoom) {
      view->actualPixels();
      // Zoom 8 takes three steps, for s of 1, 2 and 4.
      for (int s = 1; s < c.zoom; s *= 2) view->zoomIn();
    } else {
      view->fit();
    }
    // Pending layout and drawing are carried out before the image area is asked for, as the path
    // is measured from its corner.
    Fl::flush();
    view->currentTool = c.tool;
    int X, Y, W, H;
    view->imageArea(X, Y, W, H);
    const size_t steps = io.marks.strokes.size();
    for (size_t k = 0; k < c.path.size(); k += 2) {
      Fl::e_x = X + c.path[k], Fl::e_y = Y + c.path[k + 1];
      Fl::e_keysym = FL_Button + FL_LEFT_MOUSE, Fl::e_state = FL_BUTTON1;
      view->handle(k == 0 ? FL_PUSH : FL_DRAG);
    }
    Fl::e_state = 0;
    view->handle(FL_RELEASE);
    // Exactly one step must be added. With none, the refusal would have no cause and the undo
    // below would take back the plot's stroke instead.
    ASSERT_EQ(io.marks.strokes.size(), steps + 1) << c.what << ": no step to refuse";
    // Emptied for each case, so that the count of one below belongs to this save.
    alerts.clear();
    EXPECT_FALSE(window->saveSelection(sel.c_str())) << c.what;
    ASSERT_EQ(alerts.size(), 1u) << c.what;
    EXPECT_NE(alerts[0].find("made on the image itself"), std::string::npos) << alerts[0];
    window->undoStroke();
    EXPECT_TRUE(window->saveSelection(sel.c_str())) << c.what;
    view->currentTool = imageView::panTool;
  }
  // A clear starts afresh too.
  view->currentTool = imageView::brushTool;
  Fl::e_x = view->x() + 30, Fl::e_y = view->y() + 30, Fl::e_state = FL_BUTTON1;
  view->handle(FL_PUSH);
  Fl::e_state = 0;
  view->handle(FL_RELEASE);
  // The image's stroke is still standing here; the clear, not an undo, has to lift the refusal. A
  // new dab in the plot then gives the selection something to save.
  window->clearMarks();
  pointAt(100, 100);
  plot()->handle(FL_PUSH), plot()->handle(FL_RELEASE);
  EXPECT_TRUE(window->saveSelection(sel.c_str()));
  remove(sel.c_str());
}

TEST(SelectionFileTest, WhatIsWrittenReadsBackExactly) {
  selection chosen;
  selectionStroke s;
  // The backslash and the newline have to be escaped in a format made of lines, and the empty name
  // must come back as well.
  s.xChannel = 3, s.yChannel = 0, s.xName = "near\\infrared\nB8", s.yName = "";
  // 0.1 and a third have no finite binary form and -1e-300 is tiny, so the exact comparisons below
  // hold only if the text carries enough digits, including those of the long double radii.
  s.shapes.push_back({brushShape::disc, 4, 0.1, -1e-300, 0.1, -1e-300, 1.0 / 3, 1.0L / 3, 1.0L / 3});
  s.shapes.push_back({brushShape::disc, 56, 7, 8, 7, 8, 0, 0, 0});
  s.shapes.push_back({brushShape::capsule, 56, 1e300, 2, -3, 4.5, 0, 1.0L / 7, 2.0L / 9});
  s.shapes.push_back({brushShape::disc, 2, NAN, 1, NAN, 1, 1, 1, 1});  // holds nothing
  chosen.strokes.push_back(s);
  size_t skipped;
  const std::string text = selectionText(chosen, skipped);
  EXPECT_EQ(skipped, 1u);
  selection back;
  std::string error;
  ASSERT_TRUE(parseSelection(text, back, error)) << error << "\n" << text;
  // The paint split the stroke in two: 4, then 56 for two shapes.
  ASSERT_EQ(back.strokes.size(), 2u);
  EXPECT_EQ(back.strokes[0].xName, s.xName);
  EXPECT_EQ(back.strokes[1].xChannel, 3);
  // The split shapes are joined again in order. The skipped NaN disc was the last one, so indexes
  // 0 to 2 still match the originals.
  std::vector<brushShape> shapes = back.strokes[0].shapes;
  shapes.insert(shapes.end(), back.strokes[1].shapes.begin(), back.strokes[1].shapes.end());
  ASSERT_EQ(shapes.size(), 3u);
  for (int k = 0; k < 3; k++) {
    const brushShape &a = s.shapes[k], &b = shapes[k];
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.paint, b.paint);
    EXPECT_EQ(a.ax, b.ax);
    EXPECT_EQ(a.ay, b.ay);
    EXPECT_EQ(a.rX, b.rX) << k;
    // Disc and capsule lines carry different numbers, so each kind is compared on its own: the
    // radius for a disc, the second end and rY for a capsule.
    if (a.kind == brushShape::disc) {
      EXPECT_EQ(a.radius, b.radius);
    } else {
      EXPECT_EQ(a.rY, b.rY);
      EXPECT_EQ(a.bx, b.bx);
      EXPECT_EQ(a.by, b.by);
    }
  }
}

TEST(SelectionFileTest, HostileOutlinesAreRefusedWithWhatIsWrong) {
  const std::string head = "bivhist-selection 2\npair 0 1\nstroke 1 1\n";
  // The line announces a million vertices but 1000 follow; the message expected is about the
  // count, not about missing lines.
  std::string million = head + "lasso 1000000\n";
  for (int k = 0; k < 1000; k++) million += "1 2\n";
  struct hostile {
    const char* what;
    std::string text;
    const char* told;
  } cases[] = {
      {"a lasso of no vertex", head + "lasso 0\nend\n", "a count of 3 to 100000"},
      {"a lasso of one vertex", head + "lasso 1\n1 2\nend\n", "a count of 3 to 100000"},
      {"a lasso of two vertices", head + "lasso 2\n1 2\n3 4\nend\n", "a count of 3 to 100000"},
      {"a lasso of a million vertices", million, "a count of 3 to 100000"},
      {"a NaN vertex", head + "lasso 3\n1 2\nnan 4\n5 6\nend\n", "not a pair of finite numbers"},
      {"an infinite vertex", head + "lasso 3\n1 2\n3 inf\n5 6\nend\n", "not a pair of finite"},
      {"a vertex of one number", head + "lasso 3\n1 2\n3\n5 6\nend\n", "'X Y', two numbers"},
      {"vertices cut by the end line", head + "lasso 4\n1 2\n3 4\nend\n", "2 of the 4 vertices"},
      {"vertices cut by a shape", head + "lasso 3\n1 2\ndisc 1 2 3 3\nend\n", "1 of the 3 vertices"},
      {"vertices cut short", head + "lasso 3\n1 2\n3 4\n", "ends within a lasso"},
      {"a NaN corner", head + "rectangle 1 nan 3 4\nend\n", "corners are not finite"},
      {"a corner missing", head + "rectangle 1 2 3\nend\n", "four numbers"},
      {"a lasso in version 1", "bivhist-selection 1\npair 0 1\nstroke 1 1\nlasso 3\n0 0\n1 0\n0 1\nend\n",
       "'lasso' is no shape"},
  };
  for (const hostile& c : cases) {
    selection chosen;
    // One stroke is put in beforehand as a marker: a refused parse must leave the caller's
    // selection untouched, so its size is checked afterwards.
    chosen.strokes.resize(1);
    std::string error;
    EXPECT_FALSE(parseSelection(c.text, chosen, error)) << c.what;
    EXPECT_NE(error.find(c.told), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(chosen.strokes.size(), 1u) << c.what << ": the selection was changed";
  }
  // Nor is such a lasso saved.
  selection chosen;
  chosen.strokes.resize(1);
  selectionOutline o;
  // One vertex over the limit, the smallest count that must be refused.
  o.xs.assign(lassoVertexLimit + 1, 1.0), o.ys.assign(lassoVertexLimit + 1, 2.0);
  chosen.strokes[0].outlines.push_back(o);
  const std::string path = tempPath("too-many.sel");
  size_t skipped;
  std::string error;
  EXPECT_FALSE(saveSelectionFile(path.c_str(), chosen, skipped, error));
  EXPECT_NE(error.find("more than the 100000"), std::string::npos) << error;
  struct stat info;
  // stat fails when nothing exists at the path, so the refusal has to come without leaving a file
  // behind.
  EXPECT_NE(stat(path.c_str(), &info), 0) << "a file was written";
}

// A lasso of one or two vertices is written with three that hold alike; a
// brush-only selection stays version 1, which older readers take.
TEST(SelectionFileTest, OutlinesReadBackHoldingWhatTheyHeld) {
  selection chosen;
  selectionStroke s;
  s.shapes.push_back({brushShape::disc, 2, 1, 1, 1, 1, 0.5, 0.5L, 0.5L});
  chosen.strokes.push_back(s);
  size_t skipped;
  // So far the selection holds a disc and no outline, hence version 1. Adding the outlines below
  // turns the same selection into version 2.
  EXPECT_EQ(selectionText(chosen, skipped).rfind("bivhist-selection 1\n", 0), 0u);
  s.shapes.clear();
  auto outline = [](selectionOutline::kind_t kind, BHPColour paint, std::vector<double> xs,
                    std::vector<double> ys) {
    selectionOutline o;
    o.kind = kind, o.paint = paint, o.xs = xs, o.ys = ys;
    return o;
  };
  // The cases are a plain lasso, one with a single finite vertex, one with two, a rectangle, and a
  // lasso with no finite vertex. The last is the one counted as skipped.
  s.outlines = {outline(selectionOutline::lasso, 3, {0.1, 7.25, 3}, {0, 1e-300, 9}),
                outline(selectionOutline::lasso, 56, {2, NAN}, {2, 5}),
                outline(selectionOutline::lasso, 4, {1, 5}, {1, 3}),
                outline(selectionOutline::rectangle, 5, {-1, 4, 4, -1}, {2, 2, 6, 6}),
                outline(selectionOutline::lasso, 6, {NAN}, {1})};  // holds nothing
  chosen.strokes.push_back(s);
  const std::string text = selectionText(chosen, skipped);
  EXPECT_EQ(skipped, 1u);
  EXPECT_EQ(text.rfind("bivhist-selection 2\n", 0), 0u) << text;
  // The rectangle's four corners are written as two opposite ones: x from -1 to 4 and y from 2 to
  // 6.
  EXPECT_NE(text.find("rectangle -1 2 4 6\n"), std::string::npos) << text;
  selection back;
  std::string error;
  ASSERT_TRUE(parseSelection(text, back, error)) << error << "\n" << text;
  std::vector<selectionOutline> read;
  // Differing paints put the outlines into separate strokes, so they are gathered into one list
  // before being matched by index.
  for (const selectionStroke& b : back.strokes) read.insert(read.end(), b.outlines.begin(), b.outlines.end());
  ASSERT_EQ(read.size(), 4u);
  EXPECT_EQ(read[0].xs, s.outlines[0].xs);
  EXPECT_EQ(read[0].ys, s.outlines[0].ys);
  EXPECT_EQ(read[3].kind, selectionOutline::rectangle);
  EXPECT_EQ(read[3].xs, s.outlines[3].xs);
  for (int k = 0; k < 4; k++) {
    EXPECT_EQ(read[k].paint, s.outlines[k].paint);
    const closedOutline was(s.outlines[k].xs, s.outlines[k].ys), is(read[k].xs, read[k].ys);
    // The short lassos come back with another number of vertices, so what they hold is compared
    // instead. Steps of 0.25 are exact in binary, and the grid therefore hits (2, 2) and the
    // points (1, 1), (3, 2) and (5, 3) of the two-vertex lasso exactly.
    for (double x = -1.5; x <= 7.5; x += 0.25)
      for (double y = -0.5; y <= 9.5; y += 0.25) ASSERT_EQ(was.holds(x, y), is.holds(x, y)) << k;
  }
}

TEST(SelectionFileTest, HostileFilesAreRefusedWithWhatIsWrong) {
  const std::string head = "bivhist-selection 1\npair 0 1\n";
  // A name of a megabyte that each of 70 strokes would keep a copy of.
  std::string longNames = head + "xname " + std::string(1 << 20, 'N') + "\n";
  // The text is little more than a megabyte, but 70 copies of the name come to 70 MB, over the 64
  // MB limit. The limit thus has to count the copies, not the file's size.
  for (int k = 0; k < 70; k++) longNames += "stroke 1 1\ndisc 1 2 3 3\n";
  longNames += "end\n";
  struct hostile {
    const char* what;
    std::string text;
    const char* told;
  } cases[] = {
      {"empty", "", "not a selection file"},
      {"another format", "P6\n1 1\n255\n", "not a selection file"},
      {"a later version", "bivhist-selection 3\nend\n", "version 3"},
      {"no version", "bivhist-selection\nend\n", "no version"},
      {"cut short in a stroke", head + "stroke 1 3\ndisc 1 2 3 3\n", "cut short"},
      {"cut short after one", head + "stroke 1 1\ndisc 1 2 3 3\n", "no end line"},
      {"a huge count", head + "stroke 1 99999999999\ndisc 1 2 3 3\nend\n", "a count of 1 to"},
      {"a count the lines do not hold", head + "stroke 1 3000000\ndisc 1 2 3 3\nend\n", "1 of the 3000000"},
      {"counts past the limit", head + "stroke 1 4000001\nend\n", "a count of 1 to"},
      {"a NaN radius", head + "stroke 1 1\ndisc 1 2 nan 3\nend\n", "radius is not a number"},
      {"a NaN wide radius", head + "stroke 1 1\ndisc 1 2 3 nan\nend\n", "radius is not a number"},
      {"a negative radius", head + "stroke 1 1\ndisc 1 2 -3 3\nend\n", "radius is not a number"},
      {"an infinite capsule radius", head + "stroke 1 1\ncapsule 1 2 3 4 inf 1\nend\n", "radii"},
      {"an infinite centre", head + "stroke 1 1\ndisc inf 2 3 3\nend\n", "centre is not a finite"},
      {"an unknown shape", head + "stroke 1 1\nlasso 3 0 0 1 1 0 1\nend\n", "'lasso' is no shape"},
      {"a missing number", head + "stroke 1 1\ndisc 1 2 3\nend\n", "four numbers"},
      {"a word for a number", head + "stroke 1 1\ndisc 1 two 3 3\nend\n", "four numbers"},
      {"a colour past 255", head + "stroke 300 1\ndisc 1 2 3 3\nend\n", "colour of 0 to 255"},
      {"a stroke before a pair", "bivhist-selection 1\nstroke 1 1\ndisc 1 2 3 3\nend\n", "before any pair"},
      {"a negative channel", "bivhist-selection 1\npair -1 1\nend\n", "two channel numbers"},
      {"a bad escape", head + "xname a\\q\nend\n", "backslash"},
      {"text after the end", head + "end\nstroke 1 1\n", "after the end"},
      {"an unknown line", head + "brush 3\nend\n", "'brush' is not a line"},
      {"a long name over many strokes", longNames, "names come to more than 64 MB"},
      {"blank lines, cut short", head + " \n\t\n\v\nstroke 1 2\n \ndisc 1 2 3 3\n\v\n", "cut short"},
  };
  for (const hostile& c : cases) {
    selection chosen;
    chosen.strokes.resize(1);
    std::string error;
    EXPECT_FALSE(parseSelection(c.text, chosen, error)) << c.what;
    // The message is matched by a fragment, so its wording may change around the part that tells
    // what is wrong.
    EXPECT_NE(error.find(c.told), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(chosen.strokes.size(), 1u) << c.what << ": the selection was changed";
  }
  // A FIFO is not opened, and a file too large for any selection is refused unread.
  const std::string fifo = tempPath("selection.fifo");
  // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so a
  // loader that opened it plainly would hang the test instead of failing it.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  selection chosen;
  std::string error;
  EXPECT_FALSE(loadSelectionFile(fifo.c_str(), chosen, error));
  EXPECT_FALSE(error.empty());
  remove(fifo.c_str());
}

}  // namespace
