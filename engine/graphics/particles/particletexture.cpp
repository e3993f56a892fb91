#include "engine/graphics/particles/particletexture.h"

namespace ZB50 {

// Until the texture classes exist, no name finds a texture.
TParticleTexturePtr FindParticleTexture(const TString&, const TString&) {
    return {};
}

TTextureRef ParticleTextureHandle(const TParticleTexturePtr&) {
    return {};
}

TVec2 ParticleTextureSize(const TParticleTexturePtr&) {
    return TVec2(1.0f, 1.0f);
}

bool IsAnimatedParticleTexture(const TParticleTexturePtr&) {
    return false;
}

void SetParticleTextureFrame(const TParticleTexturePtr&, std::int32_t) {}

TPoint ParticleFrameOffset(const TParticleTexturePtr&, std::int32_t) {
    return {};
}

TRect ParticleFrameRect(const TParticleTexturePtr&, std::int32_t) {
    return {};
}

} // namespace ZB50
