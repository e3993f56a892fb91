#pragma once

// Textures: the engine's drawable images. Every texture is an asset, shared and
// found by name in the asset manager's cache, and is what the renderer binds
// (TTextureHandle). Kinds: surface textures own their pixels (an image file or a
// blank of a given size), proxies draw a rectangle of a surface texture (an atlas
// entry), the null texture is the one placeholder without pixels. Animated
// textures live in animatedtexture.h.

#include "engine/graphics/texturehandle.h"
#include "engine/platform/asset.h"
#include "engine/platform/color.h"
#include "engine/platform/matrix.h"
#include "engine/platform/rect.h"
#include "engine/platform/tstring.h"
#include "engine/platform/vector.h"

#include <cstdint>
#include <memory>

namespace ZB50 {

class TAssetManager;
class TTextureData;

// TDrawSpec::flags bits.
enum TDrawFlags : std::int32_t {
    kDrawFlipH = 0x01,
    kDrawFlipV = 0x02,
    kDrawSourceRect = 0x04,  // source holds the rectangle to draw
    kDrawOrigin = 0x08,      // origin holds the hot spot
    kDrawFlipInPlace = 0x10, // flips mirror the quad within its own rectangle
    kDrawRotated = 0x20,     // the source is stored rotated by a quarter turn
};

// Leaves the effect's own blend mode.
inline constexpr std::int32_t kDrawKeepBlend = -1;

// How a texture draws one quad; sprites keep one each.
struct TDrawSpec {
    TMat3 matrix;                         // translation in the third row
    TVec2 origin;                         // hot spot, with kDrawOrigin
    TColor color{1.0f, 1.0f, 1.0f, 1.0f}; // red, green and blue are used
    float alpha = 1.0f;
    TRect source; // image pixels, with kDrawSourceRect
    std::int32_t flags = 0;
    std::int32_t blendMode = kDrawKeepBlend;
};

// A new spec: identity matrix scaled by scale and placed at (x, y), origin
// (0, 0), white, the alpha, no source rectangle, the flags, blend mode -1.
TDrawSpec MakeDrawSpec(float x, float y, float alpha, float scale, std::int32_t flags);
// A child's spec under its parent: own matrix x parent matrix, alphas
// multiplied, flip bits combined by XOR, the parent's blend mode when the
// child's is -1; everything else the child's.
TDrawSpec ComposeDrawSpec(const TDrawSpec& own, const TDrawSpec& parent);

// Kinds of TTexture::Create / TSurfaceTexture::CreateBlank.
enum TBlankKind : int {
    kBlankPlain = 0,
    kBlankRenderTarget = 1,
    kBlankDynamic = 2,
    kBlankSlow = 3,
    kBlankKeepSurface = 4,
    kBlankKeepSurfaceDynamic = 5,
};

class TTexture;
using TTexturePtr = std::shared_ptr<TTexture>;

class TTexture : public TAsset, public TTextureHandle {
public:
    static TClassId GetClassId();
    const char* GetClassName() const override { return "TTexture"; }
    bool IsKindOf(TClassId id) const override { return id == GetClassId() || TAsset::IsKindOf(id); }

    // The cached asset of the name, else a surface texture got by name (loaded in
    // the background). Empty when no image file is found.
    static TTexturePtr Get(const TString& name);
    // A surface texture whose alpha comes from the mask's red channel.
    static TTexturePtr Get(const TString& name, const TString& maskName);
    // A blank surface texture, cached and cleared.
    static TTexturePtr Create(int width, int height, bool alpha, int kind);
    // Every flip mirrors within the quad's own rectangle from now on (false
    // puts the default back, for tests).
    static void SetNoFlipCenter(bool on = true);
    static bool IsNoFlipCenter();
    // Forgets the "softwaretextureculling" value read at the first draw, so the
    // next draw reads it again (tests change settings within one process).
    static void ForgetDrawSettings();

