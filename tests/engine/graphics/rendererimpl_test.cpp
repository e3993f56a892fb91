/*
 * Runs the renderer mostly against a recording device: a test sets state through the effect or the
 * implementation, draws, then reads either the device's final state or the list of calls that
 * reached it. Clearing that list between a set-up draw and the draw under test is what gives the
 * counts their meaning. A device loss is played by hand, by resetting the device and passing the
 * lost, reset and restored events to HandleDeviceEvent. The loader tests follow the depth of the
 * loader's mutex through the same events. The last part draws the blend modes on OpenGL and
 * compares the pixels read back with the blend formulas.
 */
#include "engine/graphics/rendererimpl.h"
#include "engine/platform/loader.h"
#include "tests/support/rendererfixture.h"

#include <cmath>

namespace ZB50 {
namespace {

namespace gfx = port::gfx;
using namespace ZB50::testing;
using gfx::recording::Profile;

// Adds a one-quad frame and a count of calls per render state to the recording fixture, from which
// the renderer, the device and the State, Sprite and Draws helpers are inherited.
class RendererImplTest : public RecordingRendererTest {
protected:
    // One quad through the 2D effect with the given blend settings, in a frame of its own.
    void DrawWith(int mode, bool colorAlpha = true, bool alphaWrite = true) {
        // ASSERT_TRUE in a void helper returns from the helper only, so after a refused frame the
        // calling test still runs on to its own checks.
        ASSERT_TRUE(renderer->BeginDraw());
        ASSERT_TRUE(renderer->Begin2d());
        auto e = renderer->GetBasicEffect();
        // All three settings are given on each call, so a draw does not inherit the colour-alpha
        // or alpha-write choice of an earlier DrawWith in the same test.
        e->SetBlendMode(mode);
        e->SetColorAlphaBlend(colorAlpha);
        e->SetAlphaWrite(alphaWrite);
        Sprite(10, 10, 20, 20);
        renderer->End2d();
        renderer->EndDraw();
    }
    // Counts the SetRenderState calls for one state since the list was last cleared. This tells a
    // state that was sent again from one that merely still holds its earlier value, which reading
    // the state cannot show.
    std::size_t SentStates(std::uint32_t state) {
        std::size_t n = 0;
        for (const auto& c : device->CallsNamed("SetRenderState"))
            if (c.args[0] == std::int64_t(state)) ++n;
        return n;
    }
};

TEST_F(RendererImplTest, FinalBlendStatesPerModeColourAlphaAndAlphaWrite) {
    using namespace gfx::rs;
    // The three inputs, then the device state expected after one draw. For example {6, true,
    // false, 1, 5, 6, 1, 1, 2} is mode 6 without alpha write: separate alpha on, colour blended by
    // source alpha, blending enabled, and alpha factors zero/one, which keep the target's alpha.
    struct Row {
        int mode;
        bool colorAlpha, alphaWrite;
        std::uint32_t separate, src, dest, enable, srcAlpha, destAlpha;
    };
    // Blend factors: 1 zero, 2 one, 3 source colour, 4 inverse source colour, 5 source alpha,
    // 6 inverse source alpha. Mode 1 leaves the colour factors as they were (device defaults
    // one/zero after the reset, or the kept-colour factors zero/one without colour-alpha blend).
    const Row rows[] = {
        {0, true, true, 0, 5, 6, 1, 2, 1},  {0, true, false, 0, 5, 6, 1, 1, 2},
        {0, false, true, 0, 5, 6, 1, 2, 1}, {0, false, false, 0, 5, 6, 1, 1, 2},
        {1, true, true, 0, 2, 1, 0, 2, 1},  {1, true, false, 0, 2, 1, 0, 1, 2},
        {1, false, true, 0, 1, 2, 0, 2, 1}, {1, false, false, 0, 1, 2, 0, 1, 2},
        {2, true, true, 0, 5, 2, 1, 2, 1},  {2, true, false, 0, 5, 2, 1, 1, 2},
        {2, false, true, 0, 5, 2, 1, 2, 1}, {2, false, false, 0, 5, 2, 1, 1, 2},
        {3, true, true, 0, 1, 4, 1, 2, 1},  {3, true, false, 0, 1, 4, 1, 1, 2},
        {3, false, true, 0, 1, 4, 1, 2, 1}, {3, false, false, 0, 1, 4, 1, 1, 2},
        {4, true, true, 0, 1, 3, 1, 2, 1},  {4, true, false, 0, 1, 3, 1, 1, 2},
        {4, false, true, 0, 1, 3, 1, 2, 1}, {4, false, false, 0, 1, 3, 1, 1, 2},
        {5, true, true, 1, 2, 1, 1, 2, 1},  {5, true, false, 1, 2, 1, 1, 1, 2},
        {5, false, true, 1, 2, 1, 1, 2, 1}, {5, false, false, 1, 2, 1, 1, 1, 2},
        {6, true, true, 1, 5, 6, 1, 2, 2},  {6, true, false, 1, 5, 6, 1, 1, 2},
        {6, false, true, 1, 1, 2, 1, 2, 2}, {6, false, false, 1, 1, 2, 1, 1, 2},
    };
    // Each row starts from device defaults and a renderer that has been told of the reset. Without
    // that, mode 1 would show the factors of the row before it: {1, true, true} expects 2 and 1,
    // but the last row of mode 0 leaves 5 and 6.
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "mode " << row.mode << " colour-alpha " << row.colorAlpha
                                          << " alpha write " << row.alphaWrite);
        ASSERT_EQ(device->Reset({1024, 768}), gfx::result::kOk);
        impl->HandleDeviceEvent(kDeviceReset);
        DrawWith(row.mode, row.colorAlpha, row.alphaWrite);
        EXPECT_EQ(State(kSeparateAlphaBlendEnable), row.separate);
        EXPECT_EQ(State(kSrcBlend), row.src);
        EXPECT_EQ(State(kDestBlend), row.dest);
        EXPECT_EQ(State(kAlphaBlendEnable), row.enable);
        EXPECT_EQ(State(kSrcBlendAlpha), row.srcAlpha);
        EXPECT_EQ(State(kDestBlendAlpha), row.destAlpha);
        // Opaque modes draw without the alpha test.
        EXPECT_EQ(State(kAlphaTestEnable), (row.mode == 1 || row.mode == 5) ? 0u : 1u);
    }
}

