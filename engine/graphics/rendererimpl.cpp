/*
 * Carries out the renderer's requests on a Direct3D device. The state setters store what is
 * wanted; it reaches the device at a draw, when ApplyStates compares it with a shadow of what was
 * last sent and passes on the differences. Below that, caches drop repeated state values.
 * Matrices, viewport and scissor rectangle skip the shadow and go out at once. Without a device,
 * or once it is reported lost, drawing does nothing; a reset event marks shadow and caches as
 * unknown, so states are sent again. Render target blocks save what they change and put it back.
 */
#include "engine/graphics/rendererimpl.h"

#include "engine/graphics/drawcache.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/rendererhooks.h"
#include "engine/platform/format.h"
#include "engine/platform/loader.h"
#include "engine/platform/log.h"
#include "engine/platform/settings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ZB50 {

namespace gfx = port::gfx;

namespace {

TRendererImpl* gImpl = nullptr;

constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr float kToonMaterialAlpha = 0.4f;

// Passes the caller's own file and line, so a failed device call is logged under the place that
// made it; the expression is evaluated once.
#define ZB_DX(expr) CheckResult((expr), __FILE__, __LINE__)

const char* BaseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

gfx::Matrix ToDevice(const TMat4& m) {
    gfx::Matrix out;
    std::memcpy(out.m, m.m, sizeof out.m);
    return out;
}

TMat4 FromDevice(const gfx::Matrix& m) {
    TMat4 out;
    std::memcpy(out.m, m.m, sizeof out.m);
    return out;
}

gfx::ColorValue ToDevice(const TColor& c) {
    return {c.r, c.g, c.b, c.a};
}

std::uint32_t FvfOf(std::int32_t kind) {
    switch (kind) {
    case kVertexColored:
    case kVertexQuad:
        return gfx::fvf::kPosColorTex;
    case kVertexScreen:
        return gfx::fvf::kRhwColorTex;
    default:
        return gfx::fvf::kPosNormalTex;
    }
}

std::uint32_t AddressValue(std::int32_t mode) {
    if (mode == kAddressWrap) return gfx::address::kWrap;
    if (mode == kAddressMirror) return gfx::address::kMirror;
    return gfx::address::kClamp;
}

// Primitives that count vertices (or indices) make; 0 or less draws nothing.
std::int32_t PrimitiveCount(std::int32_t type, std::int32_t count) {
    // Leftover vertices are dropped by the division: 7 in a triangle list make 2 triangles, while
    // a strip of 7 makes 5. A strip or fan of 1 gives -1, which the callers treat as nothing to
    // draw.
    switch (type) {
    case kPrimLineList:
        return count / 2;
    case kPrimLineStrip:
        return count - 1;
    case kPrimTriangleList:
        return count / 3;
    case kPrimTriangleStrip:
    case kPrimTriangleFan:
        return count - 2;
    default:
        return count;
    }
}

// The device texture a recorded texture binds: its own, or its proxy target's.
std::shared_ptr<gfx::Texture> DeviceTextureOf(const TTextureRef& texture) {
    if (!texture) return {};
    if (texture->IsSurface()) return texture->GetDeviceTexture();
    if (texture->IsProxy()) {
        auto target = texture->GetProxyTarget();
        if (target && target->IsSurface()) return target->GetDeviceTexture();
    }
    return {};
}

// Halves go up on both sides of zero, 2.5 to 3 and -2.5 to -2; a plain cast would cut towards
// zero.
int RoundHalfUp(float v) {
    return static_cast<int>(std::floor(v + 0.5f));
}

// One texel of a normalisation cube map: the unit vector towards it as a colour.
std::uint32_t CubeTexel(std::uint32_t face, int x, int y) {
    // Half a texel is added to aim at texel centres, so s and t run from 1/edge - 1 to 1 - 1/edge.
    // The face's own axis is 1 or -1 in each case, so the vector has a length to divide by.
    const float s = 2.0f * (float(x) + 0.5f) / float(kCubeMapEdge) - 1.0f;
    const float t = 2.0f * (float(y) + 0.5f) / float(kCubeMapEdge) - 1.0f;
    TVec3 d;
    switch (face) {
    case gfx::cube::kPositiveX:
        d = TVec3(1.0f, -t, -s);
        break;
    case gfx::cube::kNegativeX:
        d = TVec3(-1.0f, -t, s);
        break;
    case gfx::cube::kPositiveY:
        d = TVec3(s, 1.0f, t);
        break;
    case gfx::cube::kNegativeY:
        d = TVec3(s, -1.0f, -t);
        break;
    case gfx::cube::kPositiveZ:
        d = TVec3(s, -t, 1.0f);
        break;
    default:
        d = TVec3(-s, -t, -1.0f);
        break;
    }
    d.Normalize();
    // Maps -1..1 to 0..255 with rounding: -1 gives 0, 0 gives 128, and 1 gives 255.5, which the
    // clamp brings to 255.
    auto byte = [](float c) {
        return std::uint32_t(std::clamp((c * 0.5f + 0.5f) * 255.0f + 0.5f, 0.0f, 255.0f));
    };
    return 0xFF000000u | byte(d.x) << 16 | byte(d.y) << 8 | byte(d.z);
}

} // namespace

TRendererImpl::TRendererImpl(TRenderer* facade) : mFacade(facade) {
    gImpl = this;
    InvalidateCaches();
}

TRendererImpl::~TRendererImpl() {
    if (gImpl == this) gImpl = nullptr;
}

TRendererImpl* TRendererImpl::GetInstance() {
    return gImpl;
}

// Releases the device and what hangs on it ahead of the destructor. The loader is resumed first,
// so the hold taken by PauseLoader is not left behind, and the surfaces and cube map go before the
// device that made them.
void TRendererImpl::Shutdown() {
    mResourceQuery = false;
    if (mLoaderPaused) ResumeLoader();
    mSavedRenderTarget.reset();
    mSavedDepthSurface.reset();
    mCubeMap.reset();
    mDevice.reset();
    if (gImpl == this) gImpl = nullptr;
}

void TRendererImpl::SetDevice(std::shared_ptr<gfx::Device> device) {
    mDevice = std::move(device);
    if (!mDevice) {
        mSavedRenderTarget.reset();
        mSavedDepthSurface.reset();
        mCubeMap.reset();
    }
}

// Logs and returns without stopping the caller, so code that must react tests the result itself.
// Running out of video memory also tells the platform through its hook.
void TRendererImpl::CheckResult(gfx::Result r, const char* file, int line) {
    if (!gfx::Failed(r)) return;
    if (r == gfx::result::kOutOfVideoMemory && RendererHooks().onDxError) RendererHooks().onDxError();
    LogLine(FormatDxError(GetDxErrorText(r), r, BaseName(file), line));
}

// --- Device events ---------------------------------------------------------

void TRendererImpl::PauseLoader() {
    // The mutex is taken whatever the flag said, so the resume always has a hold to release.
    if (TLoader* loader = GetLoader()) {
        // The flag goes down before the lock, which may wait for a request the loader is working
        // on. The hold is kept beyond this function until ResumeLoader.
        if (loader->IsDeviceReady()) loader->SetDeviceReady(false);
        loader->GetLoaderMutex().Lock();
        mHeldLoader = loader;
    }
    mLoaderPaused = true;
}

