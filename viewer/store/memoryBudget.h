// What the viewer may still allocate, weighed before a step that takes
// gigabytes: a Linux process under a cgroup's limit is not told that an
// allocation fails, it is killed when it touches the pages; and under
// RLIMIT_AS the allocation fails half-way through a step. So the step's
// need is compared with what every bound leaves, beforehand.
#ifndef BIVHIST_VIEWER_STORE_MEMORYBUDGET_H
#define BIVHIST_VIEWER_STORE_MEMORYBUDGET_H

#include <string>

// Bytes, as doubles: a need computed from a file's header must not wrap
// before it is compared. A bound that is not set is infinity.
struct memorySources {
  double machineAvailable;  // MemAvailable in /proc/meminfo
  double cgroupLeft;        // the memory cgroup's limit less its usage, the tightest ancestor's
  double addressSpaceLimit, addressSpaceUsed;  // RLIMIT_AS, VmSize
  double dataLimit, dataUsed;                  // RLIMIT_DATA, VmData
};

// The sources as they are now. `root` prefixes /proc and /sys, for tests
// that lay out a machine of their own; the limits come from getrlimit.
memorySources readMemorySources(const std::string& root = "");

// What the tightest bound leaves, less the headroom; never below 0.
double memoryLeft(const memorySources& sources, double needed);
// What a step is allowed beyond its own estimate: see memoryBudget.cxx.
double memoryHeadroom(double needed);

// Whether `needed` bytes fit; when not, `shortfall` is "4.3 GB of memory;
// 2.9 GB is available", for the caller to say what needs it.
bool memoryFits(double needed, const memorySources& sources, std::string& shortfall);
bool memoryFits(double needed, std::string& shortfall);

// Under a limit on the address space, all threads allocate from one heap
// arena instead of one each, whose reserved address space the budget
// cannot foresee. Called at the start, before any thread allocates.
void fewerHeapArenasUnderAnAddressLimit();

// "350 MB", "4.3 GB": decimal units, as file managers show sizes.
std::string memorySize(double bytes);

// What opening an image of `pixels` pixels holding `channelBytes` of
// samples needs at its peak, the image open before it still held: the
// channels, and the larger of what its reader holds beside them
// (`readerBytes`) and what the viewer then keeps a pixel (overlay, the
// picture, the stroke's record of pixels).
double imageOpenBytes(double pixels, double channelBytes, double readerBytes);
// What computing a plot of `points` points needs, the old plot freed:
// the points and the sort's scratch.
double plotBytes(double points);
// The stacks of the threads a step starts beside the one that runs it,
// which `threads` counts too.
double threadStacksBytes(unsigned threads);

#endif