// The first draw brings device and renderer to the same state; the second, with equal settings,
// may reach the device only as a draw call. The DrawPrimitiveUP count of 1 shows that the zero
// counts come from skipped states and not from a frame that drew nothing.
TEST_F(RendererImplTest, SameBlendModeTwiceSendsNothingTheSecondTime) {
    DrawWith(kBlendAdditive);
    device->ClearCalls();
    DrawWith(kBlendAdditive);
    EXPECT_EQ(device->Count("SetRenderState"), 0u);
    EXPECT_EQ(device->Count("SetSamplerState"), 0u);
    EXPECT_EQ(device->Count("SetTextureStageState"), 0u);
    EXPECT_EQ(device->Count("DrawPrimitiveUP"), 1u);
}

// Only the last argument differs between the two draws. The source alpha factor, one while alpha
// write is on, has to become zero, yet the colour factor that both draws share must not be sent a
// second time.
TEST_F(RendererImplTest, AlphaWriteAloneReappliesTheBlendMode) {
    DrawWith(kBlendAlpha, true, true);
    device->ClearCalls();
    DrawWith(kBlendAlpha, true, false);
    EXPECT_EQ(State(gfx::rs::kSrcBlendAlpha), gfx::blend::kZero);
    EXPECT_EQ(State(gfx::rs::kDestBlendAlpha), gfx::blend::kOne);
    EXPECT_EQ(SentStates(gfx::rs::kSrcBlend), 0u) << "the colour factors did not change";
}

