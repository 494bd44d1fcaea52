// How far a long piece of work has come, and whether the user has asked
// it to stop. The window that runs the work (busyWork.h) makes one current
// for its duration; the readers report to it at the boundaries of their
// blocks (a strip, a tile, a file) from whatever thread reads them. With
// none current, as in batch runs and most tests, a report costs a load.
#ifndef BIVHIST_VIEWER_WORKPROGRESS_H
#define BIVHIST_VIEWER_WORKPROGRESS_H

#include <atomic>

struct workProgress {
  std::atomic<bool> cancelled{false};
  std::atomic<double> done{0};  // 0 to 1
  // The share of the whole that the part now under way covers: set by the
  // thread that orders the work, before it starts the part's threads.
  double partFrom = 0, partSpan = 1;
  // Called at every report, on the reporting thread, before the cancel is
  // read: a test holds the work there.
  void (*reported)(workProgress& progress) = nullptr;
  // What the work says it is at now, for the words beside the bar; null
  // while it says nothing new. Static text: the loop shows it later.
  std::atomic<const char*> doing{nullptr};
};

// The work under way, or null.
extern std::atomic<workProgress*> currentWork;

// Reports that `fraction` (0 to 1) of the part under way is done; false
// once the user has cancelled, when the caller stops and fails.
bool workGoesOn(double fraction);
// Tells the words beside the bar for the part now beginning.
void workNowDoing(const char* words);
// Whether the work under way has been cancelled.
bool workCancelled();

// The part [from, from + span) of the part that encloses it, for as long
// as it lives: a file of several, a page of a file.
class workPart {
public:
  workPart(double from, double span);
  ~workPart();

private:
  double outerFrom, outerSpan;
};

#endif
