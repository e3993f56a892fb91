/*
 * Drives a RecordingDevice through its calls and checks both the results and the log it keeps.
 * Each test builds its own device, so refusals, render states and recorded calls don't carry over
 * between tests. Textures and surfaces report back to the device that made them: their locks
 * appear in its log, obey its refusals and fail once it is lost. Order matters throughout, since a
 * draw needs an open scene and default-pool resources must be created again after a loss and
 * Reset.
 */
#include "port/gfx/recording/recordingdevice.h"

#include <gtest/gtest.h>
#include <thread>

namespace port::gfx::recording {
namespace {

TEST(RecordingDeviceTest, RecordsEveryCallWithArgumentsAndResult) {
    RecordingDevice d;
    std::shared_ptr<Texture> tex;
    ASSERT_EQ(d.CreateTexture(4, 4, 1, 0, format::kA8R8G8B8, pool::kManaged, tex), result::kOk);
    // Drops the CreateTexture entry, so that index 0 below is the first SetRenderState.
    d.ClearCalls();
    d.SetRenderState(rs::kAlphaBlendEnable, 1);
    d.SetRenderState(3, 1); // not a state the device knows
    d.SetTexture(0, tex);
    LockedRect lr;
    tex->LockRect(0, lr, lock::kReadOnly);
    tex->UnlockRect(0);
    // Taken before GetRenderState runs: two SetRenderState calls, SetTexture, LockRect and
    // UnlockRect make the five entries.
    const auto calls = d.Calls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].Text(), "SetRenderState(27, 1) = 0x0");
    // A call that fails is still logged, with its error code as the result.
    EXPECT_EQ(calls[1].Text(), "SetRenderState(3, 1) = 0x8876086c");
    EXPECT_EQ(calls[2].name, "SetTexture");
    EXPECT_EQ(calls[2].args, (std::vector<std::int64_t>{0, RecordingDevice::SerialOf(tex.get())}));
    // Calls made on a texture put its serial number first, then the call's own arguments, here
    // level 0 and the lock flags.
    EXPECT_EQ(calls[3].args,
              (std::vector<std::int64_t>{RecordingDevice::SerialOf(tex.get()), 0, lock::kReadOnly}));
    EXPECT_EQ(d.Count("UnlockRect"), 1u);
    std::uint32_t value = 0;
    d.GetRenderState(rs::kAlphaBlendEnable, value);
    EXPECT_EQ(value, 1u);
}

TEST(RecordingDeviceTest, RefusedCallsFailAndChangeNothing) {
    RecordingDevice d;
    // The last argument limits the refusal to one call, so the second SetRenderState below goes
    // through.
    d.Refuse("SetRenderState", result::kInvalidCall, 1);
    EXPECT_EQ(d.SetRenderState(rs::kAlphaBlendEnable, 1), result::kInvalidCall);
    // Starting from 9 proves that GetRenderState writes the value; the 0 it returns shows that the
    // refused call left the state alone.
    std::uint32_t value = 9;
    d.GetRenderState(rs::kAlphaBlendEnable, value);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(d.SetRenderState(rs::kAlphaBlendEnable, 1), result::kOk) << "the refusal was used up";

    // Without a count the refusal holds for call after call, until AllowAll lifts it.
    d.Refuse("BeginScene", result::kDeviceLost);
    EXPECT_EQ(d.BeginScene(), result::kDeviceLost);
    EXPECT_EQ(d.BeginScene(), result::kDeviceLost);
    EXPECT_FALSE(d.InScene());

    // Texture operations can be refused too, on any thread.
    std::shared_ptr<Texture> tex;
    ASSERT_EQ(d.CreateTexture(2, 2, 1, 0, format::kA8R8G8B8, pool::kManaged, tex), result::kOk);
    d.Refuse("LockRect", result::kWasStillDrawing);
    Result fromThread = result::kOk;
    // The join ends the thread before fromThread is read, so the two threads never touch it at
    // once.
    std::thread([&] {
        LockedRect lr;
        fromThread = tex->LockRect(0, lr, 0);
    }).join();
    EXPECT_EQ(fromThread, result::kWasStillDrawing);
    d.AllowAll();
    EXPECT_EQ(d.BeginScene(), result::kOk);
    LockedRect lr;
    EXPECT_EQ(tex->LockRect(0, lr, 0), result::kOk);
    // Holds both LockRect calls in order, the refused one from the thread first and the successful
    // one second.
    const auto refused = d.CallsNamed("LockRect");
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_EQ(refused[0].result, result::kWasStillDrawing);
}

