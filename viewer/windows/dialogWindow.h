// The dialog's window. A window that hides while a button is held on the
// plot (Escape, the window manager's close, Dismiss) never passes on the
// release, and the stroke it began would stay unfinished: hiding ends it as
// the release would have. The axes are drawn again whenever the plot has
// moved or changed size in its viewport (a zoom, a scroll), and when the
// viewport's scrollbars come or go, since they label the part of it that
// shows. The colour bar is drawn again whenever the plot is, after it,
// since it tells the counts that the plot's draw found.
//
// The painting happens here, so the image window's menu shortcuts work
// here too: a key that no widget of the dialog takes is offered to that
// window's menu bar. A text field keeps the keys it edits with: Ctrl+Z
// undoes its typing, and passes on to undo a stroke only from a field with
// nothing to undo. A press on the plot gives the keys to the plot, as a
// compute does, so that a key after a stroke undoes the stroke rather than
// the typing in the field last clicked.
//
// Ctrl + wheel over the plot zooms about the pointer: the dialog's own zoom,
// about the middle, and then the plot moved so that the value under the
// pointer is under it again. The buttons and keys zoom about the middle.
//
// The brush in data units, on channels of very different ranges, is a line
// a pixel wide that paints next to nothing; beside the brush options a note
// then says how small it is and names Round brush, kept up at every flush,
// which follows a compute, a zoom, a new pen and the option itself. The box
// of the channels' description moves down below the note while it shows,
// and its text is set as large as fits it.
#ifndef BIVHIST_VIEWER_DIALOGWINDOW_H
#define BIVHIST_VIEWER_DIALOGWINDOW_H

#include <string>

#include <FL/Fl_Window.H>

#include "viewer/windows/plotOutline.h"

class Fl_Box;
class Fl_Button;
class Fl_Choice;
class Fl_Menu_;
class bivhist;
class densityBar;
class plotFigures;

class dialogWindow : public Fl_Window {
public:
  bivhist* dialog;  // whose plot and axes the window holds; may be null
  int plotX, plotY, plotW, plotH;  // where the axes last saw the plot
  densityBar* densityLegend;  // may be null
  Fl_Menu_* menus;  // whose shortcuts the window also takes; may be null
  // The note on a thin brush, over the channels' description, which
  // fills the rest of the room below it; either may be null.
  Fl_Box* brushNote;
  Fl_Box* channelInfo;
  Fl_Choice* toolChoice;  // Brush, Lasso, Rectangle; null: the brush alone
  plotOutline outline;  // the lasso or box being drawn
  // What the viewer draws over the plot, after the widgets; may be null.
  plotFigures* figures;
  // This dialog's own widgets of the viewer's, each window its own; may be null.
  Fl_Button* computeButton;
  Fl_Button* exportButton;
  Fl_Box* markCount;
  // Told once the window has hidden, any stroke it held ended; may be null.
  void (*hidden)(dialogWindow* window, void* data);
  void* hiddenData;
  // Told of a press in the window, or the keys given to it; may be null.
  void (*used)(dialogWindow* window, void* data);
  void* usedData;
  // Deletes `dialog` with the window: a plot opened beside the first one.
  bool ownsDialog;

  dialogWindow(int W, int H, const char* label = 0) : Fl_Window(W, H, label) { init(); }
  dialogWindow(int X, int Y, int W, int H, const char* label = 0) : Fl_Window(X, Y, W, H, label) {
    init();
  }
  ~dialogWindow();
  void hide();
  void flush();
  void draw();
  int handle(int event);

  // What the note on a thin brush says now: "" when the brush is not thin,
  // is Round brush, or there is no plot.
  std::string brushNoteText() const;

private:
  void init();
  int scrollbarsShown() const;  // 1 the vertical, 2 the horizontal, 3 both
  // Whether the event went to the outline: a press that starts one, and
  // while one is under way its drag, release and keys.
  bool outlineEvent(int event);
  bool zoomAtPointer();
  void showBrushNote();
  void fitChannelInfo();
  bool channelInfoFits(int size) const;
  std::string designTooltip;  // the channels' box's own
};

#endif
