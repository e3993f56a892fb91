/*
 * Holds the state a device remembers between calls, refuses values it cannot keep, and checks
 * requests for new textures. SetDefaults fills the whole block. After that the setters test their
 * arguments first and write second, so a refused call leaves the earlier state as it was. The
 * getters apply the same number checks and leave the output argument untouched when they refuse.
 * CheckTextureRequest stands apart: it reads the formats and capabilities of a Device and touches
 * no DeviceState.
 */
#include "port/gfx/devicestate.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace port::gfx {

// Zeroes the state arrays first and then writes the entries whose default is not 0, so a state
// without a line here, such as kAlphaTestEnable, starts at 0. A new state with another default
// needs its own line.
void DeviceState::SetDefaults(int targetWidth, int targetHeight) {
    renderStates.fill(0);
    renderStates[rs::kZEnable] = 1;
    renderStates[rs::kFillMode] = fill::kSolid;
    renderStates[rs::kShadeMode] = shade::kGouraud;
    renderStates[rs::kZWriteEnable] = 1;
    renderStates[rs::kSrcBlend] = blend::kOne;
    renderStates[rs::kDestBlend] = blend::kZero;
    renderStates[rs::kCullMode] = cull::kCounterClockwise;
    renderStates[rs::kZFunc] = cmp::kLessEqual;
    renderStates[rs::kAlphaFunc] = cmp::kAlways;
    renderStates[rs::kTextureFactor] = 0xFFFFFFFF;
    renderStates[rs::kClipping] = 1;
    renderStates[rs::kLighting] = 1;
    renderStates[rs::kSrcBlendAlpha] = blend::kOne;
    renderStates[rs::kDestBlendAlpha] = blend::kZero;
    for (int s = 0; s < kMaxTextureStages; ++s) {
        auto& st = stageStates[s];
        st.fill(0);
        // Stage 0 modulates and the later stages are disabled, so with the defaults a single
        // texture takes part.
        st[tss::kColorOp] = s == 0 ? top::kModulate : top::kDisable;
        st[tss::kColorArg1] = ta::kTexture;
        st[tss::kColorArg2] = ta::kCurrent;
        st[tss::kAlphaOp] = s == 0 ? top::kSelectArg1 : top::kDisable;
        st[tss::kAlphaArg1] = ta::kTexture;
        st[tss::kAlphaArg2] = ta::kCurrent;
        auto& sp = samplerStates[s];
        sp.fill(0);
        sp[samp::kAddressU] = address::kWrap;
        sp[samp::kAddressV] = address::kWrap;
        sp[samp::kMagFilter] = filter::kPoint;
        sp[samp::kMinFilter] = filter::kPoint;
        sp[samp::kMipFilter] = filter::kNone;
        textureTransforms[s] = Matrix{};
        // Gives up this state's share of the texture, which is freed here if nobody else holds it.
        textures[s].reset();
    }
    world = view = projection = Matrix{};
    // LightEnable changes just the flag, so a light enabled before any SetLight shines with the
    // values stored here.
    lights.fill(Light{});
    lightEnabled.fill(false);
    material = Material{};
    viewport = Viewport{0, 0, std::uint32_t(targetWidth), std::uint32_t(targetHeight), 0, 1};
    scissor = Rect{0, 0, targetWidth, targetHeight};
    fvf = 0;
    program = program::kFixedFunction;
    for (auto& c : vertexConstants)
        c.fill(0);
    for (auto& c : pixelConstants)
        c.fill(0);
}

// Doubles as the bounds check for renderStates, which SetRenderState and GetRenderState index
// right after it. A number missing from this list is refused even if the array has room for it, so
// a new state must be added here before it can be set.
bool DeviceState::IsKnownRenderState(std::uint32_t s) {
    switch (s) {
    case rs::kZEnable:
    case rs::kFillMode:
    case rs::kShadeMode:
    case rs::kZWriteEnable:
    case rs::kAlphaTestEnable:
    case rs::kSrcBlend:
    case rs::kDestBlend:
    case rs::kCullMode:
    case rs::kZFunc:
    case rs::kAlphaRef:
    case rs::kAlphaFunc:
    case rs::kAlphaBlendEnable:
    case rs::kSpecularEnable:
    case rs::kTextureFactor:
    case rs::kClipping:
    case rs::kLighting:
    case rs::kAmbient:
    case rs::kScissorTestEnable:
    case rs::kAntialiasedLineEnable:
    case rs::kSeparateAlphaBlendEnable:
    case rs::kSrcBlendAlpha:
    case rs::kDestBlendAlpha:
        return true;
    default:
        return false;
    }
}