void TRendererImpl::ResumeLoader() {
    mLoaderPaused = false;
    TLoader* loader = GetLoader();
    if (loader && !loader->IsDeviceReady()) loader->SetDeviceReady(true);
    // Only the hold taken at the pause is given back, and only to the loader it came from.
    if (loader && loader == mHeldLoader) loader->GetLoaderMutex().Unlock();
    mHeldLoader = nullptr;
}

// Order matters throughout. The tests against mLastDeviceEvent need the previous event, so it is
// updated after them; a reset is then answered by forgetting what the device was sent and putting
// back the viewport and scissor.
void TRendererImpl::HandleDeviceEvent(int kind) {
    if (kind == kDeviceReset && mLoaderPaused) ResumeLoader();
    // The cube map is made at the restore that directly follows a reset, and only if none is held.
    if (kind == kDeviceRestored && mLastDeviceEvent == kDeviceReset && !mCubeMap) CreateCubeMap();
    if (kind == kDeviceDestroyed) mResourceQuery = false;
    // Only the first of several lost reports in a row pauses the loader, so its mutex is not
    // locked again for each repeat.
    if (kind == kDeviceLost && mLastDeviceEvent != kDeviceLost) {
        mResourceQuery = false;
        if (!mLoaderPaused) PauseLoader();
    }
    mLastDeviceEvent = kind;
    if (kind == kDeviceReset) {
        // Drawing resumes after a reset: textures made from here on are on the new device.
        mDeviceLost = false;
        if (mDevice) {
            ApplyViewport(mScreenRect, mScreenRect);
            // All lights start switched off; the next ApplyLights switches on those that are
            // wanted.
            for (std::size_t i = 0; i < mRequested.lights.size(); ++i)
                ZB_DX(mDevice->LightEnable(std::uint32_t(i), false));
        }
        // Both records must go: a value left in either could match the next request and be
        // skipped, though the device is back at its defaults.
        mShadow.Invalidate();
        InvalidateCaches();
        // The reset put the device's transforms and scissor back to their defaults, so the
        // next 2D block must set its view, world and projection up again.
        if (mFacade) {
            TRendererData& data = mFacade->GetData();
            data.viewIs2d = data.worldIs2d = data.projectionIs2d = data.states2dSent = false;
        }
        // Comes after InvalidateCaches, or the scissor switch could match the old cache and not be
        // sent.
        if (mDevice) SetClipRect(mClipRect);
    }
    if (kind == kDeviceCreated || kind == kDeviceDestroyed || kind == kDeviceLost) {
        mSavedRenderTarget.reset();
        if (kind != kDeviceCreated) mCubeMap.reset();
    }
}

// Builds a cube whose texels hold unit vectors as colours, which ApplyToonShading binds to stage
// 0. The member is set once the faces have been written, and a face that cannot be locked is
// skipped.
void TRendererImpl::CreateCubeMap() {
    if (!mDevice) return;
    const std::uint32_t format =
        mDevice->CheckDeviceFormat(0, gfx::resource::kCubeTexture, gfx::format::kX8R8G8B8)
            ? gfx::format::kX8R8G8B8
            : gfx::format::kA8R8G8B8;
    std::shared_ptr<gfx::CubeTexture> cube;
    ZB_DX(mDevice->CreateCubeTexture(kCubeMapEdge, 1, 0, format, gfx::pool::kManaged, cube));
    if (!cube) return;
    for (std::uint32_t face = 0; face < gfx::cube::kFaceCount; ++face) {
        gfx::LockedRect locked;
        const gfx::Result r = cube->LockRect(face, 0, locked, 0);
        ZB_DX(r);
        if (gfx::Failed(r) || !locked.bits) continue;
        for (int y = 0; y < kCubeMapEdge; ++y) {
            // This pitch is in bytes, so the row is found on a byte pointer; the pitch from a
            // texture's own Lock, used in PerformCapture and FillRect, counts pixels.
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked.bits) +
                                                         std::size_t(y) * std::size_t(locked.pitch));
            for (int x = 0; x < kCubeMapEdge; ++x)
                row[x] = CubeTexel(face, x, y);
        }
        ZB_DX(cube->UnlockRect(face, 0));
    }
    mCubeMap = std::move(cube);
}

// --- Scenes ----------------------------------------------------------------

bool TRendererImpl::BeginDraw() {
    // Once lost, the device is not asked again until a reset event clears the flag. Other failures
    // are logged and leave the flag alone, so the next frame tries again.
    if (!mDevice || mDeviceLost) return false;
    const gfx::Result r = mDevice->BeginScene();
    if (r == gfx::result::kDeviceLost) {
        LogLine("TRenderer::BeginDraw: D3DERR_DEVICELOST on BeginScene");
        mDeviceLost = true;
        return false;
    }
    if (gfx::Failed(r)) {
        ZB_DX(r);
        return false;
    }
    return true;
}

void TRendererImpl::EndDraw(int) {
    if (!mDevice) return;
    ZB_DX(mDevice->EndScene());
    PerformCapture();
}

// Serves one armed request. It is disarmed once the picture has been read, and also when there is
// no back buffer; a capture texture without a device texture, or a failed read, leaves it armed
// for the next end of scene.
void TRendererImpl::PerformCapture() {
    if (!mFacade) return;
    const TTextureRef capture = mFacade->GetCaptureTexture();
    if (!capture) return;
    if (!capture->GetDeviceTexture()) {
        LogLine("Error getting the DX surface for a capture texture!");
        return; // stays armed
    }
    std::shared_ptr<gfx::Surface> back;
    gfx::Result r = mDevice->GetBackBuffer(back);
    if (gfx::Failed(r) || !back) {
        ZB_DX(r);
        LogLine("Failed to get a back buffer surface from DirectX");
        mFacade->SetCaptureTexture({});
        return;
    }
    gfx::Image image;
    r = mDevice->ReadRenderTarget(back, image);
    if (gfx::Failed(r)) {
        ZB_DX(r);
        return; // no copy could be made: tried again at the next end of scene
    }
    std::uint32_t* pixels = nullptr;
    int pitch = 0;
    if (capture->Lock(pixels, pitch, kLockWritePart)) {
        // Only what both the back buffer and the capture texture hold is copied.
        const int w = std::min(capture->GetWidth(), image.width);
        const int h = std::min(capture->GetHeight(), image.height);
        // Rows are copied one at a time because their spacing can differ: pitch counts pixels of
        // the capture texture, while the image is packed at its own width. A negative width would
        // turn into a huge byte count, hence the max with 0.
        for (int y = 0; y < h; ++y)
            std::memcpy(pixels + std::size_t(y) * std::size_t(pitch),
                        &image.pixels[std::size_t(y) * image.width],
                        std::size_t(std::max(w, 0)) * sizeof(std::uint32_t));
        capture->Unlock();
    }
    mFacade->SetCaptureTexture({});
}

// --- Render targets --------------------------------------------------------