    // Renderer side: the loaded state is the asset's.
    bool IsLoaded() const override { return GetLoadState() != kAssetNotLoaded; }
    void Load() override { RequestLoad(true); }

    virtual void Draw(const TDrawSpec& spec) = 0;
    // Inside the renderer's 2D block only: a fresh spec at (x, y), rotated by angle.
    virtual void DrawSprite(float x, float y, float alpha, float scale, float angle, std::int32_t flags);
    // Copies the source rectangle (the whole image when null) to (x, y) of target.
    virtual void CopyTo(int x, int y, const TRect* source, TTexture* target) = 0;
    // Lock (TTextureHandle): modes kLockWritePart, kLockRead, kLockWriteAll;
    // pixels are 0xAARRGGBB words, pitch in pixels.
    virtual bool IsLocked() const { return false; }
    virtual TString GetName() const = 0;
    virtual bool HasAlpha() = 0;
    // Clears the image to 0 (transparent black).
    virtual void Fill() = 0;
    // Writes a .jpg or .png file; quality 0..1 is used by JPEG only.
    virtual bool Save(const TString& fileName, float quality) = 0;
    // The quad's four corners (and, when texCoords is given, the texture
    // coordinates of its top-left and bottom-right) for the draw spec.
    virtual void GetQuadCorners(const TDrawSpec& spec, TVec2 corners[4], TVec2* texCoords = nullptr);
    virtual bool IsRotated() const { return false; }
    virtual bool IsNoRotate() const { return false; }
};

class TSurfaceTexture : public TTexture {
public:
    // Use the getters; public for make_shared.
    TSurfaceTexture();
    ~TSurfaceTexture() override;

    static TClassId GetClassId();
    const char* GetClassName() const override { return "TSurfaceTexture"; }
    bool IsKindOf(TClassId id) const override { return id == GetClassId() || TTexture::IsKindOf(id); }

    // Empty when the name resolves to no image file, or when the name is cached
    // as another kind. Unless the options say "noqueue" a load is requested
    // (waited for with atOnce; a failed wait gives empty).
    static std::shared_ptr<TSurfaceTexture> GetOrLoad(const TString& name, bool atOnce);
    // Cached under name + "?mask=" + maskName; loads on first use (or now with atOnce).
    static std::shared_ptr<TSurfaceTexture> GetWithMask(const TString& name, const TString& maskName,
                                                        bool atOnce);
    // A texture of the size (kinds: TBlankKind); cached under TextureCacheKey
    // unless doNotCache. Empty when the device storage cannot be made.
    static std::shared_ptr<TSurfaceTexture> CreateBlank(int width, int height, bool alpha, int kind,
                                                        bool doNotCache, bool clear);

    // Loads now: through the loader, or on this thread without an asset manager.
    void Load() override;
    // The image file the next load reads: a blank that stands in for a file
    // not there yet takes the file's pixels once a load finds it.
    void SetFileName(const TString& name);

    // Asset side.
    void OnDeviceLost() override;
    void OnDeviceRestore() override;
    bool Process() override;

    void Draw(const TDrawSpec& spec) override;
    void CopyTo(int x, int y, const TRect* source, TTexture* target) override;
    bool Lock(std::uint32_t*& pixels, int& pitch, int mode) override;
    void Unlock() override;
    bool IsLocked() const override;
    int GetWidth() override;
    int GetHeight() override;
    TString GetName() const override;
    bool IsSlow() const override;
    bool IsRenderTarget() const override;
    bool HasAlpha() override;
    void Fill() override;
    bool Save(const TString& fileName, float quality) override;
    bool IsNoRotate() const override;
    bool GetTexCoordRect(TTexCoordRect& rect) override;

    // The allocated device size; (0, 0) without storage.
    virtual void GetTextureSize(int& width, int& height);
    // Called after each successful load or creation.
    virtual void OnLoaded() {}

