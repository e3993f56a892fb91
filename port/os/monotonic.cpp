/*
 * Truncates the steady clock to 32 bits, so unsigned subtraction still works across a wrap.
 */
#include "port/os/monotonic.h"

#include <chrono>

namespace port {

std::uint32_t MonotonicMilliseconds() {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<std::uint32_t>(ms.count());
}

} // namespace port