bool TRendererImpl::BeginRenderTarget(const TTextureRef& texture) {
    // The checks and fetches up to the surface come before any member is changed, so these early
    // returns have nothing to undo.
    if (!texture || !texture->IsSurface() || !texture->IsRenderTarget()) return false;
    if (!mDevice) {
        LogLine("BeginRenderTarget called with no D3D device active.");
        return false;
    }
    const auto deviceTexture = texture->GetDeviceTexture();
    if (!deviceTexture) return false;
    std::shared_ptr<gfx::Surface> saved;
    gfx::Result r = mDevice->GetRenderTarget(0, saved);
    if (gfx::Failed(r)) {
        ZB_DX(r);
        return false;
    }
    std::shared_ptr<gfx::Surface> surface;
    r = deviceTexture->GetSurfaceLevel(0, surface);
    if (gfx::Failed(r) || !surface) {
        ZB_DX(r);
        return false;
    }
    mSavedRenderTarget = saved;
    mSavedScreenRect = mScreenRect;
    const int width = texture->GetWidth(), height = texture->GetHeight();
    mScreenRect.right = width;
    mScreenRect.bottom = height;
    // Set before the viewport is pushed: ApplyViewport leaves out the letterbox offset while this
    // is true, and clamps to the texture's size stored just above.
    mInRenderTarget = true;
    if (mFacade) mFacade->PushViewport(TRect(0, 0, width, height));
    const bool multisampled =
        RendererHooks().isDisplayMultisampled && RendererHooks().isDisplayMultisampled();
    const int allocW = texture->GetAllocatedWidth(), allocH = texture->GetAllocatedHeight();
    // Direct3D 9 wants a depth buffer at least as large as the target and with the same
    // multisampling. mScreenRect now holds the texture's size, so a 300 x 200 texture allocated as
    // 512 x 256 gets a depth buffer of its own, 512 x 256.
    if (allocW > mScreenRect.right || allocH > mScreenRect.bottom || multisampled) {
        ZB_DX(mDevice->GetDepthStencilSurface(mSavedDepthSurface));
        std::shared_ptr<gfx::Surface> depth;
        if (gfx::Failed(mDevice->CreateDepthStencilSurface(allocW, allocH, gfx::format::kD16, depth)))
            ZB_DX(mDevice->CreateDepthStencilSurface(allocW, allocH, gfx::format::kD32, depth));
        if (depth) ZB_DX(mDevice->SetDepthStencilSurface(depth));
    }
    r = mDevice->SetRenderTarget(0, surface);
    ZB_DX(r);
    // Direct3D sets the viewport to the full target when the target changes, so it is sent again.
    // SetViewport reuses the stack entry pushed above and adds no second one.
    if (mFacade) mFacade->SetViewport(TRect(0, 0, width, height));
    if (gfx::Succeeded(r) && BeginDraw()) return true;

    // Put back everything changed above, so the screen draws as before.
    if (mSavedDepthSurface) {
        ZB_DX(mDevice->SetDepthStencilSurface(mSavedDepthSurface));
        mSavedDepthSurface.reset();
    }
    if (gfx::Succeeded(r) && mSavedRenderTarget) ZB_DX(mDevice->SetRenderTarget(0, mSavedRenderTarget));
    mSavedRenderTarget.reset();
    mScreenRect = mSavedScreenRect;
    mInRenderTarget = false;
    if (mFacade) mFacade->PopViewport();
    return false;
}

// Ends the scene while the texture is still the target, then undoes BeginRenderTarget. The
// viewport is popped last, because it is clamped to the screen size and offset according to
// mInRenderTarget, and both must be back by then.
void TRendererImpl::EndRenderTarget() {
    if (!mDevice) {
        LogLine("EndRenderTarget called with no D3D device active.");
        return;
    }
    EndDraw(0);
    if (mSavedDepthSurface) {
        ZB_DX(mDevice->SetDepthStencilSurface(mSavedDepthSurface));
        mSavedDepthSurface.reset();
    }
    if (mSavedRenderTarget) {
        ZB_DX(mDevice->SetRenderTarget(0, mSavedRenderTarget));
        mSavedRenderTarget.reset();
    }
    mScreenRect = mSavedScreenRect;
    mInRenderTarget = false;
    if (mFacade) mFacade->PopViewport();
}

// --- Viewports and clipping ------------------------------------------------

void TRendererImpl::SetScreenSize(int width, int height) {
    mScreenRect = TRect(0, 0, width, height);
    SetViewport(0, 0, width, height);
}

// mViewport keeps the rectangle as asked, overhang included, not the clamped one: SetDepthRange
// needs the overhang to place 2D drawing.
void TRendererImpl::SetViewport(int left, int top, int right, int bottom) {
    if (!mDevice) return;
    const TRect wanted(left, top, right, bottom);
    // A refused viewport keeps the previous record.
    if (gfx::Succeeded(ApplyViewport(wanted, mScreenRect))) mViewport = wanted;
}

// Cuts the viewport to the screen, then adds the letterbox offset and the embedding scale. On an
// 800 wide screen, -50..300 becomes 0..300, 900..1000 becomes 799..800, and -200..-100 becomes an
// empty 0..0.
gfx::Result TRendererImpl::ApplyViewport(const TRect& viewport, const TRect& screen) {
    if (!mDevice) return gfx::result::kInvalidCall;
    const TPoint offset = mInRenderTarget ? TPoint() : RendererLetterboxOffset();
    const int w = screen.right - screen.left, h = screen.bottom - screen.top;
    int left = std::max(viewport.left, 0), top = std::max(viewport.top, 0);
    left = std::min(left, w - 1);
    top = std::min(top, h - 1);
    int right = std::min(viewport.right, w), bottom = std::min(viewport.bottom, h);
    right = std::max(right, left);
    bottom = std::max(bottom, top);
    int x = left + offset.x, y = top + offset.y, vw = right - left, vh = bottom - top;
    float scale = 1.0f;
    // At scale 0.5 with an 800 wide back buffer, a width of 900 from x = 0 becomes 450; 450 / 0.5
    // = 900 is past 800, so it is cut to 800 * 0.5 = 400.
    if (RendererViewportScale(scale)) {
        x = RoundHalfUp(float(x) * scale);
        y = RoundHalfUp(float(y) * scale);
        vw = RoundHalfUp(float(vw) * scale);
        vh = RoundHalfUp(float(vh) * scale);
        if (scale != 0.0f) {
            const gfx::PresentParameters pp = mDevice->GetPresentParameters();
            if (float(pp.backBufferWidth) < float(x + vw) / scale)
                vw = RoundHalfUp(float(pp.backBufferWidth) * scale) - x;
            if (float(pp.backBufferHeight) < float(y + vh) / scale)
                vh = RoundHalfUp(float(pp.backBufferHeight) * scale) - y;
        }
    }
    gfx::Viewport vp;
    vp.x = std::uint32_t(std::max(x, 0));
    vp.y = std::uint32_t(std::max(y, 0));
    vp.width = std::uint32_t(std::max(vw, 0));
    vp.height = std::uint32_t(std::max(vh, 0));
    vp.minZ = 0.0f;
    vp.maxZ = 1.0f;
    const gfx::Result r = mDevice->SetViewport(vp);
    ZB_DX(r);
    return r;
}

// Builds a whole projection: one unit per pixel, counted from the viewport's corner. For a
// viewport at -50..300 on a screen starting at 0, l is 50 and w is 350, so x = 50 falls on the
// screen's left edge and x = 0 stays outside. The 0.5 matches Direct3D 9, which has pixel centres
// at whole coordinates.
void TRendererImpl::SetDepthRange(float zNear, float zFar) {
    const TRect& v = mViewport;
    const TRect& s = mScreenRect;
    float l = 0, t = 0, w = float(v.right - v.left), h = float(v.bottom - v.top);
    if (v.left < s.left) l = float(s.left - v.left);
    if (v.top < s.top) t = float(s.top - v.top);
    if (v.right > s.right) w = float(s.right - v.left);
    if (v.bottom > s.bottom) h = float(s.bottom - v.top);
    SetProjectionMatrix(TMat4::Ortho(l + 0.5f, w + 0.5f, h + 0.5f, t + 0.5f, zNear, zFar));
}

