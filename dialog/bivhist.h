// The controller behind the bivariate-histogram dialog. The host's dialog
// builder creates the widgets and fills in the references below; the dialog
// builds and replaces the plot view and acts on the buttons and rollers.
//
// What a host gives the module:
// - host/host.h's three globals, set before the first callback: IOBlackBox
//   (the points and the overlay), mainViewer (the redisplay after each
//   stroke and each new transparency) and fileprefs (which keeps the
//   transparency); and dbgprintf. The host defines them, implements imageIO
//   and imageViewer (their destructors too) and, if it makes axes, defines
//   HistoAxis's constructor and draw(). The module defines none of them.
// - `window` and `scroll`, always: show() and hide() act on the window, and
//   the brush draws into it between redraws; the plot lives in the scroll
//   group and is clipped to it.
// - Every other widget below may be null; the comment beside it says what
//   the dialog does then, and the rest works as with it. A callback may be
//   connected to a widget the dialog was not given: of the widget it is
//   called from it reads no more than the value.
#ifndef BIVHIST_DIALOG_BIVHIST_H
#define BIVHIST_DIALOG_BIVHIST_H

class Fl_Button;
class Fl_Choice;
class Fl_Input_;
class Fl_Return_Button;
class Fl_Roller;
class Fl_Scroll;
class Fl_Valuator;
class Fl_Window;
class HistoAxis;
class bivHistBox;
struct brushShape;

class bivhist {
public:
  bivHistBox* histoBox;  // the current view, owned; also a child of scroll
  Fl_Window* window;  // required: the window that holds the widgets below
  Fl_Scroll* scroll;  // required: the viewport; its rectangle clips the plot
  // On: paint in the chosen colour; off: erase. Null: always paint.
  Fl_Button* paintButton;
  // Kept for the host; the dialog itself never reads them.
  Fl_Button* zoomInButton;
  Fl_Button* zoomOutButton;
  Fl_Button* resetButton;
  // The channels as text. Null: channel 0 for X, 1 for Y.
  Fl_Input_* xChannelInput;
  Fl_Input_* yChannelInput;
  Fl_Input_* coordOutput;  // the pointer's position in data units; null: not shown
  // Kept for the host; the dialog reads the pen roller only when it has no
  // penWidthOutput.
  Fl_Roller* penWidthRoller;
  Fl_Roller* transparencyRoller;
  // The brush radius in pixels. Null: the brush reads penWidthRoller, and
  // without that too a radius of 8.
  Fl_Valuator* penWidthOutput;
  Fl_Valuator* transparencyOutput;  // null: stored and redisplayed, not shown
  HistoAxis* xAxis;  // each null: that range is written nowhere
  HistoAxis* yAxis;
  Fl_Choice* colourChoice;  // null: the brush paints in colour 1, the first
  // Brush options, off when null: a circle of pen pixels on screen instead
  // of one in data units, and a drag that paints the whole path it swept.
  Fl_Button* roundBrushButton;
  Fl_Button* noGapsButton;
  // On: the plot shades each pixel by the count of unpainted points there
  // instead of drawing them one by one. Off when null.
  Fl_Button* densityButton;
  // On: that axis is logarithmic, for positive data; the points at or
  // below zero on it are left out. Off when null.
  Fl_Button* logXButton;
  Fl_Button* logYButton;
  // Told each shape the brush paints with, in order, before its points are
  // painted, with brushShapeData; null: told no one. On log axes the shape
  // is in the units the axes space evenly (log10 of the values on a log
  // axis), not in data units.
  void (*brushShapeTaken)(const brushShape& shape, void* data);
  void* brushShapeData;

  bivhist();
  ~bivhist();

  void show();
  void hide();
  void setDefaults();
  void computeNewBH();
  void setTransparency(double t);

  void enlargeHisto();
  void shrinkHisto();
  void fitHisto();
  // The plot's axes made logarithmic or linear as the toggles say.
  void followLogAxes();
};

void computebivhist_cb(Fl_Return_Button*, bivhist*);
void dismissbutton_cb(Fl_Button*, bivhist*);
void setpenwidth_cb(Fl_Roller*, bivhist*);
void settransparency_cb(Fl_Roller*, bivhist*);
void zoominbutton_cb(Fl_Button*, bivhist*);
void zoomoutbutton_cb(Fl_Button*, bivhist*);
void resetbutton_cb(Fl_Button*, bivhist*);
void densitybutton_cb(Fl_Button*, bivhist*);
// Either log toggle: the plot, its axes and its figures follow.
void logaxes_cb(Fl_Button*, bivhist*);

#endif
