// What the viewer's dialog window tells beside the plot: the note on a brush
// too thin to aim, and the channels' description set to fit its box.
#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>
#include <random>
#include <string>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Valuator.H>
#include <FL/fl_draw.H>

#include "bivhistDialog.h"
#include "tests/viewerFixture.h"
#include "viewer/windows/brushSize.h"
#include "viewer/windows/dialogWindow.h"

namespace {

// Near infrared (0 to 221) against NDVI (-0.2 to 0.67), uniform: the
// ranges of a remote-sensing scene, on which the brush in data units is a
// line a pixel wide.
channelImage nearInfraredAndNdvi(int width, int height, float yLow = -0.2f, float yHigh = 0.67f) {
  channelImage image;
  image.width = width, image.height = height;
  std::mt19937 random(221);
  std::uniform_real_distribution<float> infrared(0, 221), ndvi(yLow, yHigh);
  std::vector<float> x(width * height), y(width * height);
  for (size_t i = 0; i < x.size(); i++) x[i] = infrared(random), y[i] = ndvi(random);
  image.channels = {x, y};
  return image;
}

channelImage demoImage() {
  channelImage demo;
  makeDemoImage(demo);
  return demo;
}

class DialogNotesTest : public computedPlotFixture {
protected:
  dialogWindow* dialogWin() { return (dialogWindow*)dialog()->window; }
  void compute(channelImage image) {
    io.setImage(image);
    dialog()->computeNewBH();
    Fl::flush();
  }
  void setPen(double pen) {
    dialog()->penWidthOutput->value(pen);
    dialog()->penWidthOutput->redraw();
    Fl::flush();
  }
  // What one press at the plot's middle paints, in pixels across and down:
  // the painted points' extent in the view's mapping, cells whole.
  void paintedExtent(double& across, double& down) {
    bivHistBox* view = plot();
    Fl::e_x = view->x() + view->w() / 2, Fl::e_y = view->y() + view->h() / 2;
    view->handle(FL_PUSH);
    view->handle(FL_RELEASE);
    double minX = HUGE_VAL, maxX = -HUGE_VAL, minY = HUGE_VAL, maxY = -HUGE_VAL;
    for (const BHPoint& p : view->points)
      if (p.colour == 1)
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x), minY = std::min(minY, p.y),
        maxY = std::max(maxY, p.y);
    const double xPerUnit = (view->w() - view->xCorrection) / (view->maxX - view->minX);
    const double yPerUnit = (view->h() - view->yCorrection) / (view->maxY - view->minY);
    across = (maxX - minX) * xPerUnit + (view->isInteger ? view->xCorrection : 0);
    down = (maxY - minY) * yPerUnit + (view->isInteger ? view->yCorrection : 0);
  }
};

// The size the note tells is the size the brush paints, for floating data
// and for integer data's cells; dense data fill the disc to its rim.
TEST_F(DialogNotesTest, TheBrushsSizeOnScreenIsWhatItPaints) {
  // Too few points fall in the thin brush to show its size; a wide pen
  // holds thousands.
  struct Case { const char* what; channelImage (*image)(); double pen; } cases[] = {
      {"the demo's integers", demoImage, 8},
      {"the demo's integers, a wide pen", demoImage, 40},
      {"floating ranges alike", [] { return nearInfraredAndNdvi(1000, 1000, 0, 221); }, 8},
      {"floating ranges apart, a wide pen", [] { return nearInfraredAndNdvi(1000, 1000); }, 200},
  };
  for (const Case& c : cases) {
    channelImage image = c.image();
    compute(image);
    setPen(c.pen);
    double across, down, paintedAcross, paintedDown;
    brushPixels(*plot(), c.pen, across, down);
    paintedExtent(paintedAcross, paintedDown);
    // The points that lie nearest the rim stand a little inside it.
    EXPECT_NEAR(paintedAcross, across, std::max(0.1 * across, 0.5)) << c.what;
    EXPECT_NEAR(paintedDown, down, std::max(0.1 * down, 0.5)) << c.what;
  }
}

