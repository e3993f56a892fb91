#include "tests/fuzz/allocmeter.h"

#include <sanitizer/allocator_interface.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>

// Every target's entry, wrapped at link time (-Wl,--wrap) so that each input
// is measured from its start, whether or not the target measures a read.
extern "C" int __real_LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace zbfuzz {
namespace {

// Signed: memory allocated before the hooks were installed is freed through
// them too.
std::atomic<int64_t> gHeld{0};
std::atomic<int64_t> gBase{0};
std::atomic<int64_t> gPeak{0};
// The most any one input of this process held, for ZB_FUZZ_REPORT_PEAK.
std::atomic<int64_t> gProcessPeak{0};
std::atomic<bool> gMeasuring{false};
// The quickest run of any one input, for ZB_FUZZ_REPORT_PEAK: repeated runs of
// one file (-runs=N) give a time steady against the machine's noise.
int64_t gFastestNs = -1;

void RaiseTo(std::atomic<int64_t>& peak, int64_t value) {
    int64_t seen = peak.load(std::memory_order_relaxed);
    while (value > seen && !peak.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
    }
}

void OnMalloc(const volatile void*, size_t size) {
    const int64_t held = gHeld.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed) +
                         static_cast<int64_t>(size);
    RaiseTo(gPeak, held);
}

// Runs before the chunk is released, so its size is still known.
void OnFree(const volatile void* ptr) {
    gHeld.fetch_sub(static_cast<int64_t>(__sanitizer_get_allocated_size(const_cast<const void*>(ptr))),
                    std::memory_order_relaxed);
}

void ReportProcessPeak() {
    if (gMeasuring) RaiseTo(gProcessPeak, static_cast<int64_t>(PeakSinceBegin()));
    std::fprintf(stderr, "zbfuzz peak bytes: %lld\n", static_cast<long long>(gProcessPeak.load()));
    std::fprintf(stderr, "zbfuzz fastest run ns: %lld\n", static_cast<long long>(gFastestNs));
}

const bool gInstalled = [] {
    if (__sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) == 0) {
        std::fprintf(stderr, "zbfuzz: the allocator's hooks could not be installed\n");
        std::abort();
    }
    // The sweep of growing inputs reads each input's peak and time from here.
    if (std::getenv("ZB_FUZZ_REPORT_PEAK")) std::atexit(ReportProcessPeak);
    return true;
}();

} // namespace

void BeginMeasure() {
    (void)gInstalled;
    if (gMeasuring.exchange(true)) RaiseTo(gProcessPeak, static_cast<int64_t>(PeakSinceBegin()));
    const int64_t held = gHeld.load(std::memory_order_relaxed);
    gBase.store(held, std::memory_order_relaxed);
    gPeak.store(held, std::memory_order_relaxed);
}

uint64_t PeakSinceBegin() {
    const int64_t peak = gPeak.load(std::memory_order_relaxed) - gBase.load(std::memory_order_relaxed);
    return peak > 0 ? static_cast<uint64_t>(peak) : 0;
}

void CheckPrice(const char* reader, uint64_t priceBytes) {
    const uint64_t peak = PeakSinceBegin();
    const uint64_t allowed = priceBytes * kPriceFactor + kPriceSlackBytes;
    if (peak <= allowed) return;
    std::fprintf(stderr,
                 "zbfuzz price check: %s priced this input at %llu bytes but its read held %llu "
                 "(allowed %llu)\n",
                 reader, static_cast<unsigned long long>(priceBytes), static_cast<unsigned long long>(peak),
                 static_cast<unsigned long long>(allowed));
    std::abort();
}

} // namespace zbfuzz

extern "C" int __wrap_LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zbfuzz::BeginMeasure();
    const auto start = std::chrono::steady_clock::now();
    const int result = __real_LLVMFuzzerTestOneInput(data, size);
    const int64_t ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    if (zbfuzz::gFastestNs < 0 || ns < zbfuzz::gFastestNs) zbfuzz::gFastestNs = ns;
    return result;
}
