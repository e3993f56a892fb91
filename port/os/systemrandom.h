#pragma once

#include <cstddef>

namespace port {

// Fills the buffer from the kernel's random source (getrandom). False when
// the source fails; the buffer is then left partly unfilled.
bool FillRandomBytes(void* buffer, std::size_t size);

} // namespace port
