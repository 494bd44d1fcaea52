// A long step run on a thread of its own while the event loop goes on
// drawing the windows: an Fl_Progress and a Cancel button over the right of
// the status line tell how far it has come, the busy cursor shows in every
// window, and Escape or Cancel asks the work to stop at its next block.
// Meanwhile the windows take no other input: a second Open, a paint
// stroke or a compute would work on what the step is about to replace.
// Ctrl+Q and closing the main window cancel the step and are then done as
// usual, once it has stopped.
#ifndef BIVHIST_VIEWER_BUSYWORK_H
#define BIVHIST_VIEWER_BUSYWORK_H

#include <functional>

#include "viewer/store/workProgress.h"

class Fl_Button;
class Fl_Progress;
class Fl_Window;

class busyWork {
public:
  Fl_Progress* bar;
  Fl_Button* cancelButton;
  workProgress progress;
  // Asked while the step ran: Ctrl+Q or the main window's close.
  bool quitAsked;

  // The bar and the button are made in the window being built, hidden,
  // over the right part of a status line at `statusY`, `statusH` high.
  busyWork(int windowW, int statusY, int statusH);
  // Runs `work` (which may throw: the exception is thrown again here, once
  // the thread has ended) with `doing` ("Opening cells.tif") beside the
  // bar. True when it ran to its end, false when it was cancelled.
  bool run(const char* doing, const std::function<void()>& work);
  bool running() const { return active; }
  // For a step that holds the event loop's thread: the bar and the busy
  // cursor drawn once, with `doing`, until hideStill.
  void showStill(const char* doing);
  void hideStill();
  void cancel();

private:
  bool active;
  Fl_Window* main;  // the window whose close quits
  void place();
  void showBusy(bool busy);
  friend int busyDispatch(int event, Fl_Window* window);
};

#endif
