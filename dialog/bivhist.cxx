#include "dialog/bivhist.h"

#include <limits.h>
#include <stdlib.h>

#include <FL/Fl_Button.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Roller.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Valuator.H>
#include <FL/Fl_Window.H>

#include "host/host.h"
#include "view/bivHistBox.h"

bivhist::bivhist()
    : histoBox(0), window(0), scroll(0), paintButton(0),
      zoomInButton(0), zoomOutButton(0), resetButton(0),
      xChannelInput(0), yChannelInput(0), coordOutput(0),
      penWidthRoller(0), transparencyRoller(0),
      penWidthOutput(0), transparencyOutput(0),
      xAxis(0), yAxis(0), colourChoice(0),
      roundBrushButton(0), noGapsButton(0), densityButton(0), logXButton(0), logYButton(0),
      brushShapeTaken(0), brushShapeData(0) {
  dbgprintf("Bivariate histogram dialog created\n");
}

// The widgets, the current view among them, go with the window.
bivhist::~bivhist() { dbgprintf("Bivariate histogram dialog destroyed\n"); }

void bivhist::show() { window->show(); }

void bivhist::hide() { window->hide(); }

// Lets go of the view without deleting it: it stays in the scroll group,
// which deletes it in the end.
void bivhist::setDefaults() {
  if (xChannelInput) xChannelInput->value("0");
  if (yChannelInput) yChannelInput->value("1");
  histoBox = 0;
}

// strtol's leniency, narrowed to an int: out-of-range text gives the
// nearest end of the int range rather than wrapping.
static int channelFromText(const char* text) {
  long v = strtol(text ? text : "", 0, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return (int)v;
}

// A dialog without a field for a channel plots that channel's default.
static int channelFromField(const Fl_Input_* field, int otherwise) {
  return field ? channelFromText(field->value()) : otherwise;
}

void bivhist::computeNewBH() {
  int xChannel = channelFromField(xChannelInput, 0);
  int yChannel = channelFromField(yChannelInput, 1);

  if (histoBox) {
    scroll->remove(histoBox);
    delete histoBox;
    histoBox = 0;
  }
  histoBox = new bivHistBox(scroll->x() + 2, scroll->y() + 2,
                            scroll->w() - 4, scroll->h() - 4, 0);
  histoBox->owner = this;
  scroll->add(histoBox);
  histoBox->setData(xChannel, yChannel);
  followLogAxes();

  if (xAxis) {
    xAxis->minimum = histoBox->minX;
    xAxis->maximum = histoBox->maxX;
  }
  if (yAxis) {
    yAxis->minimum = histoBox->minY;
    yAxis->maximum = histoBox->maxY;
  }
  window->redraw();
}

void bivhist::setTransparency(double t) {
  if (transparencyOutput) transparencyOutput->value(t);
  fileprefs->transparency = t;
  mainViewer->displayCurrentImage();
}

void computebivhist_cb(Fl_Return_Button*, bivhist* bh) {
  dbgprintf("Computing a new 2-D histogram\n");
  bh->computeNewBH();
}

void dismissbutton_cb(Fl_Button*, bivhist* bh) { bh->hide(); }

void setpenwidth_cb(Fl_Roller* roller, bivhist* bh) {
  if (bh->penWidthOutput) bh->penWidthOutput->value(roller->value());
}

void settransparency_cb(Fl_Roller* roller, bivhist* bh) {
  bh->setTransparency(roller->value());
}

void densitybutton_cb(Fl_Button*, bivhist* bh) {
  if (bh->histoBox) bh->histoBox->redraw();
}

static bool toggledOn(const Fl_Button* button) { return button && button->value(); }

// Nothing at all while both are off, as they are unless the user asks.
void bivhist::followLogAxes() {
  if (histoBox) histoBox->setLogAxes(toggledOn(logXButton), toggledOn(logYButton));
}

void logaxes_cb(Fl_Button*, bivhist* bh) {
  if (!bh->histoBox) return;
  bh->followLogAxes();
  bh->window->redraw();
}
