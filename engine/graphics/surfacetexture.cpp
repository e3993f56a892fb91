/*
 * Finds, creates, loads, draws, copies, locks and saves textures whose pixels and device objects
 * live in mData. A file texture can be handed out before its image is read; methods that need the
 * image call EnsureLoaded, which goes through StartLoad to the loader or straight to Process.
 * Blank textures skip that path and are marked loaded on creation. A successful Lock keeps the
 * renderer's mutex until Unlock, so the two calls must be paired.
 */
#include "engine/graphics/imagefile.h"
#include "engine/graphics/jpegcodec.h"
#include "engine/graphics/pngcodec.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/texture.h"
#include "engine/graphics/texturedata.h"
#include "engine/platform/assetmanager.h"
#include "engine/platform/log.h"
#include "engine/platform/settings.h"
#include "engine/platform/threadnumber.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace ZB50 {

namespace {

constexpr const char* kNoQueueOption = "noqueue";
constexpr const char* kMaskKeyJoin = "?mask=";

// Read at the first draw and kept for the process.
std::atomic<int> gSoftwareCulling{-1};

// The stored value is -1 until the setting has been read, then 0 or 1. ForgetDrawSettings puts -1
// back, so the next draw reads the setting again.
bool SoftwareCulling() {
    int v = gSoftwareCulling.load();
    if (v < 0) {
        v = GetSettingBool("softwaretextureculling") ? 1 : 0;
        gSoftwareCulling.store(v);
    }
    return v != 0;
}

// Asks for the renderer only when its data exists; otherwise callers get null and skip the work
// that needs it.
TRenderer* ExistingRenderer() {
    return TRendererData::GetInstance() != nullptr ? TRenderer::GetInstance() : nullptr;
}

// Null when there is no renderer data, in which case Lock and Unlock work without a mutex.
TMutex* RendererMutex() {
    TRendererData* data = TRendererData::GetInstance();
    return data ? &data->GetMutex() : nullptr;
}

// Loads the asset through the loader (waiting with now), or on this thread when
// there is no asset manager to queue it with.
void StartLoad(TSurfaceTexture& texture, bool now) {
    // The loader path also needs a texture owned by a shared_ptr; one that is not is processed
    // directly.
    if (GetAssetManager() != nullptr && !texture.weak_from_this().expired()) {
        texture.RequestLoad(now);
        return;
    }
    // Without a queue and without now, nothing happens here. A texture still in the not-loaded
    // state is then read by EnsureLoaded at its first use.
    if (now) texture.SetLoadState(texture.Process() ? kAssetLoaded : kAssetFailed);
}

} // namespace

void RegisterTextureCreators(TAssetManager& manager) {
    const TAssetCreator creator = [](const TString& name, bool loadNow) -> TAssetPtr {
        return TSurfaceTexture::GetOrLoad(name, loadNow);
    };
    for (const char* extension : {"jpg", "png", "jp2"})
        manager.SetCreator(extension, creator);
}

void TTexture::ForgetDrawSettings() {
    gSoftwareCulling.store(-1);
}

TClassId TSurfaceTexture::GetClassId() {
    return MakeClassId(&TSurfaceTexture::GetClassId);
}

TSurfaceTexture::TSurfaceTexture() : mData(CreateTextureData()) {}

TSurfaceTexture::~TSurfaceTexture() {
    // A texture destroyed while locked still holds the renderer's mutex taken by Lock, so it is
    // released here; otherwise it would stay held.
    if (mData && (mData->flags2 & kTexLocked)) {
        mData->Unlock();
        mData->flags2 &= std::uint8_t(~kTexLocked);
        if (TMutex* mutex = RendererMutex()) mutex->Unlock();
    }
    // Blank textures are cached under a key made from their own pointer, so the entry must go
    // before that address can belong to another texture.
    if (mData && (mData->flags2 & kTexBlank))
        if (TAssetManager* manager = GetAssetManager()) manager->Remove(TextureCacheKey(this));
    mData.reset();
}

