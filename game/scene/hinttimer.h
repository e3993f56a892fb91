#pragma once

// The wait before the hint button is ready again. It starts at the default
// and grows by a step with every hint up to a ceiling; outside casual mode
// all three are doubled. The current wait and the time already waited are
// kept per player and carried over to the next run. The "Timer" window owns
// one, so that the wait stands still while the game is paused.

#include <cstdint>

class CHintTimer {
public:
    static constexpr int32_t kCasualStep = 5000;
    static constexpr int32_t kCasualDefaultInterval = 20000;
    static constexpr int32_t kCasualMaxInterval = 45000;
    // Outside casual mode the waits are this many times longer.
    static constexpr int32_t kExpertFactor = 2;
    static constexpr const char* kCasualModeKey = "casualMode";
    static constexpr const char* kIntervalKey = "nextHintTimer";
    static constexpr const char* kWaitedKey = "lastHintTime";
    // What reading the time waited answers when none is stored.
    static constexpr int32_t kNoneWaited = -1;

    // Reads the player's mode and stored wait; a first run counts the wait
    // as already over.
    CHintTimer();
    // Stores the wait and the time waited for the player.
    virtual ~CHintTimer();
    // Stores the wait and the time waited now, in one commit: a hint spent
    // keeps its recharge through a kill.
    void Store();
    // The same at the timer's time now (its paused time while paused); the
    // commit may be left to a save the caller makes next.
    void StoreAt(uint32_t now, bool commit = true);
    // While the wait runs: stores it again each time another tenth of it has
    // run, and once when it is over, so a kill costs at most a tenth of the
    // meter and a full meter comes back full.
    void StoreProgress(uint32_t now);
    CHintTimer(const CHintTimer&) = delete;
    CHintTimer& operator=(const CHintTimer&) = delete;

    // The share of the wait that has run, in [0, 1], at the paused time when
    // the clock is paused (non-zero), else now.
    float ElapsedFraction(uint32_t pausedTime) const;

    int32_t step = kCasualStep;
    int32_t defaultInterval = kCasualDefaultInterval;
    int32_t maxInterval = kCasualMaxInterval;
    // Engine ms at which the current wait began.
    uint32_t start = 0;
    // The current wait in ms.
    int32_t interval = 0;
    // Tenths of the wait run when it was last stored (10: over).
    int32_t storedTenths = 0;
};
