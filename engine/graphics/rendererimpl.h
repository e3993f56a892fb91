#pragma once

// The renderer's device layer: device events with the loader pause, scenes and
// back-buffer capture, render targets, viewports, scissor, transforms, cursor,
// options; and the state side: recorded states, the shadow of the device, the
// three state caches, blend modes, texture stages, lights and material, vertex
// formats and the two drawing calls.

#include "engine/graphics/devicestate.h"
#include "engine/graphics/vertexset.h"
#include "engine/platform/matrix.h"
#include "engine/platform/rect.h"
#include "engine/platform/tstring.h"
#include "port/gfx/device.h"

#include <array>
#include <cstdint>
#include <memory>

namespace ZB50 {

class TLoader;
class TRenderer;

// Kinds of TRendererImpl::HandleDeviceEvent.
enum TDeviceEvent : int {
    kDeviceRestored = 0,
    kDeviceReset = 1,
    kDeviceCreated = 2,
    kDeviceDestroyed = 3,
    kDeviceLost = 4,
};

inline constexpr int kStateCacheSize = 256;
inline constexpr int kStageCacheStride = 64; // entries per stage or sampler in a cache
inline constexpr int kCachedStages = kStateCacheSize / kStageCacheStride;
inline constexpr std::uint32_t kCacheUnset = 0xCDCDCDCDu;
inline constexpr int kCubeMapEdge = 128;

class TRendererImpl {
public:
    explicit TRendererImpl(TRenderer* facade = nullptr);
    ~TRendererImpl();
    TRendererImpl(const TRendererImpl&) = delete;
    TRendererImpl& operator=(const TRendererImpl&) = delete;

    static TRendererImpl* GetInstance();
    void Shutdown();

    // The window framework's device; null when there is none.
    void SetDevice(std::shared_ptr<port::gfx::Device> device);
    port::gfx::Device* GetDevice() const { return mDevice.get(); }

    // --- Device events and scenes
    void HandleDeviceEvent(int kind);
    bool BeginDraw();
    void EndDraw(int flag);
    bool BeginRenderTarget(const TTextureRef& texture);
    void EndRenderTarget();

    // --- Viewports, clipping, transforms
    void SetScreenSize(int width, int height);
    void SetViewport(int left, int top, int right, int bottom);
    const TRect& GetViewport() const { return mViewport; }
    const TRect& GetScreenRect() const { return mScreenRect; }
    void SetDepthRange(float zNear, float zFar);
    void ClearDepth(float depth);
    void SetClipRect(const TRect& rect);
    const TRect& GetClipRect() const { return mClipRect; }
    void SetWorldMatrix(const TMat4& m);
    void SetViewMatrix(const TMat4& m);
    void SetProjectionMatrix(const TMat4& m);
    void GetWorldMatrix(TMat4& m) const;
    void GetViewMatrix(TMat4& m) const;
    void GetProjectionMatrix(TMat4& m) const;

    // --- Cursor
    TPoint GetCursorPosition() const;
    TPoint SetCursorPosition(int x, int y);
    void SetCursorTexture(const TTextureRef& texture, int hotX, int hotY);

    // --- Options, queries, capabilities
    void SetOption(const TString& key, const TString& value);
    TString GetInfo(const TString& key) const;
    bool IsDeviceValid() const { return !mDeviceLost; }
    bool IsDeviceMarkedLost() const { return mDeviceLost; }
    bool RequiresSquareTextures() const;
    bool RequiresPow2Textures() const;
    std::uint32_t GetMaxPrimitiveCount() const;
    std::int32_t AddTextureMemory(std::int32_t delta);
    bool IsBrokenSeparateAlphaA();
    bool IsBrokenSeparateAlphaB();
    void EnableResourceQuery(bool on);
    void ReadResourceQuery();
    bool IsLoaderPaused() const { return mLoaderPaused; }
    bool HasNormalizationCubeMap() const { return mCubeMap != nullptr; }

