/*
 * Drives an animated sprite by a clock set by hand and reads back which frame was drawn.
 * AddAnimation writes an animation file and its sheet, Spied loads them and swaps each frame for a
 * texture that logs its draws, Sprite joins texture and clock, and DrawAt sets the time, draws
 * once and returns the frame's name. The files must be in place before Spied is called. The last
 * test compares bounds with a quad worked out separately.
 */
#include "engine/graphics/animatedsprite.h"
#include "engine/graphics/animatedtexture.h"
#include "tests/engine/graphics/animationtestkit.h"
#include "tests/engine/graphics/animfixtures.h"
#include "tests/engine/graphics/spritetestkit.h"
#include "tests/support/texturefixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace ZB50;
using namespace ZB50::testing;

// An animation file of `frames` 8 x 8 frames in a row and the timelines given.
std::string AnimationXml(const std::string& image, int frames, const std::string& timelines) {
    std::string xml = "<?xml version=\"1.0\"?>\n<sequence name=\"x\">\n<img name=\"" + image + "\" w=\"" +
                      std::to_string(frames * 8) + "\" h=\"8\"/>\n<framelist>\n";
    // Frames stand side by side with the registration point in the middle; the one at index 2
    // starts at x = 16. Timelines count frames from 1, whereas the sprite and the logged names
    // count from 0.
    for (int i = 0; i < frames; ++i)
        xml += "<frame x=\"" + std::to_string(i * 8) + "\" y=\"0\" w=\"8\" h=\"8\" regx=\"4\" regy=\"4\"/>\n";
    return xml + "</framelist>\n" + timelines + "</sequence>\n";
}

class SpyFrame : public spritetest::RecordingTexture {
public:
    SpyFrame(std::string name, std::vector<spritetest::DrawRecord>* log)
        : RecordingTexture(name, 8, 8, log) {}
};

class AnimatedSpriteTest : public TextureFiles<RecordingRendererTest> {
protected:
    // Animation settings are forgotten before and after each test, so a value set in one cannot
    // decide how another loads its files.
    void SetUp() override {
        TextureFiles<RecordingRendererTest>::SetUp();
        ForgetAnimationSettings();
        clock = std::make_shared<animtest::ManualClock>();
    }
    void TearDown() override {
        ForgetAnimationSettings();
        TextureFiles<RecordingRendererTest>::TearDown();
    }
    // The image name keeps the folder of the animation, and the file system is set up last, when
    // both files exist.
    void AddAnimation(const std::string& name, int frames, const std::string& timelines) {
        const std::string image = name + ".png";
        vfstest::WriteBytes(root / "assets" / (name + ".xml"), AnimationXml(image, frames, timelines));
        WritePng("" + image, frames * 8, 8, true);
        InitFileSystem();
    }
    // The texture with its frames replaced by spies that log their draws.
    TAnimatedTexturePtr Spied(const std::string& name) {
        TAnimatedTexturePtr texture = TAnimatedTexture::Get(name.c_str(), true);
        if (!texture) return texture;
        int i = 0;
        // Assigns through a reference, so the texture's own list changes and a later lookup that
        // returns this texture also meets the spies.
        for (auto& frame : texture->GetData().frameTextures)
            frame = std::make_shared<SpyFrame>(name + "[" + std::to_string(i++) + "]", &drawn);
        return texture;
    }
    std::shared_ptr<TAnimatedSprite> Sprite(const TAnimatedTexturePtr& texture) {
        auto sprite = TAnimatedSprite::Create(0);
        sprite->SetClock(clock);
        sprite->SetTexture(texture);
        return sprite;
    }
    // Draws at the clock time inside a 2D block; the last frame texture drawn.
    std::string DrawAt(TSprite& sprite, int32_t ms) {
        // The log is emptied first, so the result is from this draw alone; an empty string means
        // that no frame was drawn.
        clock->now = ms;
        drawn.clear();
        EXPECT_TRUE(renderer->BeginDraw());
        EXPECT_TRUE(renderer->Begin2d());
        sprite.Draw(IdentityDrawSpec(), -1);
        renderer->End2d();
        renderer->EndDraw();
        return drawn.empty() ? std::string() : drawn.back().texture;
    }

