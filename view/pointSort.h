// The point set's sort. std::sort with cmpBHPoints is most of a compute on
// a large image; this gives an order that cmpBHPoints accepts (points equal
// under it in any order) in a fraction of the time, by distributing the
// points into buckets of increasing y, between threads on a large set,
// and sorting each bucket.
#ifndef BIVHIST_VIEW_POINTSORT_H
#define BIVHIST_VIEW_POINTSORT_H

#include <math.h>
#include <stddef.h>

#include <algorithm>

#include "view/BHPoint.h"

// What the sort learns of the values on its way, from every point: it
// needs it to choose a path, and the view to judge the data integral.
struct pointSurvey {
  bool allIntegral = true;  // floor(v) == v for every x and y; infinities are integral
  bool allFinite = true;
  bool anyNaN = false;  // a NaN coordinate: no part of the order
  double loX = HUGE_VAL, hiX = -HUGE_VAL, loY = HUGE_VAL, hiY = -HUGE_VAL;  // of the finite values

  void take(const BHPoint* begin, const BHPoint* end) {
    for (const BHPoint* p = begin; p != end; ++p) {
      if (allIntegral && !(floor(p->x) == p->x && floor(p->y) == p->y)) allIntegral = false;
      if (isfinite(p->x)) loX = std::min(loX, p->x), hiX = std::max(hiX, p->x);
      else allFinite = false, anyNaN = anyNaN || isnan(p->x);
      if (isfinite(p->y)) loY = std::min(loY, p->y), hiY = std::max(hiY, p->y);
      else allFinite = false, anyNaN = anyNaN || isnan(p->y);
    }
  }
  void take(const pointSurvey& other) {
    allIntegral = allIntegral && other.allIntegral;
    allFinite = allFinite && other.allFinite;
    anyNaN = anyNaN || other.anyNaN;
    loX = std::min(loX, other.loX), hiX = std::max(hiX, other.hiX);
    loY = std::min(loY, other.loY), hiY = std::max(hiY, other.hiY);
  }
};

// [begin, end) must hold no NaN coordinate. Integer values of modest span
// go straight to their (y, x) bucket; anything else into buckets of y,
// each then sorted with cmpBHPoints. Small sets take std::sort itself.
// Every set, however small or already in order, is surveyed.
pointSurvey sortBHPoints(BHPoint* begin, BHPoint* end);

// How the sort shares its work: between how many threads, from how many
// points a stretch is shared, and how many points move as one block. The
// defaults suit the machine; tests take small ones to reach every edge of
// the shared paths with small sets.
//
// A caller that shows how far a long sort has come sets `reportDone`: it
// is called, from any of the sort's threads and at any time, with the part
// done (0 to 1, never decreasing), and may ask the sort to stop by
// returning false, when the points are left in some order of no use.
// Null, as by default, the sort reports nothing.
struct pointSortPlan {
  unsigned threads;
  size_t parallelFrom;
  size_t blockPoints;
  bool (*reportDone)(double fraction, void* data) = nullptr;
  void* reportData = nullptr;
};
pointSortPlan defaultPointSortPlan();
pointSurvey sortBHPoints(BHPoint* begin, BHPoint* end, const pointSortPlan& plan);

// Moves the points with a NaN coordinate behind the rest, as std::partition
// does, and returns where they begin. A host seldom delivers any: the search
// for the first is shared between threads, and only what lies from it on
// is partitioned.
BHPoint* partitionNaNLast(BHPoint* begin, BHPoint* end);
BHPoint* partitionNaNLast(BHPoint* begin, BHPoint* end, const pointSortPlan& plan);

// partitionNaNLast, then sortBHPoints of what lies before `sortable`, where
// the points with a NaN coordinate begin: a pass over the points fewer
// when there are none, the survey's pass being the search for them.
pointSurvey sortBHPointsNaNLast(BHPoint* begin, BHPoint* end, BHPoint*& sortable);
pointSurvey sortBHPointsNaNLast(BHPoint* begin, BHPoint* end, BHPoint*& sortable, const pointSortPlan& plan);

#endif