// A depth clear reaches no further than the viewport, so the viewport is widened to the whole
// screen rectangle for the clear and then put back.
void TRendererImpl::ClearDepth(float depth) {
    if (!mDevice) return;
    gfx::Viewport old;
    mDevice->GetViewport(old);
    gfx::Viewport full = old;
    full.x = 0;
    full.y = 0;
    full.width = std::uint32_t(std::max(mScreenRect.right - mScreenRect.left, 0));
    full.height = std::uint32_t(std::max(mScreenRect.bottom - mScreenRect.top, 0));
    ZB_DX(mDevice->SetViewport(full));
    ZB_DX(mDevice->Clear(gfx::clear::kZBuffer, 0, depth, 0));
    ZB_DX(mDevice->SetViewport(old));
}

// The rectangle is remembered even without a device, so a reset can apply it again. The scissor
// test is switched on only when some of the screen is cut off: on 800 x 600, a rectangle of 0, 0,
// 800, 600 turns it off.
void TRendererImpl::SetClipRect(const TRect& rect) {
    mClipRect = rect;
    if (!mDevice) return;
    const TPoint offset = mInRenderTarget ? TPoint() : RendererLetterboxOffset();
    const gfx::Rect scissor{rect.left + offset.x, rect.top + offset.y, rect.right + offset.x,
                            rect.bottom + offset.y};
    ZB_DX(mDevice->SetScissorRect(scissor));
    const TRect& s = mScreenRect;
    const bool smaller =
        s.left < rect.left || rect.right < s.right || s.top < rect.top || rect.bottom < s.bottom;
    SetRenderState(gfx::rs::kScissorTestEnable, smaller ? 1 : 0);
}

// --- Transforms ------------------------------------------------------------

void TRendererImpl::SetWorldMatrix(const TMat4& m) {
    if (mDevice) ZB_DX(mDevice->SetTransform(gfx::ts::kWorld, ToDevice(m)));
}
void TRendererImpl::SetViewMatrix(const TMat4& m) {
    if (mDevice) ZB_DX(mDevice->SetTransform(gfx::ts::kView, ToDevice(m)));
}
void TRendererImpl::SetProjectionMatrix(const TMat4& m) {
    if (mDevice) ZB_DX(mDevice->SetTransform(gfx::ts::kProjection, ToDevice(m)));
}

// Read back from the device, not from a copy kept here; with no device the caller gets a default
// gfx::Matrix.
void TRendererImpl::GetWorldMatrix(TMat4& m) const {
    gfx::Matrix d;
    if (mDevice) mDevice->GetTransform(gfx::ts::kWorld, d);
    m = FromDevice(d);
}
void TRendererImpl::GetViewMatrix(TMat4& m) const {
    gfx::Matrix d;
    if (mDevice) mDevice->GetTransform(gfx::ts::kView, d);
    m = FromDevice(d);
}
void TRendererImpl::GetProjectionMatrix(TMat4& m) const {
    gfx::Matrix d;
    if (mDevice) mDevice->GetTransform(gfx::ts::kProjection, d);
    m = FromDevice(d);
}

// --- Cursor ----------------------------------------------------------------

TPoint TRendererImpl::GetCursorPosition() const {
    auto& hooks = RendererHooks();
    TPoint p = hooks.getCursorPosition ? hooks.getCursorPosition() : TPoint();
    // The letterbox offset is taken off, so the answer counts from the picture's corner: (120, 50)
    // with an offset of (20, 0) gives (100, 50). Inside a render target the position is left as it
    // is.
    if (!mInRenderTarget) {
        const TPoint offset = RendererLetterboxOffset();
        p.x -= offset.x;
        p.y -= offset.y;
    }
    return p;
}

TPoint TRendererImpl::SetCursorPosition(int x, int y) {
    if (x != -1 && mDevice) mDevice->SetCursorPosition(x, y);
    return GetCursorPosition();
}

void TRendererImpl::SetCursorTexture(const TTextureRef& texture, int hotX, int hotY) {
    if (!texture || !mDevice) return;
    if (!texture->IsLoaded()) texture->Load();
    const auto deviceTexture = texture->GetDeviceTexture();
    if (!deviceTexture) {
        LogLine("ERROR setting cursor: Cursor surface null.");
        return;
    }
    std::shared_ptr<gfx::Surface> surface;
    const gfx::Result r = deviceTexture->GetSurfaceLevel(0, surface);
    if (gfx::Failed(r) || !surface) {
        LogLine("ERROR setting cursor: GetSurfaceLevel failed.");
        ZB_DX(r);
        return;
    }
    ZB_DX(mDevice->SetCursorProperties(hotX, hotY, surface));
}

// --- Options and capabilities ----------------------------------------------

void TRendererImpl::SetOption(const TString& key, const TString& value) {
    if (key == TString("failure")) LogLine(FormatTyped("DirectX Failure: %s", value));
}

TString TRendererImpl::GetInfo(const TString& key) const {
    if (key == TString("gfxnull"))
        return (!mDevice || GetSetting("shutdown") == TString("1")) ? TString("1") : TString("0");
    return TString();
}

bool TRendererImpl::RequiresSquareTextures() const {
    return mDevice && mDevice->GetCaps().squareTexturesOnly;
}

bool TRendererImpl::RequiresPow2Textures() const {
    return mDevice && mDevice->GetCaps().pow2TexturesOnly;
}

std::uint32_t TRendererImpl::GetMaxPrimitiveCount() const {
    return mDevice ? mDevice->GetCaps().maxPrimitiveCount : 0u;
}

std::int32_t TRendererImpl::AddTextureMemory(std::int32_t delta) {
    // Summed in 64 bits and clamped, so neither a large addition nor a removal beyond the total
    // wraps: 100 with -150 gives 0.
    const std::int64_t total = std::int64_t(mTextureMemory) + delta;
    mTextureMemory = std::int32_t(std::clamp<std::int64_t>(total, 0, INT32_MAX));
    return mTextureMemory;
}

// In the cache 2 means not asked yet, 0 found and 1 not found. Without a device the answer is no
// but is not stored, so the question is asked again once one exists.
bool TRendererImpl::AdapterContains(int& cache, const char* name) {
    if (cache == 2) {
        if (!mDevice) return false;
        cache = mDevice->GetCaps().adapterDescription.find(name) != std::string::npos ? 0 : 1;
    }
    return cache == 0;
}

bool TRendererImpl::IsBrokenSeparateAlphaA() {
    return AdapterContains(mAdapterTestA, "Mirage 3");
}

bool TRendererImpl::IsBrokenSeparateAlphaB() {
    return AdapterContains(mAdapterTestB, "Radeon 9600 XT");
}

void TRendererImpl::EnableResourceQuery(bool on) {
    if (!on) {
        mResourceQuery = false;
        return;
    }
    // The device offers no resource-manager statistics.
    if (!mResourceQuery)
        LogLine(
            "Error creating D3DQUERYTYPE_RESOURCEMANAGER query: This requires that you're running the debug "
            "DX libs.");
}

void TRendererImpl::ReadResourceQuery() {}

// --- Recording -------------------------------------------------------------

