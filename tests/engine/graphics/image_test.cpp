/*
 * Checks image windows from their size rules up to the pixels they leave on an OpenGL device. The
 * first tests work on single TImage objects with textures that need no device. The layout tests
 * write pictures and a Lua script to a data folder, let the window script build the windows from
 * it, draw the window manager once per shot and read the frame back. The animated sprite takes its
 * time from a clock set by hand, so the frame shown at each moment is fixed in advance.
 */
#include "engine/graphics/animatedsprite.h"
#include "engine/graphics/animatedtexture.h"
#include "engine/graphics/image.h"
#include "engine/graphics/uirendereradapter.h"
#include "engine/ui/imagewindows.h"
#include "engine/ui/screen.h"
#include "engine/ui/task.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowscript.h"
#include "port/gfx/pngwriter.h"
#include "tests/engine/graphics/animationtestkit.h"
#include "tests/engine/graphics/spritetestkit.h"
#include "tests/support/texturefixture.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace {

using namespace ZB50;
using spritetest::RecordingTexture;

// The alpha flag decides whether an image with this texture can count as opaque.
std::shared_ptr<RecordingTexture> Texture(int w, int h, bool alpha = false) {
    auto t = std::make_shared<RecordingTexture>("t", w, h, nullptr);
    t->alpha = alpha;
    return t;
}

TEST(ImageTest, SizeFollowsTextureScaleAndTurn) {
    TImage image(true);
    EXPECT_NE(image.GetFlags() & kWindowMarked, 0u);
    EXPECT_NE(image.GetFlags() & kWindowOpaque, 0u);
    EXPECT_TRUE(image.IsKindOf(TWindow::GetClassId()));
    EXPECT_TRUE(image.IsKindOf(TImage::GetClassId()));
    EXPECT_EQ(TImage::GetClassId(), MakeClassId(&TImage::Create));

    // 100 * 1.5 = 150 and 50 * 1.5 = 75. The turn below swaps the two.
    image.SetTexture(Texture(100, 50), 1.5f);
    EXPECT_EQ(image.GetWidth(), 150);
    EXPECT_EQ(image.GetHeight(), 75);
    image.SetRotate(true);
    EXPECT_EQ(image.GetWidth(), 75);
    EXPECT_EQ(image.GetHeight(), 150);
    image.SetTexture(Texture(3, 3), 0.5f); // 1.5 rounds up
    EXPECT_EQ(image.GetWidth(), 2);
    image.SetTexture(nullptr, 1.0f); // keeps its size
    EXPECT_EQ(image.GetWidth(), 2);
}

TEST(ImageTest, ButtonsAndSlidersGetImageWindowsOnceInstalled) {
    InstallImageWindows();
    TImageWindows* images = TImageWindows::Get();
    ASSERT_NE(images, nullptr);
    // The caller owns the window it gets back, so the test holds it in a unique_ptr.
    std::unique_ptr<TWindow> window(images->CreateImage());
    auto* image = dynamic_cast<TImage*>(window.get());
    ASSERT_NE(image, nullptr);
    EXPECT_NE(image->GetFlags() & kWindowMarked, 0u);
    images->SetTexture(image, Texture(10, 4), 2.0f);
    EXPECT_EQ(image->GetWidth(), 20);
    EXPECT_EQ(image->GetHeight(), 8);
    // The turn applies to the scaled size: 20 x 8 becomes 8 x 20.
    images->SetRotate(image, true);
    EXPECT_EQ(image->GetWidth(), 8);
    images->SetDrawFlags(image, kImageFlipH);
    EXPECT_EQ(image->GetDrawFlags(), kImageFlipH);
    TWindow plain; // not an image window: left alone
    images->SetTexture(&plain, Texture(10, 4), 1.0f);
    EXPECT_EQ(plain.GetWidth(), 0);
    // The installed object is global, so it is taken out again to keep it from reaching other
    // tests.
    TImageWindows::Install(nullptr);
}

TEST(ImageTest, OpaqueOnlyAtFullAlphaOverAnOpaqueTexture) {
    struct Case {
        float alpha;
        bool textureAlpha;
        bool hasTexture;
        bool opaque;
    } cases[] = {{1.0f, false, true, true},
                 {0.99f, false, true, false},
                 {1.0f, true, true, false},
                 {1.0f, false, false, false}};
    for (const Case& c : cases) {
        TImage image(true);
        // A new image starts with the opaque flag set, so the case without a texture shows that
        // SetAlpha works the flag out again and clears it.
        if (c.hasTexture) image.SetTexture(Texture(4, 4, c.textureAlpha));
        image.SetAlpha(c.alpha);
        EXPECT_EQ((image.GetFlags() & kWindowOpaque) != 0, c.opaque) << c.alpha << " " << c.textureAlpha;
    }
}

