// Runs every benchmark with repetitions and prints, after Google Benchmark's
// own table, the declared ratios of medians.
#include <benchmark/benchmark.h>

#include <stdio.h>

#include <map>
#include <string>
#include <vector>

#include <FL/Fl.H>

#include "bench/ratioReporter.h"

namespace {

struct ratio {
  std::string measured, baseline, what;
};

// A local static is built on first use, so declareRatio can fill it from initialisers in other
// source files, which run before main in no fixed order.
std::vector<ratio>& ratios() {
  static std::vector<ratio> all;
  return all;
}

class ratioReporter : public benchmark::ConsoleReporter {
public:
  std::map<std::string, double> medians;  // benchmark -> seconds per iteration
  std::map<std::string, double> paired;   // benchmark -> its own median ratio

  void ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      // The bare function name, without suffixes such as the iteration count, so that it matches
      // the names given to declareRatio.
      std::string name = run.run_name.function_name;
      bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      // A benchmark run without repetitions yields no median, so its one run stands in.
      bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      // Seconds whatever unit the benchmark prints in, so microsecond and millisecond ones divide
      // directly: 0.32 s over 640 iterations is stored as 0.0005.
      if (median || single)
        medians[name] = run.real_accumulated_time / (double)run.iterations;
      if ((median || single) && run.counters.count("ratio"))
        paired[name] = run.counters.at("ratio");
    }
  }

  // Called after the last benchmark, so the two sides of a ratio may run in either order.
  void Finalize() {
    ConsoleReporter::Finalize();
    printf("\nRatios of medians (same run):\n");
    for (const ratio& r : ratios()) {
      // A side that was filtered out or failed has no entry; its ratio is left out.
      if (!medians.count(r.measured) || !medians.count(r.baseline)) continue;
      printf("  %-34s / %-30s = %7.3f  %s\n", r.measured.c_str(), r.baseline.c_str(),
             medians[r.measured] / medians[r.baseline], r.what.c_str());
    }
    for (const auto& p : paired)
      printf("  %-65s = %7.3f  median of alternating rounds\n", p.first.c_str(), p.second);
  }
};

}  // namespace

// Returning true keeps a chain of && going to its last declaration.
bool declareRatio(const char* measured, const char* baseline, const char* what) {
  ratios().push_back(ratio{measured, baseline, what});
  return true;
}

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ratioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
