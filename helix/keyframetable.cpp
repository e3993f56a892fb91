#include "helix/keyframetable.h"

float KeyframeTableSample(const hxKeyframeTable& table, uint32_t time) {
    // Callers fill at least one pair with a non-zero period; anything else
    // samples as a flat zero rather than dividing by zero.
    if (table.empty()) return 0.0f;
    const uint32_t period = table.back().time;
    if (period == 0) return 0.0f;
    time %= period;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const hxKeyframe& key = table[i];
        if (key.time < time) continue;
        if (key.time == time || i == 0) return key.value;
        const hxKeyframe& prev = table[i - 1];
        const float span = static_cast<float>(key.time - prev.time);
        return prev.value + (key.value - prev.value) / span * static_cast<float>(time - prev.time);
    }
    return 0.0f;
}