TEST(ImageTest, TextureNamesAndAutoScale) {
    // Each option is followed by a comma, the last one too. With no option the question mark is
    // left out as well.
    EXPECT_STREQ(ImageTextureName("a.png", true, true).c_str(), "a.png?alpha,mipmap,");
    EXPECT_STREQ(ImageTextureName("a.png", false, true).c_str(), "a.png?mipmap,");
    EXPECT_STREQ(ImageTextureName("a.png", true, false).c_str(), "a.png?alpha,");
    EXPECT_STREQ(ImageTextureName("a.png", false, false).c_str(), "a.png");

    struct Case {
        int tw, th, dw, dh;
        float scale;
    } cases[] = {{512, 384, 1024, 768, 2.0f},
                 {2048, 384, 1024, 768, 2.0f},
                 {2048, 1536, 1024, 768, 0.5f},
                 {0, 0, 1024, 768, 1.0f},
                 {1024, 768, 1024, 768, 1.0f}};
    // 2048 x 384 on 1024 x 768 gives 0.5 across and 2.0 down, and the result is 2.0. A texture
    // without a size gives 1.
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(ImageAutoScale(c.tw, c.th, c.dw, c.dh), c.scale) << c.tw << "x" << c.th;
}

// ---- a layout on the OpenGL device --------------------------------------------------

// Draws one sprite at its window's origin; layouts name it "SpriteView".
class SpriteView : public TWindow {
public:
    static TWindow* Create() { return new SpriteView(); }
    void Draw() override {
        if (!shown) return;
        TRenderer* renderer = TRenderer::GetInstance();
        // The 2D section is closed below only if this call opened it; otherwise it belongs to
        // whoever opened it and must stay open.
        const bool began = renderer->Begin2d();
        shown->Draw(IdentityDrawSpec(), -1);
        if (began) renderer->End2d();
    }
    // The window script creates the view through Create, which takes no arguments, so the sprite
    // to show is passed through this static. It has to be released after each test.
    static inline std::shared_ptr<TSprite> shown;
};

// The platform side of the window manager: a fixed time and a task list.
class StillPlatform : public TUiPlatform {
public:
    int32_t GetTimer() override { return 0; }
    std::shared_ptr<TTaskClock> CreateClock() override { return nullptr; }
    TTaskList* GetTaskList() override { return &tasks; }
    int GetMouseMode() override { return 0; }
    bool IsRenderDeviceReady() override { return true; }
    void Quit(int) override {}
    void OpenUrl(const TString&) override {}
    void ClearLoaded() override {}
    TTaskList tasks;
};

class ImageLayoutTest : public ZB50::testing::TextureFiles<ZB50::testing::GlRendererTest> {
protected:
    // The working directory is noted at construction, before SetUp runs. The screenshots go there.
    ImageLayoutTest() : shotFolder(std::filesystem::current_path()) {}
    void SetUp() override {
        ZB50::testing::TextureFiles<ZB50::testing::GlRendererTest>::SetUp();
        // When the base fixture skips the test, manager and script stay null, and TearDown relies
        // on that.
        if (IsSkipped()) return;
        ForgetAnimationSettings();
        manager = std::make_unique<TWindowManager>();
        manager->SetPlatform(&platform);
        manager->SetRenderer(&adapter);
        screen = new TScreen();
        manager->SetRootWindow(screen);
        script = new TWindowScript();
        manager->SetWindowScript(script);
        script->RegisterWindowClass("SpriteView", &SpriteView::Create);
    }
    void TearDown() override {
        // The sprite holds a texture, so this static reference is dropped before the base class
        // takes the renderer down.
        SpriteView::shown.reset();
        if (manager) {
            // The task list belongs to the platform, which outlives the script, so the script has
            // to leave the list before it is deleted. The manager goes first because it was given
            // a pointer to the script.
            platform.tasks.Remove(script);
            manager.reset();
            delete script;
        }
        ForgetAnimationSettings();
        ZB50::testing::TextureFiles<ZB50::testing::GlRendererTest>::TearDown();
    }
    void AddFile(const std::string& name, const std::string& text) {
        vfstest::WriteBytes(root / "assets" / name, text);
        // The file system is set up again after the write so that the new file can be found.
        InitFileSystem();
    }

