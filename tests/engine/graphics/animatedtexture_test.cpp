/*
 * Loads animation files and checks where their frame textures come from and how a draw reaches
 * them. A frame is either a proxy cut from a sheet the texture loads, or a texture already cached
 * under the animation's name with an index, as an atlas leaves it; both ways are tested, along
 * with masks, fallbacks and failures. For drawing, Spy swaps the frames for textures that keep the
 * spec they get, so matrix, origin and alpha can be compared as numbers. One test counts draws on
 * a recording device, and the last reads back pixels from a GL renderer.
 */
#include "engine/graphics/animatedtexture.h"
#include "engine/platform/settings.h"
#include "tests/engine/graphics/animfixtures.h"
#include "tests/support/texturefixture.h"

#include <climits>
#include <gtest/gtest.h>
#include <vector>

namespace ZB50 {
namespace {

using namespace ZB50::testing;

// A frame texture that keeps every spec it is asked to draw.
class SpyTexture : public TTexture {
public:
    void Draw(const TDrawSpec& spec) override { drawn.push_back(spec); }
    void CopyTo(int, int, const TRect*, TTexture*) override {}
    int GetWidth() override { return 1; }
    int GetHeight() override { return 1; }
    TString GetName() const override { return "spy"; }
    bool HasAlpha() override { return true; }
    void Fill() override {}
    bool Save(const TString&, float) override { return false; }
    // Answers true so that a test can tell that the current frame was asked.
    bool IsRotated() const override { return true; }

    std::vector<TDrawSpec> drawn;
};

class AnimatedTextureTest : public TextureFiles<RecordingRendererTest> {
protected:
    // One test turns on a setting for old scripts, so settings are forgotten on both sides of a
    // test to keep that from the others.
    void SetUp() override {
        TextureFiles<RecordingRendererTest>::SetUp();
        ForgetAnimationSettings();
    }
    void TearDown() override {
        ForgetAnimationSettings();
        TextureFiles<RecordingRendererTest>::TearDown();
    }
    void AddAsset(const std::string& name, const std::string& bytes) { WriteText(name, bytes); }
    void AddPng(const std::string& name, int w, int h) { WritePng(name, w, h, true); }
    // Frame textures replaced by spies.
    std::vector<std::shared_ptr<SpyTexture>> Spy(TAnimatedTexture& texture) {
        std::vector<std::shared_ptr<SpyTexture>> spies;
        for (auto& frame : texture.GetData().frameTextures) {
            spies.push_back(std::make_shared<SpyTexture>());
            // The loop variable refers into the texture's list, so spies[i] receives the draws of
            // frame i. The texture has to be loaded first, as that fills the list.
            frame = spies.back();
        }
        return spies;
    }
};

TEST_F(AnimatedTextureTest, GetLoadsTheSheetAndCutsNamedFrameProxies) {
    AddAsset("fx/walker.xml", test::WalkerXml());
    AddPng("fx/walker.png", 64, 32);
    TAnimatedTexturePtr texture = TAnimatedTexture::Get("fx/walker?mipmap", true);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->GetLoadState(), kAssetLoaded);
    EXPECT_EQ(TAnimatedTexture::Get("fx/walker?mipmap", false), texture);
    EXPECT_STREQ(texture->GetClassName(), "TAnimatedTexture");
    EXPECT_TRUE(texture->IsKindOf(TTexture::GetClassId()));
    EXPECT_TRUE(texture->IsKindOf(TAsset::TypeId()));
    EXPECT_FALSE(texture->IsKindOf(TSurfaceTexture::GetClassId()));
    EXPECT_EQ(texture->GetName(), TString("fx/walker?mipmap"));

    // The sheet is tried in the animation's folder, with the texture's options.
    ASSERT_TRUE(texture->GetSheet());
    // The sheet's name gets noqueue first and then the options of the animation, here mipmap.
    EXPECT_EQ(texture->GetSheet()->GetName(), TString("fx/walker.png?noqueue,mipmap"));
    EXPECT_EQ(texture->GetSheet()->GetLoadState(), kAssetLoaded);
    EXPECT_TRUE(texture->HasAlpha());

