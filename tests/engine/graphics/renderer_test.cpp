/*
 * Drives the renderer through frames, render targets and 2D or 3D blocks, and checks the state,
 * log messages and device calls that result. BeginDraw or BeginRenderTarget has to succeed before
 * Begin2d or Begin3d, and vertices are accepted only inside one of those blocks. The first group
 * of tests works on a recording device whose calls can be counted, cleared or refused, while the
 * pixel tests draw through OpenGL and read the result back. Mutex depth, viewport, depth surface
 * and requested states are checked repeatedly because a begin that fails, like an end that
 * succeeds, has to put them back.
 */
#include "engine/graphics/renderer.h"
#include "engine/platform/platform.h"
#include "engine/ui/qfminivecdraw.h"
#include "engine/ui/rendererspanrenderer.h"
#include "engine/ui/textgraphic.h"
#include "tests/support/rendererfixture.h"
#include "engine/graphics/rendererimpl.h"

namespace ZB50 {
namespace {

namespace gfx = port::gfx;
using namespace ZB50::testing;

class RendererTest : public RecordingRendererTest {};

bool Same(const TRect& a, const TRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(RendererTest, BlockMisuseIsLoggedAndRefused) {
    LogCapture log;
    EXPECT_FALSE(renderer->Begin2d());
    EXPECT_TRUE(log.Contains("ERROR: Calling Begin2d outside of a BeginDraw or BeginRenderTarget block!"));
    EXPECT_FALSE(renderer->Begin3d());
    EXPECT_TRUE(log.Contains("ERROR: Calling Begin3d outside of a BeginDraw or BeginRenderTarget block!"));
    renderer->End2d();
    EXPECT_TRUE(log.Contains("End2d called when not in Begin2d state"));
    renderer->End3d();
    EXPECT_TRUE(log.Contains("End3d called when not in Begin3d state"));

    // An open frame alone is not enough for drawing: without a 2D or 3D block both vertex calls
    // are refused with a message.
    ASSERT_TRUE(renderer->BeginDraw());
    TVertexColored v[4];
    Quad(v, 0, 0, 4, 4);
    renderer->DrawVertices(kPrimTriangleFan, TVertexSet(kVertexQuad, v, 4));
    EXPECT_TRUE(log.Contains("DrawVertices called when not in Begin2d or Begin3d state"));
    const std::uint16_t idx[3] = {0, 1, 2};
    renderer->DrawIndexedVertices(kPrimTriangleList, TVertexSet(kVertexQuad, v, 4), idx, 3);
    EXPECT_TRUE(log.Contains("DrawIndexedVertices called when not in Begin2d or Begin3d state"));

    ASSERT_TRUE(renderer->Begin2d());
    EXPECT_FALSE(renderer->Begin2d());
    EXPECT_TRUE(log.Contains("Begin2d called when already in Begin2d state"));
    EXPECT_TRUE(renderer->IsIn2d());
    EXPECT_FALSE(renderer->Begin3d());
    EXPECT_TRUE(log.Contains("Begin3d called when already in Begin2d state"));
    // The frame ends with its 2D block still open. The late End2d gets a different message from
    // the stray one above, and the block does not leak into the next frame, where Begin3d
    // succeeds.
    renderer->EndDraw();
    renderer->End2d();
    EXPECT_TRUE(log.Contains("ERROR: Calling End2d after EndDraw or EndRenderTarget!"));
    EXPECT_FALSE(renderer->IsIn2d());

    ASSERT_TRUE(renderer->BeginDraw());
    ASSERT_TRUE(renderer->Begin3d());
    EXPECT_FALSE(renderer->Begin2d());
    EXPECT_TRUE(log.Contains("Begin2d called when already in Begin3d state"));
    EXPECT_FALSE(renderer->Begin3d());
    EXPECT_TRUE(log.Contains("Begin3d called when already in Begin3d state"));
    renderer->EndDraw();
    renderer->End3d();
    EXPECT_TRUE(log.Contains("Calling End3d after EndDraw or EndRenderTarget!"));
    EXPECT_FALSE(renderer->IsIn3d());
}

TEST_F(RendererTest, FrameHoldsTheMutexAndFramesDoNotNest) {
    TMutex& mutex = renderer->GetData().GetMutex();
    ASSERT_TRUE(renderer->BeginDraw());
    EXPECT_EQ(mutex.GetDepth(), 1);
    // Both refused begins must leave the lock balanced. Depth is 1 after the first BeginDraw, and
    // the single EndDraw below has to bring it to 0, so a refusal that kept a lock would show up
    // there.
    EXPECT_FALSE(renderer->BeginDraw());
    auto rt = SurfaceTexture::Make(*device, 32, 32, true);
    EXPECT_FALSE(renderer->BeginRenderTarget(rt));
    renderer->EndDraw();
    EXPECT_EQ(mutex.GetDepth(), 0);
    renderer->EndDraw(); // a stray end releases nothing
    EXPECT_EQ(mutex.GetDepth(), 0);
}

TEST_F(RendererTest, StacksKeepTheirBottomEntry) {
    EXPECT_TRUE(Same(renderer->GetClipRect(), TRect(0, 0, 1024, 768)));
    // With only the bottom entry left, a pop changes nothing, so an unmatched pop cannot leave the
    // renderer without a clip rectangle or viewport.
    renderer->PopClipRect();
    renderer->PopViewport();
    EXPECT_TRUE(Same(renderer->GetClipRect(), TRect(0, 0, 1024, 768)));
    EXPECT_TRUE(Same(renderer->GetViewport(), TRect(0, 0, 1024, 768)));

    // TRect holds edges while the device viewport holds an origin and a size: top 20 and bottom
    // 220 become a height of 200.
    renderer->PushViewport(TRect(10, 20, 110, 220));
    EXPECT_TRUE(Same(renderer->GetViewport(), TRect(10, 20, 110, 220)));
    gfx::Viewport vp;
    device->GetViewport(vp);
    EXPECT_EQ(vp.x, 10u);
    EXPECT_EQ(vp.height, 200u);
    renderer->PopViewport();
    EXPECT_TRUE(Same(renderer->GetViewport(), TRect(0, 0, 1024, 768)));

    // The scissor test is on only while a clip rectangle smaller than the screen is in force;
    // popping back to the full-screen entry turns it off.
    renderer->PushClipRect(TRect(5, 5, 50, 50));
    EXPECT_EQ(State(gfx::rs::kScissorTestEnable), 1u);
    renderer->PopClipRect();
    EXPECT_EQ(State(gfx::rs::kScissorTestEnable), 0u);

    // This instance has not been through Start, so its clip rectangle is still empty instead of
    // screen-sized.
    TRenderer::DestroyInstance();
    renderer = TRenderer::GetInstance();
    EXPECT_TRUE(Same(renderer->GetClipRect(), TRect(0, 0, 0, 0)));
}

TEST_F(RendererTest, ViewportIsClampedToTheScreenAndLetterboxed) {
    RendererHooks().getLetterboxOffset = [] { return TPoint(7, 3); };
    // Clamping comes before the letterbox offset. The left edge -10 becomes 0 and then moves to 7,
    // with the width still 500; adding the offset first would give -3, clamped to 0, and a width
    // of 507.
    renderer->SetViewport(TRect(-10, -20, 500, 100));
    gfx::Viewport vp;
    device->GetViewport(vp);
    EXPECT_EQ(vp.x, 7u);
    EXPECT_EQ(vp.y, 3u);
    EXPECT_EQ(vp.width, 500u);
    EXPECT_EQ(vp.height, 100u);
    RendererHooks().getLetterboxOffset = nullptr;
    // The right edge 2000 is cut at 1024, leaving 1024 - 607 = 417, and the bottom edge 800 is cut
    // at 768, leaving 768 - 700 = 68.
    renderer->SetViewport(TRect(607, 700, 2000, 800));
    device->GetViewport(vp);
    EXPECT_EQ(vp.x, 607u);
    EXPECT_EQ(vp.width, 417u) << "cut at the screen's right edge";
    EXPECT_EQ(vp.height, 68u);
}

TEST_F(RendererTest, FramesPerSecondEverySixtyFramesWithoutDividingByZero) {
    auto frame = [&] {
        ASSERT_TRUE(renderer->BeginDraw());
        renderer->EndDraw();
    };
    // The rate is worked out on the sixtieth frame, so after 59 frames it is still 0.
    for (int i = 0; i < 59; ++i) {
        now += 10;
        frame();
    }
    EXPECT_EQ(renderer->GetFramesPerSecond(), 0.0f);
    now += 10;
    frame();
    // Sixty frames are divided by the 59 gaps of 10 ms between the first and the sixtieth: 60 *
    // 1000 / 590, about 101.7.
    EXPECT_NEAR(renderer->GetFramesPerSecond(), 60000.0f / 590.0f, 0.01f);
    EXPECT_EQ(renderer->GetData().lastFrameTime, 10u);
    // The clock stands still here, so the elapsed time of this batch is 0 and the previous rate is
    // kept instead of dividing by it.
    for (int i = 0; i < 60; ++i)
        frame(); // sixty frames within one millisecond
    EXPECT_NEAR(renderer->GetFramesPerSecond(), 60000.0f / 590.0f, 0.01f);
}

TEST_F(RendererTest, OverlayFillsItsBoxAndWritesItsTextInTheDefaultFont) {
    TRendererSpanRenderer spans;
    // The draw singleton keeps a pointer to this local object, so it is reset to null once the
    // overlay has been drawn and before the object goes out of scope.
    TQfMiniVecDraw::GetInstance().SetSpanRenderer(&spans);
    SetSetting("cheatmode", "1");
    SetSetting("current_sprite_count", "42");
    renderer->ToggleStats();
    ASSERT_TRUE(renderer->BeginDraw());
    // Clearing the record after BeginDraw leaves only what EndDraw issues, which shows that the
    // overlay is drawn from there.
    device->ClearCalls();
    renderer->EndDraw();
    TQfMiniVecDraw::GetInstance().SetSpanRenderer(nullptr);
    const TTextGraphic* text = renderer->GetData().overlayText.get();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text->GetText().c_str()),
              "Zestbox Version 5.0.8.0 CHEAT<br> 0.0 FPS<tab pos='75'>0ms<tab pos='140'>Sprites: 42<br>Mem: "
              "0kB<tab pos='140'>AvgTexThrash: 0kB<br>MaxMem: 0kB<tab pos='140'>MaxTexThrash: 0kB<br>");
    EXPECT_EQ(text->GetWidth(), 512);
    EXPECT_EQ(text->GetHeight(), 512);
    EXPECT_EQ(text->GetSize(), 16);
    const TColor white = text->GetColor();
    EXPECT_TRUE(white.r == 1.0f && white.g == 1.0f && white.b == 1.0f && white.a == 1.0f);
    EXPECT_EQ(text->GetLineCount(), 4);
    // The box, then the text's spans, all before the scene ends.
    const auto& calls = device->Calls();
    // The second counter stops at the first EndScene, so the two totals agree only if no draw
    // comes after the scene has ended.
    std::size_t draws = 0, drawsBeforeEnd = 0;
    bool ended = false;
    for (const auto& call : calls) {
        if (call.name == "EndScene") ended = true;
        if (call.name == "DrawPrimitiveUP" || call.name == "DrawIndexedPrimitiveUP")
            ++draws, drawsBeforeEnd += !ended;
    }
    EXPECT_GE(draws, 2u) << "the box and the text";
    EXPECT_EQ(drawsBeforeEnd, draws);
    EXPECT_FALSE(renderer->IsIn2d());
    // A second frame keeps the one text graphic.
    ASSERT_TRUE(renderer->BeginDraw());
    renderer->EndDraw();
    EXPECT_EQ(renderer->GetData().overlayText.get(), text);
}

TEST_F(RendererTest, FillRectOutsideTheScreenDoesNothing) {
    ASSERT_TRUE(renderer->BeginDraw());
    device->ClearCalls();
    // The screen is 1024 wide, so a rectangle starting at x = 1100 misses it entirely and issues
    // no draw. The next one starts at 1000 and still covers 24 columns, which is enough for one
    // draw.
    renderer->FillRect(TRect(1100, 0, 1200, 50), TColor(1, 0, 0, 1));
    EXPECT_EQ(Draws(), 0u);
    renderer->FillRect(TRect(1000, 0, 1200, 50), TColor(1, 0, 0, 1));
    EXPECT_EQ(Draws(), 1u);
    renderer->EndDraw();
}

TEST_F(RendererTest, FillRectOutsideAFrameOpensAndClosesOne) {
    renderer->FillRect(TRect(0, 0, 10, 10), TColor(1, 1, 1, 1));
    // With no frame open, FillRect brackets its draw with a scene of its own, and it must also
    // give back the lock and the states it requested.
    EXPECT_EQ(device->Count("BeginScene"), 1u);
    EXPECT_EQ(device->Count("EndScene"), 1u);
    EXPECT_FALSE(renderer->IsDrawing());
    EXPECT_EQ(renderer->GetData().GetMutex().GetDepth(), 0);
    EXPECT_EQ(impl->GetRequestedStates().blendMode, TDeviceState::kInvalidInt) << "requested states restored";
}

TEST_F(RendererTest, LightsAndAmbient) {
    // Setting index 3 grows the list to four entries, and the null light leaves that entry
    // disabled. A negative index is ignored and does not resize the list.
    renderer->SetLight(3, nullptr);
    ASSERT_EQ(renderer->GetLights().size(), 4u);
    EXPECT_TRUE(renderer->GetLights()[0].enabled);
    EXPECT_FALSE(renderer->GetLights()[3].enabled);
    renderer->SetLight(-2, nullptr);
    EXPECT_EQ(renderer->GetLights().size(), 4u);
    // An alpha of -1 marks an ambient colour that has not been set yet.
    EXPECT_EQ(renderer->GetAmbientColor().a, -1.0f);
    renderer->SetAmbientColor(TColor(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(impl->GetRequestedStates().ambient.r, 0.5f);
}

TEST_F(RendererTest, SetEffectInsideA2dBlockKeepsThe2dEffect) {
    auto other = std::make_shared<TBasicEffect>();
    ASSERT_TRUE(renderer->BeginDraw());
    ASSERT_TRUE(renderer->Begin2d());
    // Inside a 2D block the basic effect stays current whatever is passed here; the same call
    // takes hold once End2d has closed the block.
    renderer->SetEffect(other);
    EXPECT_EQ(renderer->GetCurrentEffect(), renderer->GetBasicEffect());
    renderer->End2d();
    renderer->SetEffect(other);
    EXPECT_EQ(renderer->GetCurrentEffect(), other);
    renderer->EndDraw();
}

TEST_F(RendererTest, CaptureCopiesOnlyWhatBothSurfacesHold) {
    TearDown();
    // The window is set to 64x32 and the back buffer to 32x16. A capture texture is measured
    // against the window, so the one that matches only the back buffer is rejected.
    Start({}, 32, 16); // back buffer smaller than the root window
    rootW = 64;
    rootH = 32;
    auto small = SurfaceTexture::Make(*device, 32, 16);
    renderer->SetCaptureTexture(small);
    EXPECT_EQ(renderer->GetCaptureTexture(), nullptr) << "must match the root window";
    auto capture = SurfaceTexture::Make(*device, 64, 32);
    // This pattern marks pixels that the copy must not touch. Only the shared 32x16 area is
    // written, so (31, 15) turns green while (40, 5), right of it, and (5, 20), below it, keep the
    // pattern.
    capture->FillWith(0x11223344);
    renderer->SetCaptureTexture(capture);
    ASSERT_EQ(renderer->GetCaptureTexture(), capture);

    ASSERT_TRUE(renderer->BeginDraw());
    device->Clear(gfx::clear::kTarget, 0xFF00FF00, 1, 0);
    // EndDraw takes the capture and then lets go of the texture, so a further capture needs
    // another SetCaptureTexture call.
    renderer->EndDraw();
    EXPECT_EQ(renderer->GetCaptureTexture(), nullptr) << "one shot";
    EXPECT_EQ(capture->Pixel(0, 0) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(capture->Pixel(31, 15) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(capture->Pixel(40, 5), 0x11223344u);
    EXPECT_EQ(capture->Pixel(5, 20), 0x11223344u);
}

TEST_F(RendererTest, FailedRenderTargetPutsEverythingBack) {
    auto rt = SurfaceTexture::Make(*device, 100, 60, true, 128, 64); // padded: own depth surface
    std::shared_ptr<gfx::Surface> target, depth;
    device->GetRenderTarget(0, target);
    device->GetDepthStencilSurface(depth);
    // A viewport other than the full screen is used so that restoring the old one can be told
    // apart from merely resetting to the default.
    renderer->SetViewport(TRect(10, 10, 500, 400));
    gfx::Viewport before;
    device->GetViewport(before);

    // Refusing BeginScene makes BeginRenderTarget fail, and the caller gets no matching end call
    // to clean up with. The failing call itself therefore has to restore the target, depth
    // surface, viewport, screen rectangle and lock.
    device->Refuse("BeginScene");
    EXPECT_FALSE(renderer->BeginRenderTarget(rt));
    device->AllowAll();

    std::shared_ptr<gfx::Surface> targetAfter, depthAfter;
    device->GetRenderTarget(0, targetAfter);
    device->GetDepthStencilSurface(depthAfter);
    EXPECT_EQ(targetAfter, target);
    EXPECT_EQ(depthAfter, depth);
    gfx::Viewport after;
    device->GetViewport(after);
    EXPECT_EQ(after, before);
    EXPECT_TRUE(Same(renderer->GetViewport(), TRect(10, 10, 500, 400)));
    EXPECT_TRUE(Same(impl->GetScreenRect(), TRect(0, 0, 1024, 768)));
    // Only the bottom viewport entry remains; one pushed for the target and left behind would make
    // later pops restore the wrong viewport.
    EXPECT_EQ(renderer->GetData().viewportStack.size(), 1u);
    EXPECT_FALSE(renderer->IsDrawing());
    EXPECT_EQ(renderer->GetData().GetMutex().GetDepth(), 0);

    // The same texture works once the device allows it, so the failure left nothing blocking. The
    // screen rectangle is the used 100x60, not the padded 128x64.
    ASSERT_TRUE(renderer->BeginRenderTarget(rt));
    EXPECT_TRUE(Same(impl->GetScreenRect(), TRect(0, 0, 100, 60)));
    renderer->EndRenderTarget();
    device->GetDepthStencilSurface(depthAfter);
    EXPECT_EQ(depthAfter, depth);
    EXPECT_TRUE(Same(renderer->GetViewport(), TRect(10, 10, 500, 400)));
}

TEST_F(RendererTest, OwnDepthSurfaceOnlyForPaddedTargetsOrMultisampledDisplays) {
    // Used size and allocated size are both 64x64 here, so on a display without multisampling the
    // target needs no depth surface of its own.
    auto exact = SurfaceTexture::Make(*device, 64, 64, true);
    ASSERT_TRUE(renderer->BeginRenderTarget(exact));
    renderer->EndRenderTarget();
    EXPECT_EQ(device->Count("CreateDepthStencilSurface"), 0u);

    RendererHooks().isDisplayMultisampled = [] { return true; };
    ASSERT_TRUE(renderer->BeginRenderTarget(exact));
    renderer->EndRenderTarget();
    const auto made = device->CallsNamed("CreateDepthStencilSurface");
    ASSERT_EQ(made.size(), 1u);
    // The recorded arguments are checked by position: the first is the width, taken from the
    // target, and the third is the depth format.
    EXPECT_EQ(made[0].args[0], 64);
    EXPECT_EQ(made[0].args[2], std::int64_t(gfx::format::kD16));
}

TEST_F(RendererTest, RenderTargetRefusals) {
    LogCapture log;
    // This texture was not made as a render target, so it is refused even though the device is
    // working.
    auto plain = SurfaceTexture::Make(*device, 16, 16);
    EXPECT_FALSE(renderer->BeginRenderTarget(plain));
    auto rt = SurfaceTexture::Make(*device, 16, 16, true);
    // Without a device the call has to fail before it leaves the mutex held. FillRect goes through
    // BeginRenderTarget for such a texture and reports the failure in the log itself.
    impl->SetDevice(nullptr);
    EXPECT_FALSE(renderer->BeginRenderTarget(rt));
    EXPECT_TRUE(log.Contains("BeginRenderTarget called with no D3D device active."));
    EXPECT_EQ(renderer->GetData().GetMutex().GetDepth(), 0);
    renderer->FillRect(TRect(0, 0, 4, 4), TColor(1, 1, 1, 1), rt);
    EXPECT_TRUE(log.Contains(
        "Attempt to draw to a render target texture with FillRect, and BeginRenderTarget() failed"));
}

// --- Pixels on OpenGL ---------------------------------------------------------

class RendererPixelTest : public GlRendererTest {};

TEST_F(RendererPixelTest, FillRectOnTheScreenReplacesPixels) {
    BeginFrame(0xFF102030);
    renderer->PushViewport(TRect(8, 4, 40, 40));
    ASSERT_TRUE(renderer->Begin2d());
    // The rectangle is relative to the viewport origin (8, 4), so it covers x 10 to 19 and y 6 to
    // 9, the right and bottom edges being exclusive. Blending at alpha 0.25 would leave a mix with
    // the background instead of pure red.
    renderer->FillRect(TRect(2, 2, 12, 6), TColor(1, 0, 0, 0.25f)); // alpha replaced, not blended
    renderer->End2d();
    renderer->PopViewport();
    renderer->EndDraw();
    const auto image = ReadBack();
    EXPECT_EQ(At(image, 10, 6) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(At(image, 19, 9) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(At(image, 20, 9) & 0xFFFFFF, 0x102030u);
    EXPECT_EQ(At(image, 10, 10) & 0xFFFFFF, 0x102030u);
    EXPECT_EQ(At(image, 9, 5) & 0xFFFFFF, 0x102030u);
}

TEST_F(RendererPixelTest, FillRectOnTextures) {
    auto plain = SurfaceTexture::Make(*device_, 16, 16);
    plain->FillWith(0xFF000000);
    // The rectangle is clipped to the 16x16 texture, which leaves x 0 to 7 and y 4 to 15. The four
    // probes sit on both sides of those edges.
    renderer->FillRect(TRect(-5, 4, 8, 100), TColor(0, 0, 1, 1), plain);
    EXPECT_EQ(plain->Pixel(0, 4), 0xFF0000FFu);
    EXPECT_EQ(plain->Pixel(7, 15), 0xFF0000FFu);
    EXPECT_EQ(plain->Pixel(8, 4), 0xFF000000u);
    EXPECT_EQ(plain->Pixel(0, 3), 0xFF000000u);

    auto rt = SurfaceTexture::Make(*device_, 32, 32, true);
    renderer->FillRect(TRect(0, 0, 32, 32), TColor(0, 0, 0, 1), rt);
    // Alpha 0.5 is stored as 0x7F, since 0.5 * 255 = 127.5 is cut down. If the rows were upside
    // down, y 8 to 15 of 32 would land on 16 to 23, and the pixel at (4, 8) would still be black.
    renderer->FillRect(TRect(4, 8, 12, 16), TColor(0, 1, 0, 0.5f), rt);
    EXPECT_EQ(rt->Pixel(4, 8), 0x7F00FF00u);
    EXPECT_EQ(rt->Pixel(11, 15), 0x7F00FF00u);
    EXPECT_EQ(rt->Pixel(12, 8), 0xFF000000u);
    EXPECT_EQ(rt->Pixel(4, 7), 0xFF000000u) << "row 0 stays at the top";
    EXPECT_FALSE(renderer->IsDrawing());
}

TEST_F(RendererPixelTest, RenderTargetRoundTrip) {
    auto rt = SurfaceTexture::Make(*device_, 16, 16, true);
    ASSERT_TRUE(renderer->BeginRenderTarget(rt));
    device_->Clear(gfx::clear::kTarget, 0xFF0000FF, 1, 0);
    ASSERT_TRUE(renderer->Begin2d());
    // Replacing instead of blending makes the target hold exactly the colours given: red at the
    // top left, green at the bottom right and the blue clear colour in the other two quarters.
    renderer->GetBasicEffect()->SetBlendMode(kBlendReplace);
    Sprite(0, 0, 8, 8, {}, TColor(1, 0, 0, 1));
    Sprite(8, 8, 8, 8, {}, TColor(0, 1, 0, 1));
    renderer->End2d();
    renderer->EndRenderTarget();

    BeginFrame(0xFF000000);
    ASSERT_TRUE(renderer->Begin2d());
    // Point filtering keeps the borders between the quarters hard, so (27, 17) is still pure red
    // and its diagonal neighbour (28, 18) pure green.
    renderer->GetBasicEffect()->SetTextureFilter(kFilterPoint);
    Sprite(20, 10, 16, 16, rt);
    renderer->End2d();
    renderer->EndDraw();
    const auto image = ReadBack();
    EXPECT_EQ(At(image, 20, 10) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(At(image, 27, 17) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(At(image, 28, 18) & 0xFFFFFF, 0x00FF00u);
    // The 16x16 sprite covers x 20 to 35 and y 10 to 25. Blue at the top right and bottom left
    // shows that the picture was not flipped on the way through the target.
    EXPECT_EQ(At(image, 35, 10) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(At(image, 20, 25) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(At(image, 19, 10) & 0xFFFFFF, 0u);
    EXPECT_EQ(At(image, 36, 26) & 0xFFFFFF, 0u);
}

TEST_F(RendererPixelTest, TexturedSpriteIsPixelExact) {
    auto texture = SurfaceTexture::Make(*device_, 4, 4);
    std::uint32_t* p = nullptr;
    int pitch = 0;
    ASSERT_TRUE(texture->Lock(p, pitch, kLockWriteAll));
    // Each texel gets its own colour, red from its column and green from its row, so a shift, flip
    // or blend changes a pixel that is checked. Texel (3, 2), for example, is 0xFFB47800. The
    // pitch counts pixels here, not bytes, because it indexes a 32-bit pointer.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            p[y * pitch + x] = 0xFF000000u | std::uint32_t(x * 60) << 16 | std::uint32_t(y * 60) << 8;
    texture->Unlock();
    BeginFrame();
    ASSERT_TRUE(renderer->Begin2d());
    Sprite(5, 7, 4, 4, texture);
    renderer->End2d();
    renderer->EndDraw();
    const auto image = ReadBack();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(At(image, 5 + x, 7 + y) & 0xFFFFFF, std::uint32_t(x * 60) << 16 | std::uint32_t(y * 60)
                                                                                            << 8)
                << x << "," << y;
}

// The hardware report names the device's capability bit sets in the
// Direct3D numbering: full filtering and addressing, scissor test and
// separate alpha blending on, as many texture sets as texture stages.
TEST_F(RendererTest, HardwareReportCarriesTheCapabilityBits) {
    const std::string specs = CollectDxSpecs().c_str();
    // The values are lowercase hexadecimal text without a prefix. The search includes the closing
    // quote, so "1f" cannot match the start of a longer number.
    const std::pair<const char*, const char*> expected[] = {
        {"StretchRectFilterCaps", "3000300"}, {"TextureAddressCaps", "1f"}, {"PrimitiveMiscCaps", "208f2"},
        {"RasterCaps", "1002191"},           {"DevCaps", "9ae50"},          {"FVFCaps", "80008"}};
    for (const auto& [name, value] : expected)
        EXPECT_NE(specs.find(std::string(name) + "=\"" + value + "\""), std::string::npos) << name << ": " << specs;
    EXPECT_EQ(specs.find("NoDX9"), std::string::npos);
}

} // namespace
} // namespace ZB50
