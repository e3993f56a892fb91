#pragma once

// Helpers for tests that talk to port/net/loopbackserver.h.

#include <chrono>
#include <cstdlib>
#include <thread>

namespace nettest {

// Requests to the loopback server must not go to a proxy named by the
// environment.
inline void BypassProxies() {
    setenv("no_proxy", "*", 1);
    setenv("NO_PROXY", "*", 1);
}

// Yields until done() holds; false when it still does not after a bound far
// beyond any test's need (a hang then fails instead of blocking the suite).
template <typename Done> bool WaitUntil(Done done, std::chrono::seconds bound = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace nettest