    ASSERT_EQ(texture->GetFrameCount(), 4);
    const auto& frames = texture->GetData().frameTextures;
    ASSERT_EQ(frames.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const TString name = TString::Format("fx/walker[%d]", i);
        ASSERT_TRUE(frames[size_t(i)]) << i;
        // Frame names leave the options out, so ?mipmap is gone here. The manager finds the
        // proxies by these names, and the shortcut for atlas frames looks for the same ones.
        EXPECT_EQ(frames[size_t(i)]->GetName(), name);
        EXPECT_EQ(manager->Find(name), frames[size_t(i)]);
        auto proxy = std::dynamic_pointer_cast<TProxyTexture>(frames[size_t(i)]);
        ASSERT_TRUE(proxy);
        EXPECT_EQ(proxy->GetSource(), texture->GetSheet());
    }
    auto third = std::static_pointer_cast<TProxyTexture>(frames[2]);
    // Right and bottom lie one past the last pixel: this frame is 20 x 18, so it starts at x = 32,
    // y = 0.
    EXPECT_EQ(third->GetRect().right, 52);
    EXPECT_EQ(third->GetRect().bottom, 18);

    const TRect rect = texture->GetFrameRect(3);
    EXPECT_EQ(std::vector<int>({rect.left, rect.top, rect.right, rect.bottom}),
              std::vector<int>({48, 2, 64, 18}));
    const TRect outside = texture->GetFrameRect(4);
    EXPECT_EQ(std::vector<int>({outside.left, outside.top, outside.right, outside.bottom}),
              std::vector<int>({0, 0, 0, 0}));
    EXPECT_EQ(texture->GetFrameOrigin(1).x, 8);
    EXPECT_EQ(texture->GetFrameOrigin(1).y, 15);
    EXPECT_EQ(texture->GetFrameOrigin(-1).x, 0);

