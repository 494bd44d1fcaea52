// The X server's share of a draw varies from one run to the next more than
// the code's own: rounds alternate which of the two is timed first, and the
// ratio reported is the median of the rounds' ratios.
#ifndef BIVHIST_BENCH_PAIREDROUNDS_H
#define BIVHIST_BENCH_PAIREDROUNDS_H

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

// `measured` and `baseline` each run once and return their seconds; the
// iteration's time is the measured one.
template <class Measured, class Baseline>
void pairedRounds(benchmark::State& state, Measured measured, Baseline baseline) {
  std::vector<double> ratios;
  for (auto _ : state) {
    const bool measuredFirst = ratios.size() % 2 == 0;
    double timed = 0;
    if (measuredFirst) timed = measured();
    const double base = baseline();
    if (!measuredFirst) timed = measured();
    ratios.push_back(timed / base);
    state.SetIterationTime(timed);
  }
  std::sort(ratios.begin(), ratios.end());
  state.counters["ratio"] = ratios[ratios.size() / 2];
}

#endif
