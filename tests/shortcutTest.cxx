// The image window's menu shortcuts from the dialog, where the painting
// happens, and the keys the dialog and its text fields keep for themselves.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Value_Input.H>

#include "bivhistDialog.h"
#include "tests/viewerFixture.h"
#include "view/bivHistBox.h"

namespace {

class ShortcutTest : public viewerFixture {
protected:
  void SetUp() {
    makeWindow([](const char*) {});
    window->show();
    window->openDialog();
    dialog()->window->wait_for_expose();
    dialog()->computeNewBH();
    Fl::focus(plot());
    Fl::flush();
  }
  bivhist* dialog() { return window->dialog; }
  bivHistBox* plot() { return window->dialog->histoBox; }

  // A key as the toolkit delivers it to the dialog, which has the focus, with
  // the text the key types: a shortcut matches the text as well as the key.
  // The pointer is over the widget being worked in.
  void press(int shortcut, Fl_Widget* under) {
    static char text[2];
    const int key = shortcut & FL_KEY_MASK;
    text[0] = (char)((shortcut & FL_CTRL) && key >= 'a' && key <= 'z' ? key & 0x1f
                     : key < 128                                       ? key
                                                                       : 0);
    Fl::e_keysym = key;
    Fl::e_state = shortcut & ~FL_KEY_MASK;
    Fl::e_text = text;
    Fl::e_length = (int)strlen(text);
    Fl::belowmouse(under);
    Fl::first_window(dialog()->window);
    Fl::handle(FL_KEYBOARD, dialog()->window);
    Fl::e_state = 0;
  }
  void click(Fl_Widget* w) {
    Fl::e_x = w->x() + w->w() / 2, Fl::e_y = w->y() + w->h() / 2;
    Fl::e_state = 0, Fl::e_keysym = FL_Button + 1, Fl::e_is_click = 1;
    Fl::handle(FL_PUSH, dialog()->window);
    Fl::handle(FL_RELEASE, dialog()->window);
  }
  void stroke(const std::vector<int>& pixels, unsigned char colour) {
    for (int p : pixels) io.setPixelInOverlay(p, colour);
    io.applyImageParameters(0, 0, 0, true);
  }
};

const Fl_Menu_Item* picked;
void recordPick(Fl_Widget*, void* item) { picked = (const Fl_Menu_Item*)item; }

// Every item of the menu bar that has a shortcut, the zoom keys of a View
// menu as much as the File and Edit ones, with the keys in the plot or in
// any of the dialog's text fields, none of which has typing to undo. What
// the items do is recorded instead of done: Open and Save would wait for a
// file chooser.
TEST_F(ShortcutTest, EveryMenuShortcutWorksFromTheDialog) {
  Fl_Menu_Item* items = (Fl_Menu_Item*)window->menu->menu();
  std::vector<Fl_Menu_Item*> withShortcuts;
  for (int i = 0; i < window->menu->size(); i++)
    if (items[i].label() && items[i].shortcut()) {
      items[i].callback(recordPick, &items[i]);
      withShortcuts.push_back(&items[i]);
    }
  ASSERT_GE(withShortcuts.size(), 5u);  // open, save, quit, undo, the dialog
  Fl_Value_Input* pen = (Fl_Value_Input*)dialog()->penWidthOutput;
  Fl_Value_Input* transparency = (Fl_Value_Input*)dialog()->transparencyOutput;
  struct Focus { const char* name; Fl_Widget* keys; Fl_Widget* pointer; } focuses[] = {
      {"plot", plot(), plot()},
      {"plot, pointer elsewhere", plot(), 0},
      {"X channel", dialog()->xChannelInput, dialog()->xChannelInput},
      {"Y channel", dialog()->yChannelInput, plot()},
      {"pen width", &pen->input, &pen->input},
      {"transparency", &transparency->input, plot()},
  };
  for (const Focus& f : focuses) {
    for (Fl_Menu_Item* item : withShortcuts) {
      Fl::focus(f.keys);
      picked = 0;
      press(item->shortcut(), f.pointer);
      EXPECT_EQ(picked, item) << f.name << ": " << item->label();
    }
  }
}

// The same keys, done: Ctrl+Z from the plot takes back the last stroke, and
// from a field that has typing to undo, the typing; the dialog's own keys
// still compute and zoom.
TEST_F(ShortcutTest, UndoFromThePlotAndTheFieldsKeepTheirTyping) {
  stroke({10, 11}, FL_RED);
  stroke({12}, FL_BLUE);
  press(FL_CTRL + 'z', plot());
  EXPECT_EQ(io.marks.strokes.size(), 1u);
  EXPECT_EQ(io.marks.overlay[12], 0);

  Fl_Input_* x = dialog()->xChannelInput;
  click(x);
  ASSERT_EQ(Fl::focus(), x);
  x->position(x->size());
  Fl::e_keysym = '2', Fl::e_text = (char*)"2", Fl::e_length = 1;
  Fl::handle(FL_KEYBOARD, dialog()->window);
  ASSERT_STREQ(x->value(), "02");
  press(FL_CTRL + 'z', x);
  EXPECT_STREQ(x->value(), "0");
  EXPECT_EQ(io.marks.strokes.size(), 1u);
  EXPECT_EQ(io.marks.overlay[10], FL_RED);

  // Enter computes, and + zooms the plot, not the image.
  const int fitted = plot()->w();
  const double scale = window->view->scale();
  press(FL_Enter, x);
  press('+', plot());
  EXPECT_EQ(plot()->w(), 2 * fitted);
  EXPECT_EQ(window->view->scale(), scale);
}

// A value typed in the pen box keeps the keys there; painting gives them
// to the plot, so that the next Ctrl+Z takes back the stroke just made.
TEST_F(ShortcutTest, APressOnThePlotGivesItTheKeys) {
  Fl_Value_Input* pen = (Fl_Value_Input*)dialog()->penWidthOutput;
  click(pen);
  ASSERT_EQ(Fl::focus(), &pen->input);
  pen->input.position(pen->input.size());
  Fl::e_keysym = '0', Fl::e_text = (char*)"0", Fl::e_length = 1;
  Fl::handle(FL_KEYBOARD, dialog()->window);
  press(FL_Enter, &pen->input);
  ASSERT_EQ(pen->value(), 80);
  click(plot());  // the plot's middle, on the demo's grey cluster
  ASSERT_EQ(io.marks.strokes.size(), 1u);
  EXPECT_EQ(Fl::focus(), plot());
  press(FL_CTRL + 'z', plot());
  EXPECT_TRUE(io.marks.strokes.empty());
  EXPECT_EQ(pen->value(), 80);
}

}  // namespace