// Returns null for a name that resolves to no image file or is cached as another class. A cached
// texture comes back in its present load state, even with atOnce.
std::shared_ptr<TSurfaceTexture> TSurfaceTexture::GetOrLoad(const TString& name, bool atOnce) {
    if (ResolveImageFile(name).IsEmpty()) return {};
    TAssetManager* manager = GetAssetManager();
    if (manager != nullptr)
        if (TAssetPtr cached = manager->Find(name)) {
            if (!cached->IsKindOf(GetClassId())) return {};
            return std::static_pointer_cast<TSurfaceTexture>(cached);
        }
    auto texture = std::make_shared<TSurfaceTexture>();
    // Added before loading starts, so a second request for the name finds this texture instead of
    // creating another.
    if (manager != nullptr) manager->Add(name, texture, false);
    texture->mData->fileName = name;
    texture->mData->flags |= kTexAlphaFromFile;
    // With this option in the name the texture is returned unread, even with atOnce, and
    // EnsureLoaded reads it on first use.
    if (std::strstr(ImageNameOptions(name).c_str(), kNoQueueOption) != nullptr) return texture;
    StartLoad(*texture, atOnce);
    // Only an immediate load can report failure here; a queued one returns a texture that may not
    // be ready yet or may still fail.
    if (atOnce && texture->GetLoadState() != kAssetLoaded) return {};
    return texture;
}

std::shared_ptr<TSurfaceTexture> TSurfaceTexture::GetWithMask(const TString& name, const TString& maskName,
                                                              bool atOnce) {
    if (ResolveImageFile(name).IsEmpty() || ResolveImageFile(maskName).IsEmpty()) return {};
    // The pair gets its own cache entry, apart from the plain image: "a.jpg" with "b.png" is
    // stored as "a.jpg?mask=b.png".
    const TString key = name + TString(kMaskKeyJoin) + maskName;
    TAssetManager* manager = GetAssetManager();
    if (manager != nullptr)
        if (TAssetPtr cached = manager->Find(key)) {
            if (!cached->IsKindOf(GetClassId())) return {};
            return std::static_pointer_cast<TSurfaceTexture>(cached);
        }
    auto texture = std::make_shared<TSurfaceTexture>();
    if (manager != nullptr) manager->Add(key, texture, false);
    texture->mData->flags |= kTexAlpha;
    texture->mData->fileName = name;
    texture->mData->maskName = maskName;
    // Without atOnce no load is queued; the image and mask are read when the texture is first
    // needed.
    if (atOnce) {
        StartLoad(*texture, true);
        if (texture->GetLoadState() != kAssetLoaded) return {};
    }
    return texture;
}

std::shared_ptr<TSurfaceTexture> TSurfaceTexture::CreateBlank(int width, int height, bool alpha, int kind,
                                                              bool doNotCache, bool clear) {
    auto texture = std::make_shared<TSurfaceTexture>();
    TTextureData& data = *texture->mData;
    // Create receives only the size and the clear choice, so the flags describing the texture have
    // to be set before it runs.
    if (alpha) data.flags |= kTexAlpha;
    data.flags2 |= kTexBlank;
    switch (kind) {
    case kBlankRenderTarget:
        data.flags |= kTexRenderTarget;
        break;
    case kBlankDynamic:
        data.flags |= kTexDynamic;
        break;
    case kBlankSlow:
        data.flags |= kTexSlow;
        break;
    case kBlankKeepSurface:
        data.flags |= kTexKeepSurface;
        break;
    case kBlankKeepSurfaceDynamic:
        data.flags |= kTexKeepSurface | kTexDynamic;
        break;
    default:
        break;
    }
    if (!data.Create(width, height, clear)) return {};
    if (!doNotCache)
        if (TAssetManager* manager = GetAssetManager())
            manager->Add(TextureCacheKey(texture.get()), texture, false);
    // These steps stand in for the end of Process, since no image is read. The loaded state also
    // keeps EnsureLoaded from trying to load a file for this texture.
    texture->UpdateTexCoordScale();
    texture->OnLoaded();
    texture->SetLoadState(kAssetLoaded);
    return texture;
}

