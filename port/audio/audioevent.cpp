#include "port/audio/audioevent.h"

#include <chrono>

namespace port {

void AudioEvent::Set() {
    // Notified under the lock: a waiter may destroy the event as soon as it
    // returns, so nothing here may touch it after the unlock.
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = true;
    ++count_;
    cond_.notify_one();
}

void AudioEvent::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = false;
}

bool AudioEvent::TryWait() {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool was = signalled_;
    signalled_ = false;
    return was;
}

bool AudioEvent::Wait(std::uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!cond_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return signalled_; }))
        return false;
    signalled_ = false;
    return true;
}

std::uint64_t AudioEvent::SignalCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}

} // namespace port
