#pragma once

// What a model file may build. A count, a repeated reference or an empty
// message that stands for a big object could otherwise make a small file
// describe gigabytes; the limit grows with the file instead.

#include "engine/platform/log.h"
#include "engine/platform/tstring.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace ZB50 {

inline constexpr std::uint64_t kBuildFloor = 4 * 1024 * 1024;
inline constexpr std::uint64_t kBuildPerByte = 32;

// The bytes a file of that size may build: the floor and 32 per byte.
inline std::uint64_t FileBuildLimit(std::size_t fileBytes) {
    return kBuildFloor + kBuildPerByte * static_cast<std::uint64_t>(fileBytes);
}

class TBuildBudget {
public:
    // Refusals are logged as "<label>: <what> refused: the file may build at
    // most <limit> bytes<scope>".
    TBuildBudget(TString label, std::uint64_t limit, const char* scope = "")
        : mLabel(std::move(label)), mScope(scope), mLimit(limit) {}

    // Takes count items of size bytes each. False, taking nothing, with the
    // refusal line when they do not fit.
    bool Take(std::uint64_t count, std::uint64_t size, const TString& what) {
        std::uint64_t bytes = 0;
        if (!__builtin_mul_overflow(count, size, &bytes) && bytes <= mLimit - mUsed) {
            mUsed += bytes;
            return true;
        }
        LogLine(TString::Format("%s: %s refused: the file may build at most %llu bytes%s", mLabel.c_str(),
                                what.c_str(), static_cast<unsigned long long>(mLimit), mScope));
        return false;
    }
    std::uint64_t GetUsed() const { return mUsed; }
    std::uint64_t GetLimit() const { return mLimit; }

private:
    TString mLabel;
    const char* mScope;
    std::uint64_t mLimit;
    std::uint64_t mUsed = 0;
};

} // namespace ZB50
