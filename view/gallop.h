// A search of sorted points that starts where the last one ended.
#ifndef BIVHIST_VIEW_GALLOP_H
#define BIVHIST_VIEW_GALLOP_H

#include <stddef.h>

#include <algorithm>

// The first of [from, end) for which `before` is false, where it is true of
// a prefix, as std::partition_point finds it, but searched outward from
// `from` by doubling steps: a jump costs the log of its own length rather
// than of the range's, and its first probes stay near the cache lines just
// walked. Any random-access iterator.
template <class Iterator, class Before>
Iterator gallop(Iterator from, Iterator end, Before before) {
  const size_t length = end - from;
  size_t bound = 1;
  while (bound < length && before(from[bound])) bound *= 2;
  return std::partition_point(from + bound / 2, from + std::min(bound, length), before);
}

#endif