// With these two adapter descriptions the mode has to end as plain one/one blending with the
// separate alpha switch off. The third profile is the counter-check: a description that does not
// match keeps the switch on.
TEST_F(RendererImplTest, AlphaAccumulateOnKnownAdaptersIsPlainAdditive) {
    for (const char* adapter : {"ATI Radeon 9600 XT (Omega)", "Matrox Mirage 3 Pro"}) {
        // The adapter description belongs to the profile a device is started with, so the running
        // renderer is torn down before the next one starts. The test framework's own TearDown call
        // ends the last of them.
        TearDown();
        Profile p;
        p.adapterDescription = adapter;
        Start(p);
        DrawWith(kBlendAlphaAccumulate);
        EXPECT_EQ(State(gfx::rs::kSeparateAlphaBlendEnable), 0u) << adapter;
        EXPECT_EQ(State(gfx::rs::kSrcBlend), gfx::blend::kOne) << adapter;
        EXPECT_EQ(State(gfx::rs::kDestBlend), gfx::blend::kOne) << adapter;
    }
    Profile lower; // the search is case-sensitive
    lower.adapterDescription = "radeon 9600 xt";
    TearDown();
    Start(lower);
    DrawWith(kBlendAlphaAccumulate);
    EXPECT_EQ(State(gfx::rs::kSeparateAlphaBlendEnable), 1u);
}

// The valid draw settles the blend states first, so after ClearCalls a colour factor or blend
// switch in the list could only come from the unknown mode. The log must show 0x1f as 1f, not as
// decimal 31.
TEST_F(RendererImplTest, UnknownBlendModeIsLoggedInHexAndSendsNoColourFactors) {
    LogCapture log;
    DrawWith(kBlendAlpha);
    device->ClearCalls();
    DrawWith(0x1f);
    EXPECT_TRUE(log.Contains("Unknown blendMode 1f"));
    EXPECT_EQ(SentStates(gfx::rs::kSrcBlend), 0u);
    EXPECT_EQ(SentStates(gfx::rs::kAlphaBlendEnable), 0u);
}

// Reference 1 with greater-or-equal drops only pixels of alpha 0 and passes 1 to 255. The replace
// draw then has to switch the test off again on the same renderer.
TEST_F(RendererImplTest, AlphaTestReference) {
    DrawWith(kBlendAlpha);
    EXPECT_EQ(State(gfx::rs::kAlphaTestEnable), 1u);
    EXPECT_EQ(State(gfx::rs::kAlphaRef), 1u);
    EXPECT_EQ(State(gfx::rs::kAlphaFunc), gfx::cmp::kGreaterEqual);
    DrawWith(kBlendReplace);
    EXPECT_EQ(State(gfx::rs::kAlphaTestEnable), 0u);
}