void TRendererImpl::FlushBeforeChange() {
    // Cached vertices were added under the old requests and would otherwise be drawn with the new
    // value. SetAmbientColor and SetLight compare first, so setting the same value again does not
    // break a batch.
    if (!mFacade) return;
    if (TDrawCache* cache = mFacade->GetData().GetDrawCache()) cache->Flush();
}

void TRendererImpl::SetStageAddressMode(std::int32_t u, std::int32_t v, int stage) {
    if (stage < 0 || stage >= kAddressStages) return;
    Record(mRequested.addressModes[std::size_t(stage)], {u, v});
}

void TRendererImpl::SetAmbientColor(const TColor& color) {
    if (SameColor(mRequested.ambient, color)) return;
    FlushBeforeChange();
    mRequested.ambient = color;
}

void TRendererImpl::SetLight(int index, const TLight& light) {
    if (index < 0) return;
    const auto at = std::size_t(index);
    if (at < mRequested.lights.size() && mRequested.lights[at] == light) return;
    FlushBeforeChange();
    if (mRequested.lights.size() < at + 1) mRequested.lights.resize(at + 1);
    mRequested.lights[at] = light;
}

// --- Cached senders --------------------------------------------------------

void TRendererImpl::InvalidateCaches() {
    // The marker stands for a value the device has not been told, so the next send of each cached
    // state goes through.
    mRenderStateCache.fill(kCacheUnset);
    mStageStateCache.fill(kCacheUnset);
    mSamplerStateCache.fill(kCacheUnset);
}

// The value is recorded before it is sent, so a refused one is not tried again until the caches
// are invalidated. A state that is sent straight to the device elsewhere must not also go through
// this cache, which would not notice the change.
void TRendererImpl::SetRenderState(std::uint32_t state, std::uint32_t value) {
    if (!mDevice) return;
    if (state < std::uint32_t(kStateCacheSize)) {
        if (mRenderStateCache[state] == value) return;
        mRenderStateCache[state] = value;
    }
    ZB_DX(mDevice->SetRenderState(state, value));
}

void TRendererImpl::SetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) {
    if (!mDevice) return;
    // Stages past the cache go to the device uncached.
    if (stage < std::uint32_t(kCachedStages) && type < std::uint32_t(kStageCacheStride)) {
        std::uint32_t& entry = mStageStateCache[stage * kStageCacheStride + type];
        if (entry == value) return;
        entry = value;
    }
    ZB_DX(mDevice->SetTextureStageState(stage, type, value));
}

void TRendererImpl::SetSamplerState(std::uint32_t sampler, std::uint32_t type, std::uint32_t value) {
    if (!mDevice) return;
    if (sampler < std::uint32_t(kCachedStages) && type < std::uint32_t(kStageCacheStride)) {
        std::uint32_t& entry = mSamplerStateCache[sampler * kStageCacheStride + type];
        if (entry == value) return;
        entry = value;
    }
    ZB_DX(mDevice->SetSamplerState(sampler, type, value));
}

// --- Applying states -------------------------------------------------------

void TRendererImpl::BindStage0(const TTextureRef& texture) {
    std::shared_ptr<gfx::BaseTexture> bound;
    if (texture && texture->IsSurface()) bound = texture->GetDeviceTexture();
    ZB_DX(mDevice->SetTexture(0, bound));
}

// The order is part of the logic: alpha write and colour blend come before the blend mode, which
// is built from them, and the stage setup comes after the texture, shade mode and blend mode that
// call for it.
void TRendererImpl::ApplyStates() {
    if (!mDevice || mDeviceLost) return;
    bool textureChanged = false;
    TDeviceState& s = mShadow;
    const TDeviceState& r = mRequested;

    if (r.alphaWrite != s.alphaWrite) {
        s.alphaWrite = r.alphaWrite;
        // The blend states combine this flag with the mode, so the recorded mode is spoiled to
        // make ApplyBlendMode run again below.
        s.blendMode = TDeviceState::kInvalidInt;
    }
    if (!SameColor(r.ambient, s.ambient)) {
        s.ambient = r.ambient;
        ZB_DX(mDevice->SetRenderState(gfx::rs::kAmbient, TPackedColor(r.ambient).value));
    }
    if (r.colorAlphaBlend != s.colorAlphaBlend) {
        s.colorAlphaBlend = r.colorAlphaBlend;
        s.blendMode = TDeviceState::kInvalidInt;
    }
    // In the shadow, texture is what was asked for and resolvedTexture what was last resolved for
    // stage 0. Two proxies on one page differ in the first but share the second, so moving between
    // them costs no device bind.
    if (r.texture != s.texture) {
        textureChanged = true;
        if (!r.texture) {
            s.texture = PlaceholderTexture();
            if (s.resolvedTexture != PlaceholderTexture()) {
                s.resolvedTexture = PlaceholderTexture();
                ZB_DX(mDevice->SetTexture(0, nullptr));
            }
        } else if (r.texture->IsProxy()) {
            s.texture = r.texture;
            TTextureRef target = r.texture->GetProxyTarget();
            if (!target) target = PlaceholderTexture();
            if (target != s.resolvedTexture) {
                BindStage0(target);
                s.resolvedTexture = target;
            }
        } else {
            s.texture = r.texture;
            BindStage0(r.texture);
            s.resolvedTexture = r.texture;
        }
    }
    if (r.shadeMode != s.shadeMode) {
        ApplyShadeMode(r.shadeMode);
        textureChanged = true;
    }
    if (r.blendMode != s.blendMode) {
        ApplyBlendMode(r.blendMode);
        s.blendMode = r.blendMode;
        // ApplyStageSetup chooses its alpha operation by blend mode, so it must run again too.
        textureChanged = true;
    }
    if (r.alphaTest != s.alphaTest) {
        ApplyAlphaTest(r.alphaTest);
        s.alphaTest = r.alphaTest;
    }
    if (r.textureFilter != s.textureFilter) {
        ApplyTextureFilter(r.textureFilter);
        s.textureFilter = r.textureFilter;
    }
    if (r.cullMode != s.cullMode) ApplyCullMode(r.cullMode);
    if (r.addressModes != s.addressModes) ApplyAddressModes();
    if (textureChanged) ApplyStageSetup();
    // Direct3D writes depth only while depth buffering is enabled. Write without test therefore
    // enables it with a comparison that always passes; with both off it is disabled.
    if (r.depthTest != s.depthTest || r.depthWrite != s.depthWrite) {
        s.depthTest = r.depthTest;
        s.depthWrite = r.depthWrite;
        ZB_DX(mDevice->SetRenderState(gfx::rs::kZEnable, (s.depthTest || s.depthWrite) ? 1 : 0));
        ZB_DX(mDevice->SetRenderState(gfx::rs::kZWriteEnable, s.depthWrite ? 1 : 0));
        ZB_DX(
            mDevice->SetRenderState(gfx::rs::kZFunc, s.depthTest ? gfx::cmp::kLessEqual : gfx::cmp::kAlways));
    }
    ApplyLights();
    if (r.material != s.material) {
        s.material = r.material;
        gfx::Material m;
        m.diffuse = ToDevice(r.material.diffuse);
        m.ambient = ToDevice(r.material.ambient);
        m.specular = ToDevice(r.material.specular);
        m.emissive = ToDevice(r.material.emissive);
        m.power = r.material.power;
        ZB_DX(mDevice->SetMaterial(m));
    }
}