    std::filesystem::path shotFolder;
    StillPlatform platform;
    TUiRendererAdapter adapter;
    std::unique_ptr<TWindowManager> manager;
    TScreen* screen = nullptr;
    TWindowScript* script = nullptr;
};

constexpr std::uint32_t kPicture = 0xFF30C040; // the bitmap's colour
constexpr std::uint32_t kFrameColours[] = {0xFFE02020, 0xFF2040F0, 0xFFF0E020};

TEST_F(ImageLayoutTest, ABitmapAndAnAnimatedSpriteShowTheFrameTheClockSays) {
    // A white line along the top and left edges marks where the picture begins; the rest has one
    // colour.
    WritePng("pic.png", 12, 8, false, [](int x, int y) { return x == 0 || y == 0 ? 0xFFFFFFFFu : kPicture; });
    // Three blocks of 8 x 8 side by side: x / 8 picks the colour, so the colour on screen tells
    // which frame was drawn.
    WritePng("fx/lamp.png", 24, 8, true, [](int x, int) { return kFrameColours[x / 8]; });
    AddFile("fx/lamp.xml", R"(<?xml version="1.0"?>
<sequence name="lamp"><img name="lamp.png" w="24" h="8"/>
  <framelist>
    <frame x="0" y="0" w="8" h="8" regx="4" regy="4"/>
    <frame x="8" y="0" w="8" h="8" regx="4" regy="4"/>
    <frame x="16" y="0" w="8" h="8" regx="4" regy="4"/>
  </framelist>
  <timeline name="main" frametime="100">
    <keyframe frame="1"/><keyframe frame="2"/><keyframe frame="3"/>
  </timeline>
</sequence>
)");
    AddFile("scripts/layout.lua", R"(
        MakeDialog {
          Bitmap { name = "pic", x = 2, y = 4, image = "pic.png", scale = 2, autoscale = true },
          SpriteView { name = "lamp", x = 36, y = 8, w = 24, h = 24 },
        })");

    auto clock = std::make_shared<animtest::ManualClock>();
    auto lamp = TAnimatedSprite::Create(0);
    lamp->SetClock(clock);
    lamp->SetTexture(TAnimatedTexture::Get("fx/lamp", true));
    // The window lies at (36, 8), so a position of (12, 12) puts the sprite's anchor at (48, 20).
    // The 8 x 8 frame has its anchor in the middle and is doubled, so it reaches 8 pixels each
    // way: 40 to 56 across and 12 to 28 down.
    lamp->GetSpec() = MakeDrawSpec(12, 12, 1.0f, 2.0f, 0);
    lamp->PlayAnimation("main");
    SpriteView::shown = lamp;
    ASSERT_TRUE(manager->RunScriptFile(screen, "scripts/layout.lua"));

    auto* pic = dynamic_cast<TImage*>(screen->FindChild("pic", kAnyDepth));
    ASSERT_NE(pic, nullptr);
    ASSERT_TRUE(pic->GetTexture());
    // 12 * 2 = 24, and 8 * 2 = 16 for the height below.
    EXPECT_EQ(pic->GetWidth(), 24); // scale 2; autoscale ignored beside it
    EXPECT_EQ(pic->GetHeight(), 16);
    EXPECT_NE(pic->GetFlags() & kWindowOpaque, 0u);

    // Each keyframe lasts 100 ms, so 150 and 250 fall in the middle of the second and third
    // frames, away from the moments of change.
    struct Shot {
        int32_t ms;
        int frame;
    } shots[] = {{0, 0}, {150, 1}, {250, 2}};
    for (const Shot& s : shots) {
        clock->now = s.ms;
        // Clearing to opaque black removes the shot before and gives uncovered pixels a known
        // value.
        device_->Clear(port::gfx::clear::kTarget, 0xFF000000u, 1, 0);
        ASSERT_TRUE(manager->Draw());
        const port::gfx::Image image = ReadBack();
        ASSERT_EQ(image.width, kW);
        // The bitmap at (2, 4), doubled (filtered: the edges blend, the inside
        // is exact): its white corner, then its colour, then nothing.
        EXPECT_EQ(At(image, 2, 4), 0xFFFFFFFFu);
        EXPECT_EQ(At(image, 10, 12), kPicture);
        // The picture covers 2 to 25 across and 4 to 19 down. This point is near its far corner,
        // while x = 26 and y = 20 below are the first column and row outside.
        EXPECT_EQ(At(image, 24, 18), kPicture);
        EXPECT_EQ(At(image, 26, 12), 0xFF000000u);
        EXPECT_EQ(At(image, 10, 20), 0xFF000000u);
        // The lamp: a 16 x 16 square on (40, 12) to (56, 28), in the clock's frame.
        for (const auto& [x, y] : {std::pair{48, 20}, {42, 14}, {53, 25}})
            EXPECT_EQ(At(image, x, y), kFrameColours[s.frame]) << s.ms << " at " << x << "," << y;
        // (56, 28) is the first pixel past the lower right corner of the lamp, and (39, 11) the
        // last one before its upper left.
        EXPECT_EQ(At(image, 56, 28), 0xFF000000u) << s.ms;
        EXPECT_EQ(At(image, 39, 11), 0xFF000000u) << s.ms;

        std::string error;
        // The time is part of the name, so each shot gets a picture of its own.
        const std::string path =
            (shotFolder / ("bitmap_and_lamp_" + std::to_string(s.ms) + "ms.png")).string();
        ASSERT_TRUE(port::gfx::WritePng(path, image, error)) << error;
        std::printf("screenshot: %s\n", path.c_str());
    }
}

