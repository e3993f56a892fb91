#pragma once

// The sound manager's worker: every 30 ms it services every playing instance.

#include "engine/platform/thread.h"

#include <atomic>
#include <cstdint>

namespace ZB50 {

constexpr uint32_t kSoundServicePeriodMs = 30;

class TSoundThread : public TThread {
public:
    // Joins before the body's object goes.
    ~TSoundThread() override;
    void Run(const std::atomic<bool>* stop) override;
};

} // namespace ZB50
