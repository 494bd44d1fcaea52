// The signals that end the viewer, in a process of their own each: the
// event loop hears of the first, a second ends the process at once, and a
// signal that the process was started with ignored stays ignored.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include <FL/Fl.H>
#include <FL/x.H>

#include "tests/fileFailures.h"
#include "viewer/endingSignals.h"
#include "viewer/files/statisticsFile.h"
#include "viewer/files/wholeFile.h"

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
              // The handler only told the loop; the loop calls back. A
              // display an earlier test opened is the parent's connection:
              // the child's loop leaves it alone and hears the pipe only.
              if (fl_display) Fl::remove_fd(ConnectionNumber(fl_display));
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

// A terminal that closes hangs up its foreground job twice, from its shell
// and from the kernel: the second hangup is not the user insisting, and
// neither ends the viewer nor stops the marks being kept, as they are once
// the loop has heard of the first (the saves resumed, a file written whole).
// Another signal after it still ends the viewer at once.
TEST(EndingSignalsTest, AHangupTwiceIsHeardOnce) {
  scratchFolder folder;
  const std::string kept = folder.path + "/kept.csv";
  const struct {
    const char* what;
    int first, second;
    int ends;
  } cases[] = {
      {"a hangup, and another", SIGHUP, SIGHUP, 100 + SIGHUP},
      {"a hangup, then SIGTERM", SIGHUP, SIGTERM, -SIGTERM},
      {"SIGTERM, then a hangup", SIGTERM, SIGHUP, -SIGHUP},
      {"SIGTERM twice", SIGTERM, SIGTERM, -SIGTERM},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(childEnds([&] {
                catchEndingSignals(ended_cb, nullptr);
                raise(c.first);
                resumeSaves();
                raise(c.second);
                std::string error;
                if (!saveStatisticsCsv(kept.c_str(), "class,pixels\n", error)) _exit(4);
                _exit(100 + endingSignal());
              }),
              c.ends)
        << c.what;
    EXPECT_EQ(readText(kept), c.ends > 0 ? "class,pixels\n" : "") << c.what;
    unlink(kept.c_str());
  }
}

}  // namespace
