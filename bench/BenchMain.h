#pragma once

#include <benchmark/benchmark.h>

// The benchmarks' run after each program has set up what it needs; 1 when an
// argument is not Google Benchmark's.
inline int RunBenchmarks(int& argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
