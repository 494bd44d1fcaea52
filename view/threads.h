// Work shared between threads, by the plot's sort and by the host's store
// alike: how many cores there are to share it, and the sharing.
#ifndef BIVHIST_VIEW_THREADS_H
#define BIVHIST_VIEW_THREADS_H

#include <sched.h>
#include <stddef.h>

#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

// The cores this process may run on, which a container or taskset may
// make fewer than the machine has; 1 at least.
inline unsigned usableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return (unsigned)CPU_COUNT(&set);
  const unsigned cores = std::thread::hardware_concurrency();
  return cores ? cores : 1;
}

// Runs `work` on up to `threads` threads, the caller's among them. Each
// worker pulls its pieces from a shared counter, so a thread the system
// refuses only leaves its share to the others. The first exception a
// worker throws is thrown again here once all have finished.
template <class Work>
void runOnThreads(unsigned threads, Work work) {
  std::exception_ptr failure;
  std::mutex failureLock;
  auto guarded = [&] {
    try {
      work();
    } catch (...) {
      std::lock_guard<std::mutex> hold(failureLock);
      if (!failure) failure = std::current_exception();
    }
  };
  std::vector<std::thread> helpers;
  helpers.reserve(threads);  // growing it could throw with threads running
  for (unsigned t = 1; t < threads; t++) {
    try {
      helpers.emplace_back(guarded);
    } catch (const std::system_error&) {
      break;
    }
  }
  guarded();
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}

// Runs work(from, to, piece) over [0, n) cut into `pieces` pieces, each
// n / pieces long but the last, which takes the rest, side by side on as
// many threads.
template <class Work>
void inPieces(size_t n, unsigned pieces, Work work) {
  std::atomic<unsigned> taken(0);
  runOnThreads(pieces, [&] {
    for (unsigned k; (k = taken++) < pieces;) work(n / pieces * k, k + 1 < pieces ? n / pieces * (k + 1) : n, k);
  });
}

#endif
