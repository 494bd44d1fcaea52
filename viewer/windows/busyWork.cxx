/*
 * Runs a long piece of work on a second thread while the calling thread keeps the FLTK loop
 * turning, with most input dropped until the work ends. run() installs busyDispatch, waits for
 * `finished`, joins the worker, puts the former dispatcher back and rethrows what the work threw.
 * cancel() only raises a flag in `progress`; the work itself has to notice it and return. A step
 * that holds the loop's thread uses stillStep instead, which shows the same bar first and has a
 * timeout hide it afterwards.
 */
#include "viewer/windows/busyWork.h"

#include <atomic>
#include <exception>
#include <string>
#include <system_error>
#include <thread>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Window.H>

namespace {

const int barW = 160, buttonW = 70, gap = 4;
busyWork* runningWork = 0;  // the one whose step is under way

void cancel_cb(Fl_Widget*, void* work) { ((busyWork*)work)->cancel(); }

void hidestill_cb(void* work) {
  busyWork* w = (busyWork*)work;
  // By the time the timeout fires, run() may have started and taken the bar over; it must then
  // stay up.
  if (!w->running() && w->bar->visible()) w->showStill(0);
}

bool isQuitKey() {
  return (Fl::event_state() & FL_CTRL) && (Fl::event_key() == 'q' || Fl::event_key() == 'Q');
}

}  // namespace

// Every event passes here while a step runs: drawing goes on (it is no
// event), what the step needs gets through, the rest is dropped.
int busyDispatch(int event, Fl_Window* window) {
  // Never null here: run() sets it before it installs this dispatcher and clears it after the
  // former one is back.
  busyWork* work = runningWork;
  switch (event) {
    case FL_KEYBOARD:
    case FL_SHORTCUT:
      if (Fl::event_key() == FL_Escape) work->cancel();
      else if (isQuitKey()) work->quitAsked = true, work->cancel();
      return 1;
    case FL_KEYUP:
    case FL_MOUSEWHEEL:
    case FL_MOVE:
    case FL_ENTER:
    case FL_LEAVE:
    case FL_DND_ENTER:
    case FL_DND_DRAG:
    case FL_DND_LEAVE:
    case FL_DND_RELEASE:
    case FL_PASTE:
      return 1;
    case FL_CLOSE:
      // The main window's close quits; another window waits for the step.
      if (window == work->main) work->quitAsked = true, work->cancel();
      return 1;
    case FL_PUSH:
      if (window != work->cancelButton->window() || !Fl::event_inside(work->cancelButton))
        return 1;
      return Fl::handle_(event, window);
    case FL_DRAG:
    case FL_RELEASE:
      // The drag and release that follow a push on Cancel must reach it, wherever the pointer is
      // by then, or its click would never complete.
      if (Fl::pushed() != work->cancelButton) return 1;
      return Fl::handle_(event, window);
    default:
      return Fl::handle_(event, window);
  }
}

busyWork::busyWork(int windowW, int statusY, int statusH)
    : quitAsked(false), stillFrom(1 << 24), active(false), main(0) {
  const int h = statusH - 2 * gap;
  // Laid out from the right edge: in a window 800 wide the button starts at 726 and the bar at
  // 562.
  bar = new Fl_Progress(windowW - gap - buttonW - gap - barW, statusY + gap, barW, h);
  bar->minimum(0), bar->maximum(1);
  bar->selection_color(FL_DARK_BLUE);
  bar->labelsize(12);
  cancelButton = new Fl_Button(windowW - gap - buttonW, statusY + gap, buttonW, h, "Cancel");
  cancelButton->labelsize(12);
  cancelButton->callback(cancel_cb, this);
  bar->hide(), cancelButton->hide();
}

void busyWork::place() {
  Fl_Window* window = cancelButton->window();
  const int y = cancelButton->y(), h = cancelButton->h();
  cancelButton->resize(window->w() - gap - buttonW, y, buttonW, h);
  bar->resize(cancelButton->x() - gap - barW, y, barW, h);
}

