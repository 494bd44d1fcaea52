// The signals that end the viewer, in a process of their own each: the
// event loop hears of the first, a second ends the process at once, and a
// signal that the process was started with ignored stays ignored.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include <FL/Fl.H>

#include "viewer/endingSignals.h"

namespace {

void ended_cb(int signal, void*) { _exit(100 + signal); }

// How a child that runs `steps` ends: its exit status, or minus the signal
// that killed it.
int childEnds(const std::function<void()>& steps) {
  const pid_t child = fork();
  if (child == 0) {
    steps();
    _exit(1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST(EndingSignalsTest, TheLoopHearsOfTheFirstAndASecondEndsTheProcess) {
  // SIGHUP ignored, as nohup starts a program: it stays so.
  EXPECT_EQ(childEnds([] {
              signal(SIGHUP, SIG_IGN);
              catchEndingSignals(ended_cb, nullptr);
              raise(SIGHUP);
              if (endingSignal() != 0) _exit(2);
              raise(SIGTERM);
              if (endingSignal() != SIGTERM) _exit(3);
              // The handler only told the loop; the loop calls back.
              for (;;) Fl::wait(10);
            }),
            100 + SIGTERM);
  EXPECT_EQ(childEnds([] {
              catchEndingSignals(ended_cb, nullptr);
              raise(SIGINT);
              raise(SIGHUP);
            }),
            -SIGHUP);
}

}  // namespace