    std::shared_ptr<animtest::ManualClock> clock;
    std::vector<spritetest::DrawRecord> drawn;
};

TEST_F(AnimatedSpriteTest, FramesAndTextures) {
    AddAnimation("fx/door", 3, "");
    TAnimatedTexturePtr door = TAnimatedTexture::Get("fx/door", true);
    ASSERT_TRUE(door);
    auto sprite = Sprite(door);
    EXPECT_EQ(sprite->GetAnimatedTexture(), door);
    EXPECT_EQ(sprite->GetFrameCount(), 3);
    EXPECT_EQ(sprite->GetFrame(), 0);
    sprite->SetFrame(2);
    EXPECT_EQ(door->GetCurrentFrameIndex(), 2);
    sprite->SetFrame(-2); // ignored
    EXPECT_EQ(sprite->GetFrame(), 2);
    sprite->SetFrame(7); // kept, but the texture stays on its frame
    EXPECT_EQ(sprite->GetFrame(), 7);
    EXPECT_EQ(door->GetCurrentFrameIndex(), 2);

    auto plain = std::make_shared<spritetest::RecordingTexture>("plain", 4, 4, nullptr);
    sprite->SetTexture(plain);
    EXPECT_FALSE(sprite->GetAnimatedTexture());
    // A texture that is not animated counts as one frame.
    EXPECT_EQ(sprite->GetFrameCount(), 1);
    sprite->SetTexture(nullptr);
    EXPECT_FALSE(sprite->GetAnimatedTexture());
    EXPECT_TRUE(sprite->IsKindOf(TSprite::GetClassId()));
    EXPECT_STREQ(sprite->GetClassName(), "TAnimatedSprite");
}

// Each key lasts 100 ms, so 250 falls in the third, which covers 200 up to 300. At 300 the keys
// are used up: the sprite keeps drawing index 2 but no longer counts as animating.
TEST_F(AnimatedSpriteTest, DrawingPlaysTheTimelineOnTheSpritesClock) {
    AddAnimation("fx/door", 3,
                 "<timeline name=\"main\" frametime=\"100\"><keyframe frame=\"1\"/>"
                 "<keyframe frame=\"2\"/><keyframe frame=\"3\"/></timeline>");
    auto sprite = Sprite(Spied("fx/door"));
    sprite->PlayAnimation("main");
    ASSERT_TRUE(sprite->GetInstance());
    EXPECT_EQ(DrawAt(*sprite, 0), "fx/door[0]");
    EXPECT_TRUE(sprite->IsAnimating(0));
    EXPECT_EQ(DrawAt(*sprite, 100), "fx/door[1]");
    EXPECT_EQ(DrawAt(*sprite, 250), "fx/door[2]");
    EXPECT_EQ(DrawAt(*sprite, 300), "fx/door[2]"); // stops on the last frame
    EXPECT_FALSE(sprite->IsAnimating(0));
    EXPECT_EQ(sprite->GetFrame(), 2);

    // A running animated child counts with depth.
    auto parent = TAnimatedSprite::Create(0);
    auto child = Sprite(Spied("fx/door"));
    parent->AddChild(child);
    child->PlayAnimation("main");
    // Depth 0 asks the parent alone, which plays nothing; -1 goes down to the children and finds
    // the running one.
    EXPECT_FALSE(parent->IsAnimating(0));
    EXPECT_TRUE(parent->IsAnimating(-1));

    sprite->PlayAnimation("absent"); // no such timeline: stops
    EXPECT_FALSE(sprite->GetInstance());
}