void busyWork::cancel() {
  // Does nothing during a showStill(), when `active` is false, nor on a second call.
  if (!active || progress.cancelled) return;
  progress.cancelled = true;
  bar->copy_label("Cancelling...");
  cancelButton->deactivate();
}

void busyWork::showBusy(bool busy) {
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
    w->cursor(busy ? FL_CURSOR_WAIT : FL_CURSOR_DEFAULT);
  if (busy) {
    place();
    bar->show(), cancelButton->show();
    cancelButton->activate();
  } else {
    bar->hide(), cancelButton->hide();
  }
  cancelButton->window()->redraw();
}

bool busyWork::run(const char* doing, const std::function<void()>& work) {
  // Once: Fl::awake then wakes the loop from the worker.
  static bool locked = (Fl::lock(), true);
  (void)locked;
  // Cleared before the worker exists, so that a cancel of the last run cannot stop this one.
  progress.cancelled = false, progress.done = 0;
  progress.partFrom = 0, progress.partSpan = 1;
  quitAsked = false;
  main = cancelButton->window();
  active = true, runningWork = this;
  bar->value(0);
  bar->copy_label(doing);
  showBusy(true);
  const Fl_Event_Dispatch before = Fl::event_dispatch();
  Fl::event_dispatch(busyDispatch);
  currentWork = &progress;
  std::atomic<bool> finished(false);
  std::exception_ptr failure;
  auto guarded = [&] {
    try {
      work();
    } catch (...) {
      // Kept for the calling thread, since an exception that leaves a thread's function ends the
      // program.
      failure = std::current_exception();
    }
    // Set after `failure` is stored and before the wake-up, so that the loop, once woken, finds it
    // true and stops.
    finished = true;
    Fl::awake();
  };
  std::thread worker;
  try {
    worker = std::thread(guarded);
  } catch (const std::system_error&) {
    // No thread to be had: the work holds the loop, as it did before.
    guarded();
  }
  // Woken by the worker's end or by events; the bar moves at every turn.
  while (!finished) {
    Fl::wait(0.1);
    // Compared as floats, which is what the bar holds: a double such as 0.1 would differ from its
    // float at every turn and redraw the bar for nothing.
    if (bar->value() != (float)progress.done) bar->value((float)progress.done);
  }
  if (worker.joinable()) worker.join();
  currentWork = nullptr;
  Fl::event_dispatch(before);
  active = false, runningWork = 0;
  showBusy(false);
  // Thrown last, when the dispatcher, the cursor and the flags are already restored, so the object
  // can run again.
  if (failure) std::rethrow_exception(failure);
  return !progress.cancelled;
}

void busyWork::showStill(const char* doing) {
  // A hide left pending by an earlier step would otherwise take this one's bar away.
  Fl::remove_timeout(hidestill_cb, this);
  if (!doing) {
    showBusy(false);
    return;
  }
  bar->copy_label(doing);
  showBusy(true);
  // The step holds the thread that would handle a click, so Cancel is shown greyed; the flush then
  // draws it all before the step begins.
  cancelButton->deactivate();
  Fl::flush();
}

busyWork::~busyWork() { Fl::remove_timeout(hidestill_cb, this); }

void busyWork::hideStillLater() {
  // Timeouts run once the loop has drawn what is damaged.
  Fl::add_timeout(0, hidestill_cb, this);
}

// `shown` stays null for a small image or while run() has the bar, and the destructor then does
// nothing. With stillFrom at 16,777,216, an image of 4096 x 4096 just reaches it.
stillStep::stillStep(busyWork* work, const char* doing, double pixels)
    : shown(pixels >= work->stillFrom && !work->running() ? work : 0) {
  if (shown) shown->showStill(doing);
}

stillStep::~stillStep() {
  if (shown) shown->hideStillLater();
}
