/*
 * Tests the wrappers for sprites, draw specs, textures and animated sprites by changing them
 * through the hx interface and reading the engine object they hold. A draw spec taken from a
 * sprite writes straight into that sprite's record and keeps the sprite alive. Texture pixels are
 * checked on a recording device, the alpha hit test on an OpenGL one, and animation runs on a
 * clock that the test sets by hand. Wrappers over null are expected to give neutral answers.
 */
#include "engine/graphics/animatedsprite.h"
#include "engine/graphics/animatedtexture.h"
#include "helix/hxcanimatedspriteqf.h"
#include "helix/hxcclockqf.h"
#include "helix/hxcdrawspecqf.h"
#include "helix/hxcspriteqf.h"
#include "helix/hxctextureqf.h"
#include "tests/engine/graphics/animationtestkit.h"
#include "tests/engine/graphics/animfixtures.h"
#include "tests/engine/graphics/spritetestkit.h"
#include "tests/support/texturefixture.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using namespace ZB50;
using namespace ZB50::testing;

// The default size of 10 by 6 gives half sizes of 5 and 3, which the rectangle checks below count
// on.
std::shared_ptr<hxCSpriteQF> MakeSprite(int w = 10, int h = 6) {
    return std::make_shared<hxCSpriteQF>(0, spritetest::MakeTexture("t", w, h));
}

