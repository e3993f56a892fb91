#pragma once

// A seeded generator whose sequence is fixed by this file alone (the standard
// distributions may differ between library versions), so a seed always gives
// the same content.

#include <cmath>
#include <cstdint>
#include <string_view>

namespace mkcontent {

class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}

    uint64_t next() {
        // splitmix64
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // [0, 1)
    double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    double uniform(double lo, double hi) { return lo + (hi - lo) * unit(); }
    // [lo, hi]
    int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<uint64_t>(hi - lo + 1)); }
    bool chance(double p) { return unit() < p; }
    // Roughly normal, mean 0, deviation 1.
    double gauss() { return (unit() + unit() + unit() + unit() - 2.0) * 1.7320508; }

    // An independent generator for a named part, so adding draws to one part
    // leaves every other part as it was.
    Random fork(std::string_view tag) const {
        uint64_t h = state_ ^ 0xCBF29CE484222325ull;
        for (char c : tag)
            h = (h ^ static_cast<uint8_t>(c)) * 0x100000001B3ull;
        return Random(h);
    }
    Random fork(uint64_t index) const {
        return Random(state_ * 0x2545F4914F6CDD1Dull + index * 0x9E3779B97F4A7C15ull + 1);
    }

private:
    uint64_t state_;
};

} // namespace mkcontent
