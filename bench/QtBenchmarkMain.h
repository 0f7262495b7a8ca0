#pragma once
// main() for benchmark programs whose code needs a Qt application object.
#include <QCoreApplication>
#include <benchmark/benchmark.h>

#define ORVANE_QT_BENCHMARK_MAIN()                                    \
  int main(int argc, char** argv) {                                   \
    QCoreApplication app(argc, argv);                                 \
    benchmark::Initialize(&argc, argv);                               \
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1; \
    benchmark::RunSpecifiedBenchmarks();                              \
    benchmark::Shutdown();                                            \
    return 0;                                                         \
  }
