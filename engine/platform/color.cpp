#include "engine/platform/color.h"

namespace ZB50 {

namespace {

constexpr float kByteScale = 255.0f;
// Single-precision thirds and sixths; the red and blue hues of pure red therefore
// do not cancel exactly, which callers may rely on matching.
constexpr float kOneThird = 0.33333334f;
constexpr float kOneSixth = 0.16666667f;
constexpr float kTwoThirds = 0.6666667f;

// Out-of-range channels would otherwise carry into the neighbouring byte; NaN counts as 0.
std::uint32_t ChannelToByte(float c) {
    if (!(c > 0.0f)) return 0;
    if (c > 1.0f) c = 1.0f;
    return static_cast<std::uint32_t>(c * kByteScale);
}

float HueToChannel(float p, float q, float t) {
    if (t < 0.0f)
        t += 1.0f;
    else if (t > 1.0f)
        t -= 1.0f;
    if (t < kOneSixth) return p + (q - p) * 6.0f * t;
    if (t < 0.5f) return q;
    if (t < kTwoThirds) return p + (q - p) * 6.0f * (kTwoThirds - t);
    return p;
}

} // namespace

void TColor::SetFromPacked(const TPackedColor& c) {
    r = c.Red() / kByteScale;
    g = c.Green() / kByteScale;
    b = c.Blue() / kByteScale;
    a = c.Alpha() / kByteScale;
}

TColor HslToRgb(float h, float s, float l, float alpha) {
    const float q = l < 0.5f ? l * (1.0f + s) : l + s - l * s;
    const float p = 2.0f * l - q;
    return TColor(HueToChannel(p, q, h + kOneThird), HueToChannel(p, q, h), HueToChannel(p, q, h - kOneThird),
                  alpha);
}

TPackedColor::TPackedColor(const TColor& c)
    : value((ChannelToByte(c.a) << kAlphaShift) | (ChannelToByte(c.r) << kRedShift) |
            (ChannelToByte(c.g) << kGreenShift) | (ChannelToByte(c.b) << kBlueShift)) {}

} // namespace ZB50