// The range test relies on the colour and alpha operations and arguments being numbered in one
// run; the transform flags lie outside it and are tested on their own.
bool DeviceState::IsKnownStageState(std::uint32_t t) {
    return (t >= tss::kColorOp && t <= tss::kAlphaArg2) || t == tss::kTextureTransformFlags;
}

bool DeviceState::IsKnownSamplerState(std::uint32_t t) {
    return t == samp::kAddressU || t == samp::kAddressV || t == samp::kMagFilter || t == samp::kMinFilter ||
           t == samp::kMipFilter;
}

Result DeviceState::SetRenderState(std::uint32_t state, std::uint32_t value) {
    if (!IsKnownRenderState(state)) return result::kInvalidCall;
    renderStates[state] = value;
    return result::kOk;
}

Result DeviceState::GetRenderState(std::uint32_t state, std::uint32_t& value) const {
    if (!IsKnownRenderState(state)) return result::kInvalidCall;
    value = renderStates[state];
    return result::kOk;
}

Result DeviceState::SetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) {
    // The stage is tested before it is used as an index. It is unsigned, so a negative number from
    // a caller arrives as a huge one and fails here too.
    if (stage >= kMaxTextureStages || !IsKnownStageState(type)) return result::kInvalidCall;
    stageStates[stage][type] = value;
    return result::kOk;
}

Result DeviceState::GetTextureStageState(std::uint32_t stage, std::uint32_t type,
                                         std::uint32_t& value) const {
    if (stage >= kMaxTextureStages || !IsKnownStageState(type)) return result::kInvalidCall;
    value = stageStates[stage][type];
    return result::kOk;
}

Result DeviceState::SetSamplerState(std::uint32_t sampler, std::uint32_t type, std::uint32_t value) {
    if (sampler >= kMaxTextureStages || !IsKnownSamplerState(type)) return result::kInvalidCall;
    samplerStates[sampler][type] = value;
    return result::kOk;
}

Result DeviceState::GetSamplerState(std::uint32_t sampler, std::uint32_t type, std::uint32_t& value) const {
    if (sampler >= kMaxTextureStages || !IsKnownSamplerState(type)) return result::kInvalidCall;
    value = samplerStates[sampler][type];
    return result::kOk;
}

namespace {
// Maps a transform number to the matrix that holds it, or null for an unknown number. SetTransform
// and GetTransform both use it, so they accept the same numbers. For example, kTexture0 + 2 gives
// textureTransforms[2].
Matrix* Slot(DeviceState& s, std::uint32_t type) {
    if (type == ts::kWorld) return &s.world;
    if (type == ts::kView) return &s.view;
    if (type == ts::kProjection) return &s.projection;
    if (type >= ts::kTexture0 && type < ts::kTexture0 + kMaxTextureStages)
        return &s.textureTransforms[type - ts::kTexture0];
    return nullptr;
}
} // namespace

Result DeviceState::SetTransform(std::uint32_t type, const Matrix& matrix) {
    Matrix* slot = Slot(*this, type);
    if (!slot) return result::kInvalidCall;
    *slot = matrix;
    return result::kOk;
}

Result DeviceState::GetTransform(std::uint32_t type, Matrix& matrix) const {
    // Slot takes a non-const state because SetTransform writes through its result. Here the result
    // is held as a pointer to const, so the cast changes nothing.
    const Matrix* slot = Slot(const_cast<DeviceState&>(*this), type);
    if (!slot) return result::kInvalidCall;
    matrix = *slot;
    return result::kOk;
}

Result DeviceState::SetLight(std::uint32_t index, const Light& l) {
    if (index >= kMaxLights) return result::kInvalidCall;
    if (l.type != light::kPoint && l.type != light::kSpot && l.type != light::kDirectional)
        return result::kInvalidCall;
    // About 1.84e19, the largest range whose square is still a finite float.
    const float maxRange = std::sqrt(std::numeric_limits<float>::max());
    // Written as a negated in-range test so that NaN, which fails both comparisons, is refused as
    // well.
    if (!(l.range >= 0 && l.range <= maxRange)) return result::kInvalidCall;
    // Spot and directional lights need a direction, and a zero vector cannot be normalised. A
    // point light may leave it zero.
    if (l.type != light::kPoint && l.direction == Vector3{}) return result::kInvalidCall;
    lights[index] = l;
    return result::kOk;
}

Result DeviceState::GetLight(std::uint32_t index, Light& l) const {
    if (index >= kMaxLights) return result::kInvalidCall;
    l = lights[index];
    return result::kOk;
}

Result DeviceState::LightEnable(std::uint32_t index, bool enable) {
    if (index >= kMaxLights) return result::kInvalidCall;
    lightEnabled[index] = enable;
    return result::kOk;
}

Result DeviceState::GetLightEnable(std::uint32_t index, bool& enable) const {
    if (index >= kMaxLights) return result::kInvalidCall;
    enable = lightEnabled[index];
    return result::kOk;
}

