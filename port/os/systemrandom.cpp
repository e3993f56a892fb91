/*
 * Fills a buffer with kernel random bytes, looping because getrandom may deliver fewer than asked.
 */
#include "port/os/systemrandom.h"

#include <cerrno>
#include <cstdint>
#include <sys/random.h>

namespace port {

bool FillRandomBytes(void* buffer, std::size_t size) {
    auto* p = static_cast<std::uint8_t*>(buffer);
    while (size > 0) {
        ssize_t n = getrandom(p, size, 0);
        if (n < 0) {
            // A signal interrupted the call before it wrote anything, so the same request is
            // repeated.
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace port
