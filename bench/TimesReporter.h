// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The console table of Google Benchmark, plus each benchmark's wall-clock and CPU seconds per
// iteration kept by name, for the ratios a benchmark program prints after the table.

#include <benchmark/benchmark.h>

#include <cstdio>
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

// Prints the usual table, then every case as a multiple of one baseline case, in wall-clock
// and in CPU time (on a loaded machine the CPU figure is the steadier one). The baseline is
// named as Google Benchmark names it ("BM_Copy", "BM_Copy/process_time").
class TRatioReporter : public TTimesReporter {
public:
  TRatioReporter(std::string baseline, std::string description)
      : Baseline(std::move(baseline)), Description(std::move(description)) {}

  void Finalize() override {
    TTimesReporter::Finalize();
    // Options such as a minimum time put a suffix on the name; the plain name finds it too.
    auto base = Times.find(Baseline);
    for (auto it = Times.begin(); base == Times.end() && it != Times.end(); ++it)
      if (it->first.substr(0, it->first.find('/')) == Baseline) base = it;
    if (base == Times.end() || base->second.Wall <= 0 || base->second.Cpu <= 0) return;
    std::printf("\nRatio to %s (%.2f ms wall, %.2f ms CPU):\n", Description.c_str(),
                base->second.Wall * 1e3, base->second.Cpu * 1e3);
    std::printf("  %-22s %8s %8s\n", "", "wall", "CPU");
    for (const auto& [name, time] : Times)
      std::printf("  %-22s %8.4f %8.4f\n", name.substr(0, name.find('/')).c_str(),
                  time.Wall / base->second.Wall, time.Cpu / base->second.Cpu);
  }

private:
  std::string Baseline;
  std::string Description;
};
