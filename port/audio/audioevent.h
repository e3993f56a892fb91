#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace port {

// An auto-reset event that the mixer sets from the audio thread when a play
// cursor passes a registered position. A wait consumes the signal. The count
// of signals lets a caller that polls see how many passes it missed.
class AudioEvent {
public:
    AudioEvent() = default;
    AudioEvent(const AudioEvent&) = delete;
    AudioEvent& operator=(const AudioEvent&) = delete;

    void Set();
    void Reset();
    // Consumes the signal when it is set; never blocks.
    bool TryWait();
    // Waits up to timeoutMs for the signal and consumes it; false on time-out.
    bool Wait(std::uint32_t timeoutMs);
    // Signals since construction, consumed or not.
    std::uint64_t SignalCount() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable cond_;
    bool signalled_ = false;
    std::uint64_t count_ = 0;
};

} // namespace port
