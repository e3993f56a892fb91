#pragma once

#include <cstddef>
#include <cstdlib>
#include <string>

// Positive integer argument i of a benchmark, or the fallback.
inline int BenchArg(int argc, char** argv, int i, int fallback) {
    if (argc <= i) return fallback;
    const int v = std::atoi(argv[i]);
    return v > 0 ? v : fallback;
}

// part, times times over.
inline std::string Repeat(const std::string& part, int times) {
    std::string out;
    out.reserve(part.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i)
        out += part;
    return out;
}
