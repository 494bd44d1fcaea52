// Scenes as they come from the field: files of several subdatasets chosen
// from a list, netCDF bands named along time, Sentinel-2 products and
// Landsat scenes opened from their metadata files.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <string>
#include <vector>

#include "tests/fileFailures.h"
#include "tests/gdalFixtures.h"
#include "tests/viewerFixture.h"
#include "viewer/files/imageFiles.h"
#include "viewer/windows/subdatasetChooser.h"

namespace {

class SceneWindowTest : public viewerFixture {
protected:
  void SetUp() {
    makeWindow(recordAlert);
    window->show();
    window->wait_for_expose();
    window->openDialog();
  }
  // Offers the file's subdatasets as File > Open does, and waits for the list.
  subdatasetChooser* offered(const std::string& path) {
    EXPECT_FALSE(window->openChosenFiles({path}));
    subdatasetChooser* chooser = window->subdatasets;
    if (!chooser) return 0;
    chooser->window->wait_for_expose();
    Fl::flush();
    return chooser;
  }
  // A click in the middle of the list's line `line` (from 1).
  void clickLine(Fl_Browser* list, int line) {
    fl_font(list->textfont(), list->textsize());
    const int lineHeight = fl_height();
    Fl::e_x = list->x() + 30;
    Fl::e_y = list->y() + Fl::box_dy(list->box()) + lineHeight * (line - 1) + lineHeight / 2;
    Fl::e_clicks = 0;
    Fl::e_state = 0;
    list->handle(FL_PUSH);
    list->handle(FL_RELEASE);
  }
};

TEST_F(SceneWindowTest, FileOpenListsTheSubdatasetsCancelKeepsTheImageAndTheOneChosenOpens) {
  scratchFolder folder;
  const std::string nc = twoVariableNetcdf(folder.path);
  subdatasetChooser* chooser = offered(nc);
  ASSERT_TRUE(chooser);
  EXPECT_TRUE(chooser->window->shown());
  EXPECT_TRUE(alerts.empty());
  ASSERT_EQ(chooser->list->size(), 2);
  EXPECT_STREQ(chooser->list->text(1), "temperature\t[3x5] temperature (32-bit floating-point)");
  EXPECT_STREQ(chooser->list->text(2), "salinity\t[3x5] salinity (32-bit floating-point)");
  EXPECT_EQ(chooser->selected(), 1);

  chooser->cancelButton->do_callback();
  EXPECT_FALSE(chooser->window->shown());
  EXPECT_EQ(io.image.channelCount(), 3);
  EXPECT_EQ(window->imageName, "demo image");

  chooser = offered(nc);
  ASSERT_TRUE(chooser && chooser->window->shown());
  clickLine(chooser->list, 2);
  EXPECT_EQ(chooser->selected(), 2);
  chooser->openButton->do_callback();
  EXPECT_FALSE(chooser->window->shown());
  EXPECT_TRUE(alerts.empty()) << alerts[0];
  ASSERT_EQ(io.image.channelCount(), 1);
  // netCDF rows run from the south: GDAL gives them north up.
  EXPECT_EQ(io.image.value(0, 0), 110);
  EXPECT_EQ(io.image.value(0, 14), 104);
  EXPECT_EQ(window->imageName, nc);
  EXPECT_EQ(std::string(window->label()), "bivhist-viewer: " + nc + ": salinity");
}

}  // namespace
