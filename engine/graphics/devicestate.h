#pragma once

// One record of the device-relevant states: what drawing code asks for (requested)
// or what the device was last given (shadow).

#include "engine/graphics/light.h"
#include "engine/graphics/texturehandle.h"

#include <array>
#include <cstdint>
#include <vector>

namespace ZB50 {

class TRendererImpl;

inline constexpr int kAddressStages = 8;

enum TShadeMode : std::int32_t {
    kShadeWireframe = 0,
    kShadeFlat = 1,
    kShadeGouraud = 2,
    kShadeToon = 3,
    kShadeWireframeSmooth = 4,
};

struct TDeviceState {
    std::int32_t shadeMode = 0;
    std::int32_t blendMode = 0;
    std::int32_t textureFilter = 0;
    std::array<std::array<std::int32_t, 2>, kAddressStages> addressModes{}; // (U, V) per stage
    std::int32_t cullMode = 0;
    TTextureRef texture;
    TTextureRef resolvedTexture;
    std::int32_t depthWrite = 0;
    std::int32_t depthTest = 0;
    std::int32_t colorAlphaBlend = 0;
    std::int32_t alphaWrite = 0;
    std::int32_t alphaTest = 0;
    TTextureRef shadingTexture;
    std::vector<TLight> lights;
    TColor ambient;
    TMaterial material;

    TDeviceState() { Invalidate(); }
    // Values no request equals, so the next comparison sends everything.
    void Invalidate();

    static constexpr std::int32_t kInvalidInt = -1;
    static constexpr std::int32_t kInvalidBool = 2;
    static constexpr float kInvalidAmbientAlpha = -1.0f;
    static constexpr float kInvalidMaterialAlpha = -100.0f;
};

// Restores the requested states of the implementation when it ends.
class TDeviceStateSaver {
public:
    explicit TDeviceStateSaver(TRendererImpl& impl);
    ~TDeviceStateSaver();
    TDeviceStateSaver(const TDeviceStateSaver&) = delete;
    TDeviceStateSaver& operator=(const TDeviceStateSaver&) = delete;

private:
    TRendererImpl& mImpl;
    TDeviceState mSaved;
};

} // namespace ZB50
