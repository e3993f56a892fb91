/*
 * Works out a block's values on request: state and timer texts come from the given metrics file.
 */
#include "engine/telemetry/statusblock.h"

#include "engine/platform/format.h"
#include "engine/telemetry/metricsfile.h"

namespace ZB50 {

TString TStatusValue::GetText(const MetricsFile& file) const {
    return file.GetValue(mKey);
}

TString TElapsedTimeValue::GetText(const MetricsFile& file) const {
    // Integer division drops the fraction: 1999 ms gives 1.
    return FormatTyped("%d", file.GetTimerTime(mTimer) / int32_t(kMillisecondsPerSecond));
}

TString TConstValue::GetText(const MetricsFile&) const {
    return mText;
}

} // namespace ZB50
