/*
 * Follows an animated texture from the name in a particle script to the frame the renderer draws.
 * Image and description are written to a test folder and the texture creators registered, after
 * which FindParticleTexture can build the object. The frame helpers are then asked for offsets,
 * rectangles and sizes, with out-of-range frames and a plain image as the edge cases.
 */
#include "engine/graphics/animatedtexture.h"
#include "engine/graphics/particles/particletexture.h"
#include "tests/engine/graphics/animfixtures.h"
#include "tests/support/texturefixture.h"

#include <gtest/gtest.h>

using namespace ZB50;

namespace {

using ParticleFramesTest = ZB50::testing::TextureFiles<ZB50::testing::RecordingRendererTest>;

TEST_F(ParticleFramesTest, AnAnimatedTextureFromAScriptNameGivesItsFrames) {
    WriteText("fx/walker.xml", test::WalkerXml());
    WritePng("fx/walker.png", 64, 32, true);
    RegisterTextureCreators(*manager);
    // Both sets of creators are registered before the lookup: the animation comes from the XML
    // file, its picture from the PNG.
    RegisterAnimatedTextureCreators(*manager);

    const TParticleTexturePtr texture = FindParticleTexture("walker.xml", "fx/");
    ASSERT_TRUE(texture);
    ASSERT_TRUE(texture->IsKindOf(TAnimatedTexture::GetClassId()));
    // The cast is unchecked, so the class assertion above has to come first.
    auto& animated = static_cast<TAnimatedTexture&>(*texture);
    EXPECT_TRUE(IsAnimatedParticleTexture(texture));

    // Frames 0 to 3 exist. Indices 4 and -1 lie just outside and give an empty point and rectangle
    // instead of failing.
    struct Case {
        int32_t frame;
        TPoint offset;
        TRect rect;
    } cases[] = {
        {0, TPoint(8, 15), TRect(0, 0, 16, 16)},
        {1, TPoint(8, 15), TRect(16, 0, 32, 16)}, // the previous frame's registration point
        {2, TPoint(8, 15), TRect(32, 0, 52, 18)},
        {3, TPoint(1, 2), TRect(48, 2, 64, 18)},
        {4, TPoint(), TRect()},
        {-1, TPoint(), TRect()},
    };
    for (const Case& c : cases) {
        const TPoint offset = ParticleFrameOffset(texture, c.frame);
        const TRect rect = ParticleFrameRect(texture, c.frame);
        EXPECT_EQ(offset.x, c.offset.x) << c.frame;
        EXPECT_EQ(offset.y, c.offset.y) << c.frame;
        EXPECT_EQ(rect.left, c.rect.left) << c.frame;
        EXPECT_EQ(rect.top, c.rect.top) << c.frame;
        EXPECT_EQ(rect.right, c.rect.right) << c.frame;
        EXPECT_EQ(rect.bottom, c.rect.bottom) << c.frame;
    }

    // The selected frame is what the renderer sizes and binds.
    SetParticleTextureFrame(texture, 2);
    EXPECT_EQ(animated.GetCurrentFrameIndex(), 2);
    // The size follows the selected frame, not the sheet: frame 2 spans 32 to 52 across and 0 to
    // 18 down, hence 20 by 18.
    EXPECT_EQ(ParticleTextureSize(texture).x, 20.0f);
    EXPECT_EQ(ParticleTextureSize(texture).y, 18.0f);
    // An index outside the animation is ignored, so the earlier selection of frame 2 stays.
    for (int32_t outside : {4, -1, -5}) {
        SetParticleTextureFrame(texture, outside);
        EXPECT_EQ(animated.GetCurrentFrameIndex(), 2) << outside;
    }

    // A plain image has no frames to select.
    WritePng("fx/spark.png", 8, 4, true);
    const TParticleTexturePtr plain = FindParticleTexture("spark.png", "fx/");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(IsAnimatedParticleTexture(plain));
    // A plain image answers with an empty rectangle even for frame 0, so callers must not take it
    // for the whole picture.
    EXPECT_EQ(ParticleFrameRect(plain, 0).right, 0);
}

} // namespace
