/*
 * Counts waiting releases in an atomic beside the standard semaphore, so a release past the
 * maximum is turned away.
 */
#include "engine/platform/semaphore.h"

#include "engine/platform/log.h"

#include <system_error>

namespace ZB50 {

bool TQfSemaphore::Release() {
    if (mPending.fetch_add(1) >= kSemaphoreMax) {
        mPending.fetch_sub(1);
        return false;
    }
    mSemaphore.release();
    return true;
}

void TQfSemaphore::Acquire() {
    try {
        mSemaphore.acquire();
    } catch (const std::system_error& e) {
        LogLine(TString::Format("Acquire error # %d: %s", e.code().value(), e.code().message().c_str()));
        return;
    }
    // Lowered only after a count was really taken.
    mPending.fetch_sub(1);
}

} // namespace ZB50
