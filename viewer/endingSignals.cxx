#include "viewer/endingSignals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>

#include <FL/Fl.H>

#include "viewer/files/wholeFile.h"

namespace {

const int endingSignals[] = {SIGINT, SIGTERM, SIGHUP};
int wakeUp[2] = {-1, -1};
std::atomic<int> caught(0);
static_assert(std::atomic<int>::is_always_lock_free, "taken in a signal handler");
void (*endedCallback)(int, void*);
void* endedData;

void ending_handler(int signal) {
  const int savedErrno = errno;
  abandonSaves();
  int none = 0;
  if (!caught.compare_exchange_strong(none, signal)) {
    // The viewer did not end at the first: it is stuck, or the user insists.
    ::signal(signal, SIG_DFL);
    raise(signal);
  }
  const char byte = 1;
  // A full pipe holds a byte already, which is all the loop needs.
  if (write(wakeUp[1], &byte, 1) < 0) {
  }
  errno = savedErrno;
}

void wakeup_cb(int fd, void*) {
  char bytes[16];
  while (read(fd, bytes, sizeof bytes) > 0) {
  }
  if (caught) endedCallback(caught, endedData);
}

}  // namespace

void catchEndingSignals(void (*ended)(int signal, void* data), void* data) {
  if (pipe2(wakeUp, O_CLOEXEC | O_NONBLOCK) != 0) {
    perror("bivhist-viewer: the signals that end it are not caught");
    return;
  }
  endedCallback = ended, endedData = data;
  Fl::add_fd(wakeUp[0], FL_READ, wakeup_cb);
  struct sigaction action = {};
  action.sa_handler = ending_handler;
  action.sa_flags = SA_RESTART;
  // One handler at a time: the second signal finds the first one's mark.
  sigemptyset(&action.sa_mask);
  for (int signal : endingSignals) sigaddset(&action.sa_mask, signal);
  for (int signal : endingSignals) {
    struct sigaction before;
    if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

int endingSignal() { return caught; }

const char* signalName(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
  }
}
