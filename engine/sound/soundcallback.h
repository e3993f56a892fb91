#pragma once

// The interface of objects told when a sound instance has finished. The sound
// manager calls them on the main thread; a callback deleted while it waits in
// the manager's queue is never called.

#include <cstdint>
#include <memory>

namespace ZB50 {

class TSoundInstance;

// Codes handed to OnSoundEvent.
constexpr int32_t kSoundEventSourceDone = 0;
constexpr int32_t kSoundEventSoundDone = 1;

class TSoundCallBack {
public:
    // Detaches the callback from every instance and queued record.
    virtual ~TSoundCallBack();
    virtual void OnSoundEvent(const std::shared_ptr<TSoundInstance>& instance, int32_t code) = 0;
    // A source of the instance has ended and another follows.
    virtual void OnSourceDone(const std::shared_ptr<TSoundInstance>& instance) {
        OnSoundEvent(instance, kSoundEventSourceDone);
    }
    // The instance's clock has reached the sound's length after its last
    // source ended.
    virtual void OnSoundDone(const std::shared_ptr<TSoundInstance>& instance) {
        OnSoundEvent(instance, kSoundEventSoundDone);
    }
};

} // namespace ZB50
