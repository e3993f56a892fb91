#pragma once

// The most bytes held at once while a probe lives, above what was held when
// it began, for tests and fuzz targets that bound what a reader keeps. It counts through
// AddressSanitizer's allocator hooks, so it works in the sanitized test
// build only; elsewhere Available() is false and the test skips.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define ZB_TEST_ALLOCATOR_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZB_TEST_ALLOCATOR_HOOKS 1
#endif
#endif

#if defined(ZB_TEST_ALLOCATOR_HOOKS)
// The sanitizer runtime's allocator interface (g++ ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* p);
#endif

namespace ZB50::test {

class AllocationPeak {
public:
    static bool Available() {
#if defined(ZB_TEST_ALLOCATOR_HOOKS)
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
        return installed;
#else
        return false;
#endif
    }

    // The peak counts from the bytes held now.
    AllocationPeak() {
        Available();
        sBase = sHeld.load();
        sPeak = sBase.load();
    }
    ~AllocationPeak() = default;
    AllocationPeak(const AllocationPeak&) = delete;
    AllocationPeak& operator=(const AllocationPeak&) = delete;

    size_t Peak() const {
        return static_cast<size_t>(std::max<int64_t>(sPeak - sBase, 0));
    }

private:
    // Every allocation is counted from the hooks' installation, so memory
    // freed during a probe that was taken before it does not hide a peak.
    static void OnMalloc(const volatile void*, size_t size) {
        const int64_t held = sHeld += static_cast<int64_t>(size);
        int64_t peak = sPeak;
        while (held > peak && !sPeak.compare_exchange_weak(peak, held)) {
        }
    }
    static void OnFree(const volatile void* p) {
#if defined(ZB_TEST_ALLOCATOR_HOOKS)
        if (p) sHeld -= static_cast<int64_t>(__sanitizer_get_allocated_size(p));
#else
        (void)p;
#endif
    }

    static inline std::atomic<int64_t> sBase{0};
    static inline std::atomic<int64_t> sHeld{0};
    static inline std::atomic<int64_t> sPeak{0};
};

} // namespace ZB50::test
