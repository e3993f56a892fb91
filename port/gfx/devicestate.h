#pragma once
// Everything a device remembers between calls, with the checks and defaults both
// device implementations share. Not part of the engine-facing interface.

#include "port/gfx/device.h"

#include <array>
#include <cstdint>
#include <memory>

namespace port::gfx {

struct DeviceState {
    std::array<std::uint32_t, rs::kCount> renderStates{};
    std::array<std::array<std::uint32_t, tss::kCount>, kMaxTextureStages> stageStates{};
    std::array<std::array<std::uint32_t, samp::kCount>, kMaxTextureStages> samplerStates{};
    Matrix world, view, projection;
    std::array<Matrix, kMaxTextureStages> textureTransforms;
    std::array<Light, kMaxLights> lights;
    std::array<bool, kMaxLights> lightEnabled{};
    Material material;
    Viewport viewport;
    Rect scissor;
    std::uint32_t fvf = 0;
    std::uint32_t program = program::kFixedFunction;
    std::array<std::array<float, 4>, program::kVertexConstantCount> vertexConstants{};
    std::array<std::array<float, 4>, program::kPixelConstantCount> pixelConstants{};
    std::array<std::shared_ptr<BaseTexture>, kMaxTextureStages> textures;

    // The device's defaults for a target of that size (what Reset restores).
    void SetDefaults(int targetWidth, int targetHeight);

    static bool IsKnownRenderState(std::uint32_t state);
    static bool IsKnownStageState(std::uint32_t type);
    static bool IsKnownSamplerState(std::uint32_t type);

    Result SetRenderState(std::uint32_t state, std::uint32_t value);
    Result GetRenderState(std::uint32_t state, std::uint32_t& value) const;
    Result SetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t value);
    Result GetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t& value) const;
    Result SetSamplerState(std::uint32_t sampler, std::uint32_t type, std::uint32_t value);
    Result GetSamplerState(std::uint32_t sampler, std::uint32_t type, std::uint32_t& value) const;
    Result SetTransform(std::uint32_t type, const Matrix& matrix);
    Result GetTransform(std::uint32_t type, Matrix& matrix) const;
    Result SetLight(std::uint32_t index, const Light& light);
    Result GetLight(std::uint32_t index, Light& light) const;
    Result LightEnable(std::uint32_t index, bool enable);
    Result GetLightEnable(std::uint32_t index, bool& enable) const;
    Result SetFVF(std::uint32_t fvf);
    Result SetProgram(std::uint32_t program);
    Result SetVertexConstants(std::uint32_t start, const float* data, std::uint32_t count);
    Result SetPixelConstants(std::uint32_t start, const float* data, std::uint32_t count);

    static bool ViewportFits(const Viewport& viewport, int targetWidth, int targetHeight);
};

// Checks a texture request (type resource::kTexture or kCubeTexture, width = height
// for cubes) against the device's formats and capabilities; on success levels holds
// the number of levels the texture keeps.
Result CheckTextureRequest(const Device& device, std::uint32_t type, int width, int height,
                           int requestedLevels, std::uint32_t usage, std::uint32_t format, std::uint32_t pool,
                           int& levels);

} // namespace port::gfx
