/*
 * Lets a dying callback object remove itself through a registered function pointer, with no
 * dependency on the sound manager.
 */
#include "engine/platform/soundcallback.h"

#include <atomic>

namespace ZB50 {

namespace {
std::atomic<TSoundCallbackDetacher> gDetacher{nullptr};
} // namespace

void SetSoundCallbackDetacher(TSoundCallbackDetacher detacher) {
    gDetacher.store(detacher);
}

TSoundCallBack::~TSoundCallBack() {
    if (TSoundCallbackDetacher detach = gDetacher.load()) detach(this);
}

} // namespace ZB50
