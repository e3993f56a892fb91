#pragma once

// A texture made of frames cut from one sheet image, with named timelines that
// say which frame shows when. Each frame is a proxy of the sheet named
// "<animation>[<index>]", or the texture an atlas made under that name.
// Drawing draws the current frame at its registration point, through its
// transform and with its alpha.

#include "engine/graphics/animatedtexturedata.h"
#include "engine/graphics/texture.h"

#include <cstdint>
#include <memory>

namespace ZB50 {

class TAssetManager;
class TAnimatedTexture;
using TAnimatedTexturePtr = std::shared_ptr<TAnimatedTexture>;

class TAnimatedTexture : public TTexture {
public:
    // Use Get or Create; public for make_shared.
    TAnimatedTexture() = default;

    static TClassId GetClassId();
    const char* GetClassName() const override { return "TAnimatedTexture"; }
    bool IsKindOf(TClassId id) const override { return id == GetClassId() || TTexture::IsKindOf(id); }

    // The animation file for a name: the bare name lower-cased with ".xml"
    // unless it has it; empty when that file does not exist.
    static TString ResolveAnimationFile(const TString& name);
    // The cached texture of the name, else a new one. Empty without an XML
    // file, or when a "mask=" option names no image file.
    static TAnimatedTexturePtr Get(const TString& name, bool atOnce);
    // Caches a new texture under the name and, unless "proxyload" is among
    // the options, asks for its load. Options: "keepsurface", "norotate",
    // "proxyload", "image=<sheet image>".
    static TAnimatedTexturePtr Create(const TString& name, bool atOnce);

    // Reads the animation file, loads the sheet and makes the frame proxies.
    bool Process() override;

    void Draw(const TDrawSpec& spec) override;
    // A fresh spec at (x, y), rotated by angle; drawn wherever it is called.
    void DrawSprite(float x, float y, float alpha, float scale, float angle, std::int32_t flags) override;
    void CopyTo(int x, int y, const TRect* source, TTexture* target) override;
    bool Lock(std::uint32_t*& pixels, int& pitch, int mode) override;
    void Unlock() override;
    bool IsLocked() const override { return false; }
    int GetWidth() override;
    int GetHeight() override;
    TString GetName() const override { return mData.fullName; }
    bool IsSlow() const override;
    bool IsRenderTarget() const override;
    bool HasAlpha() override;
    void Fill() override;
    bool Save(const TString& fileName, float quality) override;
    bool IsRotated() const override;
    bool IsNoRotate() const override { return mData.noRotate; }
    bool GetTexCoordRect(TTexCoordRect&) override { return false; }

    // Renderer side: the current frame's texture is what gets bound.
    bool IsAnimated() const override { return true; }
    TTextureRef GetCurrentFrame() override { return GetCurrentFrameTexture(); }

    // -1 (nothing drawn) or a frame index; anything else is ignored.
    void SetFrame(int32_t index);
    int32_t GetCurrentFrameIndex() const { return mData.currentFrame; }
    int32_t GetFrameCount();
    // (x, y, x + w, y + h) of a frame in the sheet; all 0 outside the frames.
    TRect GetFrameRect(int32_t index);
    // A frame's registration point; (0, 0) outside the frames.
    TPoint GetFrameOrigin(int32_t index);
    TTexturePtr GetCurrentFrameTexture() const;
    // The timeline of that name, or empty.
    TKeyFramedAnimationPtr GetAnimation(const TString& timeline);
    // For a texture loaded with "proxyload": takes the frames an atlas cached
    // under "<name without options>[<index>]" (empty where absent).
    void FindFrameProxies();
    // An asset the frames depend on (an atlas page), loaded with this texture.
    void SetCompanion(const TAssetPtr& companion) { mData.companion = companion; }

    TAnimatedTextureData& GetData() { return mData; }
    const std::shared_ptr<TSurfaceTexture>& GetSheet() const { return mData.sheet; }

private:
    // Loads at once when the texture was never loaded.
    void EnsureLoaded();
    bool LoadSheet();
    void MakeFrameProxies();
    // The current frame's record, or null.
    const TAnimationFrame* CurrentFrame() const;

    TAnimatedTextureData mData;
    // Sheet image from the "image=" option, kept apart from the record's
    // image name, which a load rewrites.
    TString mGivenImage;
    bool mProxyLoad = false;
    // The frames came from textures already cached (an atlas made them).
    bool mFramesFromCache = false;
};

// Lets the asset manager make animated textures for the animation files it
// finds by name (".xml" and ".anm").
void RegisterAnimatedTextureCreators(TAssetManager& manager);

} // namespace ZB50
