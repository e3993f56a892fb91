#pragma once
// The renderer on a recording device or on the OpenGL device, with the renderer's
// outside links (clock, settings, root window) served by the fixture.

#include "engine/graphics/dxtexturedata.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/rendererhooks.h"
#include "engine/platform/settings.h"
#include "port/gfx/gl/glcontext.h"
#include "port/gfx/gl/gldevice.h"
#include "port/gfx/recording/recordingdevice.h"
#include "tests/support/testtextures.h"
#include "engine/graphics/rendererimpl.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

namespace ZB50::testing {

class RendererTestBase : public ::testing::Test {
protected:
    void StartRenderer(std::shared_ptr<port::gfx::Device> dev, int w, int h) {
        RendererHooks() = TRendererHooks{};
        auto& hooks = RendererHooks();
        hooks.getTimer = [this] { return now; };
        hooks.getRootWindowSize = [this](int& rw, int& rh) {
            rw = rootW;
            rh = rootH;
            return true;
        };
        width = w;
        height = h;
        rootW = w;
        rootH = h;
        renderer = TRenderer::GetInstance();
        impl = &renderer->GetImpl();
        // As the game's device callbacks do: a new device may take the freed
        // one's address, and formats picked for that one would stay.
        SelectTextureFormats(*dev);
        impl->SetDevice(std::move(dev));
        impl->HandleDeviceEvent(kDeviceCreated);
        impl->HandleDeviceEvent(kDeviceReset);
        impl->HandleDeviceEvent(kDeviceRestored);
        impl->SetScreenSize(w, h);
        renderer->SetOption("width", TString::Format("%d", w));
        renderer->SetOption("height", TString::Format("%d", h));
        renderer->SetOption("initcache", "");
        renderer->SetViewport(TRect(0, 0, w, h));
        renderer->SetClipRect(TRect(0, 0, w, h));
    }
    void TearDown() override {
        TRenderer::DestroyInstance();
        RendererHooks() = TRendererHooks{};
        ClearSettings();
    }

    // A w x h quad at (x, y) as the 4-vertex fan that sprites make.
    static void Quad(TVertexColored out[4], float x, float y, float w, float h,
                     TColor color = TColor(1, 1, 1, 1)) {
        const TVec2 corners[4] = {TVec2(x, y), TVec2(x + w, y), TVec2(x + w, y + h), TVec2(x, y + h)};
        const TVec2 uv[2] = {TVec2(0, 0), TVec2(1, 1)};
        BuildColoredQuad(out, corners, uv, color.a, color);
    }
    void Sprite(float x, float y, float w, float h, TTextureRef texture = {},
                TColor color = TColor(1, 1, 1, 1)) {
        TVertexColored v[4];
        Quad(v, x, y, w, h, color);
        renderer->GetBasicEffect()->SetTexture(std::move(texture));
        renderer->DrawVertices(kPrimTriangleFan, TVertexSet(kVertexQuad, v, 4));
    }

    TRenderer* renderer = nullptr;
    TRendererImpl* impl = nullptr;
    std::uint32_t now = 0;
    int width = 0, height = 0, rootW = 0, rootH = 0;
};

class RecordingRendererTest : public RendererTestBase {
protected:
    void SetUp() override { Start(); }
    void Start(port::gfx::recording::Profile profile = {}, int w = 1024, int h = 768) {
        device = std::make_shared<port::gfx::recording::RecordingDevice>(profile, w, h);
        StartRenderer(device, w, h);
    }
    std::size_t Draws() const {
        return device->Count("DrawPrimitiveUP") + device->Count("DrawIndexedPrimitiveUP");
    }
    std::uint32_t State(std::uint32_t state) const {
        std::uint32_t v = 0;
        device->GetRenderState(state, v);
        return v;
    }

    std::shared_ptr<port::gfx::recording::RecordingDevice> device;
};

// One OpenGL context for the whole test program; each test gets a fresh renderer.
class GlRendererTest : public RendererTestBase {
protected:
    static constexpr int kW = 64, kH = 48;

    static void SetUpTestSuite() {
        if (device_) return;
        std::string error;
        context_ = port::gfx::gl::OffscreenContext::Create(kW, kH, error).release();
        if (context_) device_ = port::gfx::gl::CreateDevice(error);
    }
    static void TearDownTestSuite() {
        device_.reset();
        delete context_;
        context_ = nullptr;
    }
    void SetUp() override {
        if (!device_) GTEST_SKIP() << "no OpenGL context";
        // A test between two of ours may have made its own context current and
        // deleted it (the game run by the play driver does): ours comes back.
        ASSERT_TRUE(context_->MakeCurrent());
        ASSERT_EQ(device_->Reset({kW, kH}), port::gfx::result::kOk);
        StartRenderer(device_, kW, kH);
    }
    void TearDown() override {
        RendererTestBase::TearDown();
        if (device_) device_->Reset({kW, kH});
    }
    // Opens a frame cleared to the colour.
    void BeginFrame(std::uint32_t clear = 0xFF000000) {
        ASSERT_TRUE(renderer->BeginDraw());
        device_->Clear(port::gfx::clear::kTarget, clear, 1, 0);
    }
    port::gfx::Image ReadBack() {
        std::shared_ptr<port::gfx::Surface> back;
        device_->GetBackBuffer(back);
        port::gfx::Image image;
        device_->ReadRenderTarget(back, image);
        return image;
    }
    static std::uint32_t At(const port::gfx::Image& image, int x, int y) {
        return image.pixels[std::size_t(y) * std::size_t(image.width) + std::size_t(x)];
    }

    static inline port::gfx::gl::OffscreenContext* context_ = nullptr;
    static inline std::shared_ptr<port::gfx::Device> device_;
};

// Channel c (0 blue, 8 green, 16 red, 24 alpha) of a packed colour.
inline int Channel(std::uint32_t p, int shift) {
    return int((p >> shift) & 0xFF);
}

} // namespace ZB50::testing
