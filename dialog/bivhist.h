// The controller behind the bivariate-histogram dialog. The host's dialog
// builder creates the widgets and fills in the references below; the dialog
// builds and replaces the plot view and acts on the buttons and rollers.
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

class bivhist {
public:
  bivHistBox* histoBox;  // the current view, owned; also a child of scroll
  Fl_Window* window;
  Fl_Scroll* scroll;  // the viewport; its rectangle clips the plot
  Fl_Button* paintButton;  // on: paint in the chosen colour; off: erase
  // Kept for the host; the dialog itself never reads them.
  Fl_Button* zoomInButton;
  Fl_Button* zoomOutButton;
  Fl_Button* resetButton;
  Fl_Input_* xChannelInput;
  Fl_Input_* yChannelInput;
  Fl_Input_* coordOutput;  // the pointer's position in data units
  // Kept for the host; the dialog itself never reads them.
  Fl_Roller* penWidthRoller;
  Fl_Roller* transparencyRoller;
  Fl_Valuator* penWidthOutput;  // the brush radius in pixels
  Fl_Valuator* transparencyOutput;
  HistoAxis* xAxis;
  HistoAxis* yAxis;
  Fl_Choice* colourChoice;
  // Brush options, off when null: a circle of pen pixels on screen instead
  // of one in data units, and a drag that paints the whole path it swept.
  Fl_Button* roundBrushButton;
  Fl_Button* noGapsButton;
  // On: the plot shades each pixel by the count of unpainted points there
  // instead of drawing them one by one. Off when null.
  Fl_Button* densityButton;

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
};

void computebivhist_cb(Fl_Return_Button*, bivhist*);
void dismissbutton_cb(Fl_Button*, bivhist*);
void setpenwidth_cb(Fl_Roller*, bivhist*);
void settransparency_cb(Fl_Roller*, bivhist*);
void zoominbutton_cb(Fl_Button*, bivhist*);
void zoomoutbutton_cb(Fl_Button*, bivhist*);
void resetbutton_cb(Fl_Button*, bivhist*);
void densitybutton_cb(Fl_Button*, bivhist*);

#endif