// Draws the same textured quad in three frames. The first settles all states, the second must send
// none, and the third follows a reset and must send them again; otherwise the device would keep
// its defaults while the renderer still took the old values to be in force.
TEST_F(RendererImplTest, EveryStateIsSentAgainAfterAReset) {
    auto texture = SurfaceTexture::Make(*device, 8, 8);
    auto draw = [&] {
        ASSERT_TRUE(renderer->BeginDraw());
        ASSERT_TRUE(renderer->Begin2d());
        Sprite(0, 0, 8, 8, texture);
        renderer->End2d();
        renderer->EndDraw();
    };
    draw();
    device->ClearCalls();
    draw();
    EXPECT_EQ(device->Count("SetRenderState") + device->Count("SetSamplerState") +
                  device->Count("SetTextureStageState") + device->Count("SetTexture"),
              0u);

    ASSERT_EQ(device->Reset({1024, 768}), gfx::result::kOk);
    impl->HandleDeviceEvent(kDeviceReset);
    impl->HandleDeviceEvent(kDeviceRestored);
    // Cleared after the events, so whatever the renderer sends while handling them is not credited
    // to the draw.
    device->ClearCalls();
    draw();
    // The bound is a minimum, so a state that is set twice within the frame passes as well.
    for (std::uint32_t state : {gfx::rs::kSrcBlend, gfx::rs::kDestBlend, gfx::rs::kAlphaBlendEnable,
                                gfx::rs::kSeparateAlphaBlendEnable, gfx::rs::kAlphaTestEnable,
                                gfx::rs::kCullMode, gfx::rs::kZEnable, gfx::rs::kZWriteEnable,
                                gfx::rs::kZFunc, gfx::rs::kLighting, gfx::rs::kTextureFactor})
        EXPECT_GE(SentStates(state), 1u) << "render state " << state;
    EXPECT_GE(device->Count("SetSamplerState"), 5u); // filters and address modes of stage 0
    EXPECT_GE(device->Count("SetTextureStageState"), 5u);
    // Exactly one bind: the quad has a single texture, and the renderer must have forgotten that
    // it was bound before the reset.
    EXPECT_EQ(device->Count("SetTexture"), 1u);
    // Read from the device and not from the call list, so the value in force at the end is what
    // counts.
    std::uint32_t src = 0;
    device->GetRenderState(gfx::rs::kSrcBlend, src);
    EXPECT_EQ(src, gfx::blend::kSrcAlpha);
}

// The screen size and the blend settings are the same before and after the reset, so nothing but
// the reset itself can tell Begin2d that its transforms are gone.
TEST_F(RendererImplTest, TwoDimensionalSetUpIsRedoneAfterAReset) {
    DrawWith(kBlendAlpha);
    ASSERT_EQ(device->Reset({1024, 768}), gfx::result::kOk); // transforms back to identity
    impl->HandleDeviceEvent(kDeviceReset);
    impl->HandleDeviceEvent(kDeviceRestored);
    DrawWith(kBlendAlpha);
    // The projection maps 1024 by 768 pixels onto a range of -1 to 1, which is 2 units long: the x
    // scale is 2 / 1024 and the y scale -2 / 768, negative because pixel rows run downwards. With
    // the identity matrix left by the reset both would be 1.
    gfx::Matrix projection;
    device->GetTransform(gfx::ts::kProjection, projection);
    EXPECT_FLOAT_EQ(projection.m[0][0], 2.0f / 1024.0f);
    EXPECT_FLOAT_EQ(projection.m[1][1], -2.0f / 768.0f);
}

// Loss and reset work as pause and resume: the loss clears the loader's ready flag and takes its
// mutex, the reset undoes both. Two losses are followed by a single reset here, so the second loss
// must not add a hold; a depth of 2 could leave the loader locked out.
TEST_F(RendererImplTest, DeviceEventsPauseTheLoaderOncePerLoss) {
    TLoader loader;
    TMutex& mutex = loader.GetLoaderMutex();

    impl->HandleDeviceEvent(kDeviceReset); // without a loss: the loader is left alone
    impl->HandleDeviceEvent(kDeviceRestored);
    EXPECT_TRUE(loader.IsDeviceReady());
    EXPECT_EQ(mutex.GetDepth(), 0);

    impl->HandleDeviceEvent(kDeviceLost);
    impl->HandleDeviceEvent(kDeviceLost);
    EXPECT_TRUE(impl->IsLoaderPaused());
    EXPECT_FALSE(loader.IsDeviceReady());
    EXPECT_EQ(mutex.GetDepth(), 1) << "a second loss does not pause again";

    impl->HandleDeviceEvent(kDeviceReset);
    EXPECT_FALSE(impl->IsLoaderPaused());
    EXPECT_TRUE(loader.IsDeviceReady());
    EXPECT_EQ(mutex.GetDepth(), 0);
}