TEST_F(ImageLayoutTest, TurnedAndFlippedBitmapsStayInsideTheirWindows) {
    // 8 x 4: red in the left column, blue elsewhere.
    WritePng("bar.png", 8, 4, true, [](int x, int) { return x == 0 ? 0xFFFF0000u : 0xFF0000FFu; });
    AddFile("scripts/layout.lua", R"(
        MakeDialog {
          Bitmap { name = "turned", x = 4, y = 4, image = "bar.png", rotate = true, alpha = true, mipmap = true },
          Bitmap { name = "flipped", x = 20, y = 4, image = "bar.png", hflip = true },
        })");
    ASSERT_TRUE(manager->RunScriptFile(screen, "scripts/layout.lua"));
    auto* turned = dynamic_cast<TImage*>(screen->FindChild("turned", kAnyDepth));
    auto* flipped = dynamic_cast<TImage*>(screen->FindChild("flipped", kAnyDepth));
    ASSERT_TRUE(turned != nullptr && flipped != nullptr);
    ASSERT_TRUE(turned->GetTexture());
    // The script's alpha and mipmap settings end up as options in the texture's name.
    EXPECT_STREQ(turned->GetTexture()->GetName().c_str(), "bar.png?alpha,mipmap,");
    // The 8 x 4 picture is turned, so its window is 4 wide and 8 high.
    EXPECT_EQ(turned->GetWidth(), 4);
    EXPECT_EQ(turned->GetHeight(), 8);
    EXPECT_EQ(turned->GetFlags() & kWindowOpaque, 0u);
    EXPECT_EQ(flipped->GetDrawFlags(), kImageFlipH);

    device_->Clear(port::gfx::clear::kTarget, 0xFF000000u, 1, 0);
    ASSERT_TRUE(manager->Draw());
    const port::gfx::Image image = ReadBack();
    // Every pixel of both windows is covered, and nothing around them.
    int covered = 0, outside = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // The bounds are the windows' own rectangles: 4 x 8 at (4, 4) for the turned picture
            // and 8 x 4 at (20, 4) for the flipped one.
            const bool inTurned = x >= 4 && x < 8 && y >= 4 && y < 12;
            const bool inFlipped = x >= 20 && x < 28 && y >= 4 && y < 8;
            // Any colour other than the clear colour counts as covered, so red and blue need not
            // be told apart here.
            const bool ink = At(image, x, y) != 0xFF000000u;
            if (inTurned || inFlipped)
                covered += ink;
            else
                outside += ink;
        }
    // 32 pixels for each window, 64 together. A turn or flip that was off by one pixel would leave
    // a gap inside or spill outside.
    EXPECT_EQ(covered, 4 * 8 + 8 * 4);
    EXPECT_EQ(outside, 0);
    // The flip mirrors inside the image: its red column is on the right.
    EXPECT_GT(ZB50::testing::Channel(At(image, 27, 5), 16), 0x80);
    // Bit 16 is where the red channel starts. Without the flip the red column would be here, at x
    // = 20, the window's first column.
    EXPECT_LT(ZB50::testing::Channel(At(image, 20, 5), 16), 0x80);

    std::string error;
    ASSERT_TRUE(port::gfx::WritePng((shotFolder / "bitmap_turned_flipped.png").string(), image, error))
        << error;
}

} // namespace
