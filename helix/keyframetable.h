#pragma once

// Key-frame curves that drive pulses and offsets in game code: a list of
// (time, value) pairs in ascending time; the last time is the period.

#include <cstdint>
#include <vector>

struct hxKeyframe {
    uint32_t time = 0; // ms
    float value = 0.0f;
};

using hxKeyframeTable = std::vector<hxKeyframe>;

// The curve at the time, taken modulo the period, interpolated linearly
// between the pairs around it. An empty table or a period of 0 gives 0.
float KeyframeTableSample(const hxKeyframeTable& table, uint32_t time);
