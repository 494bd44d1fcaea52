#include <gtest/gtest.h>
#include <errno.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <FL/Enumerations.H>

#include "tests/memoryBallast.h"
#include "host/host.h"
#include "tests/fileFailures.h"
#include "vastTiff.h"
#include "viewer/files/imageFiles.h"
#include "viewer/files/wholeFile.h"
#include "viewer/store/memoryBudget.h"
#include "viewer/store/viewerIO.h"

namespace {

const double none = HUGE_VAL;

TEST(MemoryBudgetTest, TheTightestBoundLessTheHeadroomIsWhatIsLeft) {
  struct Case {
    const char* what;
    memorySources sources;
    double needed;
    const char* shortfall;  // "" when it fits
  } cases[] = {
      {"the machine alone", {23e9, none, none, 0, none, 0}, 1.6e9, ""},
      {"a cgroup tighter than the machine", {23e9, 1.6e9, none, 0, none, 0}, 1.6e9,
       "1.6 GB of memory; 1.4 GB is available"},
      {"the address space less what is mapped", {23e9, 9e9, 3e9, 2.5e9, none, 0}, 1.6e9,
       "1.6 GB of memory; 272 MB is available"},
      {"the data limit less the data", {23e9, none, 9e9, 1e9, 1.5e9, 0}, 1.6e9,
       "1.6 GB of memory; 1.3 GB is available"},
      {"a cgroup already over its limit", {23e9, -2e6, none, 0, none, 0}, 1e6,
       "1 MB of memory; 0 MB is available"},
      {"a usage that could not be read", {23e9, none, none, 0, 1.7e9, none}, 1.6e9,
       "1.6 GB of memory; 1.5 GB is available"},
      // The headroom: 128 MB and a sixteenth of the need, 100 MB here.
      {"exactly what is left", {1.6e9 + 228e6, none, none, 0, none, 0}, 1.6e9, ""},
      {"a byte more", {1.6e9 + 228e6, none, none, 0, none, 0}, 1.6e9 + 16,
       "1.6 GB of memory; 1.6 GB is available"},
      // A size that wraps 64 bits is no size at all, whatever bounds it.
      {"nothing bounds it", {none, none, none, 0, none, 0}, 1e9, ""},
      {"more than a pointer reaches", {none, none, none, 0, none, 0}, 65536.0 * 65536 * 65536 * 65536 * 24, ""},
      {"not a number", {23e9, none, none, 0, none, 0}, NAN, ""},
  };
  cases[9].shortfall = cases[10].shortfall = 0;  // refused, with whatever figures
  for (const Case& c : cases) {
    std::string shortfall;
    const bool fits = memoryFits(c.needed, c.sources, shortfall);
    if (!c.shortfall) {
      EXPECT_FALSE(fits) << c.what;
      continue;
    }
    EXPECT_EQ(fits, !*c.shortfall) << c.what;
    EXPECT_EQ(shortfall, c.shortfall) << c.what;
  }
}

TEST(MemoryBudgetTest, SizesReadAsAUserReadsThem) {
  struct Case { double bytes; const char* text; } cases[] = {
      {0, "0 MB"}, {349.6e6, "350 MB"}, {999.4e6, "999 MB"}, {999.6e6, "1.0 GB"},
      {4.34e9, "4.3 GB"}, {120e9, "120.0 GB"},
  };
  for (const Case& c : cases) EXPECT_EQ(memorySize(c.bytes), c.text) << c.bytes;
}

// A machine laid out under a folder of the test's own: /proc's files and
// the cgroup hierarchies, as each kind of system has them.
class fakeMachine {
 public:
  std::string root;
  fakeMachine() : root("/tmp/bivhist-machine-" + std::to_string(getpid())) {}
  ~fakeMachine() { EXPECT_EQ(system(("rm -rf '" + root + "'").c_str()), 0); }
  void write(const std::string& path, const std::string& text) {
    const std::string full = root + path;
    EXPECT_EQ(system(("mkdir -p '" + full.substr(0, full.rfind('/')) + "'").c_str()), 0);
    std::ofstream(full) << text;
  }
};

TEST(MemoryBudgetTest, TheCgroupOfEachHierarchyAndItsAncestorsBound) {
  const std::string unlimitedV1 = "9223372036854771712\n";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    double cgroupLeft;
  } cases[] = {
      {"version 2, an ancestor's limit the tightest",
       {{"/proc/self/cgroup", "0::/user/session\n"},
        {"/sys/fs/cgroup/user/memory.max", "1500000000\n"},
        {"/sys/fs/cgroup/user/memory.current", "700000000\n"},
        {"/sys/fs/cgroup/user/session/memory.max", "max\n"},
        {"/sys/fs/cgroup/user/session/memory.current", "600000000\n"}},
       8e8},
      {"version 2, the cache of files read left out of the usage",
       {{"/proc/self/cgroup", "0::/job\n"},
        {"/sys/fs/cgroup/job/memory.max", "1500000000\n"},
        {"/sys/fs/cgroup/job/memory.current", "1400000000\n"},
        {"/sys/fs/cgroup/job/memory.stat", "anon 300000000\nfile 1100000000\n"
                                           "active_file 100000000\ninactive_file 1000000000\n"}},
       11e8},
      {"version 1's memory controller, beside others",
       {{"/proc/self/cgroup", "5:cpu,cpuacct:/\n4:memory:/batch/job\n0::/\n"},
        {"/sys/fs/cgroup/memory/batch/memory.limit_in_bytes", unlimitedV1},
        {"/sys/fs/cgroup/memory/batch/job/memory.limit_in_bytes", "3000000000\n"},
        {"/sys/fs/cgroup/memory/batch/job/memory.usage_in_bytes", "1000000000\n"},
        {"/sys/fs/cgroup/memory/batch/job/memory.stat", "cache 300000000\ninactive_file 1\n"
                                                        "total_inactive_file 200000000\n"}},
       22e8},
      {"a container that sees its own group as the root",
       {{"/proc/self/cgroup", "4:memory:/docker/4f1e\n"},
        {"/sys/fs/cgroup/memory/memory.limit_in_bytes", "500000000\n"},
        {"/sys/fs/cgroup/memory/memory.usage_in_bytes", "100000000\n"}},
       4e8},
      {"version 2 beside version 1, in the unified folder",
       {{"/proc/self/cgroup", "4:memory:/\n0::/app\n"},
        {"/sys/fs/cgroup/unified/app/memory.max", "600000000\n"},
        {"/sys/fs/cgroup/unified/app/memory.current", "100000000\n"},
        {"/sys/fs/cgroup/memory/memory.limit_in_bytes", unlimitedV1}},
       5e8},
      {"no limit anywhere", {{"/proc/self/cgroup", "0::/\n"}}, none},
  };
  for (const Case& c : cases) {
    fakeMachine machine;
    machine.write("/proc/meminfo", "MemTotal:       24000000 kB\nMemAvailable:    2000000 kB\n");
    for (const auto& file : c.files) machine.write(file.first, file.second);
    const memorySources s = readMemorySources(machine.root);
    EXPECT_EQ(s.cgroupLeft, c.cgroupLeft) << c.what;
    EXPECT_EQ(s.machineAvailable, 2000000.0 * 1024) << c.what;
  }
}