// The hold has to be tracked apart from the ready flag. The flag is already clear at the loss and
// already set at the reset, so it says nothing about who holds the mutex, and the depth must still
// go from 0 to 1 and back to 0.
TEST_F(RendererImplTest, LoaderMutexIsHeldAcrossTheLossEvenWhenTheFlagWasAlreadyClear) {
    TLoader loader;
    TMutex& mutex = loader.GetLoaderMutex();
    loader.SetDeviceReady(false);
    impl->HandleDeviceEvent(kDeviceLost);
    EXPECT_EQ(mutex.GetDepth(), 1);
    loader.SetDeviceReady(true); // set by someone else meanwhile
    impl->HandleDeviceEvent(kDeviceReset);
    EXPECT_EQ(mutex.GetDepth(), 0) << "the hold taken at the loss is released";
    EXPECT_TRUE(loader.IsDeviceReady());

    impl->HandleDeviceEvent(kDeviceLost);
    // The loader outlives the renderer here, so a hold that was still open after this call would
    // have no owner left to release it.
    TRenderer::DestroyInstance(); // teardown resumes a paused loader
    EXPECT_EQ(mutex.GetDepth(), 0);
    EXPECT_TRUE(loader.IsDeviceReady());
}

// The loader is built between the loss and the reset, so the pause had no mutex to take. The reset
// must leave the depth at 0 instead of unlocking what was not locked.
TEST_F(RendererImplTest, ResumeReleasesNothingItDidNotTake) {
    impl->HandleDeviceEvent(kDeviceLost); // no loader yet: nothing held
    TLoader loader;
    impl->HandleDeviceEvent(kDeviceReset);
    EXPECT_EQ(loader.GetLoaderMutex().GetDepth(), 0);
    EXPECT_TRUE(loader.IsDeviceReady());
}

// The loader reaches the renderer through this link. Comparing addresses shows that it hands out
// the renderer's own mutex and not a second one, and the null link after DestroyInstance keeps
// callers away from a destroyed renderer.
TEST_F(RendererImplTest, RendererIsTheLoadersLinkWhileItLives) {
    ASSERT_NE(GetLoaderRendererLink(), nullptr);
    EXPECT_EQ(&GetLoaderRendererLink()->GetRendererMutex(), &renderer->GetData().GetMutex());
    EXPECT_EQ(GetLoaderRendererLink()->GetInfo("gfxnull"), TString("0"));
    TRenderer::DestroyInstance();
    EXPECT_EQ(GetLoaderRendererLink(), nullptr);
}

// Plays the events in an incomplete order first: the loss drops the map and a restore alone does
// not bring it back. Only the reset followed by the restore builds it again.
TEST_F(RendererImplTest, CubeMapOnlyWhenARestoreFollowsAReset) {
    EXPECT_TRUE(impl->HasNormalizationCubeMap()); // the fixture's created, reset, restored
    impl->HandleDeviceEvent(kDeviceLost);
    EXPECT_FALSE(impl->HasNormalizationCubeMap());
    impl->HandleDeviceEvent(kDeviceRestored);
    EXPECT_FALSE(impl->HasNormalizationCubeMap());
    impl->HandleDeviceEvent(kDeviceReset);
    impl->HandleDeviceEvent(kDeviceRestored);
    EXPECT_TRUE(impl->HasNormalizationCubeMap());
    const auto creates = device->CallsNamed("CreateCubeTexture");
    // Taking back() of an empty list is undefined, so the test stops here if no cube texture was
    // created.
    ASSERT_FALSE(creates.empty());
    EXPECT_EQ(creates.back().args[0], kCubeMapEdge);
}