    // --- Recording setters (they only store). A value that really changes while the
    // draw cache holds vertices first draws them, under the states they were batched
    // with; equal values keep the batch growing. The texture is the exception: the
    // renderer's texture selection flushes when the bound texture changes, and proxies
    // of one page share a batch.
    void SetShadeMode(std::int32_t mode) { Record(mRequested.shadeMode, mode); }
    void SetBlendMode(std::int32_t mode) { Record(mRequested.blendMode, mode); }
    void SetTextureFilter(std::int32_t filter) { Record(mRequested.textureFilter, filter); }
    void SetStageAddressMode(std::int32_t u, std::int32_t v, int stage);
    void SetCullMode(std::int32_t mode) { Record(mRequested.cullMode, mode); }
    void SetTexture(TTextureRef texture) { mRequested.texture = std::move(texture); }
    const TTextureRef& GetTexture() const { return mRequested.texture; }
    void SetShadingTexture(TTextureRef texture) { Record(mRequested.shadingTexture, std::move(texture)); }
    void SetDepthWrite(bool on) { Record(mRequested.depthWrite, std::int32_t(on ? 1 : 0)); }
    void SetDepthTest(bool on) { Record(mRequested.depthTest, std::int32_t(on ? 1 : 0)); }
    void SetColorAlphaBlend(bool on) { Record(mRequested.colorAlphaBlend, std::int32_t(on ? 1 : 0)); }
    void SetAlphaWrite(bool on) { Record(mRequested.alphaWrite, std::int32_t(on ? 1 : 0)); }
    void SetAlphaTest(std::uint8_t reference) { Record(mRequested.alphaTest, std::int32_t(reference)); }
    void SetAmbientColor(const TColor& color);
    void SetMaterial(const TMaterial& material) { Record(mRequested.material, material); }
    // Negative indexes are refused.
    void SetLight(int index, const TLight& light);
    const TDeviceState& GetRequestedStates() const { return mRequested; }
    void SetRequestedStates(const TDeviceState& states) { mRequested = states; }
    const TDeviceState& GetShadowStates() const { return mShadow; }

    // --- Cached senders
    void SetRenderState(std::uint32_t state, std::uint32_t value);
    void SetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t value);
    void SetSamplerState(std::uint32_t sampler, std::uint32_t type, std::uint32_t value);

    // --- Drawing
    void ApplyStates();
    // The primitive count for count vertices (0 or less: nothing to draw).
    std::int32_t PrepareDraw(std::int32_t kind, std::int32_t type, std::int32_t count);
    void DrawPrimitives(std::int32_t type, const TVertexSet& set);
    void DrawIndexedPrimitives(std::int32_t type, const TVertexSet& set, const std::uint16_t* indices,
                               std::int32_t indexCount);
    bool Begin2dStates();
    bool Begin3dStates();
    void FillRect(int left, int top, int right, int bottom, const TColor& color, const TTextureRef& target);

private:
    friend class TRenderer;
    void CheckResult(port::gfx::Result r, const char* file, int line);
    port::gfx::Result ApplyViewport(const TRect& viewport, const TRect& screen);
    void InvalidateCaches();
    void ApplyShadeMode(std::int32_t mode);
    void ApplyBlendMode(std::int32_t mode);
    void ApplyAlphaTest(std::int32_t reference);
    void ApplyTextureFilter(std::int32_t filter);
    void ApplyCullMode(std::int32_t mode);
    void ApplyAddressModes();
    void ApplyStageSetup();
    void ApplyAlphaFactors();
    void ApplyLights();
    void SetVertexFormat(std::int32_t kind);
    void SetWireframe(bool on);
    void ApplyToonShading();
    void AfterDraw();
    void BindStage0(const TTextureRef& texture);
    void CreateCubeMap();
    void PauseLoader();
    void ResumeLoader();
    bool AdapterContains(int& cache, const char* name);
    void PerformCapture();
    // Draws what the draw cache holds before a requested state changes.
    void FlushBeforeChange();
    template <class T> void Record(T& field, T value) {
        if (field == value) return;
        FlushBeforeChange();
        field = std::move(value);
    }

    TRenderer* mFacade = nullptr;
    std::shared_ptr<port::gfx::Device> mDevice;
    int mAdapterTestA = 2;
    int mAdapterTestB = 2;
    bool mDeviceLost = false;
    TDeviceState mRequested;
    TDeviceState mShadow;
    TRect mScreenRect;
    TRect mSavedScreenRect;
    TRect mViewport;
    TRect mClipRect;
    bool mLoaderPaused = false;
    TLoader* mHeldLoader = nullptr; // whose mutex the pause holds
    int mLastDeviceEvent = 0;
    std::int32_t mTextureMemory = 0;
    std::shared_ptr<port::gfx::Surface> mSavedRenderTarget;
    std::shared_ptr<port::gfx::CubeTexture> mCubeMap;
    bool mResourceQuery = false;
    std::shared_ptr<port::gfx::Surface> mSavedDepthSurface;
    bool mInRenderTarget = false;

    std::array<std::uint32_t, kStateCacheSize> mRenderStateCache;
    std::array<std::uint32_t, kStateCacheSize> mStageStateCache;
    std::array<std::uint32_t, kStateCacheSize> mSamplerStateCache;
};

} // namespace ZB50