TEST(RecordingDeviceTest, LossDropsDefaultPoolUntilResourcesAreMadeAgain) {
    RecordingDevice d(Profile::Default(), 640, 480);
    std::shared_ptr<Texture> target, dynamic, managed;
    ASSERT_EQ(d.CreateTexture(64, 64, 1, usage::kRenderTarget, format::kA8R8G8B8, pool::kDefault, target),
              result::kOk);
    ASSERT_EQ(d.CreateTexture(64, 64, 1, usage::kDynamic, format::kA8R8G8B8, pool::kDefault, dynamic),
              result::kOk);
    ASSERT_EQ(d.CreateTexture(2, 2, 1, 0, format::kA8R8G8B8, pool::kManaged, managed), result::kOk);
    std::shared_ptr<Surface> depth, level;
    ASSERT_EQ(d.CreateDepthStencilSurface(64, 64, format::kD16, depth), result::kOk);
    ASSERT_EQ(target->GetSurfaceLevel(0, level), result::kOk);
    ASSERT_EQ(d.SetRenderTarget(0, level), result::kOk);
    LockedRect lr;
    ASSERT_EQ(managed->LockRect(0, lr, 0), result::kOk);
    *static_cast<std::uint32_t*>(lr.bits) = 0xFF123456;
    ASSERT_EQ(managed->UnlockRect(0), result::kOk);
    d.SetRenderState(rs::kCullMode, cull::kNone);
    // The three are target, dynamic and depth. The managed texture is not counted, and level is
    // part of target rather than a resource of its own.
    EXPECT_EQ(d.LiveDefaultPoolResources(), 3);

    d.SimulateLoss();
    EXPECT_TRUE(d.IsLost());
    // The count drops to zero although the shared pointers here still hold the objects, so it
    // follows what the device considers usable, not object lifetime.
    EXPECT_EQ(d.LiveDefaultPoolResources(), 0);
    // After SimulateLoss this reports that a Reset is possible, while the other calls on the lost
    // device return kDeviceLost.
    EXPECT_EQ(d.TestCooperativeLevel(), result::kDeviceNotReset);
    EXPECT_EQ(d.BeginScene(), result::kDeviceLost);
    EXPECT_EQ(d.Present(), result::kDeviceLost);
    EXPECT_EQ(dynamic->LockRect(0, lr, 0), result::kDeviceLost);
    std::shared_ptr<Texture> again;
    EXPECT_EQ(d.CreateTexture(8, 8, 1, usage::kDynamic, format::kA8R8G8B8, pool::kDefault, again),
              result::kDeviceLost);
    // Managed textures can be created even while the device is lost; the same call for the default
    // pool has just failed.
    EXPECT_EQ(d.CreateTexture(8, 8, 1, 0, format::kA8R8G8B8, pool::kManaged, again), result::kOk);

    ASSERT_EQ(d.Reset({800, 600}), result::kOk);
    EXPECT_EQ(d.TestCooperativeLevel(), result::kOk);
    std::uint32_t value = 0;
    d.GetRenderState(rs::kCullMode, value);
    EXPECT_EQ(value, cull::kCounterClockwise) << "states back at their defaults";
    Viewport vp;
    d.GetViewport(vp);
    // The viewport covers the new 800x600 back buffer, not the 640x480 one the device started
    // with.
    EXPECT_EQ(vp, (Viewport{0, 0, 800, 600, 0, 1}));
    // Reset does not revive surfaces from before the loss. Both level and depth stay unusable and
    // would have to be created again.
    EXPECT_EQ(d.SetRenderTarget(0, level), result::kDeviceLost);
    EXPECT_EQ(d.SetDepthStencilSurface(depth), result::kDeviceLost);
    ASSERT_EQ(managed->LockRect(0, lr, lock::kReadOnly), result::kOk);
    // The pixel written before the loss is still there, because managed contents survive both the
    // loss and the Reset.
    EXPECT_EQ(*static_cast<std::uint32_t*>(lr.bits), 0xFF123456u);
    managed->UnlockRect(0);
    ASSERT_EQ(d.CreateTexture(64, 64, 1, usage::kRenderTarget, format::kA8R8G8B8, pool::kDefault, target),
              result::kOk);
    // Only the new target counts; the old dynamic texture and depth surface remain dead.
    EXPECT_EQ(d.LiveDefaultPoolResources(), 1);
    EXPECT_EQ(d.Count("SimulateLoss"), 1u);
}

