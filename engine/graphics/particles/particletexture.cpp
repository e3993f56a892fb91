#include "engine/graphics/particles/particletexture.h"

#include "engine/graphics/texture.h"
#include "engine/platform/assetmanager.h"

namespace ZB50 {

namespace {

// A texture asset that is loaded (at once when it was not) and did not fail.
TParticleTexturePtr UsableTexture(const TAssetPtr& asset) {
    if (asset == nullptr || !asset->IsKindOf(TTexture::GetClassId())) return {};
    if (asset->GetLoadState() == kAssetNotLoaded) asset->Load();
    if (asset->GetLoadState() == kAssetFailed) return {};
    return std::static_pointer_cast<TTexture>(asset);
}

// The asset manager makes the kinds registered with it; image files are the surface textures'.
TParticleTexturePtr LoadTexture(TAssetManager& manager, const TString& name) {
    if (TParticleTexturePtr texture = UsableTexture(manager.LoadAsset(name, false, true))) return texture;
    return UsableTexture(TSurfaceTexture::GetOrLoad(name, true));
}

TParticleFrameSource* Frames(const TParticleTexturePtr& texture) {
    return texture != nullptr && texture->IsAnimated() ? dynamic_cast<TParticleFrameSource*>(texture.get())
                                                       : nullptr;
}

} // namespace

TParticleTexturePtr FindParticleTexture(const TString& name, const TString& folder) {
    TAssetManager* manager = GetAssetManager();
    if (manager == nullptr || name.IsEmpty()) return {};
    const TString inFolder = folder + name;
    if (TParticleTexturePtr texture = UsableTexture(manager->Find(name))) return texture;
    if (!folder.IsEmpty())
        if (TParticleTexturePtr texture = UsableTexture(manager->Find(inFolder))) return texture;
    if (TParticleTexturePtr texture = LoadTexture(*manager, name)) return texture;
    if (!folder.IsEmpty()) return LoadTexture(*manager, inFolder);
    return {};
}

TTextureRef ParticleTextureHandle(const TParticleTexturePtr& texture) {
    return texture;
}

TVec2 ParticleTextureSize(const TParticleTexturePtr& texture) {
    if (texture == nullptr) return TVec2(1.0f, 1.0f);
    return TVec2(static_cast<float>(texture->GetWidth()), static_cast<float>(texture->GetHeight()));
}

bool IsAnimatedParticleTexture(const TParticleTexturePtr& texture) {
    return Frames(texture) != nullptr;
}

void SetParticleTextureFrame(const TParticleTexturePtr& texture, std::int32_t frame) {
    if (TParticleFrameSource* frames = Frames(texture)) frames->SetParticleFrame(frame);
}

TPoint ParticleFrameOffset(const TParticleTexturePtr& texture, std::int32_t frame) {
    TParticleFrameSource* frames = Frames(texture);
    return frames != nullptr ? frames->GetParticleFrameOffset(frame) : TPoint();
}

TRect ParticleFrameRect(const TParticleTexturePtr& texture, std::int32_t frame) {
    TParticleFrameSource* frames = Frames(texture);
    return frames != nullptr ? frames->GetParticleFrameRect(frame) : TRect();
}

} // namespace ZB50