// At 100 ms the door's second key names the cat's timeline, its angle brackets escaped for XML.
// That draw must already show the new timeline's first key, frame 3 or index 2, and 100 ms later
// its second, index 1. The switch has to arrive at the texture loaded here, or its draws would not
// be logged.
TEST_F(AnimatedSpriteTest, SwitchToAnotherFileChangesTheTextureInTheSameDraw) {
    AddAnimation("fx/door", 2,
                 "<timeline name=\"main\" frametime=\"100\"><keyframe frame=\"1\"/>"
                 "<keyframe switchtotimeline=\"fx/cat&lt;walk&gt;\"/></timeline>");
    AddAnimation("fx/cat", 3,
                 "<timeline name=\"walk\" frametime=\"100\"><keyframe frame=\"3\"/>"
                 "<keyframe frame=\"2\"/></timeline>");
    TAnimatedTexturePtr door = Spied("fx/door");
    TAnimatedTexturePtr cat = Spied("fx/cat");
    auto sprite = Sprite(door);
    sprite->PlayAnimation("main");
    EXPECT_EQ(DrawAt(*sprite, 0), "fx/door[0]");
    EXPECT_EQ(DrawAt(*sprite, 100), "fx/cat[2]");
    EXPECT_EQ(sprite->GetTexture(), cat);
    EXPECT_EQ(sprite->GetAnimatedTexture(), cat);
    EXPECT_EQ(DrawAt(*sprite, 200), "fx/cat[1]");
}

TEST_F(AnimatedSpriteTest, BoundsFollowTheFrameAnchorAndTransform) {
    vfstest::WriteBytes(root / "assets" / "fx/walker.xml", test::WalkerXml());
    WritePng("fx/walker.png", 64, 32, true);
    InitFileSystem();
    TAnimatedTexturePtr walker = TAnimatedTexture::Get("fx/walker", true);
    ASSERT_TRUE(walker);
    auto sprite = Sprite(walker);
    sprite->GetSpec() = MakeDrawSpec(100, 100, 1.0f, 1.0f, 0);
    struct Case {
        int32_t frame;
    } cases[] = {{0}, {1}, {2}, {3}};
    for (const Case& c : cases) {
        sprite->SetFrame(c.frame);
        // The corners below come from the texture, so it is put on the same frame as the sprite.
        walker->SetFrame(c.frame);
        // Expected: the frame's quad at its anchor, through its transform.
        TDrawSpec spec = sprite->GetSpec();
        spec.flags |= kDrawOrigin;
        const TPoint origin = walker->GetFrameOrigin(c.frame);
        spec.origin = TVec2(float(origin.x), float(origin.y));
        const TAnimationFrame& frame = walker->GetData().frames[size_t(c.frame)];
        // The frame's own transform is applied first and the sprite's matrix after it. The other
        // order would double the sprite's position of 100 on the frame scaled by 2.
        if (frame.HasTransform()) spec.matrix = Multiply(frame.GetTransformMatrix(), spec.matrix);
        TVec2 corners[4];
        walker->GetQuadCorners(spec, corners);
        const TRect rect = sprite->GetRect(IdentityDrawSpec(), 0);
        EXPECT_EQ(rect.left, int(std::min({corners[0].x, corners[1].x, corners[2].x, corners[3].x})))
            << c.frame;
        EXPECT_EQ(rect.bottom, int(std::max({corners[0].y, corners[1].y, corners[2].y, corners[3].y})))
            << c.frame;
        // The anchor belongs to the frame being measured; left in the sprite's spec, it would hold
        // later frames to this one's anchor.
        EXPECT_EQ(sprite->GetSpec().flags & kDrawOrigin, 0) << c.frame; // put back
    }
    // A transform of scale 2 doubles the bounds.
    sprite->SetFrame(1);
    const TRect scaled = sprite->GetRect(IdentityDrawSpec(), 0);
    sprite->SetFrame(0);
    const TRect plain = sprite->GetRect(IdentityDrawSpec(), 0);
    EXPECT_EQ(scaled.right - scaled.left, 2 * (plain.right - plain.left));
}

} // namespace
