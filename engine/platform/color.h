#pragma once

#include <cstdint>

namespace ZB50 {

struct TPackedColor;

// RGBA float colour, channels nominally 0 to 1.
struct TColor {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    constexpr TColor() = default;
    constexpr TColor(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}

    // Each channel becomes its byte divided by 255.
    void SetFromPacked(const TPackedColor& c);
};

// Hue, saturation, lightness and alpha, all 0 to 1 (hue a fraction of a turn).
TColor HslToRgb(float h, float s, float l, float alpha);

// The vertex colour word: alpha in bits 24-31, red 16-23, green 8-15, blue 0-7,
// so in little-endian memory the bytes run blue, green, red, alpha.
struct TPackedColor {
    std::uint32_t value = 0;

    constexpr TPackedColor() = default;
    constexpr explicit TPackedColor(std::uint32_t word) : value(word) {}
    // Only the low 8 bits of each integer count.
    constexpr TPackedColor(int red, int green, int blue, int alpha)
        : value(Pack(static_cast<std::uint32_t>(red), static_cast<std::uint32_t>(green),
                     static_cast<std::uint32_t>(blue), static_cast<std::uint32_t>(alpha))) {}
    // Channels are clamped to 0..1, then scaled by 255 and truncated.
    explicit TPackedColor(const TColor& c);

    constexpr std::uint8_t Alpha() const { return static_cast<std::uint8_t>(value >> kAlphaShift); }
    constexpr std::uint8_t Red() const { return static_cast<std::uint8_t>(value >> kRedShift); }
    constexpr std::uint8_t Green() const { return static_cast<std::uint8_t>(value >> kGreenShift); }
    constexpr std::uint8_t Blue() const { return static_cast<std::uint8_t>(value >> kBlueShift); }
    constexpr void SetAlpha(std::uint8_t alpha) {
        value = (value & ~(kByteMask << kAlphaShift)) | (std::uint32_t{alpha} << kAlphaShift);
    }

    static constexpr int kAlphaShift = 24;
    static constexpr int kRedShift = 16;
    static constexpr int kGreenShift = 8;
    static constexpr int kBlueShift = 0;
    static constexpr std::uint32_t kByteMask = 0xFFu;

private:
    static constexpr std::uint32_t Pack(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
        return ((a & kByteMask) << kAlphaShift) | ((r & kByteMask) << kRedShift) |
               ((g & kByteMask) << kGreenShift) | ((b & kByteMask) << kBlueShift);
    }
};

static_assert(sizeof(TPackedColor) == 4, "TPackedColor is stored in vertices as one word");

} // namespace ZB50
