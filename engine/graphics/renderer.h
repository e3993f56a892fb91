#pragma once

// The one object through which engine and game code draw. It owns the frame
// (BeginDraw..EndDraw, or BeginRenderTarget..EndRenderTarget), the 2D and 3D
// blocks inside it, the clip and viewport stacks, default lights, the current
// effect, the per-frame statistics and the Alt+F1 overlay; the device work is
// TRendererImpl's, vertex batching TDrawCache's.

#include "engine/graphics/basiceffect.h"
#include "engine/graphics/drawcache.h"
#include "engine/graphics/light.h"
#include "engine/platform/matrix.h"
#include "engine/platform/mutex.h"
#include "engine/platform/rect.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace ZB50 {

inline constexpr int kStatsFrames = 60;

class TTextGraphic;
class TRendererImpl;

class TRendererData {
public:
    TRendererData();
    ~TRendererData();
    TRendererData(const TRendererData&) = delete;
    TRendererData& operator=(const TRendererData&) = delete;

    // Process-wide, so texture code can take the renderer mutex around pixel access.
    static TRendererData* GetInstance();

    // The texture to record for a pass; flushes the draw cache when the bound device
    // texture changes.
    TTextureRef SelectTexture(const TTextureRef& texture);
    TMutex& GetMutex() { return mMutex; }
    TDrawCache* GetDrawCache() const { return mDrawCache.get(); }

    std::array<std::uint32_t, kStatsFrames> thrashBytes{};
    std::uint32_t frameIndex = 0;
    float framesPerSecond = 0.0f;
    float averageThrash = 0.0f;
    std::uint32_t maximumThrash = 0;
    std::uint32_t lastFrameTime = 0;
    std::array<std::uint32_t, kStatsFrames> frameTimestamps{};
    std::uint32_t lastAveraging = 0;
    bool overlayOn = false;
    std::unique_ptr<TTextGraphic> overlayText; // made on the first overlay draw
    TTextureRef lastTexture;
    TTextureRef deviceTexture;
    TTextureRef captureTexture;
    std::vector<TRect> clipStack;
    std::vector<TRect> viewportStack;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool in2d = false;
    bool in3d = false;
    bool drawing = false;
    bool inRenderTarget = false;
    bool viewIs2d = false;
    bool worldIs2d = false;
    bool projectionIs2d = false;
    bool states2dSent = false;
    TColor defaultAmbient{0.0f, 0.0f, 0.0f, -1.0f};
    std::vector<TLight> defaultLights;
    TEffectRef currentEffect;
    std::shared_ptr<T2dEffect> effect2d;

private:
    friend class TRenderer;
    std::unique_ptr<TDrawCache> mDrawCache;
    TMutex mMutex;
};

class TRenderer {
public:
    static TRenderer* GetInstance();
    static void DestroyInstance();

    TRendererData& GetData() { return *mData; }
    TRendererImpl& GetImpl() { return *mImpl; }

    // --- Frame and blocks
    bool BeginDraw();
    void EndDraw(int flag = 1);
    bool BeginRenderTarget(const TTextureRef& texture);
    void EndRenderTarget();
    bool Begin2d();
    void End2d();
    bool Begin3d();
    void End3d();
    bool IsDrawing() const { return mData->drawing; }
    bool IsIn2d() const { return mData->in2d; }
    bool IsIn3d() const { return mData->in3d; }
    bool IsNotInRenderTarget() const { return !mData->inRenderTarget; }

    // --- Transforms (each flushes first)
    void SetWorldMatrix(const TMat4& m);
    void SetViewMatrix(const TMat4& m);
    void SetProjectionMatrix(const TMat4& m);
    void GetWorldMatrix(TMat4& m) const;
    void GetViewMatrix(TMat4& m) const;
    void GetProjectionMatrix(TMat4& m) const;
    TMat4 GetWorld() const;
    TMat4 GetView() const;
    TMat4 GetProjection() const;
    // Aspect 0: the viewport's width over height.
    void SetPerspective(float fov, float zNear, float zFar, float aspect);
    void SetDepthRange(float zNear, float zFar);
    void ClearDepth(float depth);

    // --- Clipping and viewports
    void PushClipRect(const TRect& rect);
    void PopClipRect();
    void SetClipRect(const TRect& rect);
    TRect GetClipRect() const;
    // Whether any clip rectangle was set (GetClipRect answers all zero when not).
    bool HasClipRect() const;
    void PushViewport(const TRect& rect);
    void PopViewport();
    void SetViewport(const TRect& rect);
    TRect GetViewport() const;

    // --- Lighting and effects
    void SetAmbientColor(const TColor& color);
    TColor GetAmbientColor() const { return mData->defaultAmbient; }
    // Null: a default light, disabled. Negative indexes are refused.
    void SetLight(int index, const TLight* light);
    const std::vector<TLight>& GetLights() const { return mData->defaultLights; }
    void SetEffect(const TEffectRef& effect);
    std::shared_ptr<TBasicEffect> GetBasicEffect() const { return mData->effect2d; }
    TEffectRef GetCurrentEffect() const { return mData->currentEffect; }

    // --- Drawing
    void DrawVertices(std::int32_t type, const TVertexSet& set);
    void DrawIndexedVertices(std::int32_t type, const TVertexSet& set, const std::uint16_t* indices,
                             std::int32_t indexCount);
    void FillRect(const TRect& rect, const TColor& color, const TTextureRef& target = {});

    // --- Options, queries, capture
    void SetOption(const TString& key, const TString& value);
    TString GetInfo(const TString& key) const;
    void ToggleStats() { mData->overlayOn = !mData->overlayOn; }
    void SetCaptureTexture(const TTextureRef& texture);
    TTextureRef GetCaptureTexture() const { return mData->captureTexture; }
    float GetFramesPerSecond() const { return mData->framesPerSecond; }

private:
    TRenderer();
    ~TRenderer();
    void Flush();
    void UpdateStatistics();
    void DrawOverlay();
    void DrawThroughChain(std::int32_t type, const TVertexSet& set, const std::uint16_t* indices,
                          std::int32_t indexCount, bool indexed);

    class TLoaderSide;
    std::unique_ptr<TRendererData> mData;
    std::unique_ptr<TRendererImpl> mImpl;
    std::unique_ptr<TLoaderSide> mLoaderSide;
};

} // namespace ZB50