void TSurfaceTexture::Load() {
    StartLoad(*this, true);
}

void TSurfaceTexture::SetFileName(const TString& name) {
    mData->fileName = name;
}

void TSurfaceTexture::EnsureLoaded() {
    // Only the not-loaded state starts a load, so a texture that failed is not tried again on each
    // draw or query.
    if (GetLoadState() == kAssetNotLoaded) StartLoad(*this, true);
}

// Works out which part of the allocated texture the image fills. A 100x60 image in a 128x64
// allocation gets extents 0.78125 and 0.9375. When the sizes match, the extents are left as they
// are, because GetTexCoordRect ignores them without kTexPadded.
void TSurfaceTexture::UpdateTexCoordScale() {
    TTextureData& d = *mData;
    if (d.width == d.allocatedWidth && d.height == d.allocatedHeight) {
        d.flags &= std::uint8_t(~kTexPadded);
        return;
    }
    d.flags |= kTexPadded;
    d.uExtent = d.allocatedWidth > 0 ? float(d.width) / float(d.allocatedWidth) : 1.0f;
    d.vExtent = d.allocatedHeight > 0 ? float(d.height) / float(d.allocatedHeight) : 1.0f;
}

void TSurfaceTexture::OnDeviceLost() {
    mData->ReleaseDeviceObjects();
}

void TSurfaceTexture::OnDeviceRestore() {
    mData->Restore();
    // File textures are requested again without waiting, unless they keep their surface. Those
    // without a file name have only what Restore does.
    if (!mData->fileName.IsEmpty() && !(mData->flags & kTexKeepSurface)) StartLoad(*this, false);
}

// Does the actual reading. The extents come after LoadImage because they depend on its sizes, and
// a failed read skips both them and OnLoaded.
bool TSurfaceTexture::Process() {
    if (!mData->LoadImage(mData->fileName, mData->maskName)) return false;
    UpdateTexCoordScale();
    OnLoaded();
    return true;
}

void TSurfaceTexture::Draw(const TDrawSpec& spec) {
    EnsureLoaded();
    TRenderer* renderer = ExistingRenderer();
    // Nothing is drawn outside a 2D section or for a slow texture.
    if (!mData || renderer == nullptr || !renderer->IsIn2d() || (mData->flags & kTexSlow)) return;
    // The effect is given a shared reference to this texture, so one not owned by a shared_ptr
    // cannot be drawn.
    auto self = std::static_pointer_cast<TSurfaceTexture>(weak_from_this().lock());
    if (!self) return;

    TVec2 corners[4];
    TVec2 uv[2];
    GetQuadCorners(spec, corners, uv);

    if (SoftwareCulling()) {
        TRect clip = renderer->GetClipRect();
        // A clip rectangle without width switches the culling off instead of hiding everything.
        if (clip.left < clip.right) {
            const TRect viewport = renderer->GetViewport();
            // Brings the clip rectangle into viewport coordinates for comparison with the corners:
            // with the viewport's left at 100, a clip from 150 to 300 becomes 50 to 200.
            clip.left -= viewport.left;
            clip.right -= viewport.left;
            clip.top -= viewport.top;
            clip.bottom -= viewport.top;
            float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
            for (int i = 1; i < 4; ++i) {
                minX = std::min(minX, corners[i].x);
                maxX = std::max(maxX, corners[i].x);
                minY = std::min(minY, corners[i].y);
                maxY = std::max(maxY, corners[i].y);
            }
            // Compares the quad's bounding box, so a rotated quad near a corner may pass while
            // lying outside. Touching counts as visible: with a clip left of 50, a quad ending at
            // 49 is dropped and one ending at 50 is drawn.
            if (float(clip.right) < minX || maxX < float(clip.left) || float(clip.bottom) < minY ||
                maxY < float(clip.top))
                return;
        }
    }

    TVertexColored quad[4];
    BuildColoredQuad(quad, corners, uv, spec.alpha, spec.color);
    for (TVertexColored& v : quad)
        v.z = 0.1f;

    std::shared_ptr<TBasicEffect> effect = renderer->GetBasicEffect();
    if (!effect) return;
    effect->SetTexture(self);
    // The basic effect belongs to the renderer and is used by other drawing too, so a blend mode
    // set for this quad is put back afterwards.
    const std::int32_t previousBlend = effect->GetBlendMode();
    if (spec.blendMode != kDrawKeepBlend) effect->SetBlendMode(spec.blendMode);
    renderer->DrawVertices(kPrimTriangleFan, TVertexSet(kVertexQuad, quad, 4));
    if (spec.blendMode != kDrawKeepBlend) effect->SetBlendMode(previousBlend);
}

