/*
 * Shares one engine clock with callers; implGet gives the address of the held shared pointer, not
 * of the clock.
 */
#include "helix/hxcclockqf.h"

hxCClockQF::hxCClockQF(std::shared_ptr<ZB50::TClock> clock) : hxIBaseComponentRefWrapper(std::move(clock)) {}

void* hxCClockQF::implGet() {
    return &heldGet();
}

std::shared_ptr<ZB50::TClock> hxCClockQF::engineClockGet() const {
    return heldGet();
}