// Meets the loss the way a frame does: BeginDraw logs the failure, returns false, marks the device
// invalid and gives the mutex back, so a refused frame is not closed with EndDraw. Frames are
// accepted again after the device reset and its events.
TEST_F(RendererImplTest, DrawingResumesAfterLossAndReset) {
    LogCapture log;
    device->SimulateLoss();
    EXPECT_FALSE(renderer->BeginDraw());
    EXPECT_TRUE(log.Contains("TRenderer::BeginDraw: D3DERR_DEVICELOST on BeginScene"));
    EXPECT_FALSE(impl->IsDeviceValid());
    EXPECT_EQ(renderer->GetData().GetMutex().GetDepth(), 0) << "a refused frame leaves the mutex free";

    impl->HandleDeviceEvent(kDeviceLost);
    ASSERT_EQ(device->Reset({1024, 768}), gfx::result::kOk);
    impl->HandleDeviceEvent(kDeviceReset);
    impl->HandleDeviceEvent(kDeviceRestored);
    EXPECT_TRUE(impl->IsDeviceValid());
    ASSERT_TRUE(renderer->BeginDraw());
    renderer->EndDraw();
}

// One refused light must not cost the draw or the other light: light 0 ends enabled, light 1 with
// type 7 ends disabled, and a single draw call still goes out.
TEST_F(RendererImplTest, RefusedLightTypeEndsDisabledOthersApplied) {
    TLight good;
    TLight bad;
    bad.type = 7;
    impl->SetLight(0, good);
    impl->SetLight(1, bad);
    impl->SetLight(-1, good); // refused
    // Two entries and not three: the call with index -1 added nothing.
    ASSERT_EQ(impl->GetRequestedStates().lights.size(), 2u);
    ASSERT_TRUE(renderer->BeginDraw());
    TVertexLit tri[3];
    impl->SetShadeMode(kShadeGouraud);
    impl->DrawPrimitives(kPrimTriangleList, TVertexSet(kVertexLit, tri, 3));
    renderer->EndDraw();
    bool enabled = false;
    device->GetLightEnable(0, enabled);
    EXPECT_TRUE(enabled);
    device->GetLightEnable(1, enabled);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(device->Count("DrawPrimitiveUP"), 1u);
}

// A fan or strip of n vertices holds n - 2 triangles: 3 give one, 2 give none, and 0 would give
// -2, which read as an unsigned count would be enormous. A line strip needs at least 2 vertices in
// the same way.
TEST_F(RendererImplTest, ShortStripsFansAndBadIndicesDrawNothing) {
    ASSERT_TRUE(renderer->BeginDraw());
    TVertexColored v[4];
    Quad(v, 0, 0, 4, 4);
    for (int type : {kPrimTriangleFan, kPrimTriangleStrip})
        for (int count : {0, 1, 2})
            impl->DrawPrimitives(type, TVertexSet(kVertexQuad, v, count));
    impl->DrawPrimitives(kPrimLineStrip, TVertexSet(kVertexQuad, v, 1));
    // Index 4 is one past the four vertices 0 to 3, and a single bad index drops the whole indexed
    // draw.
    const std::uint16_t bad[3] = {0, 1, 4};
    impl->DrawIndexedPrimitives(kPrimTriangleList, TVertexSet(kVertexQuad, v, 4), bad, 3);
    EXPECT_EQ(Draws(), 0u);
    // The smallest valid cases, three vertices and a highest index of 3, show that the zero above
    // comes from the checks and not from draws that cannot work here at all.
    impl->DrawPrimitives(kPrimTriangleFan, TVertexSet(kVertexQuad, v, 3));
    const std::uint16_t good[3] = {0, 1, 3};
    impl->DrawIndexedPrimitives(kPrimTriangleList, TVertexSet(kVertexQuad, v, 4), good, 3);
    EXPECT_EQ(Draws(), 2u);
    renderer->EndDraw();
}

