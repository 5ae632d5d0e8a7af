#pragma once
// The console table of Google Benchmark, plus each benchmark's wall-clock and CPU seconds per
// iteration kept by name, for the ratios a benchmark program prints after the table.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

struct TIterationTime {
  double Wall = 0;  // seconds
  double Cpu = 0;   // seconds
};

class TTimesReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && run.iterations > 0)
        Times[run.benchmark_name()] = {run.real_accumulated_time / run.iterations,
                                       run.cpu_accumulated_time / run.iterations};
  }

  std::map<std::string, TIterationTime> Times;
};