void TRendererImpl::ApplyLights() {
    TDeviceState& s = mShadow;
    const TDeviceState& r = mRequested;
    if (s.lights.size() < r.lights.size()) {
        TLight unset;
        // An ambient alpha that stands for no real light makes new entries differ from the
        // request, so each is sent once, disabled ones included.
        unset.ambient.a = TDeviceState::kInvalidAmbientAlpha;
        s.lights.resize(r.lights.size(), unset);
    }
    for (std::size_t i = 0; i < r.lights.size(); ++i) {
        const TLight& light = r.lights[i];
        if (light == s.lights[i]) continue;
        s.lights[i] = light;
        const auto index = std::uint32_t(i);
        if (!light.enabled) {
            ZB_DX(mDevice->LightEnable(index, false));
            continue;
        }
        const gfx::Result enabled = mDevice->LightEnable(index, true);
        if (gfx::Failed(enabled)) {
            ZB_DX(enabled);
            return;
        }
        gfx::Light d;
        switch (light.type) {
        case kLightDirectional:
            d.type = gfx::light::kDirectional;
            break;
        case kLightPoint:
            d.type = gfx::light::kPoint;
            break;
        case kLightSpot:
            d.type = gfx::light::kSpot;
            break;
        default:
            d.type = 0;
            break;
        }
        d.diffuse = ToDevice(light.diffuse);
        d.specular = ToDevice(light.specular);
        d.ambient = ToDevice(light.ambient);
        d.position = {light.position.x, light.position.y, light.position.z};
        d.direction = {light.direction.x, light.direction.y, light.direction.z};
        d.range = light.range;
        d.attenuation0 = light.attenuation0;
        d.attenuation1 = light.attenuation1;
        d.attenuation2 = light.attenuation2;
        d.theta = light.theta;
        d.phi = light.phi;
        d.falloff = 1.0f;
        const gfx::Result set = mDevice->SetLight(index, d);
        if (gfx::Failed(set)) {
            ZB_DX(set);
            // A light whose values were refused is switched off, so it does not shine with older
            // ones.
            ZB_DX(mDevice->LightEnable(index, false));
        }
    }
}

// Flat and Gouraud are device states. For the other modes r stays OK and the mode is just
// recorded, for PrepareDraw to act on.
void TRendererImpl::ApplyShadeMode(std::int32_t mode) {
    gfx::Result r = gfx::result::kOk;
    if (mode == kShadeFlat) r = mDevice->SetRenderState(gfx::rs::kShadeMode, gfx::shade::kFlat);
    if (mode == kShadeGouraud) r = mDevice->SetRenderState(gfx::rs::kShadeMode, gfx::shade::kGouraud);
    ZB_DX(r);
    // A refused send is tried again at the next draw.
    if (gfx::Succeeded(r)) mShadow.shadeMode = mode;
}

// With alpha write on, the source alpha replaces the target's (one, zero); otherwise the target's
// is kept (zero, one). These factors count only while separate alpha blending is enabled.
void TRendererImpl::ApplyAlphaFactors() {
    using namespace gfx;
    if (mShadow.alphaWrite == 1) {
        SetRenderState(rs::kSrcBlendAlpha, blend::kOne);
        SetRenderState(rs::kDestBlendAlpha, blend::kZero);
    } else {
        SetRenderState(rs::kSrcBlendAlpha, blend::kZero);
        SetRenderState(rs::kDestBlendAlpha, blend::kOne);
    }
}

void TRendererImpl::ApplyBlendMode(std::int32_t mode) {
    using namespace gfx;
    const bool colorAlpha = mShadow.colorAlphaBlend == 1;
    ApplyAlphaFactors();
    if (!colorAlpha) {
        SetRenderState(rs::kSeparateAlphaBlendEnable, 1);
        ApplyAlphaFactors();
        SetRenderState(rs::kSrcBlend, blend::kZero);
        SetRenderState(rs::kDestBlend, blend::kOne);
        SetRenderState(rs::kAlphaBlendEnable, 1);
    }
    // With separate alpha off, the two factors serve colour and alpha alike. For kBlendAlpha and a
    // source alpha of 0.25 the result is 0.25 of the source plus 0.75 of what was there.
    auto plain = [this](std::uint32_t src, std::uint32_t dest) {
        SetRenderState(rs::kSeparateAlphaBlendEnable, 0);
        SetRenderState(rs::kSrcBlend, src);
        SetRenderState(rs::kDestBlend, dest);
        SetRenderState(rs::kAlphaBlendEnable, 1);
    };
    switch (mode) {
    case kBlendAlpha:
        plain(blend::kSrcAlpha, blend::kInvSrcAlpha);
        break;
    case kBlendNone:
        SetRenderState(rs::kSeparateAlphaBlendEnable, 0);
        SetRenderState(rs::kAlphaBlendEnable, 0);
        break;
    case kBlendAdditive:
        plain(blend::kSrcAlpha, blend::kOne);
        break;
    // Here the target is scaled by one minus the source colour, so a white source gives black.
    // kBlendMultiply scales by the source colour itself, so white leaves the target as it was.
    case kBlendMultiplyInverse:
        plain(blend::kZero, blend::kInvSrcColor);
        break;
    case kBlendMultiply:
        plain(blend::kZero, blend::kSrcColor);
        break;
    case kBlendReplace:
        SetRenderState(rs::kSeparateAlphaBlendEnable, 1);
        SetRenderState(rs::kAlphaBlendEnable, 1);
        ApplyAlphaFactors();
        SetRenderState(rs::kSrcBlend, blend::kOne);
        SetRenderState(rs::kDestBlend, blend::kZero);
        break;
    case kBlendAlphaAccumulate:
        if (IsBrokenSeparateAlphaA() || IsBrokenSeparateAlphaB()) {
            plain(blend::kOne, blend::kOne);
            break;
        }
        SetRenderState(rs::kSeparateAlphaBlendEnable, 1);
        // Alpha adds up instead of being blended: 0.25 drawn onto 0.5 gives 0.75. With alpha write
        // off the source counts as zero and the target's alpha stays.
        SetRenderState(rs::kSrcBlendAlpha, mShadow.alphaWrite == 1 ? blend::kOne : blend::kZero);
        SetRenderState(rs::kDestBlendAlpha, blend::kOne);
        SetRenderState(rs::kAlphaBlendEnable, 1);
        SetRenderState(rs::kSrcBlend, colorAlpha ? blend::kSrcAlpha : blend::kZero);
        SetRenderState(rs::kDestBlend, colorAlpha ? blend::kInvSrcAlpha : blend::kOne);
        break;
    default:
        LogLine(FormatTyped("Unknown blendMode %x", mode));
        break;
    }
}

void TRendererImpl::ApplyAlphaTest(std::int32_t reference) {
    using namespace gfx;
    // Zero means no test. Otherwise a pixel passes at or above the reference: with 128, alpha 127
    // is dropped and 128 is drawn.
    if (reference != 0) {
        SetRenderState(rs::kAlphaTestEnable, 1);
        SetRenderState(rs::kAlphaRef, std::uint32_t(reference));
        SetRenderState(rs::kAlphaFunc, cmp::kGreaterEqual);
    } else {
        SetRenderState(rs::kAlphaTestEnable, 0);
    }
}

void TRendererImpl::ApplyTextureFilter(std::int32_t filter) {
    using namespace gfx;
    if (filter != kFilterPoint && filter != kFilterLinear) return;
    const std::uint32_t value = filter == kFilterPoint ? gfx::filter::kPoint : gfx::filter::kLinear;
    SetSamplerState(0, samp::kMinFilter, value);
    SetSamplerState(0, samp::kMagFilter, value);
    SetSamplerState(0, samp::kMipFilter, value);
}

