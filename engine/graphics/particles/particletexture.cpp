/*
 * Finds the textures that particle scripts name and gives the renderer one way to reach their size
 * and frames. Lookups and loads pass through UsableTexture, which turns assets of another kind and
 * failed loads into an empty pointer, so the search simply moves on to its next place. The frame
 * functions go through WithFrames, which hides whether the frames come from a TAnimatedTexture or
 * from a texture that implements TParticleFrameSource itself.
 */
#include "engine/graphics/particles/particletexture.h"

#include "engine/graphics/animatedtexture.h"
#include "engine/graphics/texture.h"
#include "engine/platform/assetmanager.h"

namespace ZB50 {

namespace {

// A texture asset that is loaded (at once when it was not) and did not fail.
TParticleTexturePtr UsableTexture(const TAssetPtr& asset) {
    // The kind is checked before the load state, so an asset that is no texture is not loaded
    // here; the check also justifies the static cast below.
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

// The animated texture's frames as the particle renderer asks for them.
class TAnimatedFrames : public TParticleFrameSource {
public:
    explicit TAnimatedFrames(TAnimatedTexture& texture) : mTexture(texture) {}
    void SetParticleFrame(std::int32_t frame) override {
        // With 4 frames, 0 to 3 are selected; -1 and 4 leave the current frame as it is.
        if (frame >= 0 && frame < mTexture.GetFrameCount()) mTexture.SetFrame(frame);
    }
    TPoint GetParticleFrameOffset(std::int32_t frame) override { return mTexture.GetFrameOrigin(frame); }
    TRect GetParticleFrameRect(std::int32_t frame) override { return mTexture.GetFrameRect(frame); }

private:
    // Not owned: the adapter lives only inside WithFrames, while the caller's pointer keeps the
    // texture alive.
    TAnimatedTexture& mTexture;
};

// Runs the step on the texture's frames; false when it has none to select.
template <class Step> bool WithFrames(const TParticleTexturePtr& texture, Step step) {
    if (texture == nullptr || !texture->IsAnimated()) return false;
    if (texture->IsKindOf(TAnimatedTexture::GetClassId())) {
        TAnimatedFrames frames(static_cast<TAnimatedTexture&>(*texture));
        step(frames);
        return true;
    }
    // TParticleFrameSource is no base of TTexture, so only a dynamic cast can find it on the
    // actual object.
    auto* frames = dynamic_cast<TParticleFrameSource*>(texture.get());
    if (frames != nullptr) step(*frames);
    return frames != nullptr;
}

} // namespace

TParticleTexturePtr FindParticleTexture(const TString& name, const TString& folder) {
    TAssetManager* manager = GetAssetManager();
    if (manager == nullptr || name.IsEmpty()) return {};
    // Plain joining: folder "fx/" and name "smoke" give "fx/smoke", so the folder must bring its
    // own separator.
    const TString inFolder = folder + name;
    if (TParticleTexturePtr texture = UsableTexture(manager->Find(name))) return texture;
    // Both cache lookups come before any load by name, so a cached folder texture wins over an
    // uncached one under the bare name. An empty folder would only repeat the lookup above.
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
    // A size of 1 x 1 lets callers divide by it even without a texture.
    if (texture == nullptr) return TVec2(1.0f, 1.0f);
    return TVec2(static_cast<float>(texture->GetWidth()), static_cast<float>(texture->GetHeight()));
}

bool IsAnimatedParticleTexture(const TParticleTexturePtr& texture) {
    // The empty step does nothing; only the answer whether frames exist counts.
    return WithFrames(texture, [](TParticleFrameSource&) {});
}

void SetParticleTextureFrame(const TParticleTexturePtr& texture, std::int32_t frame) {
    WithFrames(texture, [frame](TParticleFrameSource& frames) { frames.SetParticleFrame(frame); });
}

TPoint ParticleFrameOffset(const TParticleTexturePtr& texture, std::int32_t frame) {
    // Stays default-constructed when the texture has no frames to ask.
    TPoint offset;
    WithFrames(texture, [&](TParticleFrameSource& frames) { offset = frames.GetParticleFrameOffset(frame); });
    return offset;
}

TRect ParticleFrameRect(const TParticleTexturePtr& texture, std::int32_t frame) {
    TRect rect;
    WithFrames(texture, [&](TParticleFrameSource& frames) { rect = frames.GetParticleFrameRect(frame); });
    return rect;
}

} // namespace ZB50
