// What the kernel says of this process's memory, for the probes that set
// the memory a step takes beside the data it holds.
#ifndef BIVHIST_BENCH_PROCESSSTATUS_H
#define BIVHIST_BENCH_PROCESSSTATUS_H

#include <stdio.h>
#include <string.h>

// A field of /proc/self/status in bytes: "VmHWM:" the peak resident,
// "VmRSS:" resident now, "VmSize:" the address space, "VmPeak:" its peak.
inline double statusBytes(const char* field) {
  FILE* f = fopen("/proc/self/status", "r");
  char line[256];
  double kb = 0;
  while (f && fgets(line, sizeof line, f))
    if (strncmp(line, field, strlen(field)) == 0) sscanf(line + strlen(field), "%lf", &kb);
  if (f) fclose(f);
  return kb * 1024;
}

#endif
