#include "engine/graphics/timelinelookup.h"

#include <utility>

namespace ZB50 {

namespace {

TTimelineLookup& Installed() {
    static TTimelineLookup lookup;
    return lookup;
}

} // namespace

void SetTimelineLookup(TTimelineLookup lookup) {
    Installed() = std::move(lookup);
}

const TTimelineLookup& GetTimelineLookup() {
    return Installed();
}

} // namespace ZB50