// Wrap for u and mirror for v differ, so a mix-up of the two would show at each stage. The second
// draw changes nothing and must send no sampler state, which needs a remembered value for each
// stage.
TEST_F(RendererImplTest, AddressModesOfEveryStageStayInsideTheCaches) {
    ASSERT_TRUE(renderer->BeginDraw());
    TVertexColored v[4];
    Quad(v, 0, 0, 4, 4);
    for (int stage = 0; stage < kAddressStages; ++stage)
        impl->SetStageAddressMode(kAddressWrap, kAddressMirror, stage);
    impl->SetStageAddressMode(kAddressWrap, kAddressWrap, 8); // no such stage: ignored
    impl->DrawPrimitives(kPrimTriangleFan, TVertexSet(kVertexQuad, v, 4));
    for (std::uint32_t stage = 0; stage < std::uint32_t(kAddressStages); ++stage) {
        std::uint32_t u = 0, vv = 0;
        device->GetSamplerState(stage, gfx::samp::kAddressU, u);
        device->GetSamplerState(stage, gfx::samp::kAddressV, vv);
        EXPECT_EQ(u, gfx::address::kWrap) << stage;
        EXPECT_EQ(vv, gfx::address::kMirror) << stage;
    }
    device->ClearCalls();
    impl->DrawPrimitives(kPrimTriangleFan, TVertexSet(kVertexQuad, v, 4));
    EXPECT_EQ(device->Count("SetSamplerState"), 0u);
    renderer->EndDraw();
}

// The toon draw uses its own program and expects the model's texture on stage 3. The plain draw
// after it sets no texture, yet must find the same one on stage 0, so the renderer has to bind it
// there again by itself.
TEST_F(RendererImplTest, ToonShadingBindsTheCubeMapAndTheNextDrawRebindsItsTexture) {
    auto texture = SurfaceTexture::Make(*device, 8, 8);
    ASSERT_TRUE(renderer->BeginDraw());
    TVertexLit tri[3];
    impl->SetTexture(texture);
    impl->SetShadeMode(kShadeToon);
    impl->DrawPrimitives(kPrimTriangleList, TVertexSet(kVertexLit, tri, 3));
    const auto programs = device->CallsNamed("SetProgram");
    ASSERT_FALSE(programs.empty());
    EXPECT_EQ(programs.back().args[0], std::int64_t(gfx::program::kToon));
    std::shared_ptr<gfx::BaseTexture> bound;
    device->GetTexture(3, bound);
    EXPECT_EQ(bound, texture->texture);

    impl->SetShadeMode(kShadeGouraud);
    TVertexColored v[4];
    Quad(v, 0, 0, 4, 4);
    impl->DrawPrimitives(kPrimTriangleFan, TVertexSet(kVertexQuad, v, 4));
    device->GetTexture(0, bound);
    EXPECT_EQ(bound, texture->texture);
    renderer->EndDraw();
}

// The first rectangle has no width, the second no height. The check must come before any scene is
// opened, as BeginScene may not be called either.
TEST_F(RendererImplTest, FillRectWithNoAreaDoesNothing) {
    device->ClearCalls();
    impl->FillRect(10, 10, 10, 20, TColor(1, 0, 0, 1), {});
    impl->FillRect(10, 20, 30, 20, TColor(1, 0, 0, 1), {});
    EXPECT_EQ(device->Count("BeginScene"), 0u);
    EXPECT_EQ(Draws(), 0u);
}

// The gfxnull answer is 1 when the shutdown setting is on or when there is no device, and 0
// otherwise. Clearing the settings before the device is taken away keeps the two causes apart.
TEST_F(RendererImplTest, InfoGfxNull) {
    EXPECT_EQ(renderer->GetInfo("gfxnull"), TString("0"));
    SetSetting("shutdown", "1");
    EXPECT_EQ(renderer->GetInfo("gfxnull"), TString("1"));
    ClearSettings();
    EXPECT_EQ(renderer->GetInfo("other"), TString(""));
    impl->SetDevice(nullptr);
    EXPECT_EQ(renderer->GetInfo("gfxnull"), TString("1"));
    EXPECT_FALSE(renderer->BeginDraw());
}