// Unknown modes cull nothing. The state is sent past the cache so that a refusal is seen and the
// shadow left as it was, which makes the next draw try again.
void TRendererImpl::ApplyCullMode(std::int32_t mode) {
    using namespace gfx;
    std::uint32_t value = cull::kNone;
    if (mode == kCullClockwise) value = cull::kClockwise;
    if (mode == kCullCounterClockwise) value = cull::kCounterClockwise;
    const Result r = mDevice->SetRenderState(rs::kCullMode, value);
    ZB_DX(r);
    if (Succeeded(r)) mShadow.cullMode = mode;
}

void TRendererImpl::ApplyAddressModes() {
    for (std::size_t stage = 0; stage < std::size_t(kAddressStages); ++stage) {
        for (std::size_t axis = 0; axis < 2; ++axis) {
            const std::int32_t want = mRequested.addressModes[stage][axis];
            if (want == mShadow.addressModes[stage][axis]) continue;
            SetSamplerState(std::uint32_t(stage), axis == 0 ? gfx::samp::kAddressU : gfx::samp::kAddressV,
                            AddressValue(want));
            mShadow.addressModes[stage][axis] = want;
        }
    }
}

// Colour is the texture times the incoming colour, which at stage 0 means the vertex or lit
// colour. Alpha depends on the blend mode: kBlendNone and kBlendMultiplyInverse take it from the
// white factor, so it is 1; kBlendReplace takes the texture's alone; the rest multiply the
// texture's by the incoming one.
void TRendererImpl::ApplyStageSetup() {
    using namespace gfx;
    SetRenderState(rs::kTextureFactor, kWhite);
    SetTextureStageState(0, tss::kColorArg1, ta::kTexture);
    SetTextureStageState(0, tss::kColorArg2, ta::kCurrent);
    SetTextureStageState(0, tss::kColorOp, top::kModulate);
    switch (mShadow.blendMode) {
    case kBlendNone:
    case kBlendMultiplyInverse:
        SetTextureStageState(0, tss::kAlphaArg1, ta::kTFactor);
        SetTextureStageState(0, tss::kAlphaOp, top::kSelectArg1);
        break;
    case kBlendReplace:
        SetTextureStageState(0, tss::kAlphaArg1, ta::kTexture);
        SetTextureStageState(0, tss::kAlphaOp, top::kSelectArg1);
        break;
    default:
        SetTextureStageState(0, tss::kAlphaArg1, ta::kTexture);
        SetTextureStageState(0, tss::kAlphaOp, top::kModulate);
        break;
    }
}

bool TRendererImpl::Begin2dStates() {
    SetRenderState(gfx::rs::kSpecularEnable, 0);
    SetRenderState(gfx::rs::kClipping, 0);
    return true;
}

bool TRendererImpl::Begin3dStates() {
    SetRenderState(gfx::rs::kSpecularEnable, 1);
    SetRenderState(gfx::rs::kClipping, 1);
    return true;
}

// --- Drawing ---------------------------------------------------------------

void TRendererImpl::SetVertexFormat(std::int32_t kind) {
    // ApplyToonShading selects another program, so the fixed one is chosen again for each ordinary
    // draw.
    ZB_DX(mDevice->SetProgram(gfx::program::kFixedFunction));
    ZB_DX(mDevice->SetFVF(FvfOf(kind)));
}

void TRendererImpl::SetWireframe(bool on) {
    ZB_DX(mDevice->SetRenderState(gfx::rs::kFillMode, on ? gfx::fill::kWireframe : gfx::fill::kSolid));
    if (!on) ZB_DX(mDevice->SetRenderState(gfx::rs::kAntialiasedLineEnable, 0));
}

// Gets the device ready and returns the primitive count. Kinds from kVertexColored to
// kVertexScreen are drawn unlit and skip the toon and wireframe branches; the range test needs
// their numbers to stay adjacent.
std::int32_t TRendererImpl::PrepareDraw(std::int32_t kind, std::int32_t type, std::int32_t count) {
    ApplyStates();
    if (kind >= kVertexColored && kind <= kVertexScreen) {
        SetRenderState(gfx::rs::kLighting, 0);
        SetVertexFormat(kind);
    } else {
        SetRenderState(gfx::rs::kLighting, 1);
        const std::int32_t shade = mShadow.shadeMode;
        if (shade == -1 || shade == kShadeFlat || shade == kShadeGouraud) {
            SetVertexFormat(kind);
        } else if (shade == kShadeToon) {
            ApplyToonShading();
        } else {
            SetWireframe(true);
            SetVertexFormat(kind);
        }
    }
    return PrimitiveCount(type, count);
}

void TRendererImpl::AfterDraw() {
    if (mShadow.shadeMode == kShadeWireframeSmooth) SetWireframe(false);
}

void TRendererImpl::DrawPrimitives(std::int32_t type, const TVertexSet& set) {
    if (!mDevice || mDeviceLost || !set.GetData()) return;
    // Strips and fans of fewer than 3 vertices (and empty lists) make no primitive.
    if (PrimitiveCount(type, set.GetCount()) <= 0) return;
    const std::int32_t primitives = PrepareDraw(set.GetKind(), type, set.GetCount());
    // The UP call reads vertices from the caller's memory, so the set needs to live only until it
    // returns. The type number is passed on unchanged and must equal the device's own.
    const gfx::Result r = mDevice->DrawPrimitiveUP(std::uint32_t(type), std::uint32_t(primitives),
                                                   set.GetData(), VertexStride(set.GetKind()));
    if (r == gfx::result::kOutOfVideoMemory)
        LogLine("DrawVertices out of video memory");
    else
        ZB_DX(r);
    AfterDraw();
}

void TRendererImpl::DrawIndexedPrimitives(std::int32_t type, const TVertexSet& set,
                                          const std::uint16_t* indices, std::int32_t indexCount) {
    if (!mDevice || mDeviceLost || !set.GetData() || !indices || set.GetCount() <= 0) return;
    if (PrimitiveCount(type, indexCount) <= 0) return;
    // An index past the set would read memory the caller does not own.
    const auto count = std::uint32_t(set.GetCount());
    // Checked before PrepareDraw, so a refused draw leaves the device states alone; one bad index
    // drops the whole draw.
    for (std::int32_t i = 0; i < indexCount; ++i)
        if (indices[i] >= count) return;
    const std::int32_t primitives = PrepareDraw(set.GetKind(), type, indexCount);
    ZB_DX(mDevice->DrawIndexedPrimitiveUP(std::uint32_t(type), 0, count, std::uint32_t(primitives), indices,
                                          set.GetData(), VertexStride(set.GetKind())));
    AfterDraw();
}

