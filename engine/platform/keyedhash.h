#pragma once

// The hash for tables keyed by text that comes from outside (files, saves,
// scripts, markup, string tables, packs): SipHash-2-4 under a key drawn from
// the system's random source once per process. The standard library's string
// hash has no key, and crafted keys share one value whatever its seed, so
// that each insert walks all the earlier ones; under a secret key no set of
// keys costs more than the expected linear time.

#include <cstddef>
#include <string_view>

namespace ZB50 {

std::size_t KeyedHash(std::string_view bytes);

// For std::unordered_map and std::unordered_set keyed by std::string or
// std::string_view.
struct TKeyedHash {
    std::size_t operator()(std::string_view bytes) const { return KeyedHash(bytes); }
};

} // namespace ZB50
