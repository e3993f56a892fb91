#pragma once

// What a particle system draws through. A renderer decides which members a
// particle has for drawing (its init string allocates them, before the effect
// script's own), gives their defaults for new particles, takes options and a
// texture from the script and draws the live particles.

#include "engine/platform/tstring.h"
#include "engine/platform/vector.h"

#include <cstdint>
#include <memory>

namespace ZB50 {

class TParticleCollection;
class TTexture;

class TParticleRenderer {
public:
    virtual ~TParticleRenderer() = default;
    // Draws the collection's live particles; a capacity of 0 draws nothing.
    virtual void Render(const TVec3& origin, float alphaFactor, const TParticleCollection& particles,
                        std::int32_t capacity) = 0;
    virtual void SetTexture(const std::shared_ptr<TTexture>& texture) = 0;
    // values holds at least four floats (the script passes one to four; the rest are 0).
    virtual void SetOption(const TString& name, const float* values) = 0;
    // The members' default values, in member order.
    virtual const float* GetDefaults() const = 0;
    virtual std::int32_t GetDefaultCount() const = 0;
    // Lua text that allocates the renderer's members.
    virtual TString GetInitString() const = 0;
};

} // namespace ZB50
