// The benchmark program: Google Benchmark's own main, with the allocation counter registered
// and the plugin started before the first case. bench/goals.py judges the results.
#include <benchmark/benchmark.h>

#include <exception>
#include <iostream>

#include "BenchHost.h"

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!bench::countsLoadedLibraries()) {
    std::cerr << "the module's allocations would not be counted: link with ENABLE_EXPORTS\n";
    return 1;
  }
  try {
    bench::BenchHost::get();
  } catch (const std::exception& e) {
    std::cerr << "cannot start the plugin on the simulated host: " << e.what() << '\n';
    return 1;
  }
  benchmark::RegisterMemoryManager(&bench::allocationCounter());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::RegisterMemoryManager(nullptr);
  benchmark::Shutdown();
  bench::BenchHost::shutdown();
  return 0;
}