TEST_F(RendererImplTest, FailureOptionIsLogged) {
    LogCapture log;
    renderer->SetOption("failure", "texture restore");
    EXPECT_TRUE(log.Contains("DirectX Failure: texture restore"));
    // Makes a device call fail, so that the log line can be checked for the error's name, its hex
    // code and the source file. The line number itself is left out of the match, as it moves with
    // edits to the renderer.
    device->Refuse("SetScissorRect");
    renderer->PushClipRect(TRect(1, 1, 10, 10));
    EXPECT_TRUE(log.Contains("DX Error: D3DERR_INVALIDCALL"));
    EXPECT_TRUE(log.Contains("(0x8876086c), File rendererimpl.cpp, Line "));
    // The running total does not go below zero: 0 + 100 gives 100, then 100 - 500 would be -400
    // and has to come back as 0.
    EXPECT_EQ(impl->AddTextureMemory(100), 100);
    EXPECT_EQ(impl->AddTextureMemory(-500), 0);
}

// --- Pixels on OpenGL ---------------------------------------------------------

class BlendPixelTest : public GlRendererTest {};

// Works out in floating point what each mode should leave on the screen and compares it, channel
// by channel, with what OpenGL drew over the same background.
TEST_F(BlendPixelTest, EachBlendModeOnTheScreen) {
    // Background (R, G, B) = (200, 100, 50); the quad (40, 80, 160) at half opacity.
    const float dst[3] = {200, 100, 50}, src[3] = {40, 80, 160}, a = 128.0f / 255.0f;
    auto expect = [&](int mode, int c) -> float {
        const float s = src[c] / 255, d = dst[c] / 255;
        // Red as an example, with s from 40, d from 200 and a of about 0.502, scaled back to
        // bytes: alpha blending gives 40 * 0.502 + 200 * 0.498, about 119.7; replacing gives 40;
        // additive about 220.1; inverse multiply 200 * (1 - 40 / 255), about 168.6; multiply about
        // 31.4.
        switch (mode) {
        case kBlendAlpha:
        case kBlendAlphaAccumulate:
            return s * a + d * (1 - a);
        case kBlendNone:
        case kBlendReplace:
            return s;
        case kBlendAdditive:
            return std::min(1.0f, d + s * a);
        case kBlendMultiplyInverse:
            return d * (1 - s);
        default:
            return d * s;
        }
    };
    for (int mode = kBlendAlpha; mode <= kBlendAlphaAccumulate; ++mode) {
        // The clear colour in hex is the background of the formulas: C8 is 200, 64 is 100 and 32
        // is 50.
        BeginFrame(0xFFC86432);
        ASSERT_TRUE(renderer->Begin2d());
        renderer->GetBasicEffect()->SetBlendMode(mode);
        // The extra 0.001 is about a quarter of a byte step, so alpha becomes 128.255 and ends as
        // 128 whether the conversion rounds or cuts off.
        Sprite(8, 8, 16, 16, {}, TColor(40 / 255.0f, 80 / 255.0f, 160 / 255.0f, a + 0.001f));
        renderer->End2d();
        renderer->EndDraw();
        const auto image = ReadBack();
        const std::uint32_t p = At(image, 15, 15);
        // Red, green and blue sit at these bits of a 0xAARRGGBB pixel. The tolerance of 2.5 leaves
        // room for 8-bit rounding of colour and alpha.
        const int shifts[3] = {16, 8, 0};
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(Channel(p, shifts[c]), expect(mode, c) * 255, 2.5)
                << "mode " << mode << " channel " << c;
        EXPECT_EQ(At(image, 4, 4) & 0xFFFFFF, 0xC86432u) << "outside the quad";
    }
}

} // namespace
} // namespace ZB50
