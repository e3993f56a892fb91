#pragma once

// The most bytes held at once by the allocations made while a probe lives,
// for tests that bound what a reader keeps. It counts through
// AddressSanitizer's allocator hooks, so it works in the sanitized test
// build only; elsewhere Available() is false and the test skips.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocator interface (g++ ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* p);
#endif

namespace ZB50::test {

class AllocationPeak {
public:
    static bool Available() {
#if defined(__SANITIZE_ADDRESS__)
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
        return installed;
#else
        return false;
#endif
    }

    AllocationPeak() {
        sHeld = 0;
        sPeak = 0;
        sCounting = Available();
    }
    ~AllocationPeak() {
        sCounting = false;
    }
    AllocationPeak(const AllocationPeak&) = delete;
    AllocationPeak& operator=(const AllocationPeak&) = delete;

    size_t Peak() const {
        return static_cast<size_t>(std::max<int64_t>(sPeak, 0));
    }

private:
    static void OnMalloc(const volatile void*, size_t size) {
        if (!sCounting) return;
        const int64_t held = sHeld += static_cast<int64_t>(size);
        int64_t peak = sPeak;
        while (held > peak && !sPeak.compare_exchange_weak(peak, held)) {
        }
    }
    static void OnFree(const volatile void* p) {
#if defined(__SANITIZE_ADDRESS__)
        if (sCounting && p) sHeld -= static_cast<int64_t>(__sanitizer_get_allocated_size(p));
#else
        (void)p;
#endif
    }

    static inline std::atomic<bool> sCounting{false};
    static inline std::atomic<int64_t> sHeld{0};
    static inline std::atomic<int64_t> sPeak{0};
};

} // namespace ZB50::test
