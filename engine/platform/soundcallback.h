#pragma once

// Base of the objects the sound manager calls back when a sound finishes or
// reaches a play position.

#include <memory>

namespace ZB50 {

class TSoundCallBack;
class TSoundInstance;

// The sound manager's removal of a callback (TSoundManager::RemoveCallback),
// registered while a sound manager exists; null when there is none.
using TSoundCallbackDetacher = void (*)(TSoundCallBack* callback);
void SetSoundCallbackDetacher(TSoundCallbackDetacher detacher);

class TSoundCallBack {
public:
    TSoundCallBack() = default;
    // Detaches from the sound manager, so it never calls a dead object.
    virtual ~TSoundCallBack();
    TSoundCallBack(const TSoundCallBack&) = delete;
    TSoundCallBack& operator=(const TSoundCallBack&) = delete;

    // timed: false when the sound ended, true when it reached the position
    // the callback was registered at.
    virtual void Handle(const std::shared_ptr<TSoundInstance>& instance, bool timed) = 0;
    virtual void OnFinished(const std::shared_ptr<TSoundInstance>& instance) { Handle(instance, false); }
    virtual void OnPosition(const std::shared_ptr<TSoundInstance>& instance) { Handle(instance, true); }
};

} // namespace ZB50