    // Renderer side.
    bool IsSurface() const override { return true; }
    std::shared_ptr<port::gfx::Texture> GetDeviceTexture() override;
    int GetAllocatedWidth() override;
    int GetAllocatedHeight() override;

    TTextureData* GetData() const { return mData.get(); }
    // Sets or clears the padded flag and the texture-coordinate extents.
    void UpdateTexCoordScale();

private:
    // Loads at once when the asset was never loaded.
    void EnsureLoaded();

    std::unique_ptr<TTextureData> mData;
};

class TProxyTexture : public TTexture {
public:
    TProxyTexture() = default;

    static TClassId GetClassId();
    const char* GetClassName() const override { return "TProxyTexture"; }
    bool IsKindOf(TClassId id) const override { return id == GetClassId() || TTexture::IsKindOf(id); }

    // A proxy of rect (source pixels) of source, cached under name; rotated: the
    // rectangle holds the image turned by a quarter. Empty without a source.
    static TTexturePtr Create(const TString& name, const std::shared_ptr<TSurfaceTexture>& source,
                              const TRect& rect, bool rotated);
    const std::shared_ptr<TSurfaceTexture>& GetSource() const { return mSource; }
    const TRect& GetRect() const { return mRect; }

    void Draw(const TDrawSpec& spec) override;
    void CopyTo(int, int, const TRect*, TTexture*) override {}
    bool Lock(std::uint32_t*&, int&, int) override { return false; }
    void Unlock() override {}
    int GetWidth() override;
    int GetHeight() override;
    TString GetName() const override { return mName; }
    bool IsSlow() const override;
    bool IsRenderTarget() const override;
    bool HasAlpha() override;
    void Fill() override {}
    bool Save(const TString&, float) override { return false; }
    void GetQuadCorners(const TDrawSpec& spec, TVec2 corners[4], TVec2* texCoords = nullptr) override;
    bool IsRotated() const override { return mRotated; }
    bool IsNoRotate() const override { return mNoRotate; }
    bool GetTexCoordRect(TTexCoordRect& rect) override;

    virtual void GetTextureSize(int& width, int& height) { width = height = 0; }
    virtual void OnLoaded() {}

    // Renderer side.
    bool IsProxy() const override { return true; }
    TTextureRef GetProxyTarget() override { return mSource; }

private:
    std::shared_ptr<TSurfaceTexture> mSource;
    TTexCoordRect mTexRect;
    TRect mRect;
    bool mRotated = false;
    bool mNoRotate = false;
    TString mName;
};

// The one texture without pixels: every operation does nothing. It is also the
// renderer's "no texture recorded" value (PlaceholderTexture).
class TNullTexture : public TTexture {
public:
    static TClassId GetClassId();
    const char* GetClassName() const override { return "TNullTexture"; }
    bool IsKindOf(TClassId id) const override { return id == GetClassId() || TTexture::IsKindOf(id); }

    static const std::shared_ptr<TNullTexture>& Create();

    bool IsLoaded() const override { return true; }
    void Load() override {}
    void Draw(const TDrawSpec&) override {}
    void CopyTo(int, int, const TRect*, TTexture*) override {}
    bool Lock(std::uint32_t*&, int&, int) override { return false; }
    void Unlock() override {}
    int GetWidth() override { return 0; }
    int GetHeight() override { return 0; }
    TString GetName() const override { return TString(); }
    bool IsSlow() const override { return false; }
    bool IsRenderTarget() const override { return false; }
    bool HasAlpha() override { return false; }
    void Fill() override {}
    bool Save(const TString&, float) override { return false; }
    bool IsNoRotate() const override { return true; }
    bool GetTexCoordRect(TTexCoordRect&) override { return false; }
};

// Lets the asset manager make textures for image files it finds by name
// (".jpg", ".png", ".jp2" assets become surface textures).
void RegisterTextureCreators(TAssetManager& manager);

// The cache key of a blank texture: its full address in hex plus ":tex:r".
TString TextureCacheKey(const TTexture* texture);

} // namespace ZB50