// Clips the copy on both sides before passing it on. With x = -10, a source from 0 to 100 and a
// target 50 wide, the source starts at 10, x becomes 0 and the right edge becomes 60.
void TSurfaceTexture::CopyTo(int x, int y, const TRect* source, TTexture* target) {
    EnsureLoaded();
    if (!mData || target == nullptr) return;
    TRendererMutexHold hold;
    // A frame or render target being drawn owns the textures on the main thread.
    if (GetCurrentThreadNumber() == 0)
        if (TRenderer* renderer = ExistingRenderer(); renderer && renderer->IsDrawing()) return;
    TRect r = source ? *source : TRect(0, 0, mData->width, mData->height);
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, mData->width);
    r.bottom = std::min(r.bottom, mData->height);
    if (x < 0) {
        // Cutting the source by the same amount keeps the remaining pixels where they would have
        // landed.
        r.left -= x;
        x = 0;
    }
    if (y < 0) {
        r.top -= y;
        y = 0;
    }
    r.right = std::min(r.right, r.left + (target->GetWidth() - x));
    r.bottom = std::min(r.bottom, r.top + (target->GetHeight() - y));
    // Source and target may not overlap at all after clipping; then nothing is copied.
    if (r.right <= r.left || r.bottom <= r.top) return;
    mData->CopyTo(x, y, &r, target);
}

// Fails for a texture that is already locked and for any mode but reading on a render target. Only
// the main thread loads on demand here; other threads get whatever the data can lock at that
// moment.
bool TSurfaceTexture::Lock(std::uint32_t*& pixels, int& pitch, int mode) {
    if (!mData || (mData->flags2 & kTexLocked)) return false;
    if (GetCurrentThreadNumber() == 0) EnsureLoaded();
    if ((mData->flags & kTexRenderTarget) && mode != kLockRead) return false;
    TMutex* mutex = RendererMutex();
    // Taken before the data is locked and kept on success; the failure path must give it back,
    // because no Unlock will follow.
    if (mutex) mutex->Lock();
    if (!mData->Lock(pixels, pitch, mode)) {
        if (mutex) mutex->Unlock();
        return false;
    }
    mData->flags2 |= kTexLocked;
    return true;
}

void TSurfaceTexture::Unlock() {
    // Ignoring a call without a lock keeps the mutex balanced, since only a successful Lock has
    // taken it.
    if (!mData || !(mData->flags2 & kTexLocked)) return;
    mData->flags2 &= std::uint8_t(~kTexLocked);
    // The data is released while the mutex is still held, the reverse of the order in Lock.
    mData->Unlock();
    if (TMutex* mutex = RendererMutex()) mutex->Unlock();
}

bool TSurfaceTexture::IsLocked() const {
    return mData && (mData->flags2 & kTexLocked);
}

int TSurfaceTexture::GetWidth() {
    // A width of 0 is taken to mean that the image has not been read yet.
    if (mData->width == 0) EnsureLoaded();
    return mData->width;
}

