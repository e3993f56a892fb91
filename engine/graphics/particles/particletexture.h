#pragma once

// What the particle code needs of textures: finding a script's texture by
// name, and the size, frames and device handle of the texture the 2D
// renderer draws with.

#include "engine/graphics/texturehandle.h"
#include "engine/platform/rect.h"
#include "engine/platform/tstring.h"
#include "engine/platform/vector.h"

#include <memory>

namespace ZB50 {

class TTexture;
using TParticleTexturePtr = std::shared_ptr<TTexture>;

// The frames of an animated texture as the particle renderer draws them. An animated texture
// kind offers it alongside its TTexture side.
class TParticleFrameSource {
public:
    virtual ~TParticleFrameSource() = default;
    // Selects a frame; ignored when out of range.
    virtual void SetParticleFrame(std::int32_t frame) = 0;
    // A frame's anchor offset; (0, 0) when out of range.
    virtual TPoint GetParticleFrameOffset(std::int32_t frame) = 0;
    // A frame's rectangle in the frame sheet; all 0 when out of range.
    virtual TRect GetParticleFrameRect(std::int32_t frame) = 0;
};

// The script's texture: the asset cache under the name, then under folder + name, then the name
// loaded, then folder + name loaded. An asset not yet loaded is loaded at once and counts only when
// that did not fail. Empty when none is a texture.
TParticleTexturePtr FindParticleTexture(const TString& name, const TString& folder);

// The handle the renderer's basic effect binds.
TTextureRef ParticleTextureHandle(const TParticleTexturePtr& texture);
// Width and height in pixels, as floats.
TVec2 ParticleTextureSize(const TParticleTexturePtr& texture);

// True for an animated texture whose frames the renderer can select.
bool IsAnimatedParticleTexture(const TParticleTexturePtr& texture);
// Selects a frame; ignored when out of range.
void SetParticleTextureFrame(const TParticleTexturePtr& texture, std::int32_t frame);
// A frame's anchor offset and its rectangle in the frame sheet (all 0 when out of range).
TPoint ParticleFrameOffset(const TParticleTexturePtr& texture, std::int32_t frame);
TRect ParticleFrameRect(const TParticleTexturePtr& texture, std::int32_t frame);

} // namespace ZB50
