#include "viewer/store/memoryBudget.h"

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <malloc.h>
#include <string.h>
#include <sys/resource.h>

#include <algorithm>
#include <fstream>

#include "view/BHPoint.h"
#include "view/pointSort.h"

namespace {

// "MemAvailable:   23030424 kB" in a /proc file: the bytes, or infinity
// when the file or the field is not there.
double kilobytesField(const std::string& path, const char* field) {
  std::ifstream in(path);
  const size_t length = strlen(field);
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, length, field) != 0 || line.size() <= length || line[length] != ':')
      continue;
    double kilobytes;
    if (sscanf(line.c_str() + length + 1, "%lf", &kilobytes) == 1) return kilobytes * 1024;
  }
  return HUGE_VAL;
}

// A cgroup file of one number; "max", a missing file, or v1's page-rounded
// 2^63 are no bound.
double cgroupNumber(const std::string& path) {
  std::ifstream in(path);
  std::string word;
  if (!(in >> word) || word == "max") return HUGE_VAL;
  char* end;
  const double value = strtod(word.c_str(), &end);
  return *end || value >= 4611686018427387904.0 ? HUGE_VAL : value;
}

// "inactive_file 123" in a cgroup's memory.stat; 0 when not there.
double statField(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  for (std::string name; in >> name;) {
    double value;
    if (!(in >> value)) return 0;
    if (name == key) return value;
  }
  return 0;
}

// The file names of one cgroup version.
struct cgroupFiles {
  const char *limit, *usage, *reclaimable;
};

// The tightest limit less usage of the group at `path` under `base` and of
// each group above it, which bound it as well. A container that sees its
// own group as the root finds no folder at the path it is told, and the
// walk reaches the base, its own. The usage counts the files the group has
// read, the image's among them, which the kernel drops before it refuses
// anyone: the inactive part of that cache is left out, as container
// runtimes do.
double cgroupLeft(const std::string& base, std::string path, const cgroupFiles& files) {
  double left = HUGE_VAL;
  for (;;) {
    const std::string folder = base + path;
    const double limit = cgroupNumber(folder + "/" + files.limit);
    if (limit != HUGE_VAL) {
      double usage = cgroupNumber(folder + "/" + files.usage);
      usage = usage == HUGE_VAL ? 0 : usage - statField(folder + "/memory.stat", files.reclaimable);
      left = std::min(left, limit - std::max(usage, 0.0));
    }
    const size_t slash = path.find_last_of('/');
    if (path.empty() || slash == std::string::npos) return left;
    path.erase(slash);
  }
}

// /proc/self/cgroup: "0::/path" for the unified hierarchy, "4:memory:/path"
// for version 1's memory controller.
double cgroupsLeft(const std::string& root) {
  std::ifstream in(root + "/proc/self/cgroup");
  double left = HUGE_VAL;
  for (std::string line; std::getline(in, line);) {
    const size_t first = line.find(':'), second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string controllers = "," + line.substr(first + 1, second - first - 1) + ",";
    std::string path = line.substr(second + 1);
    if (path == "/") path.clear();
    if (line.compare(0, first, "0") == 0 && controllers == ",,") {
      const cgroupFiles files = {"memory.max", "memory.current", "inactive_file"};
      for (const char* base : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"})
        left = std::min(left, cgroupLeft(root + base, path, files));
    } else if (controllers.find(",memory,") != std::string::npos) {
      const cgroupFiles files = {"memory.limit_in_bytes", "memory.usage_in_bytes",
                                 "total_inactive_file"};
      left = std::min(left, cgroupLeft(root + "/sys/fs/cgroup/memory", path, files));
    }
  }
  return left;
}

double softLimit(int resource) {
  struct rlimit limit;
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return HUGE_VAL;
  return (double)limit.rlim_cur;
}

}  // namespace

memorySources readMemorySources(const std::string& root) {
  memorySources s;
  s.machineAvailable = kilobytesField(root + "/proc/meminfo", "MemAvailable");
  s.cgroupLeft = cgroupsLeft(root);
  const std::string status = root + "/proc/self/status";
  s.addressSpaceLimit = softLimit(RLIMIT_AS);
  s.addressSpaceUsed = s.addressSpaceLimit == HUGE_VAL ? 0 : kilobytesField(status, "VmSize");
  s.dataLimit = softLimit(RLIMIT_DATA);
  s.dataUsed = s.dataLimit == HUGE_VAL ? 0 : kilobytesField(status, "VmData");
  return s;
}