// A writer that runs out of memory half-way, as a save of a large image's
// marks can: the old file stays, the half-written one goes, and the error
// says what happened.
bool writeHalfThenRunOut(fileWriter& writer, const void*) {
  writeBytes(writer, "half", 4);
  throw std::bad_alloc();
}

TEST(MemoryBudgetTest, AWriteThatRunsOutOfMemoryLeavesTheOldFile) {
  scratchFolder folder;
  const std::string path = folder.path + "/marks.tif";
  writeText(path, "old");
  std::string error;
  EXPECT_FALSE(writeFileWhole(path.c_str(), writeHalfThenRunOut, nullptr, error));
  EXPECT_EQ(error, "there is not enough memory to write it");
  EXPECT_EQ(listing(folder.path), "marks.tif");
  EXPECT_EQ(readText(path), "old");
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
std::vector<std::string> reports;
void record(const char* message) { reports.push_back(message); }

// What a step under a limit gave, line by line, from a child that applies
// the limit with `limit` and then opens a vast image, computes a plot of
// `io`'s image, and opens and plots a small one. "" when the limit could
// not be set.
std::string stepsUnderALimit(viewerIO& io, const std::string& vast, const std::string& small,
                             const std::function<bool()>& limit) {
  int channel[2];
  if (pipe(channel) != 0) return "no pipe";
  fflush(0);
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    std::string out;
    if (limit()) {
      io.report = record;
      channelImage image;
      std::string error;
      out += "open: " + std::to_string(loadImageFile(vast.c_str(), image, error)) + " " + error + "\n";
      std::vector<BHPoint> points(1);
      double minX, minY, maxX, maxY;
      const bool plotted = io.subsetForBH(points, 0, 1, minX, minY, maxX, maxY);
      out += "plot: " + std::to_string(plotted) + " " + std::to_string(points.size()) + " " +
             (reports.empty() ? "" : reports.back()) + "\n";
      out += "marks: " + std::to_string(io.marks.overlay[5] == FL_RED && io.marks.strokes.size() == 1 &&
                                         io.marks.valueCount[FL_RED] == 1) + "\n";
      // And the viewer goes on: what fits still opens and plots.
      viewerIO next;
      const bool opened = loadImageFile(small.c_str(), image, error);
      if (opened) next.setImage(image);
      points.clear();
      const bool plottedNext = next.subsetForBH(points, 0, 1, minX, minY, maxX, maxY);
      out += "then: " + std::to_string(opened) + " " + std::to_string(plottedNext) + " " +
             std::to_string(points.size()) + "\n";
    }
    if (write(channel[1], out.data(), out.size()) < 0) _exit(1);
    _exit(0);
  }
  close(channel[1]);
  std::string got;
  char buffer[512];
  for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) got.append(buffer, n);
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? got : "the child died with signal " + std::to_string(WTERMSIG(status));
}