// Under three pixels across on either axis the note beside the options says
// so and names Round brush; the option on, or a brush that is round enough,
// and it is gone, the channels' description taking its room back.
TEST_F(DialogNotesTest, AThinBrushIsToldBesideTheOptionsAndNamesRoundBrush) {
  const int top = channelInfoBox->y(), bottom = top + channelInfoBox->h();
  EXPECT_FALSE(brushNoteBox->visible()) << "the demo's channels have ranges alike";
  compute(nearInfraredAndNdvi(300, 200));
  ASSERT_TRUE(brushNoteBox->visible());
  const std::string note = brushNoteBox->label();
  EXPECT_NE(note.find("Round brush"), std::string::npos) << note;
  double across, down;
  brushPixels(*plot(), dialog()->penWidthOutput->value(), across, down);
  EXPECT_LT(across, thinBrush);
  EXPECT_NE(note.find(std::to_string((int)round(down))), std::string::npos) << note;
  EXPECT_EQ(channelInfoBox->y(), brushNoteBox->y() + brushNoteBox->h()) << "under the note";
  EXPECT_EQ(channelInfoBox->y() + channelInfoBox->h(), bottom);

  setPen(100);  // a wider pen: the same line, told anew
  EXPECT_TRUE(brushNoteBox->visible());
  EXPECT_NE(brushNoteBox->label(), note);

  dialog()->roundBrushButton->value(1);
  dialog()->roundBrushButton->redraw();
  Fl::flush();
  EXPECT_FALSE(brushNoteBox->visible()) << "Round brush is on";
  EXPECT_EQ(channelInfoBox->y(), top);
  EXPECT_EQ(channelInfoBox->h(), bottom - top);
  dialog()->roundBrushButton->value(0);
  dialog()->roundBrushButton->redraw();
  Fl::flush();
  EXPECT_TRUE(brushNoteBox->visible());

  compute(demoImage());
  EXPECT_FALSE(brushNoteBox->visible()) << "ranges alike again";
  EXPECT_EQ(channelInfoBox->y(), top);
}

// A description longer than its box is set smaller until it fits; one too
// long for any size that reads is shown whole by the tooltip; a short one
// keeps the box's size of text.
TEST_F(DialogNotesTest, TheChannelsDescriptionFitsItsBox) {
  const std::string designTooltip = channelInfoBox->tooltip();
  struct Case { const char* x; const char* y; bool fits; int size; } cases[] = {
      {"near infrared", "NDVI", true, 11},
      {"near infrared reflectance, band 5 of the scene, at the top of the atmosphere",
       "normalised difference vegetation index of the scene", false, 8},
  };
  for (const Case& c : cases) {
    channelImage image = nearInfraredAndNdvi(30, 20);
    image.names = {c.x, c.y};
    image.channels[1] = std::vector<double>(600, 0.5);  // mixed types: each told its own
    compute(image);
    window->describeChannels();
    Fl::flush();
    const std::string text = channelInfoBox->label();
    ASSERT_NE(text.find("64-bit float"), std::string::npos) << text;
    EXPECT_LE(channelInfoBox->labelsize(), c.size) << text;
    fl_font(channelInfoBox->labelfont(), channelInfoBox->labelsize());
    int textW = channelInfoBox->w() - 6, textH = 0;
    fl_measure(channelInfoBox->label(), textW, textH);
    EXPECT_EQ(textH <= channelInfoBox->h(), c.fits) << text;
    const std::string tooltip = channelInfoBox->tooltip();
    EXPECT_EQ(tooltip.find(text) != std::string::npos, !c.fits) << tooltip;
  }

  compute(demoImage());
  window->describeChannels();
  Fl::flush();
  EXPECT_EQ(channelInfoBox->labelsize(), 12);
  EXPECT_EQ(channelInfoBox->tooltip(), designTooltip);
}

}  // namespace
