/*
 * Builds texture atlases from small generated images and checks page sizes, placement, rotation,
 * duplicates, failures and cancellation. Sources go into an atlas, the build packs them onto
 * pages, and a lookup by the source's name then yields a proxy that points at a rectangle on a
 * page. AtlasTest covers the bookkeeping with a recording renderer, while GlAtlasTest draws the
 * proxies and compares the pixels read back. The fixture installs global creators in SetUp and
 * removes them in TearDown, so tests do not affect each other.
 */
#include "engine/graphics/animatedtexture.h"
#include "engine/graphics/dxtexturedata.h"
#include "engine/graphics/textureatlas.h"
#include "engine/platform/assetloader.h"
#include "engine/platform/loader.h"
#include "tests/support/texturefixture.h"
#include "engine/graphics/rendererimpl.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace ZB50;
using namespace ZB50::testing;

namespace {

// Processed by the loader after everything queued before it.
class LoaderMarker : public TAsset {
public:
    // A promise can be fulfilled only once, so each marker serves a single load request.
    bool Process() override {
        done.set_value();
        return true;
    }
    std::promise<void> done;
};

// A distinct opaque picture per image, so a proxy showing the wrong
// rectangle or orientation cannot match.
PixelFn ImagePattern(int index) {
    // The index is captured by value because the returned function outlives this call. Alpha is in
    // the top byte and the other three channels mix position and index. Image 3 at (1, 2) gives 37
    // + 33 = 70, 106 + 87 = 193 and 2 + 21 + 1 = 24, which is 0xFF46C118.
    return [index](int x, int y) {
        return 0xFF000000u | std::uint32_t((x * 37 + index * 11) & 0xFF) << 16 |
               std::uint32_t((y * 53 + index * 29) & 0xFF) << 8 |
               std::uint32_t((x * y + index * 7 + 1) & 0xFF);
    };
}

// Page storage that cannot be made: blank textures fail, image files load.
int gRefusedPages = 0;
class NoPageTextureData : public TDxTextureData {
public:
    bool Create(int width, int height, bool clear) override {
        // Atlas pages are blanks and have no file name, which tells them apart from source images.
        // Only the refused pages are counted, so the total equals the number of attempts to make a
        // page.
        if (fileName.IsEmpty()) {
            ++gRefusedPages;
            return false;
        }
        return TDxTextureData::Create(width, height, clear);
    }
};
std::unique_ptr<TTextureData> CreateNoPageTextureData() {
    return std::make_unique<NoPageTextureData>();
}

// Templated on the renderer fixture, so both renderers share the same setup and helpers. Inherited
// members need this-> or a qualified name here, because the base class depends on the template
// parameter.
template <class Base> class AtlasFixture : public TextureFiles<Base> {
protected:
    void SetUp() override {
        TextureFiles<Base>::SetUp();
        // A skip in the base SetUp returns only from that function, so this one has to stop by
        // itself before it uses the manager.
        if (this->IsSkipped()) return;
        RegisterTextureCreators(*this->manager);
        RegisterAnimatedTextureCreators(*this->manager);
        RegisterTextureAtlasBuilder();
    }
    void TearDown() override {
        // The creators are global, so they are reset here even when a test ended early on a failed
        // assertion, and before the base fixture is torn down.
        SetAtlasBuilder(nullptr);
        SetTextureDataCreator(nullptr);
        TextureFiles<Base>::TearDown();
    }

    // Waits until the loader has worked through everything queued so far.
    void DrainLoader() {
        auto marker = std::make_shared<LoaderMarker>();
        std::future<void> done = marker->done.get_future();
        marker->RequestLoad(false);
        // The time limit turns a stuck loader into a failure instead of a hang. A failed ASSERT
        // leaves only this helper, not the calling test.
        ASSERT_EQ(done.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    }

    // An empty name gives a new atlas on every call, so several builds in one test stay
    // independent. Callers read the results straight after the return and rely on Build(true)
    // having finished by then.
    TTextureAtlasPtr BuildNow(const std::vector<std::string>& sources) {
        TTextureAtlasPtr atlas = TTextureAtlas::Get("");
        for (const std::string& s : sources)
            atlas->AddSource(s.c_str());
        atlas->Build(true);
        return atlas;
    }

    static std::shared_ptr<TProxyTexture> Proxy(const char* name) {
        TTexturePtr t = TTexture::Get(name);
        // An image that was not placed may still load as an ordinary texture from its file. The
        // kind check turns that into an empty result, and it also makes the static cast below
        // valid.
        if (!t || !t->IsKindOf(TProxyTexture::GetClassId())) return {};
        return std::static_pointer_cast<TProxyTexture>(t);
    }
    bool LogHas(const std::string& text) const { return this->LogText().find(text) != std::string::npos; }
};

using AtlasTest = AtlasFixture<RecordingRendererTest>;

class GlAtlasTest : public AtlasFixture<GlRendererTest> {
protected:
    void LoseAndRestoreDevice() {
        // The renderer hears of the loss before the device is lost and of the reset only after
        // Reset has succeeded. Assets are restored last, when there is a working device to create
        // their storage on.
        impl->HandleDeviceEvent(kDeviceLost);
        device_->SimulateLoss();
        manager->PurgeExpired();
        ASSERT_EQ(device_->Reset({kW, kH}), port::gfx::result::kOk);
        impl->HandleDeviceEvent(kDeviceReset);
        impl->HandleDeviceEvent(kDeviceRestored);
        manager->RestoreAll();
    }
    // Draws the texture's top-left at (0, 0) and compares w x h pixels with
    // the picture; the pixels right of and below it stay background.
    void ExpectDrawsAs(TTexture& t, int w, int h, const PixelFn& pixel, const std::string& what) {
        BeginFrame(0xFF000000);
        ASSERT_TRUE(renderer->Begin2d());
        t.Draw(MakeDrawSpec(0, 0, 1, 1, kDrawOrigin));
        renderer->End2d();
        renderer->EndDraw();
        const port::gfx::Image image = ReadBack();
        // Every mismatch is counted, but only the first three are reported, so a completely wrong
        // picture does not flood the log.
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (At(image, x, y) != pixel(x, y) && wrong++ < 3)
                    ADD_FAILURE() << what << " at " << x << "," << y << ": " << std::hex << At(image, x, y)
                                  << " instead of " << pixel(x, y);
        // The patterns are opaque and the background is black, so a quad drawn one pixel too wide
        // or too high shows up here.
        EXPECT_EQ(At(image, w, 0), 0xFF000000u) << what;
        EXPECT_EQ(At(image, 0, h), 0xFF000000u) << what;
    }
};

struct Sized {
    std::string name;
    int w, h;
};

} // namespace

TEST_F(GlAtlasTest, AnAssetListAtlasBuildsOnTheLoaderAndItsProxiesDrawLikeTheSources) {
    constexpr int kImages = 50;
    std::vector<Sized> images;
    for (int i = 0; i < kImages; ++i) {
        // Multiplication and remainder are evaluated left to right before the addition: image 2 is
        // 4 + 14 % 11 = 7 wide and 4 + 10 % 9 = 5 high. Widths run from 4 to 14 and heights from 4
        // to 12, a mix of wide and tall shapes.
        Sized s{"atlas/img" + std::to_string(100 + i) + ".png", 4 + i * 7 % 11, 4 + i * 5 % 9};
        WritePng(s.name, s.w, s.h, false, ImagePattern(i));
        images.push_back(s);
    }
    WriteText("lists/atlas.lua", "list = { AsAtlas{ name = 'ui', 'atlas/' } }");

    TAssetLoader loader;
    ASSERT_TRUE(loader.LoadList("lists/atlas.lua", "list"));
    loader.Start();
    ASSERT_EQ(loader.GetAtlasCount(), 1u);
    auto atlas = std::static_pointer_cast<TTextureAtlas>(manager->Find("ui"));
    ASSERT_TRUE(atlas);

    // The main thread only watches: the progress a loading screen reads
    // never falls back and never passes 1.
    auto marker = std::make_shared<LoaderMarker>();
    std::future<void> done = marker->done.get_future();
    marker->RequestLoad(false);
    float last = 0.0f;
    // A zero timeout only polls, so progress is sampled while the loader thread is still building.
    // The marker was queued behind the atlas, so the loop ends only after the atlas has been
    // processed.
    while (done.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        const float p = atlas->GetProgress();
        EXPECT_GE(p, last);
        EXPECT_LE(p, 1.0f);
        last = p;
        std::this_thread::yield();
    }
    EXPECT_EQ(atlas->GetLoadState(), kAssetLoaded);
    EXPECT_FLOAT_EQ(atlas->GetProgress(), 1.0f);
    ASSERT_FALSE(atlas->GetData().pages.empty());
    // A finished build has dropped its source images and keeps one copy per page.
    EXPECT_EQ(atlas->GetData().pageCopies.size(), atlas->GetData().pages.size());
    EXPECT_TRUE(atlas->GetData().images.empty());

    bool anyTurned = false;
    for (int i = 0; i < kImages; ++i) {
        auto proxy = Proxy(images[size_t(i)].name.c_str());
        ASSERT_TRUE(proxy) << images[size_t(i)].name;
        // The proxy reports the size of the upright source even when its rectangle on the page is
        // turned.
        EXPECT_EQ(proxy->GetWidth(), images[size_t(i)].w);
        EXPECT_EQ(proxy->GetHeight(), images[size_t(i)].h);
        anyTurned |= proxy->IsRotated();
        ExpectDrawsAs(*proxy, images[size_t(i)].w, images[size_t(i)].h, ImagePattern(i),
                      images[size_t(i)].name);
    }
    EXPECT_TRUE(anyTurned) << "no image was turned: the rotated copy went untested";

    // The second pass draws every proxy again, so the pages must have regained their pixels and
    // not merely their storage.
    LoseAndRestoreDevice();
    for (int i = 0; i < kImages; ++i) {
        auto proxy = Proxy(images[size_t(i)].name.c_str());
        ASSERT_TRUE(proxy);
        ExpectDrawsAs(*proxy, images[size_t(i)].w, images[size_t(i)].h, ImagePattern(i),
                      images[size_t(i)].name + " after the device loss");
    }
}

TEST_F(GlAtlasTest, RepeatedAnimationFramesShareOnePlacedImage) {
    const PixelFn sheet = ImagePattern(3);
    WritePng("fx/dup.png", 40, 16, false, sheet);
    WriteText("fx/dup.xml", R"(<?xml version="1.0"?>
<sequence name="dup" source="dup.psd">
  <img name="dup.png" regx="0" regy="0" w="40" h="16"/>
  <framelist>
    <frame x="0" y="0" w="16" h="16"/>
    <frame x="16" y="2" w="24" h="9"/>
    <frame x="0" y="0" w="16" h="16"/>
  </framelist>
</sequence>
)");
    TTextureAtlasPtr atlas = BuildNow({"fx/dup.xml"});
    ASSERT_EQ(atlas->GetLoadState(), kAssetLoaded);
    EXPECT_TRUE(atlas->GetData().duplicates.empty());

    auto first = Proxy("fx/dup.xml[0]");
    auto second = Proxy("fx/dup.xml[1]");
    auto repeat = Proxy("fx/dup.xml[2]");
    ASSERT_TRUE(first && second && repeat);
    // Frames 0 and 2 name the same rectangle of the sheet. Each gets its own proxy, so there are
    // three in total, but both point at one place on the page.
    EXPECT_NE(first, repeat);
    EXPECT_EQ(first->GetSource(), repeat->GetSource());
    const TRect a = first->GetRect(), b = repeat->GetRect();
    EXPECT_TRUE(a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom);
    EXPECT_EQ(first->IsRotated(), repeat->IsRotated());
    EXPECT_EQ(atlas->GetData().proxies.size(), 3u);

    // The animation now draws its frames from the page.
    ASSERT_EQ(atlas->GetData().keptAnimations.size(), 1u);
    TAnimatedTexturePtr animation = atlas->GetData().keptAnimations[0];
    animation->SetFrame(2);
    EXPECT_EQ(animation->GetCurrentFrameTexture(), repeat);
    ExpectDrawsAs(*repeat, 16, 16, sheet, "frame 2");
    // Frame 1 starts at (16, 2) on the sheet, so the expected pixel is looked up with that offset.
    ExpectDrawsAs(
        *second, 24, 9, [&](int x, int y) { return sheet(16 + x, 2 + y); }, "frame 1");
}

TEST_F(AtlasTest, PageSizesFollowTheAreaAndGrowByTheTwelfthRootOfTwo) {
    struct Case {
        std::vector<Sized> images;
        int pageW, pageH;
    };
    const Case cases[] = {
        // 40000 pixels: W 200 -> 256, H 156 holds one row of two, then H
        // grows 165, 175, 185, 196, 208, the first to hold two rows.
        {{{"a.png", 100, 100}, {"b.png", 100, 100}, {"c.png", 100, 100}, {"d.png", 100, 100}}, 256, 208},
        // 200 pixels: W 20 -> 32, H 6 -> 32.
        {{{"small.png", 20, 10}}, 32, 32},
    };
    // Each case builds its own atlas. The starting height is the area divided by the page width,
    // 40000 / 256 = 156 and 200 / 32 = 6, and each growth step multiplies it by about 1.0595, so
    // 156 becomes 165.
    for (const Case& c : cases) {
        std::vector<std::string> names;
        for (const Sized& s : c.images) {
            WritePng(s.name, s.w, s.h, true);
            names.push_back(s.name);
        }
        TTextureAtlasPtr atlas = BuildNow(names);
        ASSERT_EQ(atlas->GetLoadState(), kAssetLoaded);
        ASSERT_EQ(atlas->GetData().pages.size(), 1u) << names[0];
        EXPECT_EQ(atlas->GetData().pages[0]->GetWidth(), c.pageW) << names[0];
        EXPECT_EQ(atlas->GetData().pages[0]->GetHeight(), c.pageH) << names[0];
        for (const std::string& n : names)
            EXPECT_TRUE(Proxy(n.c_str())) << n;
    }
}

TEST_F(AtlasTest, ANoRotateTextureIsNeverTurned) {
    // Alone on its 32 x 32 page a 10 x 30 image is placed turned unless it
    // forbids it.
    WritePng("tall.png", 10, 30, true);
    WritePng("upright.png", 10, 30, true);
    TTextureAtlasPtr turned = BuildNow({"tall.png"});
    TTextureAtlasPtr kept = BuildNow({"upright.png?norotate"});
    auto t = Proxy("tall.png");
    // The option is part of the name the proxy is stored under, so the lookup has to repeat it.
    auto u = Proxy("upright.png?norotate");
    ASSERT_TRUE(t && u);
    EXPECT_TRUE(t->IsRotated());
    EXPECT_FALSE(u->IsRotated());
    EXPECT_EQ(u->GetRect().right - u->GetRect().left, 10);
    EXPECT_EQ(u->GetRect().bottom - u->GetRect().top, 30);
    EXPECT_EQ(t->GetWidth(), 10);
    EXPECT_EQ(t->GetHeight(), 30);
    // The source pixels land turned counter-clockwise: the source's top
    // row becomes the page's left column, read from the bottom up.
    const TRect r = t->GetRect();
    auto* page = t->GetSource().get();
    // The four corners are enough to tell the turn from its opposite or a mirror image. Source
    // pixel (0, 0) lands at (left, top + 9) and source pixel (9, 29) at (left + 29, top).
    for (int j : {0, 9})
        for (int i : {0, 29})
            EXPECT_EQ(TexturePixel(*page, r.left + i, r.top + 9 - j), Pattern(j, i)) << j << "," << i;
}

TEST_F(AtlasTest, ASecondBuildDoesNothingAndLateSourcesAreRefused) {
    WritePng("one.png", 12, 12, true);
    WritePng("two.png", 8, 8, true);
    TTextureAtlasPtr atlas = BuildNow({"one.png"});
    ASSERT_EQ(atlas->GetLoadState(), kAssetLoaded);
    // Kept to compare identity later: a second build that made an equal but new page would still
    // fail the test.
    const auto page = atlas->GetData().pages.at(0);
    atlas->AddSource("two.png");
    atlas->Build(true);
    EXPECT_EQ(atlas->GetLoadState(), kAssetLoaded);
    ASSERT_EQ(atlas->GetData().pages.size(), 1u);
    EXPECT_EQ(atlas->GetData().pages[0], page);
    EXPECT_TRUE(atlas->GetData().textureQueue.empty());
    // The image exists on disk, so an empty result means that it was never placed, not that the
    // file was absent.
    EXPECT_FALSE(Proxy("two.png"));
    EXPECT_TRUE(LogHas("TTextureAtlas::AddSource: the build has started; two.png ignored"));
}

TEST_F(AtlasTest, AnImageNoPageCanHoldIsSkippedAndTheRestIsPlaced) {
    // Wider than the largest page either way up: without the skip every
    // pass would place nothing and make another empty page.
    WritePng("wide.png", GetMaxTextureSize() + 1, 2, true);
    WritePng("fits.png", 6, 5, true);
    TTextureAtlasPtr atlas = BuildNow({"fits.png", "wide.png"});
    EXPECT_EQ(atlas->GetLoadState(), kAssetLoaded);
    EXPECT_EQ(atlas->GetData().pages.size(), 1u);
    EXPECT_TRUE(Proxy("fits.png"));
    EXPECT_FALSE(Proxy("wide.png"));
    // The size in the message follows from a limit of 2048 plus the one pixel added above. The
    // name carries the options that the atlas appends when it loads a source.
    EXPECT_TRUE(LogHas("TTextureAtlasData::PackPage: skipped [wide.png?proxyload,slow] (2049x2)"));
    // A skipped image still counts as handled, otherwise progress would stop short of 1.
    EXPECT_FLOAT_EQ(atlas->GetProgress(), 1.0f);
}

TEST_F(AtlasTest, PageCreationGivesUpAfterBoundedAttempts) {
    WritePng("one.png", 12, 12, true);
    // The source image still loads through this storage because it has a file name, so the failure
    // comes from the page alone.
    SetTextureDataCreator(&CreateNoPageTextureData);
    gRefusedPages = 0;
    TTextureAtlasPtr atlas = BuildNow({"one.png"});
    EXPECT_EQ(atlas->GetLoadState(), kAssetFailed);
    EXPECT_EQ(gRefusedPages, kAtlasPageCreateAttempts);
    EXPECT_TRUE(atlas->GetData().pages.empty());
    EXPECT_TRUE(LogHas("Failed to create a 32x32 page after"));
    EXPECT_TRUE(LogHas("TTextureAtlasData::Process: Error! Aborting the build!"));
}

TEST_F(AtlasTest, TheBuildStopsWhenTheLoaderIsAskedTo) {
    WritePng("one.png", 12, 12, true);
    WritePng("two.png", 8, 8, true);
    TTextureAtlasPtr atlas = TTextureAtlas::Get("stopping");
    EXPECT_EQ(manager->Find("stopping"), atlas);
    atlas->AddSource("one.png");
    atlas->AddSource("two.png");
    atlas->AddSource("nothing.png");
    EXPECT_EQ(atlas->GetProgress(), 0.0f);
    // Lets earlier requests finish before the stop is asked for, since Process is then called
    // directly on this thread.
    DrainLoader();
    GetLoader()->RequestStop();
    EXPECT_FALSE(atlas->Process());
    EXPECT_TRUE(LogHas("TTextureAtlasData::BuildTextures: Aborting the build!"));
    EXPECT_TRUE(LogHas("TTextureAtlasData::Process: Error! Aborting the build!"));
    EXPECT_TRUE(atlas->GetData().pages.empty());
    EXPECT_FALSE(Proxy("two.png"));
}

TEST_F(AtlasTest, AnUnnamedAtlasIsCachedUnderItsAddressUntilItGoes) {
    TTextureAtlasPtr atlas = TTextureAtlas::Get("");
    const TString key = TString::Format(
        "atlas:%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(atlas.get())));
    EXPECT_EQ(manager->Find(key), atlas);
    // The first atlas is still alive here, so the second one must have a different address and
    // therefore a different key.
    EXPECT_NE(TTextureAtlas::Get(""), atlas);
    EXPECT_TRUE(atlas->IsKindOf(TAsset::TypeId()));
    EXPECT_STREQ(atlas->GetClassName(), "TTextureAtlas");
    atlas.reset();
    EXPECT_FALSE(manager->Find(key));
}