double currentBytes(const char* field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, strlen(field), field) == 0) return atof(line.c_str() + strlen(field) + 1) * 1024;
  return 0;
}


// A stroke whose record of earlier values runs out of memory as it grows:
// the pixel it could not note keeps its value, and undo, then and after the
// next stroke paints it, gives back the marks as they were. Run in a child
// with memory exhausted under an address-space limit, the record at its
// capacity; its two arrays are made to run out one at a time.
TEST(MemoryBudgetTest, AStrokeThatRunsOutOfMemoryLeavesUndoWhole) {
  for (bool beforeRunsOut : {false, true}) {
    fflush(0);
    const pid_t child = fork();
    if (child == 0) {
      viewerIO io;
      channelImage image;
      std::vector<unsigned char> samples((size_t)2048 * 2048 * 2, 7);
      image.setInterleaved(2048, 2048, 2, samples.data());
      io.setImage(image);
      mainViewer = 0;
      const size_t full = (size_t)1 << 20;  // the record at capacity: its next value reallocates
      if (beforeRunsOut) io.marks.stroke.pixels.reserve(4 * full);
      else io.marks.stroke.before.reserve(4 * full);
      for (size_t i = 0; i < full; i++) io.setPixelInOverlay((int)i, FL_RED);
      if (io.marks.stroke.before.capacity() != (beforeRunsOut ? full : 4 * full)) _exit(10);
      rlimit limit;
      getrlimit(RLIMIT_AS, &limit);
      const rlimit tight = {(rlim_t)(currentBytes("VmSize:") + 4e6), limit.rlim_max};
      if (setrlimit(RLIMIT_AS, &tight) != 0) _exit(11);
      void* ballast = exhaustMemory();
      const int last = (int)full;
      bool ranOut = false;
      try {
        io.setPixelInOverlay(last, FL_RED);
      } catch (const std::bad_alloc&) {
        ranOut = true;
      }
      freeMemory(ballast);
      setrlimit(RLIMIT_AS, &limit);
      if (!ranOut) _exit(12);
      if (io.marks.overlay[last] != 0) _exit(13);  // not noted, so not written
      if (io.marks.stroke.pixels.size() != io.marks.stroke.before.size()) _exit(14);
      io.marks.endStroke();
      io.marks.undoStroke();
      for (size_t i = 0; i <= full; i++)
        if (io.marks.overlay[i] != 0) _exit(15);
      io.setPixelInOverlay(last, FL_BLUE);
      io.marks.endStroke();
      io.marks.undoStroke();
      _exit(io.marks.overlay[last] == 0 && io.marks.valueCount[0] == io.marks.overlay.size() ? 0 : 16);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << (beforeRunsOut ? "the earlier values" : "the pixels")
                                      << " ran out";
  }
}

// A 2000 x 2000 image of two channels, open with one mark: its plot needs
// 96 MB for the points and, on a machine of many cores, as much for the
// sort's threads; the file to open is 8000 x 8000 of two 16-bit bands,
// 520 MB to open.
class MemoryLimitTest : public testing::Test {
 protected:
  viewerIO io;
  std::string vast, small;
  void SetUp() {
    const std::string stem = "/tmp/bivhist-limit-" + std::to_string(getpid());
    vast = stem + "-vast.tif", small = stem + "-small.tif";
    ASSERT_TRUE(writeVastTiff(vast, 8000, 8000, 2));
    ASSERT_TRUE(writeVastTiff(small, 300, 200, 2));
    channelImage image;
    std::vector<unsigned char> samples((size_t)2000 * 2000 * 2);
    for (size_t i = 0; i < samples.size(); i++) samples[i] = (unsigned char)(i * 2654435761u >> 24);
    image.setInterleaved(2000, 2000, 2, samples.data());
    io.setImage(image);
    mainViewer = 0;
    io.setPixelInOverlay(5, FL_RED);
    io.marks.endStroke();
    reports.clear();
  }
  void TearDown() { unlink(vast.c_str()), unlink(small.c_str()); }
  void expectRefusedAndGoingOn(const std::string& got) {
    const std::regex expected(
        "open: 0 the image is too large: 8000 x 8000 pixels need 520 MB of memory; [0-9]+ MB is "
        "available\n"
        "plot: 0 0 Channels 0 and 1 are not plotted: the plot of 4000000 pixels needs [0-9]+ MB of "
        "memory; [0-9]+ MB is available\\.\n"
        "marks: 1\n"
        "then: 1 1 60000\n");
    EXPECT_TRUE(std::regex_match(got, expected)) << got;
  }
};

// 200 MB beyond what the process has mapped, as `ulimit -v` sets it.
TEST_F(MemoryLimitTest, UnderAnAddressSpaceLimitTooLargeIsAMessageAndTheViewerGoesOn) {
  const std::string got = stepsUnderALimit(io, vast, small, [] {
    const rlim_t bytes = (rlim_t)(currentBytes("VmSize:") + 200e6);
    const rlimit limit = {bytes, bytes};
    return setrlimit(RLIMIT_AS, &limit) == 0;
  });
  expectRefusedAndGoingOn(got);
}

// The same under a cgroup's memory.max, where the kernel does not refuse
// an allocation but kills the process that touches too much of it. Made
// where this process may make a group: cgroup v2 with the memory controller
// handed down to its own group.
TEST_F(MemoryLimitTest, UnderACgroupLimitTooLargeIsAMessageAndTheViewerGoesOn) {
  std::ifstream self("/proc/self/cgroup");
  std::string line, path;
  while (std::getline(self, line))
    if (line.compare(0, 3, "0::") == 0) path = line.substr(3);
  const std::string own = "/sys/fs/cgroup" + (path == "/" ? "" : path);
  std::ifstream controllers(own + "/cgroup.subtree_control");
  std::string enabled((std::istreambuf_iterator<char>(controllers)), std::istreambuf_iterator<char>());
  if (path.empty() || enabled.find("memory") == std::string::npos)
    GTEST_SKIP() << "no cgroup v2 here hands its memory controller down to " << own
                 << " (and without systemd as init, systemd-run --scope cannot make one)";
  const std::string group = own + "/bivhist-limit-" + std::to_string(getpid());
  if (mkdir(group.c_str(), 0755) != 0)
    GTEST_SKIP() << "cannot make a cgroup under " << own << ": " << strerror(errno);
  const std::string got = stepsUnderALimit(io, vast, small, [&] {
    // Only what the child touches from now on is charged to the new group.
    return bool(std::ofstream(group + "/memory.max") << "200000000\n") &&
           bool(std::ofstream(group + "/cgroup.procs") << "0\n") &&
           readMemorySources().cgroupLeft <= 200e6;
  });
  std::ofstream(own + "/cgroup.procs") << "0\n";
  rmdir(group.c_str());
  if (got.empty()) GTEST_SKIP() << "the child could not be put in " << group;
  expectRefusedAndGoingOn(got);
}

// What tests/openImage.cxx says of `path`, and its exit status, started
// afresh under `ulimit -v` of `bytes`: no arena of an earlier test's
// threads is there beforehand, as none is when the viewer starts. The
// limit is set by the shell that starts it, not here: this process, after
// the tests before it, may already hold more address space than the limit,
// and could then not even start the shell.
std::string openedUnderAnAddressLimit(const std::string& path, double bytes) {
  return inItsOwnProcess([&]() -> std::string {
    const std::string limit = "ulimit -v " + std::to_string((long long)(bytes / 1024)) + " && ";
    FILE* run = popen((limit + BIVHIST_OPEN_IMAGE " " + path + "; echo exit $?").c_str(), "r");
    if (!run) return "cannot start " BIVHIST_OPEN_IMAGE;
    std::string said;
    char buffer[256];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, run)) > 0;) said.append(buffer, got);
    pclose(run);
    return said;
  });
}

// A threaded load under `ulimit -v`: each thread's heap arena would take
// 64 MB of address space that the budget did not count, and setImage then
// ran out where the budget had said yes. Every limit gives the image or
// the budget's refusal.
TEST(MemoryBudgetTest, UnderAnAddressSpaceLimitTheBudgetsYesHolds) {
  const std::string path = "/tmp/bivhist-arenas-" + std::to_string(getpid()) + ".tif";
  ASSERT_TRUE(writeVastTiff(path, 4000, 6000, 2));  // 96 MB of samples
  const std::regex openedOrRefused(
      "opened\nexit 0\n|the image is too large: 4000 x 6000 pixels need [^\n]*\nexit 1\n");
  for (double limit = 300e6; limit <= 1200e6; limit += 50e6) {
    const std::string said = openedUnderAnAddressLimit(path, limit);
    EXPECT_TRUE(std::regex_match(said, openedOrRefused)) << "under " << memorySize(limit) << ": "
                                                         << said;
    if (limit >= 1000e6) {
      EXPECT_EQ(said, "opened\nexit 0\n") << memorySize(limit);
    }
  }
  unlink(path.c_str());
}
#endif

}  // namespace