// 128 MB for what a step allocates beside its estimate: the toolkit's and
// the X server's copies of a window's picture, libtiff's buffers, the heap's
// rounding and the holes a long session leaves in it. And a sixteenth of
// the need, as the machine's free memory moves with other programs while a
// step of gigabytes runs, and an estimate of one is off by more.
double memoryHeadroom(double needed) { return 128e6 + needed / 16; }

double memoryLeft(const memorySources& s, double needed) {
  // A usage that cannot be read is taken for none: the limit still bounds.
  auto under = [](double limit, double used) {
    return limit == HUGE_VAL ? HUGE_VAL : used == HUGE_VAL ? limit : limit - used;
  };
  double left = std::min({s.machineAvailable, s.cgroupLeft,
                          under(s.addressSpaceLimit, s.addressSpaceUsed),
                          under(s.dataLimit, s.dataUsed)});
  // No allocation is larger than a pointer difference, whatever bounds it.
  left = std::min(left, (double)PTRDIFF_MAX) - memoryHeadroom(needed);
  return left > 0 ? left : 0;
}

bool memoryFits(double needed, const memorySources& sources, std::string& shortfall) {
  const double left = memoryLeft(sources, needed);
  if (needed <= left) return true;
  shortfall = memorySize(needed) + " of memory; " + memorySize(left) + " is available";
  return false;
}

bool memoryFits(double needed, std::string& shortfall) {
  return memoryFits(needed, readMemorySources(), shortfall);
}

std::string memorySize(double bytes) {
  char text[40];
  if (bytes < 999.5e6) snprintf(text, sizeof text, "%.0f MB", bytes / 1e6);
  else snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
  return text;
}

double imageOpenBytes(double pixels, double channelBytes, double readerBytes) {
  // The overlay's byte, the picture's 3 (the view mixes the marks in as
  // it draws), and the stroke's bit that says a pixel is recorded.
  const double kept = pixels * (1 + 3 + 1.0 / 8);
  return channelBytes + std::max(readerBytes, kept);
}

double plotBytes(double points) {
  // The sort's scratch, as view/pointSort.cxx allocates it: on a shared
  // set, a block of every digit for each thread's stripe and two in hand,
  // and each worker's spare stretch and blocks of its own; a byte a block
  // of the set at every level that is shared, and one more for each
  // worker's largest stretch; and the threads' stacks.
  const pointSortPlan plan = defaultPointSortPlan();
  const bool shared = plan.threads > 1 && points >= (double)plan.parallelFrom;
  const double threads = shared ? plan.threads : 1, block = (double)plan.blockPoints;
  double scratch = threads * (256 * block * 2 + 2 * block + (1 << 14)) * sizeof(BHPoint) +
                   (threads + 1) * points / block;
  if (shared) scratch += threadStacksBytes((unsigned)threads);
  return points * sizeof(BHPoint) + scratch;
}

double threadStacksBytes(unsigned threads) {
  // A thread's stack is as large as the process's own may grow, or 32 MB
  // when that is unbounded; it is mapped whole as the thread starts, and
  // counts against the limits on data and address space from then on.
  const double stack = softLimit(RLIMIT_STACK);
  return threads > 1 ? (threads - 1) * (stack == HUGE_VAL ? 32e6 : stack) : 0;
}

void fewerHeapArenasUnderAnAddressLimit() {
  // glibc gives each thread that allocates an arena of its own, up to 8 a
  // core, and reserves 64 MB of address space for each: no memory, but
  // under RLIMIT_AS a threaded load of 96 MB leaves 600 MB of it taken
  // where one arena leaves 140, and the budget, which cannot know which
  // threads will make one, said yes to steps that then failed. Threads
  // here allocate a few buffers each, not in their loops, so one arena for
  // all costs nothing that shows; without the limit glibc keeps its way.
  if (softLimit(RLIMIT_AS) != HUGE_VAL) mallopt(M_ARENA_MAX, 1);
}
