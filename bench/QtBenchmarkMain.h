#pragma once
// main() for benchmark programs whose code needs a Qt application object.
#include <QCoreApplication>
#include <benchmark/benchmark.h>

// Runs the benchmarks named on the command line; the Qt application object
// must already exist.
inline int runBenchmarks(int& argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

#define ORVANE_QT_BENCHMARK_MAIN()    \
  int main(int argc, char** argv) {   \
    QCoreApplication app(argc, argv); \
    return runBenchmarks(argc, argv); \
  }
