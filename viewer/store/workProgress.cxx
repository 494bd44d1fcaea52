/*
 * Turns the fractions that nested parts of a long work report into one overall figure, and hands
 * the user's cancel back as the return value.
 */
#include "viewer/store/workProgress.h"

std::atomic<workProgress*> currentWork{nullptr};

bool workGoesOn(double fraction) {
  workProgress* work = currentWork.load(std::memory_order_relaxed);
  if (!work) return true;
  fraction = fraction < 0 ? 0 : fraction > 1 ? 1 : fraction;
  // With partFrom 0.5 and partSpan 0.25, a fraction of 0.4 stores 0.6.
  work->done.store(work->partFrom + work->partSpan * fraction, std::memory_order_relaxed);
  if (work->reported) work->reported(*work);
  return !work->cancelled.load(std::memory_order_relaxed);
}

void workNowDoing(const char* words) {
  workProgress* work = currentWork.load(std::memory_order_relaxed);
  if (work) work->doing = words;
}

bool workCancelled() {
  workProgress* work = currentWork.load(std::memory_order_relaxed);
  return work && work->cancelled.load(std::memory_order_relaxed);
}

workPart::workPart(double from, double span) : outerFrom(0), outerSpan(1) {
  workProgress* work = currentWork.load();
  if (!work) return;
  outerFrom = work->partFrom, outerSpan = work->partSpan;
  // Inside a part from 0.5 spanning 0.5, workPart(0.5, 0.5) covers 0.75 to 1.
  work->partFrom = outerFrom + outerSpan * from;
  work->partSpan = outerSpan * span;
}

// Parts must end in reverse order of their making, or a stale range is put back.
workPart::~workPart() {
  workProgress* work = currentWork.load();
  if (!work) return;
  work->partFrom = outerFrom, work->partSpan = outerSpan;
}
