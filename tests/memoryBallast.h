// For tests that run memory out under an address-space limit: every block
// malloc still gives, chained through themselves, and their release.
#ifndef BIVHIST_TESTS_MEMORYBALLAST_H
#define BIVHIST_TESTS_MEMORYBALLAST_H

#include <stdlib.h>

inline void* exhaustMemory() {
  void* ballast = 0;
  for (size_t size : {1 << 20, 1 << 16, 1 << 12, 1 << 8, 64, 16})
    for (void* p; (p = malloc(size));) *(void**)p = ballast, ballast = p;
  return ballast;
}

inline void freeMemory(void* ballast) {
  while (ballast) {
    void* next = *(void**)ballast;
    free(ballast), ballast = next;
  }
}

#endif
