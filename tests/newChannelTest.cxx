// Image > New channel... in the viewer: a channel worked out from the
// demo image's colours is one the dialog plots, the display panel offers
// and the statistics count; a wrong expression is told in the window that
// asked, with the place it points at selected, and nothing changes.
#include <gtest/gtest.h>

#include <math.h>

#include <string>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Window.H>

#include "bivhistDialog.h"
#include "host/HistoAxis.h"
#include "tests/viewerFixture.h"
#include "viewer/files/statisticsFile.h"
#include "viewer/windows/displayChooser.h"
#include "viewer/windows/newChannelPanel.h"

namespace {

class NewChannelTest : public computedPlotFixture {
protected:
  newChannelPanel* panel() { return window->newChannel; }
  void openPanel() {
    const Fl_Menu_Item* item = window->menu->find_item("&Image/&New channel...");
    ASSERT_TRUE(item);
    item->do_callback(window->menu);
    ASSERT_TRUE(panel() && panel()->window->shown());
    panel()->window->wait_for_expose();
  }
  void addChannel(const char* expression) {
    panel()->expressionInput->value(expression);
    addchannelbutton_cb(0, panel());
    Fl::check();
  }
};

TEST_F(NewChannelTest, AChannelAddedIsPlottedShownAndCounted) {
  openPanel();
  EXPECT_NE(std::string::npos, std::string(panel()->channelsBox->label())
                                   .find("This image has channels c0 to c2; by name red, green, blue."))
      << panel()->channelsBox->label();
  const std::string expression = "(green - red) / (green + red)";
  addChannel(expression.c_str());
  ASSERT_EQ(4, io.image.channelCount()) << panel()->messageBox->label();
  EXPECT_EQ(0u, window->statusText.find("Channel 3 added: " + expression + ".")) << window->statusText;
  EXPECT_NE(std::string::npos, std::string(channelInfoBox->label()).find("4 channels, 0 to 3"));

  // The dialog names it by its number, and plots it.
  window->computePlot(3, 1);
  EXPECT_NE(std::string::npos, std::string(channelInfoBox->label())
                                   .find("X: channel 3, " + expression + ", 32-bit float"))
      << channelInfoBox->label();
  size_t measured = 0;
  for (int p = 0; p < io.image.pixelCount(); p++) measured += isfinite(io.image.value(3, p));
  EXPECT_GT(measured, 0u);
  EXPECT_EQ(measured, plot()->points.size());
  EXPECT_GE(dialog()->xAxis->minimum, -1);
  EXPECT_LE(dialog()->xAxis->maximum, 1);

  // The display panel offers it; the statistics take it as a column.
  window->openDisplayPanel();
  EXPECT_EQ(5, window->displayPanel->channelChoice[0]->size());
  EXPECT_STREQ(("3: " + expression).c_str(), window->displayPanel->channelChoice[0]->menu()[3].label());
  io.marks.statistics.update(io.image, io.marks.overlay.data(), io.marks.valueCount);
  EXPECT_NE(std::string::npos,
            statisticsCsv(io.marks.statistics, io.image).find(statisticsChannelLabel(io.image, 3)));
}

// Worked out from channels in units, the new one is in none: the dialog
// tells the sources' units and not its.
TEST_F(NewChannelTest, AChannelAddedHasNoUnits) {
  io.image.units = {"W m-2", "W m-2", "W m-2"};
  openPanel();
  addChannel("red / green");
  ASSERT_EQ(4, io.image.channelCount()) << panel()->messageBox->label();
  EXPECT_EQ("", io.image.channelUnits(3));
  window->computePlot(3, 0);
  EXPECT_NE(std::string::npos, std::string(channelInfoBox->label())
                                   .find("X: channel 3, red / green, 32-bit float\n"
                                         "Y: channel 0, red, in W m-2, 8-bit"))
      << channelInfoBox->label();
}

TEST_F(NewChannelTest, AWrongExpressionIsToldWhereItIsWrongAndChangesNothing) {
  openPanel();
  const std::string status = window->statusText;
  addChannel("red + * 2");
  EXPECT_EQ(3, io.image.channelCount());
  EXPECT_STREQ("Unexpected operator \"*\" found at position 6", panel()->messageBox->label());
  EXPECT_EQ(6, panel()->expressionInput->position());
  EXPECT_EQ(7, panel()->expressionInput->mark());
  EXPECT_EQ(status, window->statusText);

  addChannel("red + c3");
  EXPECT_EQ(3, io.image.channelCount());
  EXPECT_EQ("Unexpected token \"c3\" found at position 6. This image has channels c0 to c2; by "
            "name red, green, blue.",
            std::string(panel()->messageBox->label()));
  EXPECT_EQ(8, panel()->expressionInput->mark());
}

}  // namespace
