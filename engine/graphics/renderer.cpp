/*
 * Turns drawing calls into batched vertices and device states, on a renderer made at first use and
 * torn down explicitly. A draw runs through the passes of the current effect: each pass's texture
 * is resolved, its states are recorded with TRendererImpl, and its vertices join the draw cache.
 * Cached vertices go out later, so a call that changes a matrix, viewport or clip rectangle
 * flushes them first. A frame or render target must be open before a 2D or 3D block, and such a
 * block before a draw. The renderer's mutex stays held from a successful begin to its matching
 * end.
 */
#include "engine/graphics/renderer.h"
#include "engine/graphics/rendererimpl.h"

#include "engine/graphics/rendererhooks.h"
#include "engine/graphics/texturetracker.h"
#include "engine/platform/format.h"
#include "engine/platform/loader.h"
#include "engine/platform/log.h"
#include "engine/platform/settings.h"
#include "engine/ui/silhouette.h"
#include "engine/ui/textgraphic.h"

#include <algorithm>
#include <optional>

namespace ZB50 {

namespace {

TRenderer* gRenderer = nullptr;
// Set by TRendererData's constructor, so it is valid before gRenderer, which GetInstance assigns
// once the whole renderer is built.
TRendererData* gRendererData = nullptr;

constexpr int kVersion[4] = {5, 0, 8, 0};
constexpr std::uint32_t kAveragingIntervalMs = 1000;
// Sixty frames times 1000 ms, so dividing by the milliseconds a ring took gives frames per second:
// 1000 ms shows 60, 2000 ms shows 30.
constexpr float kMsPerStatsRing = 60000.0f;
constexpr int kOverlayWidth = 320;
constexpr int kOverlayHeight = 64;
constexpr int kOverlayTextBox = 512;
constexpr int kOverlayTextSize = 16;

bool SameRect(const TRect& a, const TRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Silhouettes (the inking effect's outlines) see the renderer's live transforms
// and viewport through this.
class TRendererCamera : public TSilhouetteCamera {
public:
    explicit TRendererCamera(const TRenderer& renderer) : mRenderer(renderer) {}
    TMat4 GetWorld() const override { return mRenderer.GetWorld(); }
    TMat4 GetView() const override { return mRenderer.GetView(); }
    TMat4 GetProjection() const override { return mRenderer.GetProjection(); }
    void GetViewportSize(float& width, float& height) const override {
        const TRect viewport = mRenderer.GetViewport();
        width = float(viewport.right - viewport.left);
        height = float(viewport.bottom - viewport.top);
    }

private:
    const TRenderer& mRenderer;
};

std::unique_ptr<TRendererCamera> gCamera;

} // namespace

// --- TRendererData ---------------------------------------------------------

TRendererData::TRendererData() {
    gRendererData = this;
}

TRendererData::~TRendererData() {
    if (gRendererData == this) gRendererData = nullptr;
}

TRendererData* TRendererData::GetInstance() {
    return gRendererData;
}

// Resolves what a pass asked for into the texture to record, and tracks separately the texture the
// device will have bound. A texture not yet loaded is loaded here; one that then reports IsSlow
// counts as no texture.
TTextureRef TRendererData::SelectTexture(const TTextureRef& texture) {
    TTextureRef chosen = texture;
    if (chosen && !chosen->IsLoaded()) chosen->Load();
    if (chosen && chosen->IsSlow()) chosen.reset();
    // lastTexture holds the resolved result, which for an animation is its frame, so an animated
    // texture does not match here and its current frame is looked up again on the next call.
    if (chosen == lastTexture) return chosen;

    TTextureRef proxy;
    if (chosen && chosen->IsProxy()) {
        proxy = chosen;
    } else if (chosen && chosen->IsAnimated()) {
        TTextureRef frame = chosen->GetCurrentFrame();
        if (frame && frame->IsProxy()) proxy = frame;
        chosen = proxy;
    }
    if (proxy) {
        // Proxies on one page share the bound texture and so stay in one batch.
        TTextureRef target = proxy->GetProxyTarget();
        if (target != deviceTexture) {
            if (mDrawCache) mDrawCache->Flush();
            deviceTexture = std::move(target);
        }
    } else {
        if (mDrawCache) mDrawCache->Flush();
        deviceTexture = chosen;
    }
    lastTexture = chosen;
    return chosen;
}

// --- TRenderer: life -------------------------------------------------------

// What the loader thread asks of the renderer: its mutex and its info query.
class TRenderer::TLoaderSide final : public TLoaderRendererLink {
public:
    explicit TLoaderSide(TRenderer& renderer) : mRenderer(renderer) {}
    TMutex& GetRendererMutex() override { return mRenderer.GetData().GetMutex(); }
    TString GetInfo(const TString& key) override { return mRenderer.GetInfo(key); }

private:
    TRenderer& mRenderer;
};

// The draw cache is handed the data and the implementation, so both are made first. gRenderer is
// still null while this runs, so nothing called from here may use TRenderer::GetInstance, which
// would start building a second renderer.
TRenderer::TRenderer() {
    mData = std::make_unique<TRendererData>();
    mImpl = std::make_unique<TRendererImpl>(this);
    mData->mDrawCache = std::make_unique<TDrawCache>(mData.get(), mImpl.get());
    mData->effect2d = T2dEffect::Create();
    mLoaderSide = std::make_unique<TLoaderSide>(*this);
    SetLoaderRendererLink(mLoaderSide.get());
    gCamera = std::make_unique<TRendererCamera>(*this);
    SetSilhouetteCamera(gCamera.get());
}

TRenderer::~TRenderer() = default;

void TRenderer::GetWorldMatrix(TMat4& m) const {
    mImpl->GetWorldMatrix(m);
}
void TRenderer::GetViewMatrix(TMat4& m) const {
    mImpl->GetViewMatrix(m);
}
void TRenderer::GetProjectionMatrix(TMat4& m) const {
    mImpl->GetProjectionMatrix(m);
}
TRect TRenderer::GetViewport() const {
    return mImpl->GetViewport();
}
TString TRenderer::GetInfo(const TString& key) const {
    return mImpl->GetInfo(key);
}

TRenderer* TRenderer::GetInstance() {
    if (!gRenderer) gRenderer = new TRenderer();
    return gRenderer;
}

// Teardown goes from the outside in: the loader link and the silhouette camera, which both refer
// to the renderer, are withdrawn first, then tracked textures, then the device work, and the
// shared data last. With no renderer it does nothing, and a later GetInstance builds a fresh one.
void TRenderer::DestroyInstance() {
    if (!gRenderer) return;
    // The loader thread uploads under the renderer's mutex, one request at a
    // time under its own: holding that keeps it out of a request while the
    // renderer and its mutex go.
    std::optional<TMutexLock> loaderHold;
    if (TLoader* loader = GetLoader()) loaderHold.emplace(loader->GetLoaderMutex());
    if (GetLoaderRendererLink() == gRenderer->mLoaderSide.get()) SetLoaderRendererLink(nullptr);
    SetSilhouetteCamera(nullptr);
    gCamera.reset();
    TTextureTracker::GetInstance().Clear();
    gRenderer->mImpl->Shutdown();
    // gRenderer is still set while these destructors run, so code they reach that calls
    // TRenderer::GetInstance does not build a new renderer.
    gRenderer->mImpl.reset();
    gRenderer->mData.reset();
    delete gRenderer;
    gRenderer = nullptr;
}

void TRenderer::Flush() {
    mData->mDrawCache->Flush();
}

// --- Frames ----------------------------------------------------------------

bool TRenderer::BeginDraw() {
    if (mData->drawing) return false; // a frame or render target is already open
    TTextureTracker::GetInstance().BeginFrame();
    // Locked before the device is asked to begin, because the loader thread uploads under this
    // mutex. It stays locked until EndDraw, or is given back at once if the scene did not start.
    mData->mMutex.Lock();
    mData->drawing = mImpl->BeginDraw();
    if (!mData->drawing) {
        mData->mMutex.Unlock();
        return false;
    }
    return true;
}

// Ignored unless a frame is open, and also inside a render target, which EndRenderTarget must
// close; otherwise the mutex would be released while the target is still set.
void TRenderer::EndDraw(int flag) {
    if (!mData->drawing || mData->inRenderTarget) return;
    Flush();
    UpdateStatistics();
    if (mData->overlayOn) {
        DrawOverlay();
        Flush(); // the overlay's text spans wait in the draw cache
    }
    mImpl->EndDraw(flag);
    mData->drawing = false;
    mData->mMutex.Unlock();
}

// Works on a ring of kStatsFrames slots, one per finished frame; the rates are renewed when the
// ring wraps to slot 0, at each sixtieth frame. Times are unsigned, so a difference stays right
// when the clock wraps past zero.
void TRenderer::UpdateStatistics() {
    TRendererData& d = *mData;
    const std::uint32_t now = RendererTime();
    const std::uint32_t i = d.frameIndex;
    // The slot before i is the previous frame: for i = 0 that is (0 + 60 - 1) % 60 = 59. Adding 60
    // first keeps the unsigned index from going below zero.
    d.lastFrameTime = now - d.frameTimestamps[(i + kStatsFrames - 1) % kStatsFrames];
    d.frameTimestamps[i] = now;
    d.thrashBytes[i] = std::uint32_t(TTextureTracker::GetInstance().GetFrameBytes());
    d.frameIndex = (i + 1) % kStatsFrames;
    if (d.frameIndex != 0) return;
    // Sixty frames inside one millisecond keep the previous figure rather than divide by zero.
    const std::uint32_t span = now - d.frameTimestamps[0];
    if (span != 0) d.framesPerSecond = kMsPerStatsRing / float(span);
    if (now - d.lastAveraging > kAveragingIntervalMs) {
        std::uint64_t sum = 0;
        std::uint32_t most = 0;
        for (std::uint32_t bytes : d.thrashBytes) {
            sum += bytes;
            most = std::max(most, bytes);
        }
        d.averageThrash = float(double(sum) / double(kStatsFrames));
        d.maximumThrash = most;
        d.lastAveraging = now;
    }
}

// Draws at the top left of the current viewport. If a 2D block is already open, Begin2d refuses
// and the block is left for its owner to close.
void TRenderer::DrawOverlay() {
    const TRendererData& d = *mData;
    const TString text = FormatTyped(
        "Zestbox Version %d.%d.%d.%d %s<br>%4.1f FPS<tab pos='75'>%dms<tab pos='140'>Sprites: %d<br>Mem: "
        "%dkB<tab pos='140'>AvgTexThrash: %dkB<br>MaxMem: %dkB<tab pos='140'>MaxTexThrash: %dkB<br>",
        kVersion[0], kVersion[1], kVersion[2], kVersion[3], GetSettingBool("cheatmode") ? "CHEAT" : "",
        d.framesPerSecond, d.lastFrameTime, GetSetting("current_sprite_count").ToInt(), 0,
        d.averageThrash * (1.0f / 1024.0f), 0, d.maximumThrash >> 10);
    TRendererData& data = *mData;
    if (!data.overlayText)
        data.overlayText = TTextGraphic::Create(TString(), kOverlayTextBox, kOverlayTextBox, 0, TString(),
                                                kOverlayTextSize, TColor(1, 1, 1, 1));
    const bool begun = Begin2d();
    FillRect(TRect(0, 0, kOverlayWidth, kOverlayHeight), TColor(0, 0, 0, 0));
    data.overlayText->SetText(text);
    data.overlayText->Draw(0.0f, 0.0f, float(kOverlayTextBox), 1.0f, 1.0f, nullptr);
    if (begun) End2d();
}

bool TRenderer::BeginRenderTarget(const TTextureRef& texture) {
    Flush();
    if (mData->drawing || mData->inRenderTarget) return false;
    mData->mMutex.Lock();
    mData->inRenderTarget = true;
    const bool ok = mImpl->BeginRenderTarget(texture);
    mData->inRenderTarget = ok;
    mData->drawing = ok;
    if (!ok) mData->mMutex.Unlock();
    if (mImpl->GetDevice()) ClearDepth(1.0f);
    return ok;
}

void TRenderer::EndRenderTarget() {
    Flush();
    if (!mData->inRenderTarget) return;
    mImpl->EndRenderTarget();
    mData->inRenderTarget = false;
    mData->drawing = false;
    mData->mMutex.Unlock();
}

// --- Blocks ----------------------------------------------------------------

bool TRenderer::Begin2d() {
    TRendererData& d = *mData;
    if (d.in2d) {
        LogLine("Begin2d called when already in Begin2d state");
        return false;
    }
    if (d.in3d) {
        LogLine("Begin2d called when already in Begin3d state");
        return false;
    }
    if (!d.drawing) {
        LogLine("ERROR: Calling Begin2d outside of a BeginDraw or BeginRenderTarget block!");
        return false;
    }
    // Vertices cached under another effect go out before the 2D effect takes over. Coming back
    // with the same effect keeps the batch open, so neighbouring 2D blocks can be drawn together.
    if (d.currentEffect != d.effect2d) Flush();
    d.currentEffect = d.effect2d;
    // Draws inside a block may change these, so each block starts from the same defaults.
    T2dEffect& e = *d.effect2d;
    e.SetColorAlphaBlend(true);
    e.SetAlphaWrite(true);
    e.SetAddressMode(kAddressClamp, kAddressClamp);
    e.SetBlendMode(kBlendAlpha);
    e.SetTextureFilter(kFilterLinear);
    e.SetDepthTest(false);
    e.SetDepthWrite(false);
    e.SetCullMode(kCullNone);
    // SetViewMatrix clears viewIs2d itself, so the flag is set after the call; the world below
    // works alike. While the flag stays true, the next block skips the matrix and the flush that
    // comes with it.
    if (!d.viewIs2d) {
        SetViewMatrix(TMat4());
        d.viewIs2d = true;
    }
    if (!d.worldIs2d) {
        SetWorldMatrix(TMat4());
        d.worldIs2d = true;
    }
    if (!d.states2dSent) d.states2dSent = mImpl->Begin2dStates();
    d.in2d = d.states2dSent;
    // The projection is built from the current viewport. Changing the viewport clears the flag, so
    // the next block fits the projection to the new one.
    if (!d.projectionIs2d) {
        SetDepthRange(0.0f, 1.0f);
        d.projectionIs2d = true;
    }
    return d.in2d;
}

// Leaves cached vertices waiting when nothing was transformed. If the block set its own world or
// view, the default matrix is put back, which also flushes; the flag stays false, so the next
// Begin2d sends it again.
void TRenderer::End2d() {
    TRendererData& d = *mData;
    if (!d.in2d) {
        LogLine("End2d called when not in Begin2d state");
        return;
    }
    if (!d.drawing) LogLine("ERROR: Calling End2d after EndDraw or EndRenderTarget!");
    if (!d.viewIs2d) SetViewMatrix(TMat4());
    if (!d.worldIs2d) SetWorldMatrix(TMat4());
    d.in2d = false;
}

bool TRenderer::Begin3d() {
    TRendererData& d = *mData;
    if (d.in2d) {
        LogLine("Begin3d called when already in Begin2d state");
        return false;
    }
    if (d.in3d) {
        LogLine("Begin3d called when already in Begin3d state");
        return false;
    }
    if (!d.drawing) {
        LogLine("ERROR: Calling Begin3d outside of a BeginDraw or BeginRenderTarget block!");
        return false;
    }
    // The 3D states and matrices overwrite those of 2D. Clearing this flag, and the matrix flags
    // through the setters below, makes the next Begin2d send everything again.
    d.states2dSent = false;
    SetViewMatrix(TMat4());
    SetWorldMatrix(TMat4());
    SetProjectionMatrix(TMat4());
    d.in3d = mImpl->Begin3dStates();
    return d.in3d;
}

void TRenderer::End3d() {
    TRendererData& d = *mData;
    if (!d.in3d) {
        LogLine("End3d called when not in Begin3d state");
        return;
    }
    if (!d.drawing) LogLine("Calling End3d after EndDraw or EndRenderTarget!");
    SetWorldMatrix(TMat4());
    SetViewMatrix(TMat4());
    d.in3d = false;
}

// --- Transforms ------------------------------------------------------------

void TRenderer::SetWorldMatrix(const TMat4& m) {
    Flush();
    mData->worldIs2d = false;
    mImpl->SetWorldMatrix(m);
}

void TRenderer::SetViewMatrix(const TMat4& m) {
    Flush();
    mData->viewIs2d = false;
    mImpl->SetViewMatrix(m);
}

void TRenderer::SetProjectionMatrix(const TMat4& m) {
    Flush();
    mData->projectionIs2d = false;
    mImpl->SetProjectionMatrix(m);
}

TMat4 TRenderer::GetWorld() const {
    TMat4 m;
    mImpl->GetWorldMatrix(m);
    return m;
}

TMat4 TRenderer::GetView() const {
    TMat4 m;
    mImpl->GetViewMatrix(m);
    return m;
}

TMat4 TRenderer::GetProjection() const {
    TMat4 m;
    mImpl->GetProjectionMatrix(m);
    return m;
}

// Handles viewports that hang over the screen edge. The device viewport is cut to the visible
// part, so the overhang is passed on as a fraction of the viewport: on an 800 wide screen, -200 to
// 600 shifts by -200 / 800 = -0.25, and 200 to 1000 by +0.25. When both sides overhang, the right
// and bottom values win.
void TRenderer::SetPerspective(float fov, float zNear, float zFar, float aspect) {
    Flush();
    mData->projectionIs2d = false;
    const TRect v = mImpl->GetViewport();
    const float vw = float(v.right - v.left), vh = float(v.bottom - v.top);
    if (aspect == 0.0f) aspect = vh != 0.0f ? vw / vh : 1.0f;
    const int width = mData->width, height = mData->height;
    if (v.left < 0 || v.top < 0 || v.right > width || v.bottom > height) {
        TVec2 shift(0.0f, 0.0f);
        if (v.left < 0 && vw != 0.0f) shift.x = float(v.left) / vw;
        if (v.top < 0 && vh != 0.0f) shift.y = float(v.top) / vh;
        if (v.right > width && vw != 0.0f) shift.x = float(v.right - width) / vw;
        if (v.bottom > height && vh != 0.0f) shift.y = float(v.bottom - height) / vh;
        mImpl->SetProjectionMatrix(TMat4::PerspectiveShifted(zNear, zFar, fov, aspect, shift));
    } else {
        mImpl->SetProjectionMatrix(TMat4::Perspective(zNear, zFar, fov, aspect));
    }
}

void TRenderer::SetDepthRange(float zNear, float zFar) {
    Flush();
    mData->projectionIs2d = false;
    mImpl->SetDepthRange(zNear, zFar);
}

void TRenderer::ClearDepth(float depth) {
    Flush();
    mImpl->ClearDepth(depth);
}

// --- Clipping and viewports ------------------------------------------------

void TRenderer::PushClipRect(const TRect& rect) {
    Flush();
    mData->clipStack.push_back(rect);
    mImpl->SetClipRect(rect);
}

// The bottom rectangle is not popped, so once one is set there is one to go back to; surplus pops
// do nothing.
void TRenderer::PopClipRect() {
    auto& stack = mData->clipStack;
    if (stack.size() < 2) return;
    Flush();
    stack.pop_back();
    mImpl->SetClipRect(stack.back());
}

void TRenderer::SetClipRect(const TRect& rect) {
    auto& stack = mData->clipStack;
    mData->projectionIs2d = false;
    if (stack.empty()) {
        Flush();
        stack.push_back(rect);
    } else if (!SameRect(stack.back(), rect)) {
        Flush();
        stack.back() = rect;
    }
    mImpl->SetClipRect(stack.back());
}

TRect TRenderer::GetClipRect() const {
    return mData->clipStack.empty() ? TRect() : mData->clipStack.back();
}

bool TRenderer::HasClipRect() const {
    return !mData->clipStack.empty();
}

// Replaces the top of the stack, or starts it, and flushes when the rectangle differs. The
// implementation is called even for an unchanged rectangle, which BeginRenderTarget needs after it
// has switched targets.
void TRenderer::SetViewport(const TRect& rect) {
    auto& stack = mData->viewportStack;
    if (stack.empty()) {
        stack.push_back(rect);
        mData->projectionIs2d = false;
        Flush();
    } else if (!SameRect(stack.back(), rect)) {
        mData->projectionIs2d = false;
        Flush();
        stack.back() = rect;
    }
    mImpl->SetViewport(rect.left, rect.top, rect.right, rect.bottom);
}

// The pushed copy of the present viewport is a placeholder that SetViewport overwrites: with A in
// force, [A] becomes [A, A] and then [A, B]. Comparing A with B there decides the flush.
void TRenderer::PushViewport(const TRect& rect) {
    mData->viewportStack.push_back(mImpl->GetViewport());
    SetViewport(rect);
}

void TRenderer::PopViewport() {
    auto& stack = mData->viewportStack;
    if (stack.size() < 2) return;
    // Writes the older viewport over the top before dropping it: [A, B] becomes [A, A], then [A].
    // Popping first would leave A on top, and SetViewport would see no change and skip the flush.
    SetViewport(stack[stack.size() - 2]);
    stack.pop_back();
}

// --- Lighting and effects --------------------------------------------------

void TRenderer::SetAmbientColor(const TColor& color) {
    if (SameColor(color, mData->defaultAmbient)) return;
    Flush();
    mData->defaultAmbient = color;
    mImpl->SetAmbientColor(color);
}

// Stores the light as a default; nothing is sent to the device here. Setting index 3 on an empty
// list makes four entries, the first three being default TLights.
void TRenderer::SetLight(int index, const TLight* light) {
    if (index < 0) return; // no slot before the first
    TLight wanted;
    if (light)
        wanted = *light;
    else
        wanted.enabled = false;
    auto& lights = mData->defaultLights;
    const auto at = std::size_t(index);
    if (at < lights.size() && lights[at] == wanted) return;
    if (lights.size() < at + 1) lights.resize(at + 1);
    Flush();
    lights[at] = wanted;
}

// A 2D block keeps the 2D effect throughout, so a change asked for inside it is dropped.
void TRenderer::SetEffect(const TEffectRef& effect) {
    if (mData->in2d) return;
    if (effect != mData->currentEffect) Flush();
    mData->currentEffect = effect;
}

// --- Drawing ---------------------------------------------------------------

void TRenderer::DrawVertices(std::int32_t type, const TVertexSet& set) {
    if (!mData->in2d && !mData->in3d) {
        LogLine("DrawVertices called when not in Begin2d or Begin3d state");
        return;
    }
    DrawThroughChain(type, set, nullptr, 0, false);
}

void TRenderer::DrawIndexedVertices(std::int32_t type, const TVertexSet& set, const std::uint16_t* indices,
                                    std::int32_t indexCount) {
    if (!mData->in2d && !mData->in3d) {
        LogLine("DrawIndexedVertices called when not in Begin2d or Begin3d state");
        return;
    }
    DrawThroughChain(type, set, indices, indexCount, true);
}

// Draws the geometry once per pass. A pass whose Apply says false draws it through DrawOutline
// instead of the cache. With no current effect nothing is drawn.
void TRenderer::DrawThroughChain(std::int32_t type, const TVertexSet& set, const std::uint16_t* indices,
                                 std::int32_t indexCount, bool indexed) {
    TRendererData& d = *mData;
    TEffect* pass = d.currentEffect.get();
    if (!pass) return;
    // A changed effect needs no flush of its own: the states it records flush the
    // batch when they really differ from those it was drawn with (TRendererImpl's
    // setters), so sprites that set and put back a blend mode still share a batch.
    pass->ConsumeChanged();
    TDrawCache& cache = *d.mDrawCache;
    while (pass) {
        mImpl->SetTexture(d.SelectTexture(pass->GetTexture()));
        if (pass->Apply(*mImpl, d)) {
            if (indexed)
                cache.AddIndexedVertices(type, set, indices, indexCount);
            else
                cache.AddVertices(type, set);
        } else {
            pass->DrawOutline(d, type, set, indices, indexCount);
        }
        // The chain is owned by the current effect, so the raw pointer stays valid.
        pass = pass->GetNextPass().get();
        // The next pass must come after this one and under its own states, so this one's vertices
        // go out now. The last pass stays cached, where the next draw can join it.
        if (pass) Flush();
    }
}

// A render target is filled by opening it and calling this again without a target, which works
// outside a frame, since BeginRenderTarget refuses while one is open. Another texture has its
// pixels written directly. With no target the rectangle is cut to the viewport and the screen.
void TRenderer::FillRect(const TRect& rect, const TColor& color, const TTextureRef& target) {
    Flush();
    if (target && target->IsRenderTarget()) {
        const TRect whole(0, 0, target->GetWidth(), target->GetHeight());
        PushViewport(whole);
        PushClipRect(whole);
        if (BeginRenderTarget(target)) {
            FillRect(rect, color, {});
            EndRenderTarget();
        } else {
            LogLine(
                "Attempt to draw to a render target texture with FillRect, and BeginRenderTarget() failed");
        }
        PopClipRect();
        PopViewport();
        return;
    }
    if (target) {
        const int w = target->GetWidth(), h = target->GetHeight();
        if (!(rect.left <= w && rect.top <= h && rect.right >= 0 && rect.bottom >= 0)) return;
        mImpl->FillRect(std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, w),
                        std::min(rect.bottom, h), color, target);
        return;
    }
    const TRect v = mImpl->GetViewport();
    // From viewport to screen pixels: with the viewport at (100, 50), a rectangle from (10, 10) to
    // (60, 40) becomes (110, 60) to (160, 90).
    const TRect moved(rect.left + v.left, rect.top + v.top, rect.right + v.left, rect.bottom + v.top);
    TRect r;
    r.Intersect(moved, v);
    const int w = mData->width, h = mData->height;
    if (!(r.left <= w && r.top <= h && r.right >= 0 && r.bottom >= 0)) return;
    mImpl->FillRect(std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, w), std::min(r.bottom, h),
                    color, {});
    mData->projectionIs2d = false;
}

// --- Options and capture ---------------------------------------------------

void TRenderer::SetOption(const TString& key, const TString& value) {
    if (key == TString("initcache")) {
        mData->mDrawCache->Init();
        return;
    }
    if (key == TString("width")) mData->width = value.ToInt();
    if (key == TString("height")) mData->height = value.ToInt();
    mImpl->SetOption(key, value);
}

// Arms a capture that the implementation performs at an end of scene. A texture is accepted if it
// is a surface of exactly the root window's size; otherwise the call is ignored and an earlier one
// stays armed.
void TRenderer::SetCaptureTexture(const TTextureRef& texture) {
    if (!texture) {
        mData->captureTexture.reset();
        return;
    }
    int width = 0, height = 0;
    auto& hooks = RendererHooks();
    if (!hooks.getRootWindowSize || !hooks.getRootWindowSize(width, height)) return;
    if (texture->GetWidth() != width || texture->GetHeight() != height || !texture->IsSurface()) return;
    mData->captureTexture = texture;
}

} // namespace ZB50
