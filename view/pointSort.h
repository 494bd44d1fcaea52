// The point set's sort. std::sort with cmpBHPoints is most of a compute on
// a large image; this gives an order that cmpBHPoints accepts (points equal
// under it in any order) in a fraction of the time, by distributing the
// points into buckets of increasing y, between threads on a large set,
// and sorting each bucket.
#ifndef BIVHIST_VIEW_POINTSORT_H
#define BIVHIST_VIEW_POINTSORT_H

#include "view/BHPoint.h"

// [begin, end) must hold no NaN coordinate. Integer values of modest span
// go straight to their (y, x) bucket; anything else into buckets of y,
// each then sorted with cmpBHPoints. Small sets take std::sort itself.
void sortBHPoints(BHPoint* begin, BHPoint* end);

// How the sort shares its work: between how many threads, from how many
// points a stretch is shared, and how many points move as one block. The
// defaults suit the machine; tests take small ones to reach every edge of
// the shared paths with small sets.
struct pointSortPlan {
  unsigned threads;
  size_t parallelFrom;
  size_t blockPoints;
};
pointSortPlan defaultPointSortPlan();
void sortBHPoints(BHPoint* begin, BHPoint* end, const pointSortPlan& plan);

#endif