int TSurfaceTexture::GetHeight() {
    if (mData->height == 0) EnsureLoaded();
    return mData->height;
}

TString TSurfaceTexture::GetName() const {
    return mData->fileName;
}

bool TSurfaceTexture::IsSlow() const {
    // The handle's query is const; loading on demand is not a visible change.
    const_cast<TSurfaceTexture*>(this)->EnsureLoaded();
    return (mData->flags & kTexSlow) != 0;
}

bool TSurfaceTexture::IsRenderTarget() const {
    return (mData->flags & kTexRenderTarget) != 0;
}

bool TSurfaceTexture::HasAlpha() {
    EnsureLoaded();
    return (mData->flags & kTexAlpha) != 0;
}

void TSurfaceTexture::Fill() {
    EnsureLoaded();
    if (!mData) return;
    // Ordinary textures are cleared in their data, while a render target, which Lock refuses to
    // open for writing, is filled through the renderer.
    if (!(mData->flags & kTexRenderTarget)) {
        mData->Clear();
        return;
    }
    TRenderer* renderer = ExistingRenderer();
    auto self = std::static_pointer_cast<TSurfaceTexture>(weak_from_this().lock());
    if (renderer == nullptr || !self) return;
    // Covers the allocated size, so the padding beyond the visible image becomes transparent too.
    renderer->FillRect(TRect(0, 0, mData->allocatedWidth, mData->allocatedHeight), TColor(0, 0, 0, 0), self);
}

bool TSurfaceTexture::Save(const TString& fileName, float quality) {
    TRendererMutexHold hold;
    EnsureLoaded();
    // The format comes from a case-sensitive search anywhere in the name: "shot.JPG" is refused,
    // and a name containing both endings is saved as JPEG.
    const bool jpeg = std::strstr(fileName.c_str(), ".jpg") != nullptr;
    const bool png = std::strstr(fileName.c_str(), ".png") != nullptr;
    if (!jpeg && !png) {
        LogLine("TSurfaceTexture::Save only supports .jpg and .png files");
        return false;
    }
    std::uint32_t* pixels = nullptr;
    int pitch = 0;
    if (!Lock(pixels, pitch, kLockRead)) return false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(pixels);
    // The pitch from Lock counts 32-bit pixels, so it is multiplied by 4 to give bytes per row.
    // The visible size is written, without the padding.
    const bool ok = jpeg
                        ? SaveJpegImage(fileName, quality, mData->width, mData->height, pitch * 4, bytes)
                        : SavePngForTexture(fileName, quality, mData->width, mData->height, pitch * 4, bytes);
    Unlock();
    return ok;
}

bool TSurfaceTexture::IsNoRotate() const {
    return (mData->flags2 & kTexNoRotate) != 0;
}

// False leaves rect untouched and means that the image fills its whole allocation. For the padded
// 100x60 example the rectangle runs from 0, 0 to 0.78125, 0.9375.
bool TSurfaceTexture::GetTexCoordRect(TTexCoordRect& rect) {
    if (!(mData->flags & kTexPadded)) return false;
    rect = TTexCoordRect{0.0f, 0.0f, mData->uExtent, mData->vExtent, false};
    return true;
}

// Reports the allocated size, which may exceed GetWidth and GetHeight, and does not start a load.
void TSurfaceTexture::GetTextureSize(int& width, int& height) {
    width = mData ? mData->allocatedWidth : 0;
    height = mData ? mData->allocatedHeight : 0;
}

std::shared_ptr<port::gfx::Texture> TSurfaceTexture::GetDeviceTexture() {
    return mData ? mData->GetDeviceTexture() : nullptr;
}

// Unlike GetWidth, this does not load on demand, so it gives the allocation as it stands.
int TSurfaceTexture::GetAllocatedWidth() {
    return mData->allocatedWidth;
}

int TSurfaceTexture::GetAllocatedHeight() {
    return mData->allocatedHeight;
}

} // namespace ZB50