    ASSERT_TRUE(texture->GetAnimation("main"));
    EXPECT_EQ(texture->GetAnimation("main")->GetOwner(), texture);
    EXPECT_FALSE(texture->GetAnimation("absent"));
}

// Only -1 and real frame indices are taken; the size is the current frame's.
TEST_F(AnimatedTextureTest, SetFrameAcceptsOnlyMinusOneAndRealFrames) {
    AddAsset("fx/walker.xml", test::WalkerXml());
    AddPng("fx/walker.png", 64, 32);
    TAnimatedTexturePtr texture = TAnimatedTexture::Get("fx/walker", true);
    ASSERT_TRUE(texture);
    ASSERT_EQ(texture->GetData().frameTextures.size(), 4u);
    struct Case {
        int32_t index;
        int32_t current;
        int width, height;
    } cases[] = {
        {2, 2, 20, 18},  {-1, -1, 0, 0},       {3, 3, 16, 16},       {4, 3, 16, 16},
        {-2, 3, 16, 16}, {INT_MIN, 3, 16, 16}, {INT_MAX, 3, 16, 16}, {0, 0, 16, 16},
    };
    // The rows run in order on one texture. A refused index changes nothing, so the four rows
    // after 3 still show frame 3 with its 16 x 16, while -1 means no frame, of size 0 x 0.
    for (const Case& c : cases) {
        texture->SetFrame(c.index);
        EXPECT_EQ(texture->GetCurrentFrameIndex(), c.current) << c.index;
        EXPECT_EQ(texture->GetWidth(), c.width) << c.index;
        EXPECT_EQ(texture->GetHeight(), c.height) << c.index;
    }
    texture->SetFrame(-1);
    EXPECT_FALSE(texture->GetCurrentFrameTexture());
    EXPECT_FALSE(texture->GetCurrentFrame());
    texture->SetFrame(1);
    EXPECT_EQ(texture->GetCurrentFrame(), texture->GetData().frameTextures[1]);
}

TEST_F(AnimatedTextureTest, DrawUsesRegistrationPointFrameTransformAndAlpha) {
    AddAsset("fx/walker.xml", test::WalkerXml());
    AddPng("fx/walker.png", 64, 32);
    TAnimatedTexturePtr texture = TAnimatedTexture::Get("fx/walker", true);
    ASSERT_TRUE(texture);
    auto spies = Spy(*texture);
    ASSERT_EQ(spies.size(), 4u);

    texture->SetFrame(0);
    texture->Draw(MakeDrawSpec(100, 50, 0.5f, 1.0f, kDrawFlipH));
    ASSERT_EQ(spies[0]->drawn.size(), 1u);
    const TDrawSpec& plain = spies[0]->drawn[0];
    // The caller gave no origin, so the frame's registration point (8, 15) is filled in and the
    // origin flag is added to the caller's flip.
    EXPECT_EQ(plain.flags, kDrawFlipH | kDrawOrigin);
    EXPECT_FLOAT_EQ(plain.origin.x, 8.0f);
    EXPECT_FLOAT_EQ(plain.origin.y, 15.0f);
    EXPECT_FLOAT_EQ(plain.matrix.m[0][0], 1.0f);
    EXPECT_FLOAT_EQ(plain.matrix.m[2][0], 100.0f);
    EXPECT_FLOAT_EQ(plain.alpha, 0.5f);

    // Frame 1: "2 0 0 2 1 1", alpha 0.5; the frame's transform goes first.
    texture->SetFrame(1);
    TDrawSpec spec = MakeDrawSpec(100, 50, 0.5f, 3.0f, kDrawOrigin);
    // An origin the caller sets wins over the registration point.
    spec.origin = TVec2(1, 2);
    texture->Draw(spec);
    ASSERT_EQ(spies[1]->drawn.size(), 1u);
    const TDrawSpec& moved = spies[1]->drawn[0];
    EXPECT_FLOAT_EQ(moved.origin.x, 1.0f);
    EXPECT_FLOAT_EQ(moved.origin.y, 2.0f);
    // Scale 2 of the frame times 3 of the spec is 6. The frame's offset of 1 is scaled as well, so
    // x is 1 * 3 + 100 = 103 and y is 1 * 3 + 50 = 53. The two alphas of 0.5 multiply to 0.25.
    EXPECT_FLOAT_EQ(moved.matrix.m[0][0], 6.0f);
    EXPECT_FLOAT_EQ(moved.matrix.m[1][1], 6.0f);
    EXPECT_FLOAT_EQ(moved.matrix.m[2][0], 103.0f);
    EXPECT_FLOAT_EQ(moved.matrix.m[2][1], 53.0f);
    EXPECT_FLOAT_EQ(moved.alpha, 0.25f);

    // DrawSprite needs no 2D block of its own; nothing is drawn at frame -1.
    texture->SetFrame(2);
    texture->DrawSprite(10, 20, 1.0f, 1.0f, 0.0f, 0);
    ASSERT_EQ(spies[2]->drawn.size(), 1u);
    // Frame 2 has no "xform" and so keeps frame 1's.
    EXPECT_FLOAT_EQ(spies[2]->drawn[0].matrix.m[2][0], 11.0f);
    // At scale 1 the kept offset of (1, 1) turns (10, 20) into (11, 21).
    EXPECT_FLOAT_EQ(spies[2]->drawn[0].matrix.m[2][1], 21.0f);
    EXPECT_TRUE(texture->IsRotated());
    texture->SetFrame(-1);
    texture->Draw(spec);
    texture->DrawSprite(0, 0, 1, 1, 0, 0);
    for (const auto& spy : spies)
        EXPECT_LE(spy->drawn.size(), 1u);
}

TEST_F(AnimatedTextureTest, AFrameDrawsThroughTheSheetOnTheDevice) {
    AddAsset("fx/walker.xml", test::WalkerXml());
    AddPng("fx/walker.png", 64, 32);
    TAnimatedTexturePtr texture = TAnimatedTexture::Get("fx/walker", true);
    ASSERT_TRUE(texture);
    ASSERT_TRUE(renderer->BeginDraw());
    ASSERT_TRUE(renderer->Begin2d());
    // Cleared after the 2D block opens, so calls made while opening it are not counted. The count
    // is taken once the frame has ended, so a draw held back until then is included.
    device->ClearCalls();
    texture->DrawSprite(40, 40, 1.0f, 1.0f, 0.0f, 0);
    renderer->End2d();
    renderer->EndDraw();
    EXPECT_EQ(Draws(), 1u);
}

// The shortcut for frames an atlas made takes those textures (also for a
// name with options), instead of leaving the frames empty.
TEST_F(AnimatedTextureTest, FramesAlreadyCachedAreTakenInsteadOfASheet) {
    AddAsset("fx/walker.xml", test::WalkerXml());
    // No sheet image is written in this test, so the load can succeed only through the cached
    // frames.
    auto page = TSurfaceTexture::CreateBlank(128, 128, true, kBlankPlain, true, false);
    ASSERT_TRUE(page);
    // Holding the proxies here keeps them alive while both names are loaded. Only index 2 is made
    // as rotated, which the check on frame 2 relies on.
    std::vector<TTexturePtr> atlas;
    for (int i = 0; i < 4; ++i)
        atlas.push_back(TProxyTexture::Create(TString::Format("fx/walker[%d]", i), page,
                                              TRect(i * 20, 0, i * 20 + 16, 16), i == 2));
    for (const char* name : {"fx/walker", "fx/walker?norotate"}) {
        TAnimatedTexturePtr texture = TAnimatedTexture::Get(name, true);
        ASSERT_TRUE(texture) << name;
        EXPECT_EQ(texture->GetLoadState(), kAssetLoaded) << name;
        EXPECT_FALSE(texture->GetSheet()) << name;
        EXPECT_EQ(texture->GetData().frameTextures, atlas) << name;
        texture->SetFrame(2);
        EXPECT_EQ(texture->GetCurrentFrame(), atlas[2]) << name;
        EXPECT_TRUE(texture->IsRotated()) << name;
        EXPECT_TRUE(texture->HasAlpha()) << name;
    }
}

TEST_F(AnimatedTextureTest, ProxyLoadWaitsForTheAtlasFrames) {
    AddAsset("fx/walker.xml", test::WalkerXml());
    TAnimatedTexturePtr texture = TAnimatedTexture::Create("fx/walker?proxyload,norotate", false);
    // With proxyload the texture already knows its four frames from the file but has no pictures
    // yet. The proxies have to be made first and FindFrameProxies called after them.
    EXPECT_EQ(texture->GetLoadState(), kAssetNotLoaded);
    EXPECT_TRUE(texture->IsNoRotate());
    EXPECT_EQ(manager->Find("fx/walker?proxyload,norotate"), texture);

    auto page = TSurfaceTexture::CreateBlank(64, 64, false, kBlankPlain, true, false);
    std::vector<TTexturePtr> atlas;
    for (int i = 0; i < 3; ++i) // one frame short: its texture stays empty
        atlas.push_back(
            TProxyTexture::Create(TString::Format("fx/walker[%d]", i), page, TRect(0, 0, 8, 8), false));
    ASSERT_EQ(texture->GetFrameCount(), 4);
    texture->FindFrameProxies();
    const auto& frames = texture->GetData().frameTextures;
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0], atlas[0]);
    EXPECT_EQ(frames[2], atlas[2]);
    // A missing frame leaves an empty slot and the list keeps its length, so code that takes a
    // frame from it must allow for null.
    EXPECT_FALSE(frames[3]);
    EXPECT_FALSE(texture->HasAlpha());
}

