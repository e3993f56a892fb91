/*
 * Tests the sprite tree in two ways. The logic tests use recording textures, which log a name and
 * the composed draw spec, so that draw order, inherited values and rectangles can be checked
 * without a device. The alpha hit tests need real pixels and run on the OpenGL renderer, where
 * sprites share one hit target. Sprites are counted across the whole class, and the last test
 * relies on that count being 0 when it starts, so sprites must not outlive their test.
 */
#include "engine/graphics/sprite.h"
#include "engine/platform/format.h"
#include "engine/platform/settings.h"
#include "tests/engine/graphics/spritetestkit.h"
#include "tests/support/texturefixture.h"

#include <gtest/gtest.h>

namespace {

using namespace ZB50;
using namespace spritetest;

// Walks the direct children in stored order, so a test sees the list as it is and not a sorted
// view of it.
std::vector<int32_t> Layers(const TSprite& sprite) {
    std::vector<int32_t> layers;
    auto it = sprite.GetChildren().Begin();
    auto end = sprite.GetChildren().End();
    for (; !it.Equals(end); it.Next())
        layers.push_back(it.Get()->GetLayer());
    return layers;
}

// Gives identities in the same order, which tells apart children of equal layer. The pointers are
// plain ones, good for comparison while the sprites live.
std::vector<const TSprite*> Children(const TSprite& sprite) {
    std::vector<const TSprite*> list;
    auto it = sprite.GetChildren().Begin();
    auto end = sprite.GetChildren().End();
    for (; !it.Equals(end); it.Next())
        list.push_back(it.Get().get());
    return list;
}

// Rectangles are compared as text, so a failed check prints all four edges.
std::string Text(const TRect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

TDrawSpec Placed(float x, float y) {
    return MakeDrawSpec(x, y, 1.0f, 1.0f, 0);
}

// A child goes behind those of its own layer or lower: adding layers 5, -1, 5, 0 gives b, d, a, c,
// where a stays ahead of c because it was added first. A sprite has one parent at most, so adding
// it elsewhere takes it out of the old list.
TEST(SpriteTest, ChildrenKeepLayerOrderAndOneParent) {
    auto root = TSprite::Create(0);
    auto a = TSprite::Create(5), b = TSprite::Create(-1), c = TSprite::Create(5), d = TSprite::Create(0);
    root->AddChild(a);
    root->AddChild(b);
    root->AddChild(c);
    root->AddChild(d);
    EXPECT_EQ(Layers(*root), (std::vector<int32_t>{-1, 0, 5, 5}));
    EXPECT_EQ(Children(*root), (std::vector<const TSprite*>{b.get(), d.get(), a.get(), c.get()}));
    EXPECT_EQ(a->GetParent(), root.get());

    root->AddChild(a); // already a child: keeps its place
    EXPECT_EQ(Children(*root), (std::vector<const TSprite*>{b.get(), d.get(), a.get(), c.get()}));

    auto other = TSprite::Create(0);
    other->AddChild(a); // moves
    EXPECT_EQ(a->GetParent(), other.get());
    EXPECT_EQ(Children(*root), (std::vector<const TSprite*>{b.get(), d.get(), c.get()}));

    // Now that a belongs to the other sprite, root must refuse to remove it and leave its parent
    // alone.
    EXPECT_FALSE(root->RemoveChild(a.get()));
    EXPECT_TRUE(root->RemoveChild(d.get()));
    EXPECT_EQ(d->GetParent(), nullptr);

    // SetLayer re-sorts within the parent at once: c drops from 5 to -5 and passes b at -1.
    c->SetLayer(-5);
    EXPECT_EQ(Children(*root), (std::vector<const TSprite*>{c.get(), b.get()}));
    // Layer 0 happens to fit at the end of the list, so the order still looks sorted. The SetLayer
    // call to -9 below, also unsorted, leaves d in place and the list out of order until
    // SortChildren runs.
    root->AddChild(d, true); // unsorted on request
    EXPECT_EQ(Layers(*root), (std::vector<int32_t>{-5, -1, 0}));
    d->SetLayer(-9, true);
    EXPECT_EQ(Layers(*root), (std::vector<int32_t>{-5, -1, -9}));
    root->SortChildren();
    EXPECT_EQ(Layers(*root), (std::vector<int32_t>{-9, -5, -1}));

    root.reset(); // children survive their parent, detached
    EXPECT_EQ(b->GetParent(), nullptr);
    EXPECT_EQ(c->GetParent(), nullptr);
}

// Counts from a starting value, so sprites alive elsewhere do not matter. Although a also holds b
// as its child, leaving the block must destroy both, and the published setting has to follow the
// count up and down.
TEST(SpriteTest, LiveCountIsPublished) {
    const int32_t before = TSprite::GetLiveCount();
    {
        auto a = TSprite::Create(0);
        auto b = TSprite::Create(0);
        a->AddChild(b);
        EXPECT_EQ(TSprite::GetLiveCount(), before + 2);
        EXPECT_EQ(GetSetting("current_sprite_count"), FormatTyped("%d", before + 2));
    }
    EXPECT_EQ(TSprite::GetLiveCount(), before);
    EXPECT_EQ(GetSetting("current_sprite_count"), FormatTyped("%d", before));
}

// The child of layer -1 draws before root, those of layers 1 and 2 after it. The group has no
// texture and logs nothing, but its grandchild is still drawn in its place.
TEST(SpriteTest, DrawOrderAndSpecComposition) {
    std::vector<DrawRecord> log;
    auto root = TSprite::Create(0, MakeTexture("root", 4, 4, &log));
    auto below = TSprite::Create(-1, MakeTexture("below", 4, 4, &log));
    auto above = TSprite::Create(1, MakeTexture("above", 4, 4, &log));
    auto group = TSprite::Create(2); // no texture
    auto grandchild = TSprite::Create(0, MakeTexture("grandchild", 4, 4, &log));
    root->AddChild(above);
    root->AddChild(group);
    root->AddChild(below);
    group->AddChild(grandchild);

    root->GetSpec() = MakeDrawSpec(10, 20, 0.5f, 1.0f, kDrawFlipH);
    root->GetSpec().blendMode = 3;
    above->GetSpec() = MakeDrawSpec(1, 2, 0.5f, 1.0f, kDrawFlipH | kDrawFlipV);
    below->GetSpec().blendMode = 1;

    root->Draw(IdentityDrawSpec(), -1);
    std::vector<std::string> order;
    for (const DrawRecord& r : log)
        order.push_back(r.texture);
    EXPECT_EQ(order, (std::vector<std::string>{"below", "root", "above", "grandchild"}));
    // Entry 2 is the sprite above, composed with root: position 10 + 1 and 20 + 2, alpha 0.5 * 0.5
    // = 0.25. Both flip horizontally, which cancels out, so only the child's vertical flip is
    // left.
    const TDrawSpec& a = log[2].spec;
    EXPECT_FLOAT_EQ(a.matrix.m[2][0], 11.0f);
    EXPECT_FLOAT_EQ(a.matrix.m[2][1], 22.0f);
    EXPECT_FLOAT_EQ(a.alpha, 0.25f);
    EXPECT_EQ(a.flags & (kDrawFlipH | kDrawFlipV), kDrawFlipV); // a flipped parent inverts the child's flip
    EXPECT_EQ(a.blendMode, 3);                                  // -1 takes the parent's
    EXPECT_EQ(log[0].spec.blendMode, 1);

    // The depth says how many levels below the sprite take part: 0 is root alone, 1 adds its
    // children, 2 the grandchild. The -1 used above sets no limit.
    struct Case {
        int32_t depth;
        std::vector<std::string> drawn;
    } cases[] = {
        {0, {"root"}}, {1, {"below", "root", "above"}}, {2, {"below", "root", "above", "grandchild"}}};
    for (const Case& c : cases) {
        log.clear();
        root->Draw(IdentityDrawSpec(), c.depth);
        order.clear();
        for (const DrawRecord& r : log)
            order.push_back(r.texture);
        EXPECT_EQ(order, c.drawn) << c.depth;
    }

    // Hiding the group also hides its grandchild, which leaves three of the four records; hiding
    // root silences the whole tree.
    log.clear();
    group->SetVisible(false);
    root->Draw(IdentityDrawSpec(), -1);
    EXPECT_EQ(log.size(), 3u);
    root->SetVisible(false);
    log.clear();
    root->Draw(IdentityDrawSpec(), -1);
    EXPECT_TRUE(log.empty());
}

TEST(SpriteTest, RectanglesAndRectangleHits) {
    // Without a texture the rectangle is inside out, with left and top far above right and bottom.
    // Merging it with a real rectangle by minimum and maximum then yields just the real one.
    auto empty = TSprite::Create(0);
    const TRect none = empty->GetRect(IdentityDrawSpec(), -1);
    EXPECT_EQ(Text(none), Text(TRect(10000000, 10000000, -10000000, -10000000)));
    EXPECT_FALSE(empty->HitTest(TPoint(0, 0), IdentityDrawSpec(), -1, -1));

    auto sprite = TSprite::Create(0, MakeTexture("t", 10, 6));
    // A 10 by 6 texture centred on (20, 30) runs from 20 - 5 = 15 to 25 across and from 30 - 3 =
    // 27 to 33 down.
    sprite->GetSpec() = Placed(20, 30); // centred on its position
    EXPECT_EQ(Text(sprite->GetRect(IdentityDrawSpec(), 0)), Text(TRect(15, 27, 25, 33)));
    auto child = TSprite::Create(1, MakeTexture("c", 2, 2));
    child->GetSpec() = Placed(40, 0);
    child->SetVisible(false); // merged all the same
    sprite->AddChild(child);
    // The child's position adds to its parent's: (20 + 40, 30 + 0) puts the 2 by 2 texture at 59
    // to 61 across, so the merged right edge moves from 25 to 61. Depth 0 leaves the child out.
    EXPECT_EQ(Text(sprite->GetRect(IdentityDrawSpec(), -1)), Text(TRect(15, 27, 61, 33)));
    EXPECT_EQ(Text(sprite->GetRect(IdentityDrawSpec(), 0)), Text(TRect(15, 27, 25, 33)));
    EXPECT_EQ(Text(sprite->GetRect(Placed(100, 100), 0)), Text(TRect(115, 127, 125, 133)));

    // Left and top edges belong to the rectangle, right and bottom do not: x 15 to 24 and y 27 to
    // 32 are hits. Threshold -1 asks about the rectangle only, so the recording texture needs no
    // pixels.
    struct Case {
        TPoint point;
        bool hit;
    } cases[] = {{{15, 27}, true},  {{24, 32}, true},  {{25, 30}, false},
                 {{20, 33}, false}, {{14, 30}, false}, {{20, 26}, false}};
    for (const Case& c : cases)
        EXPECT_EQ(sprite->HitTest(c.point, IdentityDrawSpec(), -1, 0), c.hit)
            << c.point.x << "," << c.point.y;
    sprite->SetVisible(false);
    EXPECT_FALSE(sprite->HitTest(TPoint(20, 30), IdentityDrawSpec(), -1, 0));
}

// In the 16-bit case thresholds above 240 are lowered to 240, so 255 and 241 both become 240,
// while 200 and 0 pass unchanged. Otherwise 255 stays 255.
TEST(SpriteTest, SixteenBitThresholds) {
    struct Case {
        int32_t threshold;
        bool sixteenBit;
        int32_t effective;
    } cases[] = {{255, true, 240}, {241, true, 240},  {240, true, 240},
                 {200, true, 200}, {255, false, 255}, {0, true, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(EffectiveHitThreshold(c.threshold, c.sixteenBit), c.effective) << c.threshold;
}

// ---- the alpha test on the OpenGL device -----------------------------------------

using GlSpriteTest = ZB50::testing::TextureFiles<ZB50::testing::GlRendererTest>;

// An 8 x 4 texture: the left half transparent, the right half at alpha 0x80.
TTexturePtr HalfTransparent() {
    // The left half keeps a red colour under its zero alpha, so a test that looked at colour
    // instead of alpha would give itself away. The result is empty if the texture cannot be
    // created or locked, which callers can check through GetTexture.
    TTexturePtr t = TTexture::Create(8, 4, true, kBlankPlain);
    if (!t) return t;
    std::uint32_t* p = nullptr;
    int pitch = 0;
    if (!t->Lock(p, pitch, kLockWriteAll)) return {};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            p[y * pitch + x] = x < 4 ? 0x00FF0000u : 0x80FFFFFFu;
    t->Unlock();
    return t;
}

// A pixel is hit when its alpha is at least the threshold. Point (21, 9) is texel (5, 1) with
// alpha 0x80, so 0x80 hits and 0x81 misses. Point (17, 9) is texel (1, 1) with alpha 0, a hit at 0
// but not at 1. Point (24, 9) lies on the right edge, outside, and misses even at 0.
TEST_F(GlSpriteTest, AlphaHitTestAnswersByThreshold) {
    auto sprite = TSprite::Create(0, HalfTransparent());
    ASSERT_TRUE(sprite->GetTexture());
    sprite->GetSpec() = Placed(20, 10); // covers (16, 8) to (24, 12)
    struct Case {
        TPoint point;
        int32_t threshold;
        bool hit;
    } cases[] = {
        {{21, 9}, 0, true},    {{21, 9}, 0x7F, true},  {{21, 9}, 0x80, true}, {{21, 9}, 0x81, false},
        {{21, 9}, 255, false}, {{17, 9}, 0, true},     {{17, 9}, 1, false},   {{17, 9}, -1, true},
        {{24, 9}, 0, false},   {{23, 11}, 0x80, true}, {{16, 8}, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sprite->HitTest(c.point, IdentityDrawSpec(), c.threshold, 0), c.hit)
            << c.point.x << "," << c.point.y << " threshold " << c.threshold;
    ASSERT_TRUE(TSprite::GetHitTarget());
    EXPECT_EQ(TSprite::GetHitTarget()->GetWidth(), 4);

    // A child above counts with depth; an opaque child makes the point hit.
    auto cover = TSprite::Create(1, HalfTransparent());
    // The cover is centred on x 20 - 4 = 16 and spans 12 to 20, its right half 16 to 20. At (17,
    // 9) depth 0 finds only the parent's alpha 0, while depth -1 also finds the cover's 0x80,
    // which reaches the threshold 0x40.
    cover->GetSpec() = Placed(-4, 0); // its opaque right half lies on the parent's transparent left half
    sprite->AddChild(cover);
    EXPECT_FALSE(sprite->HitTest(TPoint(17, 9), IdentityDrawSpec(), 0x40, 0));
    EXPECT_TRUE(sprite->HitTest(TPoint(17, 9), IdentityDrawSpec(), 0x40, -1));

    // Inside a frame the render target is refused: no hit.
    BeginFrame();
    EXPECT_FALSE(sprite->HitTest(TPoint(21, 9), IdentityDrawSpec(), 0, 0));
    renderer->EndDraw(0);
}

// The hit target is made on demand and shared, so it has to go when the live count falls to 0 and
// not with the one sprite that caused it.
TEST_F(GlSpriteTest, TheSharedTargetGoesWithTheLastSprite) {
    ASSERT_EQ(TSprite::GetLiveCount(), 0);
    {
        auto sprite = TSprite::Create(0, HalfTransparent());
        sprite->GetSpec() = Placed(20, 10);
        EXPECT_TRUE(sprite->HitTest(TPoint(21, 9), IdentityDrawSpec(), 0x80, 0));
        EXPECT_TRUE(TSprite::GetHitTarget());
    }
    EXPECT_FALSE(TSprite::GetHitTarget());
    EXPECT_EQ(GetSetting("current_sprite_count"), TString("0"));
    // A sprite made after the release must be able to build the target anew.
    auto again = TSprite::Create(0, HalfTransparent());
    again->GetSpec() = Placed(20, 10);
    EXPECT_TRUE(again->HitTest(TPoint(21, 9), IdentityDrawSpec(), 0x80, 0));
}

} // namespace