Result DeviceState::SetFVF(std::uint32_t f) {
    // A stride of 0 marks bits the device does not know. SetDefaults stores its 0 directly,
    // without this check.
    if (FvfStride(f) == 0) return result::kInvalidCall;
    fvf = f;
    return result::kOk;
}

Result DeviceState::SetProgram(std::uint32_t p) {
    if (p != program::kFixedFunction && p != program::kToon) return result::kInvalidCall;
    program = p;
    return result::kOk;
}

Result DeviceState::SetVertexConstants(std::uint32_t start, const float* data, std::uint32_t count) {
    // Comparing count with the room left after start avoids a sum that could wrap: start 1 with
    // count 0xFFFFFFFF would add up to 0 in 32 bits and seem to fit.
    if (!data || start > vertexConstants.size() || count > vertexConstants.size() - start)
        return result::kInvalidCall;
    // A constant is four floats, 16 bytes, so data must hold 4 * count floats. Constants outside
    // the range keep their values.
    for (std::uint32_t i = 0; i < count; ++i)
        std::memcpy(vertexConstants[start + i].data(), data + 4 * i, 16);
    return result::kOk;
}

Result DeviceState::SetPixelConstants(std::uint32_t start, const float* data, std::uint32_t count) {
    // A count of 0 passes and copies nothing, provided data is not null and start is no larger
    // than the array.
    if (!data || start > pixelConstants.size() || count > pixelConstants.size() - start)
        return result::kInvalidCall;
    for (std::uint32_t i = 0; i < count; ++i)
        std::memcpy(pixelConstants[start + i].data(), data + 4 * i, 16);
    return result::kOk;
}

bool DeviceState::ViewportFits(const Viewport& v, int targetWidth, int targetHeight) {
    // The sums are made in 64 bits because x = 0xFFFFFFFF plus width 1 would wrap to 0 in 32. A
    // NaN depth fails the comparisons, while an empty viewport passes.
    return std::uint64_t(v.x) + v.width <= std::uint64_t(targetWidth) &&
           std::uint64_t(v.y) + v.height <= std::uint64_t(targetHeight) && v.minZ >= 0 && v.maxZ <= 1 &&
           v.minZ <= v.maxZ;
}

Result CheckTextureRequest(const Device& device, std::uint32_t type, int width, int height,
                           int requestedLevels, std::uint32_t use, std::uint32_t fmt, std::uint32_t where,
                           int& levels) {
    // Sizes must be positive before the power-of-two test below, which would let 0 through.
    if (width <= 0 || height <= 0 || requestedLevels < 0 || where > pool::kScratch)
        return result::kInvalidCall;
    if (type == resource::kCubeTexture && width != height) return result::kInvalidCall;
    constexpr std::uint32_t kUsages = usage::kRenderTarget | usage::kDynamic | usage::kAutoGenMipMap;
    if (use & ~kUsages) return result::kInvalidCall;
    const bool memoryOnly = where == pool::kSystemMem || where == pool::kScratch;
    if ((use & usage::kRenderTarget) && where != pool::kDefault) return result::kInvalidCall;
    if ((use & usage::kDynamic) && where == pool::kManaged) return result::kInvalidCall;
    if ((use & usage::kAutoGenMipMap) && memoryOnly) return result::kInvalidCall;
    // Scratch textures skip the device's formats and size limits and need just a format with a
    // known pixel size. System memory textures still go through the device checks.
    if (where == pool::kScratch) {
        if (FormatBytesPerPixel(fmt) == 0) return result::kInvalidCall;
    } else {
        if (!device.CheckDeviceFormat(use, type, fmt)) return result::kInvalidCall;
        const Caps& caps = device.GetCaps();
        if (width > caps.maxTextureWidth || height > caps.maxTextureHeight) return result::kInvalidCall;
        // A power of two has a single bit set: 256 & 255 is 0, but 6 & 5 is 4.
        auto pow2 = [](int v) { return (v & (v - 1)) == 0; };
        if (caps.pow2TexturesOnly && (!pow2(width) || !pow2(height))) return result::kInvalidCall;
        if (caps.squareTexturesOnly && width != height) return result::kInvalidCall;
    }
    const int full = FullMipChainLevels(width, height);
    // With generated mipmaps the caller may ask for 0 or 1 levels and gets 1. Otherwise 0 means
    // the full chain: 256 x 64 has 9 levels, so 0 gives 9 and 10 is refused.
    if (use & usage::kAutoGenMipMap) {
        if (requestedLevels > 1) return result::kInvalidCall;
        levels = 1;
    } else {
        if (requestedLevels > full) return result::kInvalidCall;
        levels = requestedLevels == 0 ? full : requestedLevels;
    }
    return result::kOk;
}

} // namespace port::gfx
