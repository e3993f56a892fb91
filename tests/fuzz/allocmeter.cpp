#include "tests/fuzz/allocmeter.h"

#include "tests/support/allocationpeak.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

// Every target's entry, wrapped at link time (-Wl,--wrap) so that each input
// is measured from its start, whether or not the target measures a read.
extern "C" int __real_LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace zbfuzz {
namespace {

std::optional<ZB50::test::AllocationPeak> gProbe;
// The most any one input of this process held, and its quickest run, for
// ZB_FUZZ_REPORT_PEAK: repeated runs of one file (-runs=N) give a time steady
// against the machine's noise.
uint64_t gProcessPeak = 0;
int64_t gFastestNs = -1;

void ReportProcessPeak() {
    gProcessPeak = std::max<uint64_t>(gProcessPeak, PeakSinceBegin());
    std::fprintf(stderr, "zbfuzz peak bytes: %llu\n", static_cast<unsigned long long>(gProcessPeak));
    std::fprintf(stderr, "zbfuzz fastest run ns: %lld\n", static_cast<long long>(gFastestNs));
}

const bool gInstalled = [] {
    if (!ZB50::test::AllocationPeak::Available()) {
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
    gProcessPeak = std::max<uint64_t>(gProcessPeak, PeakSinceBegin());
    gProbe.emplace();
}

uint64_t PeakSinceBegin() {
    return gProbe ? gProbe->Peak() : 0;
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
