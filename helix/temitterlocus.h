#pragma once

// The two particle functions through which an FX script sees its sprite on
// screen: "dLocus", the sprite's position, and "dUp", its up direction. Each
// pushes one value of two floats; the sprite writes the value on every draw.

#include "engine/graphics/particles/particlenodes.h"
#include "engine/platform/vector.h"

#include <cstdint>

// Where an FX sprite's script emits until the sprite is first drawn.
inline constexpr float kDefaultLocusX = 400.0f;
inline constexpr float kDefaultLocusY = 300.0f;

class TEmitterLocus : public ZB50::TParticleNode<TEmitterLocus> {
public:
    static constexpr const char* kClassName = "TEmitterLocus";

    std::uint8_t ResultWidth(std::uint8_t argumentCount, const std::uint8_t* argumentWidths) const override;
    bool Execute(ZB50::ParticleContext& context, ZB50::ParamStack& stack) override;

    ZB50::TVec2 value{kDefaultLocusX, kDefaultLocusY};
};

class TEmitterUp : public ZB50::TParticleNode<TEmitterUp> {
public:
    static constexpr const char* kClassName = "TEmitterUp";

    std::uint8_t ResultWidth(std::uint8_t argumentCount, const std::uint8_t* argumentWidths) const override;
    bool Execute(ZB50::ParticleContext& context, ZB50::ParamStack& stack) override;

    // Screen y grows downwards: up is negative y.
    ZB50::TVec2 value{0.0f, -1.0f};
};