TEST(SpriteWrapperTest, DrawSpecAndMatrixOperations) {
    // act changes the sprite through its wrappers and check reads the engine's record afterwards.
    // Each case gets a new sprite, so no flag or matrix carries over.
    struct Case {
        const char* what;
        std::function<void(hxCSpriteQF&, hxIDrawSpec&)> act;
        std::function<void(const TDrawSpec&)> check;
    };
    const Case cases[] = {
        {"source area replaces the flags",
         [](hxCSpriteQF&, hxIDrawSpec& d) {
             // The flip is set first to show that sourceAreaSet overwrites the flags and does not
             // add to them.
             d.flipSet(true);
             d.sourceAreaSet(10, 20, 30, 40);
         },
         [](const TDrawSpec& s) {
             EXPECT_EQ(s.flags, kDrawSourceRect);
             EXPECT_EQ(s.source.left, 10);
             EXPECT_EQ(s.source.top, 20);
             // The area is given as x, y, width and height but stored as edges: 10 + 30 = 40 and
             // 20 + 40 = 60.
             EXPECT_EQ(s.source.right, 40);
             EXPECT_EQ(s.source.bottom, 60);
         }},
        {"flip sets and clears bit 0 only",
         [](hxCSpriteQF&, hxIDrawSpec& d) {
             d.sourceRectSet(1, 2, 3, 4);
             d.flipSet(true);
             d.flipSet(false);
             d.flipSet(true);
         },
         [](const TDrawSpec& s) { EXPECT_EQ(s.flags, kDrawSourceRect | kDrawFlipH); }},
        {"rotateSet drops an earlier scale and keeps the position",
         [](hxCSpriteQF& sp, hxIDrawSpec& d) {
             sp.posSet(hxV3d(7, 8, 1));
             // The scale of 2 must be gone after rotateSet(0), which rebuilds the upper part of
             // the matrix, while the position in row 2 stays.
             d.scaleSet(2, 2);
             sp.rotateSet(0);
         },
         [](const TDrawSpec& s) {
             EXPECT_FLOAT_EQ(s.matrix.m[0][0], 1.0f);
             EXPECT_FLOAT_EQ(s.matrix.m[1][1], 1.0f);
             EXPECT_FLOAT_EQ(s.matrix.m[2][0], 7.0f);
             EXPECT_FLOAT_EQ(s.matrix.m[2][1], 8.0f);
         }},
        {"rotateBy adds to the angle",
         [](hxCSpriteQF& sp, hxIDrawSpec&) {
             sp.rotateSet(0.25f);
             // 0.25 + 0.5 gives the 0.75 radians that the check expects.
             sp.rotateBy(0.5f);
         },
         [](const TDrawSpec& s) {
             EXPECT_NEAR(s.matrix.m[0][0], std::cos(0.75f), 1e-5);
             // The sign of the sine depends on the direction of rotation, which this check leaves
             // open.
             EXPECT_NEAR(std::fabs(s.matrix.m[0][1]), std::sin(0.75f), 1e-5);
         }},
        {"colour sets the alpha factor",
         [](hxCSpriteQF&, hxIDrawSpec& d) { d.colourSet(hxCColour(0.1f, 0.2f, 0.3f, 0.4f)); },
         [](const TDrawSpec& s) {
             EXPECT_FLOAT_EQ(s.color.g, 0.2f);
             // The colour's alpha also goes into a separate field of the record, so both have to
             // stay in step.
             EXPECT_FLOAT_EQ(s.alpha, 0.4f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto sprite = MakeSprite();
        std::shared_ptr<hxIDrawSpec> spec = sprite->drawSpecGet();
        c.act(*sprite, *spec);
        c.check(sprite->engineSpriteGet()->GetSpec());
    }

    // Copying the source rectangle from another spec.
    auto a = MakeSprite(), b = MakeSprite();
    a->drawSpecGet()->sourceRectSet(1, 2, 3, 4);
    b->drawSpecGet()->sourceRectCopy(a->drawSpecGet());
    // sourceRectSet takes edges, so right is 3; sourceAreaSet with the same numbers would make it
    // 1 + 3 = 4.
    EXPECT_EQ(b->drawSpecGet()->sourceRectGet().right, 3);
    // Copying the rectangle leaves the rest of the target's record alone, so its colour is still
    // opaque.
    EXPECT_FLOAT_EQ(b->drawSpecGet()->colourGet().a, 1.0f);
}

TEST(SpriteWrapperTest, ADrawSpecKeepsItsSpriteAlive) {
    std::shared_ptr<hxIDrawSpec> spec;
    std::weak_ptr<TSprite> engine;
    {
        auto sprite = MakeSprite();
        engine = sprite->engineSpriteGet();
        // When the block ends the sprite's wrapper is gone and the spec is what still holds the
        // engine sprite.
        spec = sprite->drawSpecGet();
    }
    EXPECT_FALSE(engine.expired());
    spec->scaleSet(3, 3); // the record is still there
    EXPECT_FLOAT_EQ(engine.lock()->GetSpec().matrix.m[0][0], 3.0f);
}

TEST(SpriteWrapperTest, ChildrenOfAnyKindPositionsAndRectangles) {
    auto parent = MakeSprite(), child = MakeSprite(10, 6), other = MakeSprite(2, 2);
    auto animated = std::make_shared<hxCAnimatedSpriteQF>(TAnimatedSprite::Create(1));
    parent->childAdd(child);
    parent->childAdd(animated);
    EXPECT_TRUE(child->linkedInGet());
    EXPECT_TRUE(animated->linkedInGet());
    EXPECT_EQ(animated->engineSpriteGet()->GetParent(), parent->engineSpriteGet().get());
    // implGet addresses the held pointer of the wrapper's own kind.
    EXPECT_EQ(static_cast<TSpritePtr*>(child->implGet())->get(), child->engineSpriteGet().get());

    child->posSet(hxV3d(20, 30, 1));
    EXPECT_FLOAT_EQ(child->posGet().x, 20.0f);
    EXPECT_FLOAT_EQ(child->posGet().z, 1.0f);
    parent->posSet(hxV3d(100, 0, 1));
    // In the parent's parent's coordinates: the parent's placement counts.
    hxRect linked = child->rectGet();
    // The centre lies at 100 + 20 = 120, and half the width of 10 off that gives 115. Likewise the
    // top is 30 - 3 = 27.
    EXPECT_EQ(linked.left, 115);
    EXPECT_EQ(linked.top, 27);

    other->sameLocationAndOrientationSet(child);
    EXPECT_FLOAT_EQ(other->posGet().y, 30.0f);
    // Without a parent the identity placement is used.
    hxRect loose = other->rectGet();
    // The copied placement is the child's own (20, 30), without its parent's offset of 100. A 2 by
    // 2 picture about that point starts at (19, 29).
    EXPECT_EQ(loose.left, 19);
    EXPECT_EQ(loose.top, 29);

    // A link can be cut from the child's side with orphan, or from the parent's side with
    // childRemove or childrenRemove; linkedInGet must notice each.
    animated->orphan();
    EXPECT_FALSE(animated->linkedInGet());
    parent->childRemove(child);
    EXPECT_FALSE(child->linkedInGet());
    parent->childAdd(child);
    parent->childrenRemove();
    EXPECT_FALSE(child->linkedInGet());

    // The parent keeps an added child's engine sprite after its wrapper goes.
    std::weak_ptr<TSprite> kept = other->engineSpriteGet();
    parent->childAdd(other);
    other.reset();
    EXPECT_FALSE(kept.expired());

    child->visibleSet(false);
    EXPECT_FALSE(child->visibleGet());
    EXPECT_EQ(child->textureGet()->widthGet(), 10);
    child->textureSet(std::make_shared<hxCTextureQF>(spritetest::MakeTexture("u", 4, 4)));
    EXPECT_EQ(child->textureGet()->nameGet(), hxStr("u"));
    EXPECT_STREQ(child->GetClassName(), "hxCSpriteQF");
    // The wrapper reports its own class name, yet still passes a kind check against the engine's
    // sprite class.
    EXPECT_TRUE(child->IsKindOf(TSprite::GetClassId()));
}

TEST(SpriteWrapperTest, WrappersOverNothingAnswerEmpty) {
    // All four wrappers hold null, so the calls below must neither crash nor keep what they are
    // given.
    hxCSpriteQF sprite(TSpritePtr{});
    hxCAnimatedSpriteQF animated(nullptr);
    hxCDrawSpecQF spec(nullptr);
    hxCTextureQF texture(TTexturePtr{});
    sprite.draw();
    sprite.posSet(hxV3d(1, 2, 3));
    sprite.childAdd(std::make_shared<hxCSpriteQF>(TSpritePtr{}));
    EXPECT_FALSE(sprite.linkedInGet());
    EXPECT_FALSE(sprite.hitTest(hxPoint(0, 0), -1));
    EXPECT_EQ(sprite.rectGet().right, 0);
    // drawSpecGet returns a spec object even here, and only the engine record inside it is null.
    EXPECT_EQ(sprite.drawSpecGet()->engineSpecGet(), nullptr);
    // -1 stands for no frame, since 0 is a real one.
    EXPECT_EQ(animated.frameGet(), -1);
    EXPECT_FALSE(animated.animatingGet());
    animated.animationPlay();
    animated.clockSet(nullptr);
    spec.sourceAreaSet(1, 2, 3, 4);
    EXPECT_EQ(spec.sourceRectGet().right, 0);
    uint32_t* pixels = nullptr;
    uint32_t pitch = 0;
    EXPECT_FALSE(texture.lockTex(&pixels, &pitch));
    EXPECT_EQ(texture.widthGet(), 0);
    const uint8_t data[4] = {1, 2, 3, 4};
    texture.createFromABGRData(data);
}

// ---- textures on the recording device --------------------------------------------

class TextureWrapperTest : public TextureFiles<RecordingRendererTest> {};

TEST_F(TextureWrapperTest, RowsOfAPaddedTextureAdvanceByThePitchInPixels) {
    // The fixture has already started a renderer, so the old device and instance go before one
    // limited to power-of-two textures is started.
    device.reset();
    TRenderer::DestroyInstance();
    Start(port::gfx::recording::Profile::Pow2Only());
    hxCTextureQF texture(TTexture::Create(3, 2, true, kBlankPlain));
    ASSERT_TRUE(texture.engineTextureGet());
    ASSERT_EQ(texture.widthGet(), 3);
    uint8_t data[3 * 2 * 4];
    // Byte 2 counts up from 0x33 to 0x38, so each of the six pixels is different and a row read
    // from the wrong place is noticed.
    for (int i = 0; i < 6; ++i) {
        data[i * 4 + 0] = 0x11;
        data[i * 4 + 1] = 0x22;
        data[i * 4 + 2] = uint8_t(0x33 + i);
        data[i * 4 + 3] = 0x44;
    }
    texture.createFromABGRData(data);

    uint32_t* pixels = nullptr;
    uint32_t pitch = 0;
    ASSERT_TRUE(texture.lockTex(&pixels, &pitch));
    // The pitch counts pixels and not bytes: a picture 3 wide is stored 4 wide, which gives 4 and
    // not 16.
    EXPECT_EQ(pitch, 4u); // stored 4 wide
    uint32_t* twice = nullptr;
    // pitch is passed again and used in the loop below, so the refused lock must leave its value
    // as it was.
    EXPECT_FALSE(texture.lockTex(&twice, &pitch)); // already locked
    // Rows advance by the pitch, pixel values by the picture's width. Pixel (1, 1) sits at index 4
    // + 1 = 5 but holds 0x44112233 + 4.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(pixels[y * pitch + x], 0x44112233u + uint32_t(y * 3 + x)) << x << "," << y;
    texture.unlockTex();
}

// ---- the alpha hit test on the OpenGL device --------------------------------------

using GlSpriteWrapperTest = TextureFiles<GlRendererTest>;

// Columns 0-2 of the picture are transparent, 3-4 half transparent and 5-7
// opaque; drawn about its centre at (20, 10) it covers (16, 8) to (24, 12).
TEST_F(GlSpriteWrapperTest, TheHitTestComparesThePixelsAlphaWithTheThreshold) {
    TTexturePtr t = TTexture::Create(8, 4, true, kBlankPlain);
    ASSERT_TRUE(t);
    hxCTextureQF texture(t);
    std::vector<uint8_t> data(8 * 4 * 4, 0xFF);
    // Byte 3 of each pixel is its alpha, so column 2 gets 0, column 4 gets 128 and column 6 gets
    // 255.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            data[(y * 8 + x) * 4 + 3] = x < 3 ? 0 : x < 5 ? 128 : 255;
    texture.createFromABGRData(data.data());
    hxCSpriteQF sprite(0, t);
    sprite.posSet(hxV3d(20, 10, 1));
    // The column hit is x - 16, so 17, 20 and 22 fall on columns 1, 4 and 6 with alpha 0, 128 and
    // 255. A threshold of 255 still hits an opaque pixel, so equality counts as a hit. A negative
    // one accepts any point inside the picture, but 30 lies outside it.
    const struct {
        int32_t x;
        int32_t threshold;
        bool hit;
    } cases[] = {
        {17, -1, true},  {17, 1, false},                   // transparent: only a negative threshold hits
        {20, 10, true},  {20, 250, false},                 // half transparent
        {22, 1, true},   {22, 255, true},  {22, -1, true}, // opaque
        {30, -1, false}, {30, 1, false},                   // beside the picture
    };
    for (const auto& c : cases)
        EXPECT_EQ(sprite.hitTest(hxPoint(c.x, 9), c.threshold), c.hit) << c.x << " at " << c.threshold;
    // This spec comes from a sprite that was never moved. The points still hit where posSet placed
    // the picture, so a given spec is applied on top of the sprite's own placement and does not
    // replace it.
    auto spec = std::make_shared<hxCSpriteQF>(0, TTexturePtr{})->drawSpecGet();
    EXPECT_TRUE(sprite.hitTestWithSpec(hxPoint(17, 9), spec, -1));
    EXPECT_TRUE(sprite.hitTestWithSpec(hxPoint(22, 9), spec, 1));
    EXPECT_FALSE(sprite.hitTestWithSpec(hxPoint(17, 9), spec, 1));
}

} // namespace

// ---- animated sprites --------------------------------------------------------------

class AnimatedSpriteWrapperTest : public TextureFiles<RecordingRendererTest> {
protected:
    // The walker files must be written and InitFileSystem called before this runs, because the
    // texture is fetched by name. All walkers share the fixture's clock.
    std::shared_ptr<hxCAnimatedSpriteQF> Walker(int32_t layer) {
        auto sprite = std::make_shared<hxCAnimatedSpriteQF>(TAnimatedSprite::Create(layer));
        sprite->clockSet(std::make_shared<hxCClockQF>(clock));
        sprite->textureSet(std::make_shared<hxCAnimatedTextureQF>(TAnimatedTexture::Get("walker", true)));
        return sprite;
    }
    // Sets the clock and draws one whole frame, as the sprite has to be drawn inside a 2D block.
    // An ASSERT that fails here returns from this helper only, so the calling test goes on.
    void DrawAt(hxISpriteBase& sprite, int32_t ms) {
        clock->now = ms;
        ASSERT_TRUE(renderer->BeginDraw());
        ASSERT_TRUE(renderer->Begin2d());
        sprite.draw();
        renderer->End2d();
        renderer->EndDraw();
    }

    std::shared_ptr<animtest::ManualClock> clock = std::make_shared<animtest::ManualClock>();
};

TEST_F(AnimatedSpriteWrapperTest, FramesAndAnimationsOnTheGivenClock) {
    vfstest::WriteBytes(root / "assets" / "walker.xml", ZB50::test::WalkerXml());
    WritePng("walker.png", 64, 32, true);
    InitFileSystem();

    auto walker = Walker(0);
    ASSERT_TRUE(walker->animatedTextureGet()->engineTextureGet());
    EXPECT_EQ(walker->frameGet(), 0);
    EXPECT_FALSE(walker->animatingGet());
    walker->animationPlay();
    // The two draws let 200 ms pass on the hand-set clock, which brings the animation to frame 2,
    // counted from 0.
    DrawAt(*walker, 0);
    DrawAt(*walker, 200);
    EXPECT_EQ(walker->frameGet(), 2); // the third frame
    EXPECT_TRUE(walker->animatingGet());
    walker->animationStop();
    EXPECT_FALSE(walker->animatingGet());

    // A parent that has stopped still animates while a child does.
    auto child = Walker(1);
    // The child is linked through the engine sprites and not with childAdd, so linkedInGet can be
    // true only if the wrapper asks its engine sprite.
    std::static_pointer_cast<TSprite>(walker->engineSpriteGet())->AddChild(child->engineSpriteGet());
    child->animationPlay();
    EXPECT_TRUE(walker->animatingGet());
    EXPECT_TRUE(child->linkedInGet());

    // The frame set through the texture wrapper must show up in the engine texture that the sprite
    // uses.
    walker->animatedTextureGet()->frameSet(1);
    EXPECT_EQ(walker->animatedTextureGet()->engineTextureGet()->GetCurrentFrameIndex(), 1);
    EXPECT_TRUE(walker->textureGet()->engineTextureGet());
}
