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
  // The pixels from which a step on the event loop's thread shows itself
  // (stillStep): passes of the overlay, the undo history or the statistics
  // over 16 million, and the plot's redraw of them, take half a second and
  // more.
  double stillFrom;

  // The bar and the button are made in the window being built, hidden,
  // over the right part of a status line at `statusY`, `statusH` high.
  busyWork(int windowW, int statusY, int statusH);
  // A hide still to come goes with it: the window it was for is gone.
  ~busyWork();
  // Runs `work` (which may throw: the exception is thrown again here, once
  // the thread has ended) with `doing` ("Opening cells.tif") beside the
  // bar. True when it ran to its end, false when it was cancelled.
  bool run(const char* doing, const std::function<void()>& work);
  bool running() const { return active; }
  // For a step that holds the event loop's thread (its sums, and the
  // draw that follows it): the bar and the busy cursor drawn once, with
  // `doing`, until the loop's next turn has drawn what the step changed.
  // Null hides them at once.
  void showStill(const char* doing);
  void hideStillLater();
  void cancel();

private:
  bool active;
  Fl_Window* main;  // the window whose close quits
  void place();
  void showBusy(bool busy);
  friend int busyDispatch(int event, Fl_Window* window);
};

// Shows a step's words and the busy cursor for as long as it lasts and its
// draw, on an image of `pixels` pixels that is large enough for the step
// to take a while; nothing on a smaller one.
class stillStep {
public:
  stillStep(busyWork* work, const char* doing, double pixels);
  stillStep(const stillStep&) = delete;
  stillStep& operator=(const stillStep&) = delete;
  ~stillStep();

private:
  busyWork* shown;
};

#endif