// Replaces the fixed pipeline for one draw: works out shader constants from the device's current
// matrices, the first recorded light and the material, then binds three textures. SetVertexFormat
// switches the program back at the next ordinary draw.
void TRendererImpl::ApplyToonShading() {
    using namespace gfx;
    ZB_DX(mDevice->SetProgram(program::kToon));
    const std::uint32_t f =
        mRequested.textureFilter == kFilterLinear ? gfx::filter::kLinear : gfx::filter::kPoint;
    SetSamplerState(0, samp::kMagFilter, f);
    SetSamplerState(0, samp::kMinFilter, f);
    SetSamplerState(0, samp::kMipFilter, f);

    TMat4 world, view, projection;
    GetWorldMatrix(world);
    GetViewMatrix(view);
    GetProjectionMatrix(projection);
    // The matrices multiply row vectors, hence world, view, projection in this order. The
    // transpose makes each constant register hold one column of the product.
    const TMat4 wvp = Multiply(Multiply(world, view), projection).Transpose();
    const TMat4 inverseWorld = world.Inverse();
    const TLight firstLight = mRequested.lights.empty() ? TLight() : mRequested.lights.front();
    // Layout by register: 0 to 3 the transposed product, 4 to 6 the first three rows of the
    // inverse world, 7 and 8 the negated direction of the light; the rest stay zero.
    float vc[program::kVertexConstantCount][4] = {};
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            vc[row][col] = wvp.m[row][col];
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col)
            vc[4 + row][col] = inverseWorld.m[row][col];
    const float lightVector[4] = {-firstLight.direction.x, -firstLight.direction.y, -firstLight.direction.z,
                                  1.0f};
    std::memcpy(vc[7], lightVector, sizeof lightVector);
    std::memcpy(vc[8], lightVector, sizeof lightVector);
    ZB_DX(mDevice->SetVertexShaderConstantF(0, &vc[0][0], program::kVertexConstantCount));

    const TColor& diffuse = mRequested.material.diffuse;
    const float pc[2][4] = {
        {diffuse.r, diffuse.g, diffuse.b, kToonMaterialAlpha},
        {firstLight.diffuse.r, firstLight.diffuse.g, firstLight.diffuse.b, firstLight.diffuse.a}};
    ZB_DX(mDevice->SetPixelShaderConstantF(2, &pc[0][0], 2));
    ZB_DX(mDevice->SetFVF(fvf::kPosNormalTex));

    SetTextureStageState(3, tss::kColorArg1, ta::kCurrent);
    SetTextureStageState(3, tss::kColorOp, top::kModulate);
    SetTextureStageState(3, tss::kColorArg2, ta::kTexture);
    SetTextureStageState(3, tss::kAlphaArg1, ta::kTexture);
    SetTextureStageState(3, tss::kAlphaOp, top::kSelectArg1);
    SetSamplerState(3, samp::kAddressU, address::kWrap);
    SetSamplerState(3, samp::kAddressV, address::kWrap);
    SetSamplerState(3, samp::kMinFilter, gfx::filter::kLinear);
    SetSamplerState(3, samp::kMagFilter, gfx::filter::kLinear);
    SetSamplerState(3, samp::kMipFilter, gfx::filter::kLinear);

    // Toon drawing uses its own stages: the requested texture goes to 3, the shading texture to 2
    // and the normalisation cube to 0.
    ZB_DX(mDevice->SetTexture(3, DeviceTextureOf(mRequested.texture)));
    ZB_DX(mDevice->SetTexture(2, DeviceTextureOf(mRequested.shadingTexture)));
    ZB_DX(mDevice->SetTexture(0, mCubeMap));
    // Stage 0 now holds the cube map: the next ordinary draw must bind its texture again.
    mShadow.resolvedTexture = PlaceholderTexture();
    mShadow.texture = PlaceholderTexture();
}

// Draws a quad when there is no target, otherwise writes the pixels of the locked texture. The
// quad goes straight to DrawPrimitives, past the draw cache, so earlier vertices must have been
// flushed, as TRenderer::FillRect does at its start.
void TRendererImpl::FillRect(int left, int top, int right, int bottom, const TColor& color,
                             const TTextureRef& target) {
    if (!(left < right && top < bottom)) return;
    auto& hooks = RendererHooks();
    if (!target) {
        float scale = 1.0f;
        if (!mInRenderTarget && RendererViewportScale(scale)) {
            left = int(float(left) * scale);
            top = int(float(top) * scale);
            right = int(float(right) * scale);
            bottom = int(float(bottom) * scale);
        }
        if (!mFacade) return;
        TDeviceStateSaver saver(*this);
        TRenderer& renderer = *mFacade;
        TRendererData& data = renderer.GetData();
        // Lets a fill work outside a frame by opening one of its own, which is closed at the end
        // and counted by the frame statistics like any other.
        bool openedFrame = false;
        if (!data.drawing) {
            if (!renderer.BeginDraw()) return;
            openedFrame = true;
        }
        // A 2D block cannot open inside a 3D one, so the 3D block is closed and later reopened.
        // The matrices are read first, because End3d, Begin2d and Begin3d replace them.
        const bool was3d = data.in3d;
        TMat4 view, world, projection;
        if (was3d) {
            GetViewMatrix(view);
            GetWorldMatrix(world);
            GetProjectionMatrix(projection);
            renderer.End3d();
        }
        float savedScale = 1.0f;
        const bool rescale = data.inRenderTarget && hooks.setViewportScale;
        if (rescale) {
            RendererViewportScale(savedScale);
            hooks.setViewportScale(1.0f);
        }
        const bool begun2d = !data.in2d && renderer.Begin2d();

        // The rectangle came in screen pixels but the 2D projection counts from the viewport's
        // corner: with the viewport at 100, a left of 110 becomes 10.
        const float ox = float(mViewport.left), oy = float(mViewport.top);
        const TVec2 corners[4] = {
            TVec2(float(left) - ox, float(top) - oy), TVec2(float(right) - ox, float(top) - oy),
            TVec2(float(right) - ox, float(bottom) - oy), TVec2(float(left) - ox, float(bottom) - oy)};
        const TVec2 uv[2] = {TVec2(0, 0), TVec2(1, 1)};
        TVertexColored fan[4];
        BuildColoredQuad(fan, corners, uv, color.a, color);
        // Before anything was drawn these two are still unset; a fill writes colour and alpha.
        if (mRequested.colorAlphaBlend == TDeviceState::kInvalidBool) SetColorAlphaBlend(true);
        if (mRequested.alphaWrite == TDeviceState::kInvalidBool) SetAlphaWrite(true);
        // From here the states make the quad overwrite plainly: no texture, no alpha or depth
        // test, and replace blending, so a colour with alpha 0 still lands.
        SetTexture({});
        SetBlendMode(kBlendReplace);
        SetAlphaTest(0);
        SetDepthWrite(false);
        SetDepthTest(false);
        DrawPrimitives(kPrimTriangleFan, TVertexSet(kVertexQuad, fan, 4));

        // Undone in reverse order, closing only what was opened here. The matrices are set after
        // Begin3d, which would otherwise put defaults in their place.
        if (begun2d) renderer.End2d();
        if (rescale) hooks.setViewportScale(savedScale);
        if (was3d) {
            renderer.Begin3d();
            renderer.SetViewMatrix(view);
            renderer.SetWorldMatrix(world);
            renderer.SetProjectionMatrix(projection);
        }
        if (openedFrame) renderer.EndDraw(0);
        return;
    }

    std::uint32_t* pixels = nullptr;
    int pitch = 0;
    if (!target->Lock(pixels, pitch, kLockWritePart)) return;
    const std::uint32_t packed = TPackedColor(color).value;
    // Clamped to the texture, so a rectangle reaching past its edges writes no pixel outside it.
    const int x0 = std::max(left, 0), y0 = std::max(top, 0);
    const int x1 = std::min(right, target->GetWidth()), y1 = std::min(bottom, target->GetHeight());
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            pixels[std::size_t(x) + std::size_t(y) * std::size_t(pitch)] = packed;
    target->Unlock();
}

} // namespace ZB50