TEST(RecordingDeviceTest, CapabilityProfilesShapeWhatCanBeMade) {
    // The last case, 300x300, is square yet expected to fail, which shows that the SquareOnly
    // profile demands powers of two as well.
    struct Case {
        const char* name;
        Profile profile;
        int width, height;
        bool made;
    } cases[] = {
        {"default 300x200", Profile::Default(), 300, 200, true},
        {"pow2 300x200", Profile::Pow2Only(), 300, 200, false},
        {"pow2 512x256", Profile::Pow2Only(), 512, 256, true},
        {"square 512x256", Profile::SquareOnly(), 512, 256, false},
        {"square 512x512", Profile::SquareOnly(), 512, 512, true},
        {"square 300x300", Profile::SquareOnly(), 300, 300, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDevice d(c.profile);
        EXPECT_EQ(d.GetCaps().pow2TexturesOnly, c.profile.pow2TexturesOnly);
        EXPECT_EQ(d.GetCaps().squareTexturesOnly, c.profile.squareTexturesOnly);
        std::shared_ptr<Texture> t;
        EXPECT_EQ(d.CreateTexture(c.width, c.height, 1, 0, format::kA8R8G8B8, pool::kManaged, t) ==
                      result::kOk,
                  c.made);
        // Scratch textures ignore the shape rules.
        EXPECT_EQ(d.CreateTexture(3000, 10, 1, 0, format::kA8R8G8B8, pool::kScratch, t), result::kOk);
    }

    RecordingDevice noAlpha(Profile::NoRenderTargetAlpha());
    EXPECT_FALSE(noAlpha.CheckDeviceFormat(usage::kRenderTarget, resource::kTexture, format::kA8R8G8B8));
    EXPECT_TRUE(noAlpha.CheckDeviceFormat(usage::kRenderTarget, resource::kTexture, format::kX8R8G8B8));
    EXPECT_TRUE(noAlpha.CheckDeviceFormat(0, resource::kTexture, format::kA8R8G8B8));

    RecordingDevice sixteen(Profile::SixteenBit());
    for (std::uint32_t f : {format::kA8R8G8B8, format::kX8R8G8B8, format::kA8B8G8R8, format::kR8G8B8})
        EXPECT_FALSE(sixteen.CheckDeviceFormat(0, resource::kTexture, f)) << f;
    for (std::uint32_t f : {format::kA1R5G5B5, format::kA4R4G4B4, format::kR5G6B5, format::kX1R5G5B5})
        EXPECT_TRUE(sixteen.CheckDeviceFormat(0, resource::kTexture, f)) << f;
    // Format checks are logged too: four refused formats plus four accepted ones.
    EXPECT_EQ(sixteen.CallsNamed("CheckDeviceFormat").size(), 8u);
    std::shared_ptr<Texture> t;
    // Creation follows the same format rules as CheckDeviceFormat, which turned this format down
    // above.
    EXPECT_EQ(sixteen.CreateTexture(4, 4, 1, 0, format::kA8R8G8B8, pool::kManaged, t), result::kInvalidCall);
    ASSERT_EQ(sixteen.CreateTexture(4, 4, 1, 0, format::kA4R4G4B4, pool::kManaged, t), result::kOk);
    LockedRect lr;
    ASSERT_EQ(t->LockRect(0, lr, 0), result::kOk);
    // Four pixels across at two bytes each give a pitch of 8.
    EXPECT_EQ(lr.pitch, 8) << "two bytes a pixel";
    t->UnlockRect(0);

    Profile noShaders;
    // Turning this off makes the caps report pixel shader version 0 and SetProgram fail for the
    // toon program.
    noShaders.toonProgram = false;
    RecordingDevice plain(noShaders);
    EXPECT_EQ(plain.GetCaps().pixelShaderVersion, 0u);
    EXPECT_EQ(plain.SetProgram(program::kToon), result::kNotAvailable);
}

TEST(RecordingDeviceTest, ClearsShowInReadBacksAndRenderTargetLocks) {
    RecordingDevice d(Profile::Default(), 8, 4);
    // Covers x 2 to 4 and y 1 to 2 of the 8x4 back buffer; Clear is confined to that area.
    ASSERT_EQ(d.SetViewport({2, 1, 3, 2, 0, 1}), result::kOk);
    ASSERT_EQ(d.Clear(clear::kTarget, 0x00ABCDEF, 1, 0), result::kOk);
    std::shared_ptr<Surface> back;
    d.GetBackBuffer(back);
    Image img;
    ASSERT_EQ(d.ReadRenderTarget(back, img), result::kOk);
    ASSERT_EQ(img.pixels.size(), 32u);
    // Pixels are indexed as y * 8 + x. The first two checks are opposite corners of the viewport,
    // (2, 1) and (4, 2); the next two, (0, 0) and (5, 3), lie outside it. The clear colour has
    // alpha 0 but reads back as 0xFF, since the back buffer is returned opaque.
    EXPECT_EQ(img.pixels[1 * 8 + 2], 0xFFABCDEFu);
    EXPECT_EQ(img.pixels[2 * 8 + 4], 0xFFABCDEFu);
    EXPECT_EQ(img.pixels[0], 0xFF000000u);
    EXPECT_EQ(img.pixels[3 * 8 + 5], 0xFF000000u);

    std::shared_ptr<Texture> target;
    std::shared_ptr<Surface> level;
    ASSERT_EQ(d.CreateTexture(4, 4, 1, usage::kRenderTarget, format::kA8R8G8B8, pool::kDefault, target),
              result::kOk);
    target->GetSurfaceLevel(0, level);
    ASSERT_EQ(d.SetRenderTarget(0, level), result::kOk);
    ASSERT_EQ(d.Clear(clear::kTarget, 0x80112233, 1, 0), result::kOk);
    LockedRect lr;
    ASSERT_EQ(target->LockRect(0, lr, lock::kReadOnly), result::kOk);
    // With four pixels a row, index 5 is (1, 1). That lies outside the viewport set earlier, so it
    // is cleared only because SetRenderTarget replaced that viewport. Unlike the back buffer, this
    // format keeps the alpha of 0x80.
    EXPECT_EQ(static_cast<std::uint32_t*>(lr.bits)[5], 0x80112233u);
    target->UnlockRect(0);
    Result fromThread = result::kOk;
    std::thread([&] { fromThread = target->LockRect(0, lr, lock::kReadOnly); }).join();
    EXPECT_EQ(fromThread, result::kInvalidCall) << "render targets are read on the main thread";
}

TEST(RecordingDeviceTest, DrawsAreCheckedLikeTheRealDevice) {
    RecordingDevice d;
    // Three vertices of six floats: three for position, one four-byte slot for colour and two for
    // texture coordinates, or 24 bytes each.
    const float v[3 * 6] = {};
    ASSERT_EQ(d.SetFVF(fvf::kPosColorTex), result::kOk);
    EXPECT_EQ(d.DrawPrimitiveUP(prim::kTriangleList, 1, v, 24), result::kInvalidCall) << "outside a scene";
    ASSERT_EQ(d.BeginScene(), result::kOk);
    EXPECT_EQ(d.DrawPrimitiveUP(prim::kTriangleList, 1, v, 24), result::kOk);
    // A stride of 20 is refused because it disagrees with the 24 bytes of the vertex format set
    // above.
    EXPECT_EQ(d.DrawPrimitiveUP(prim::kTriangleList, 1, v, 20), result::kInvalidCall);
    // The draw declares three vertices starting at 0, so index 5 is out of range.
    const std::uint16_t bad[3] = {0, 1, 5};
    EXPECT_EQ(d.DrawIndexedPrimitiveUP(prim::kTriangleList, 0, 3, 1, bad, v, 24), result::kInvalidCall);
    const auto draws = d.CallsNamed("DrawPrimitiveUP");
    ASSERT_EQ(draws.size(), 3u);
    // Entry 1 is the draw that succeeded. The vertex pointer is left out of the recorded
    // arguments, which hold the primitive type, count and stride.
    EXPECT_EQ(draws[1].args, (std::vector<std::int64_t>{prim::kTriangleList, 1, 24}));
    // Already transformed positions can't be combined with normals, so the format itself is
    // rejected before any draw.
    EXPECT_EQ(d.SetFVF(fvf::kXyzRhw | fvf::kNormal), result::kInvalidCall);
}

} // namespace
} // namespace port::gfx::recording
