#pragma once

#include <cstdint>

namespace port {

// Milliseconds of a monotonic clock, wrapping at 2^32 like the system timer
// the engine was written against; only differences are meaningful.
std::uint32_t MonotonicMilliseconds();

} // namespace port
