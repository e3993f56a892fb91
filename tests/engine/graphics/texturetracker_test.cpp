/*
 * Checks how many bytes the texture tracker charges to a frame. The tests call BeginFrame, use
 * textures and read the counters back, some with a virtual memory capacity set through a setting
 * and some without one. With a capacity, only a texture that is not yet resident is charged;
 * without one, repeated uses are charged again. The last test reaches the tracker's figures
 * through the renderer's drawing and its statistics instead.
 */
#include "engine/graphics/texturetracker.h"
#include "tests/support/rendererfixture.h"

#include <cstdint>
#include <limits>

namespace ZB50 {
namespace {

using namespace ZB50::testing;

class TextureTrackerTest : public RecordingRendererTest {
protected:
    TTextureTracker& tracker = TTextureTracker::GetInstance();
};

TEST_F(TextureTrackerTest, VirtualMemoryCountsDownloadsOnce) {
    // The capacity is exactly one 1024 x 1024 texture at 4 bytes a pixel, so b can only come in by
    // pushing a out.
    SetSetting("virtualvram", "4194304");
    auto a = SurfaceTexture::Make(*device, 1024, 1024);
    auto b = SurfaceTexture::Make(*device, 1024, 1024);
    tracker.BeginFrame();
    tracker.Use(a);
    EXPECT_EQ(tracker.GetFrameBytes(), 4194304);
    tracker.Use(a);
    EXPECT_EQ(tracker.GetFrameBytes(), 4194304);
    tracker.BeginFrame();
    // BeginFrame clears the frame's count but not what is resident, so a costs nothing here.
    tracker.Use(a);
    EXPECT_EQ(tracker.GetFrameBytes(), 0);
    tracker.Use(b);
    EXPECT_EQ(tracker.GetFrameBytes(), 4194304);
    EXPECT_EQ(tracker.GetEntryCount(), 1u) << "the second evicted the first";
    // Loading b evicted a, so a is charged again in the same frame.
    tracker.Use(a);
    EXPECT_EQ(tracker.GetFrameBytes(), 2 * 4194304);
}

TEST_F(TextureTrackerTest, WithoutVirtualMemoryEveryUseCounts) {
    auto t = SurfaceTexture::Make(*device, 256, 256);
    tracker.BeginFrame();
    tracker.Use(t);
    tracker.Use(t);
    EXPECT_EQ(tracker.GetFrameBytes(), 2 * 262144);
    EXPECT_EQ(tracker.GetResidentBytes(), 0);
}

TEST_F(TextureTrackerTest, UsesWithoutAFrameStopAtTheLargestCountInsteadOfWrapping) {
    // Hit tests and render-target draws use textures between frames, so the
    // count may run for a long time without a BeginFrame.
    auto t = SurfaceTexture::Make(*device, 1024, 1024);
    tracker.BeginFrame();
    // 600 uses of 4194304 bytes make 2516582400, past the 2147483647 an int32 holds; the 512th use
    // already reaches that limit.
    for (int i = 0; i < 600; ++i)
        tracker.Use(t);
    EXPECT_EQ(tracker.GetFrameBytes(), std::numeric_limits<std::int32_t>::max());
}

TEST_F(TextureTrackerTest, ProxiesAndAnimationsCountTheirPageOnceWithPaddedSize) {
    SetSetting("virtualvram", "100000000");
    // The 100 x 60 picture sits in a 128 x 64 texture, and the padded size is charged: 32768
    // bytes.
    auto page = SurfaceTexture::Make(*device, 100, 60, false, 128, 64);
    auto proxy = std::make_shared<ProxyTexture>(page, TTexCoordRect{}, 10, 10);
    auto animated = std::make_shared<AnimatedTexture>();
    animated->frame = proxy;
    tracker.BeginFrame();
    tracker.Use(proxy);
    tracker.Use(animated);
    tracker.Use(page);
    tracker.Use(std::make_shared<AnimatedTexture>()); // no frame: nothing
    EXPECT_EQ(tracker.GetFrameBytes(), 128 * 64 * 4);
    SetSetting("virtualvram", "200000000");
    tracker.BeginFrame();
    EXPECT_EQ(tracker.GetEntryCount(), 0u) << "a new capacity starts empty";
}

TEST_F(TextureTrackerTest, FlushReportsTheBoundTextureToTheStatistics) {
    auto t = SurfaceTexture::Make(*device, 256, 256);
    now = 0;
    for (int frame = 0; frame < kStatsFrames; ++frame) {
        now += 1001;
        ASSERT_TRUE(renderer->BeginDraw());
        ASSERT_TRUE(renderer->Begin2d());
        Sprite(0, 0, 16, 16, t);
        renderer->End2d();
        renderer->EndDraw();
    }
    // One 256 x 256 texture is bound in each frame, so the average and the maximum agree.
    EXPECT_FLOAT_EQ(renderer->GetData().averageThrash, 262144.0f);
    EXPECT_EQ(renderer->GetData().maximumThrash, 262144u);
}

} // namespace
} // namespace ZB50