TEST_F(AnimatedTextureTest, NamesThatResolveToNothingGiveEmpty) {
    AddAsset("fx/walker.xml", test::WalkerXml());
    AddPng("fx/walker.png", 64, 32);
    AddPng("fx/walker.mask.png", 64, 32);
    // Upper case and options are dropped on the way to the file, and an extension already there is
    // not added twice.
    EXPECT_EQ(TAnimatedTexture::ResolveAnimationFile("FX/Walker?mipmap"), TString("fx/walker.xml"));
    EXPECT_EQ(TAnimatedTexture::ResolveAnimationFile("fx/walker.XML"), TString("fx/walker.xml"));
    EXPECT_FALSE(TAnimatedTexture::Get("fx/nothing", true));
    // A named mask that cannot be found makes the whole lookup fail, although the animation file
    // is there.
    EXPECT_FALSE(TAnimatedTexture::Get("fx/walker?mask=fx/none.png", true));
    EXPECT_TRUE(TAnimatedTexture::Get("fx/walker?mask=fx/walker.mask.png,mipmap", true));

    // A sheet that does not decode fails the load.
    AddAsset("fx/broken.xml", test::WalkerXml("broken.png"));
    AddAsset("fx/broken.png", "not a png");
    TAnimatedTexturePtr broken = TAnimatedTexture::Get("fx/broken", true);
    // Unlike an unknown name, a sheet that is found but does not decode still yields an object, so
    // callers have to look at its load state.
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->GetLoadState(), kAssetFailed);
    EXPECT_EQ(broken->GetWidth(), 0);
}

TEST_F(AnimatedTextureTest, TheAssetManagerMakesAnimatedTexturesForAnimationFiles) {
    AddAsset("fx/walker.xml", test::WalkerXml());
    AddPng("fx/walker.png", 64, 32);
    RegisterAnimatedTextureCreators(*manager);
    TAssetPtr asset = manager->LoadAsset("fx/walker?mipmap", true, true);
    ASSERT_TRUE(asset);
    auto* texture = KindCast<TAnimatedTexture>(asset.get());
    ASSERT_TRUE(texture);
    EXPECT_EQ(asset->GetLoadState(), kAssetLoaded);
    // Loaded through the manager, the texture carries the file's extension in its name, whereas
    // Get keeps the name as the caller wrote it.
    EXPECT_EQ(texture->GetName(), TString("fx/walker.xml?mipmap"));
    EXPECT_EQ(texture->GetFrameCount(), 4);
}

