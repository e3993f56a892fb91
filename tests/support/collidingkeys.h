#pragma once

// Keys that share one value of libstdc++'s std::hash<std::string> whatever
// the hash's seed: the attack the engine's keyed hash (engine/platform/
// keyedhash.h) is there to stop. The hash takes 8-byte words w as
//     h = (h ^ m(w)) * kMul,   m(w) = mix(w * kMul) * kMul,   mix(v) = v ^ (v >> 47),
// m being a bijection. Flipping the top bit of m(w) flips only the top bit of
// (h ^ m(w)) * kMul, whatever h (kMul is odd), so a second word whose m also
// differs in its top bit cancels it: the 16 bytes "AA" and "BB", with
// m(B) = m(A) ^ 2^63, leave any state alike. A key of n such units (after a
// prefix of whole words) has 2^n spellings of one hash. B - A is one of two
// constants whose bytes step further than printable ASCII spans, so A is
// letters and digits and B's bytes are letters, digits or 0x80-0xBF (bytes
// that an XML reader takes one at a time, even as UTF-8).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zbtest {

namespace collidingkeys {

constexpr std::uint64_t kMul = 0xc6a4a7935bd1e995ULL;

constexpr std::uint64_t Inverse(std::uint64_t odd) {
    std::uint64_t x = odd; // Newton's steps double the correct low bits: 3, 6, ... 96.
    for (int i = 0; i < 5; ++i)
        x *= 2 - odd * x;
    return x;
}

inline std::uint64_t Mix(std::uint64_t v) { return v ^ (v >> 47); }
inline std::uint64_t Word(std::uint64_t w) { return Mix(w * kMul) * kMul; }
inline std::uint64_t Unword(std::uint64_t d) { return Mix(d * Inverse(kMul)) * Inverse(kMul); }

inline bool IsAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The first pair (A, B) of a fixed search.
inline std::pair<std::string, std::string> Words() {
    static constexpr char kAlnum[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::uint64_t state = 0;
    for (;;) {
        char a[8], b[8];
        for (char& c : a) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            c = kAlnum[(state >> 33) % 62];
        }
        std::uint64_t w;
        std::memcpy(&w, a, 8);
        const std::uint64_t partner = Unword(Word(w) ^ (1ULL << 63));
        std::memcpy(b, &partner, 8);
        bool ok = true;
        for (const char c : b) {
            const auto u = static_cast<unsigned char>(c);
            ok = ok && (IsAlnum(u) || (u >= 0x80 && u <= 0xBF));
        }
        if (ok) return {std::string(a, 8), std::string(b, 8)};
    }
}

} // namespace collidingkeys

// count distinct keys of one std::hash value: prefix (its length a multiple
// of 8), then enough 16-byte units to spell count of them, then suffix. The
// last unit changes fastest, so each comparison of two keys reads far.
inline std::vector<std::string> CollidingKeys(std::size_t count, std::string_view prefix = {},
                                              std::string_view suffix = {}) {
    const auto [a, b] = collidingkeys::Words();
    std::size_t units = 1;
    while (units < 63 && (std::size_t{1} << units) < count)
        ++units;
    std::vector<std::string> keys;
    keys.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string key(prefix);
        for (std::size_t u = 0; u < units; ++u)
            key += (i >> (units - 1 - u) & 1) ? b + b : a + a;
        key += suffix;
        keys.push_back(std::move(key));
    }
    return keys;
}

} // namespace zbtest
