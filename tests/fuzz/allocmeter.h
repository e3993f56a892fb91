#pragma once

// What a read really holds, counted by the sanitizer allocator's hooks: every
// malloc and operator new of the process, the uninstrumented libraries'
// (libvorbis, OpenJPEG, ImageMagick, SQLite, ...) included. A reader whose
// pre-scan prices a file checks that price against the peak here, so a file
// the scan reads otherwise than its library is the fuzzer's find.
//
// Each input is also measured from its start, whether or not its target calls
// BeginMeasure (the entry is wrapped at link time, allocmeter.cpp): with the
// environment variable ZB_FUZZ_REPORT_PEAK set, a target prints at exit the
// most bytes any one input held ("zbfuzz peak bytes: N") and its quickest run
// ("zbfuzz fastest run ns: N"), which scripts/sweep.sh reads.

#include <cstdint>

namespace zbfuzz {

// A read may hold twice what its scan priced, plus the library's fixed
// working set (tables, buffers, a decoder's state) that no file changes.
constexpr uint64_t kPriceFactor = 2;
constexpr uint64_t kPriceSlackBytes = 16u << 20;

// Starts a measure: the peak counts from the bytes held now.
void BeginMeasure();
// The most bytes held at once above the level at BeginMeasure.
uint64_t PeakSinceBegin();

// Fails the input (a line naming the reader, then abort) when the peak since
// BeginMeasure passes priceBytes * kPriceFactor + kPriceSlackBytes. Call it
// only for a file the scan accepted.
void CheckPrice(const char* reader, uint64_t priceBytes);

} // namespace zbfuzz
