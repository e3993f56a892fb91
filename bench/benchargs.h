#pragma once

#include <cstdlib>

// Positive integer argument i of a benchmark, or the fallback.
inline int BenchArg(int argc, char** argv, int i, int fallback) {
    if (argc <= i) return fallback;
    const int v = std::atoi(argv[i]);
    return v > 0 ? v : fallback;
}