TEST_F(AnimatedTextureTest, AMaskInTheFileLoadsTheSheetWithIt) {
    std::string xml = test::WalkerXml();
    // Replacing zero characters inserts, so the attribute lands in front of the first regx="3".
    // That text has to occur in the walker file; without it find gives npos and replace throws.
    xml.replace(xml.find("regx=\"3\""), 0, "mask=\"walker.mask.png\" ");
    AddAsset("fx/masked.xml", xml);
    AddPng("fx/walker.png", 64, 32);
    AddPng("fx/walker.mask.png", 64, 32);
    TAnimatedTexturePtr texture = TAnimatedTexture::Get("fx/masked?mipmap", true);
    ASSERT_TRUE(texture);
    ASSERT_EQ(texture->GetLoadState(), kAssetLoaded);
    EXPECT_EQ(texture->GetData().maskName, TString("walker.mask.png"));
    ASSERT_TRUE(texture->GetSheet());
    // The mask adds alpha to the options, so the masked sheet goes by another name than the plain
    // fx/walker.png?noqueue,mipmap.
    EXPECT_EQ(texture->GetSheet()->GetName(), TString("fx/walker.png?alpha,noqueue,mipmap"));
    EXPECT_TRUE(texture->HasAlpha());
}

TEST_F(AnimatedTextureTest, SheetFallsBackToTheBareImageNameAndLocksThroughIt) {
    SetSetting("animreadoldscript", "1");
    AddAsset("old/walk.anm", test::AnmBytes(test::SampleAnm(1)));
    // The image lies in the root and not in old/, so the animation's own folder has no such file
    // and the bare name has to be tried.
    AddPng("walker.png", 64, 32);
    TAnimatedTexturePtr texture = TAnimatedTexture::Create("old/walk", true);
    ASSERT_EQ(texture->GetLoadState(), kAssetLoaded);
    ASSERT_TRUE(texture->GetSheet());
    EXPECT_EQ(texture->GetSheet()->GetName(), TString("walker.png?noqueue"));
    EXPECT_EQ(texture->GetFrameCount(), 3);

    std::uint32_t* pixels = nullptr;
    int pitch = 0;
    ASSERT_TRUE(texture->Lock(pixels, pitch, kLockRead));
    EXPECT_TRUE(texture->GetSheet()->IsLocked());
    // The lock is passed on to the sheet, so the animated texture's own IsLocked stays false while
    // the sheet's pixels are held. Unlocking goes the same way.
    EXPECT_FALSE(texture->IsLocked());
    texture->Unlock();
    EXPECT_FALSE(texture->GetSheet()->IsLocked());
}

class GlAnimatedTextureTest : public TextureFiles<GlRendererTest> {};

// Frame 3 of the walker (48, 2, 16 x 16, registration point (1, 2)) drawn at
// (20, 20) lands its sheet pixels 1:1 with its top-left at (19, 18).
TEST_F(GlAnimatedTextureTest, AFrameLandsOnScreenAtItsRegistrationPoint) {
    WriteText("fx/walker.xml", test::WalkerXml());
    WritePng("fx/walker.png", 64, 32, true);
    TAnimatedTexturePtr texture = TAnimatedTexture::Get("fx/walker", true);
    ASSERT_TRUE(texture);
    texture->SetFrame(3);
    BeginFrame(0xFF000000);
    ASSERT_TRUE(renderer->Begin2d());
    texture->DrawSprite(20, 20, 1.0f, 1.0f, 0.0f, 0);
    renderer->End2d();
    renderer->EndDraw();
    const port::gfx::Image image = ReadBack();
    // The block covers screen (19, 18) to (34, 33), which takes sheet pixels (48, 2) to (63, 17).
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(At(image, 19 + x, 18 + y), Pattern(48 + x, 2 + y)) << x << "," << y;
    // Just beyond each edge the black background must remain, so a frame drawn too large would
    // show here.
    EXPECT_EQ(At(image, 18, 18), 0xFF000000u);
    EXPECT_EQ(At(image, 35, 18), 0xFF000000u);
    EXPECT_EQ(At(image, 19, 17), 0xFF000000u);
    EXPECT_EQ(At(image, 19, 34), 0xFF000000u);
}

} // namespace
} // namespace ZB50
