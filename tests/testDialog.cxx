/*
 * Builds a bivhist dialog in code for the tests, puts it on screen and tears it down. The FLTK
 * widgets made between the window's constructor and its end() become its children, so deleting the
 * window frees them too. setDefaults() runs last, once the widget pointers assigned here are in
 * place.
 */
#include "tests/testDialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Roller.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Value_Output.H>

#include "host/HistoAxis.h"

bivhist* makeTestDialog() {
  bivhist* bh = new bivhist;
  bh->window = new Fl_Window(600, 460, "test dialog");
  bh->scroll = new Fl_Scroll(0, 0, 400, 400);
  bh->scroll->type(0);
  // Closes the scroll group at once, or the inputs and rollers made below would become its
  // children instead of the window's.
  bh->scroll->end();
  bh->xAxis = new HistoAxis(0, 400, 400, 20);
  bh->yAxis = new HistoAxis(400, 0, 20, 400);
  bh->xChannelInput = new Fl_Input(480, 10, 100, 25, "X");
  bh->yChannelInput = new Fl_Input(480, 40, 100, 25, "Y");
  bh->coordOutput = new Fl_Output(430, 430, 160, 25);
  bh->paintButton = new Fl_Light_Button(480, 70, 100, 25, "Paint");
  bh->paintButton->value(1);
  Fl_Choice* colours = new Fl_Choice(480, 100, 100, 25);
  colours->add("Red|Green|Yellow|Blue|Magenta|Cyan");
  colours->value(0);
  bh->colourChoice = colours;
  bh->penWidthRoller = new Fl_Roller(430, 130, 20, 100);
  bh->penWidthRoller->bounds(0, 50);
  bh->penWidthOutput = new Fl_Value_Output(480, 130, 100, 25);
  bh->penWidthOutput->value(3);
  bh->transparencyRoller = new Fl_Roller(430, 240, 20, 100);
  bh->transparencyRoller->bounds(0, 1);
  bh->transparencyOutput = new Fl_Value_Output(480, 240, 100, 25);
  bh->window->end();
  bh->setDefaults();
  return bh;
}

void destroyTestDialog(bivhist* bh) {
  delete bh->window;
  delete bh;
}

void showAndWait(bivhist* bh) {
  bh->show();
  bh->window->wait_for_expose();
  Fl::check();
}
