/*
 * Writes small image files, loads them as textures through names of the form "file?options", and
 * checks the alpha, size, load state and log lines that come back. Names resolve to a file, the
 * file and its optional mask are decoded under shared limits, and the asset manager files the
 * texture under its full name, options included. Three things carry over inside a test: the
 * textures the manager holds, the growing log text, and pictures decoded ahead but not yet taken.
 * The order of removals, rewrites and log checks therefore matters.
 */
#include "engine/graphics/imagefile.h"
#include "engine/platform/settings.h"
#include "tests/support/texturefixture.h"

#include <gtest/gtest.h>

using namespace ZB50;
using namespace ZB50::testing;

namespace {

class ImageFileTest : public TextureFiles<RecordingRendererTest> {
protected:
    // A load that fails gives a null pointer, so tests assert the result before reading through
    // it. TTexture::Get differs: for a broken file it can still hand out a texture, as the
    // junk.jpg case shows.
    std::shared_ptr<TSurfaceTexture> LoadNow(const char* name) {
        return TSurfaceTexture::GetOrLoad(name, true);
    }
    // Pixels are 0xAARRGGBB, so the top byte is the alpha: 0x40123456 gives 0x40.
    static std::uint8_t Alpha(std::uint32_t p) { return std::uint8_t(p >> 24); }
};

// Alpha 0x40 everywhere; the mask's red channel is x * 10.
std::uint32_t HalfTransparent(int x, int y) {
    // Swaps only the alpha byte of the pattern. 0x40 is neither 0 nor 0xFF, so a check can tell
    // the file's own alpha from one that was forced opaque.
    return (Pattern(x, y) & 0x00FFFFFFu) | 0x40000000u;
}
// Column 5 gives 0xFF320000, a red of 50. Columns past 25 would not fit in the red byte: 26 * 10 =
// 260 would leave a red of 4, so masks made with this are read only at small x.
std::uint32_t MaskRed(int x, int) {
    return 0xFF000000u | (std::uint32_t(x * 10) << 16);
}

} // namespace

TEST_F(ImageFileTest, ResolveTriesTheExtensionsInOrder) {
    WritePng("pic.png", 2, 2, false);
    WriteJpeg("pic.jpg", 2, 2);
    WritePng("only.png", 2, 2, false);
    // The file exists, so the empty answer for "pic.bmp" below does not come from a missing file.
    WriteFile("pic.bmp", {1, 2, 3});
    WriteJpeg2000("deep.jp2", 2, 2);
    // With both pic.jpg and pic.png present, the bare name must give the JPEG, while a name with
    // its extension keeps it. Options after the question mark pass through unchanged.
    const struct {
        const char* name;
        const char* want;
    } cases[] = {
        {"pic", "pic.jpg"},
        {"pic?alpha", "pic.jpg?alpha"},
        {"pic.png?mipmap", "pic.png?mipmap"},
        {"only", "only.png"},
        {"deep", "deep.jp2"},
        {"pic.bmp", ""},
        {"missing", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(ResolveImageFile(c.name).c_str(), c.want) << c.name;
}

TEST_F(ImageFileTest, AlphaOptionsAndTheFilesOwnAlpha) {
    WritePng("rgba.png", 4, 4, true, HalfTransparent);
    WritePng("rgb.png", 4, 4, false);
    WriteJpeg("photo.jpg", 4, 4);

    auto fromFile = LoadNow("rgba.png");
    ASSERT_TRUE(fromFile);
    EXPECT_TRUE(fromFile->HasAlpha());
    EXPECT_EQ(Alpha(TexturePixel(*fromFile, 1, 1)), 0x40);
    auto opaqueFile = LoadNow("rgb.png");
    ASSERT_TRUE(opaqueFile);
    EXPECT_FALSE(opaqueFile->HasAlpha());

    auto noAlpha = LoadNow("rgba.png?noalpha");
    ASSERT_TRUE(noAlpha);
    EXPECT_FALSE(noAlpha->HasAlpha());
    // The pixels themselves must turn opaque, not just the HasAlpha answer: the file stores 0x40
    // here.
    EXPECT_EQ(Alpha(TexturePixel(*noAlpha, 1, 1)), 0xFF);

    auto jpegAlpha = LoadNow("photo.jpg?alpha");
    ASSERT_TRUE(jpegAlpha);
    EXPECT_TRUE(jpegAlpha->HasAlpha());
    // A JPEG stores no alpha, so asking for it gives a channel that is fully opaque.
    EXPECT_EQ(Alpha(TexturePixel(*jpegAlpha, 2, 2)), 0xFF);
    EXPECT_STREQ(jpegAlpha->GetName().c_str(), "photo.jpg?alpha");
}

TEST_F(ImageFileTest, JpegSideMaskGivesAlphaFromItsRedChannel) {
    WriteJpeg("pic.jpg", 6, 2);
    // No option asks for this mask; it is picked up because its name is the image's with ".mask"
    // before the extension. PNG keeps the red values exact, so the alphas below can be compared
    // for equality.
    WritePng("pic.mask.png", 6, 2, false, MaskRed);
    auto t = LoadNow("pic.jpg");
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->HasAlpha());
    EXPECT_EQ(Alpha(TexturePixel(*t, 0, 0)), 0);
    EXPECT_EQ(Alpha(TexturePixel(*t, 5, 1)), 50);

    // The option also overrules the side mask, which would have given 50 at this pixel.
    auto opaque = LoadNow("pic.jpg?noalpha");
    ASSERT_TRUE(opaque);
    EXPECT_FALSE(opaque->HasAlpha());
    EXPECT_EQ(Alpha(TexturePixel(*opaque, 5, 1)), 0xFF);
}

TEST_F(ImageFileTest, MaskOptionNamesTheMaskAndKeepsTheOtherOptions) {
    WriteJpeg("pic.jpg", 4, 4);
    WritePng("m.png", 4, 4, false, MaskRed);
    // The mask option stands first, so mipmap is lost if the mask's name is not ended at the
    // comma.
    auto t = LoadNow("pic.jpg?mask=m.png,mipmap");
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->HasAlpha());
    EXPECT_EQ(Alpha(TexturePixel(*t, 3, 0)), 30);
    EXPECT_TRUE(t->GetData()->flags & kTexMipmap);

    // A mask given with the getter.
    auto viaGet = TTexture::Get("pic.jpg", "m.png");
    ASSERT_TRUE(viaGet);
    // The getter's mask becomes part of the texture's name, so both ways of asking lead to the
    // same entry in the manager.
    EXPECT_EQ(manager->Find("pic.jpg?mask=m.png"), viaGet);
    EXPECT_EQ(Alpha(TexturePixel(*viaGet, 2, 0)), 20);

    // A mask that was asked for and is missing fails the whole texture; the image is not shown
    // without it.
    EXPECT_FALSE(LoadNow("pic.jpg?mask=absent.png"));
    EXPECT_FALSE(TTexture::Get("pic.jpg", "absent.png"));
}

TEST_F(ImageFileTest, UnequalMaskMergesTheOverlapAndLogs) {
    WritePng("img.png", 30, 20, true, HalfTransparent);
    WritePng("mask.png", 20, 30, false, MaskRed);
    auto t = TSurfaceTexture::GetWithMask("img.png", "mask.png", true);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->GetWidth(), 30);
    // The sizes overlap in 20x20 pixels. (19, 19) is the last one inside and takes 19 * 10 = 190
    // from the mask; (25, 5) lies past the mask's 20 columns and keeps the image's 0x40.
    EXPECT_EQ(Alpha(TexturePixel(*t, 19, 19)), 190);
    EXPECT_EQ(Alpha(TexturePixel(*t, 25, 5)), 0x40);
    EXPECT_NE(LogText().find("ERROR: Attempting to merge two textures that don't have identical dimensions! "
                             "[img.png][mask.png]"),
              std::string::npos)
        << LogText();
}

TEST_F(ImageFileTest, AnImageAndItsMaskShareOneMemoryLimit) {
    // A 2048x2048 image (16 MB of pixels, from a cut-short JPEG) and a mask
    // header of 4096x6500 (119 MB with the reader's own), each within the
    // limit alone: the mask gets only what the image leaves. Slow, so the
    // side limit leaves the mask to its memory.
    WriteFile("big.jpg", test::JpegHeaderClaiming(2048, 2048, false));
    test::PngFixture f;
    // A valid 1x1 picture whose size is then rewritten in the header, so a tiny file claims a huge
    // image.
    f.width = f.height = 1;
    f.rows = {1, 2, 3};
    WriteFile("tall.png", test::WithPngSize(test::MakePng(f), 4096, 6500));
    WritePng("small.png", 4, 4, false, MaskRed);
    EXPECT_FALSE(LoadNow("big.jpg?slow,mask=tall.png"));
    // The image's 2048 * 2048 * 4 bytes are 16 MB, which leaves 112 of the 128 MB. The mask's
    // pixels alone, 4096 * 6500 * 4 bytes, are 101.6 MB and would fit; the reader's own memory
    // takes it over.
    EXPECT_NE(LogText().find("Could not load PNG image 'tall.png': 4096x6500 needs 118.6 MB, above the limit "
                             "of 112.0 MB"),
              std::string::npos)
        << LogText();
    EXPECT_NE(LogText().find("the mask tall.png of big.jpg did not load (112.0 MB of the image's 128.0 MB "
                             "limit left for it)"),
              std::string::npos)
        << LogText();

    // No slow option is needed here, as 2048 is exactly the side limit. This also shows that the
    // cut-short JPEG loads, so the failure above was the mask's.
    auto withSmallMask = LoadNow("big.jpg?mask=small.png");
    ASSERT_TRUE(withSmallMask);
    EXPECT_EQ(withSmallMask->GetWidth(), 2048);
    EXPECT_EQ(Alpha(TexturePixel(*withSmallMask, 3, 0)), 30);
}

TEST_F(ImageFileTest, OversizedImagesFailUnlessAutoSlow) {
    WritePng("wide.png", kMaxTextureSize + 1, 16, false);
    WriteJpeg("wide.jpg", kMaxTextureSize + 1, 16);
    for (const std::string name : {"wide.png", "wide.jpg"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(LoadNow(name.c_str()));
        auto slow = LoadNow((name + "?slow").c_str());
        ASSERT_TRUE(slow);
        EXPECT_TRUE(slow->IsSlow());
        // Clears whatever the failed load left under the plain name, so the loads with the setting
        // on start afresh under that same name.
        manager->Remove(name.c_str());
    }
    // Each reader refuses it from its header.
    for (const char* line : {"Could not load JPEG image 'wide.jpg': 2049x16 is above the side limit of 2048",
                             "Could not load PNG image 'wide.png': 2049x16 is above the side limit of 2048"})
        EXPECT_NE(LogText().find(line), std::string::npos) << LogText();

    SetSetting("autoslow", "1");
    auto automatic = LoadNow("wide.png");
    ASSERT_TRUE(automatic);
    EXPECT_TRUE(automatic->IsSlow());
    EXPECT_EQ(automatic->GetWidth(), kMaxTextureSize + 1);
    auto automaticJpeg = LoadNow("wide.jpg");
    ASSERT_TRUE(automaticJpeg);
    EXPECT_TRUE(automaticJpeg->IsSlow());
    // Slow textures never draw.
    ASSERT_TRUE(renderer->BeginDraw());
    ASSERT_TRUE(renderer->Begin2d());
    // Forgets the calls made while drawing was being set up. The count is read after End2d, so a
    // sprite held back until the end of the 2D block would be counted too.
    device->ClearCalls();
    automatic->DrawSprite(10, 10, 1, 1, 0, 0);
    renderer->End2d();
    EXPECT_EQ(Draws(), 0u);
    renderer->EndDraw();
}

// An oversized JPEG is refused from its header, decoded ahead or not: none of
// the hundreds of empty scans behind it is walked. Slow, it is read and its
// scans priced as any other's.
TEST_F(ImageFileTest, OversizedJpegsAreRefusedBeforeTheirScans) {
    WriteFile("huge.jpg", test::JpegWithEmptyScans(test::JpegHeaderClaiming(2896, 2896, true), 400));
    DecodeImagesAhead({"huge"});
    DecodeImagesAhead({}); // waits for the decoding above
    EXPECT_FALSE(LoadNow("huge"));
    EXPECT_NE(
        LogText().find("Could not load JPEG image 'huge.jpg': 2896x2896 is above the side limit of 2048"),
        std::string::npos)
        << LogText();
    // Must come before the slow load below, which writes this very message into the same log.
    EXPECT_EQ(LogText().find("bogus progression"), std::string::npos) << LogText();

    EXPECT_FALSE(LoadNow("huge?slow"));
    // The empty scans code the DC again: refused at the first of them.
    EXPECT_NE(LogText().find("Could not load JPEG image 'huge.jpg': a bogus progression at scan 2"),
              std::string::npos)
        << LogText();
}

// An oversized PNG, an image's or a mask's, is refused from its header,
// decoded ahead or not: a few kilobytes of zeros never become 48 MB.
TEST_F(ImageFileTest, OversizedPngsAreRefusedFromTheirHeaders) {
    test::PngFixture f;
    f.width = 4096;
    f.height = 3072;
    f.rows.assign(size_t(f.width) * f.height * 3, 0);
    WriteFile("huge.png", test::MakePng(f));
    WriteFile("wide.png", test::MakePng(f));
    // An ordinary image, so in the second case only the mask can be the cause of the failure.
    WritePng("small.png", 8, 8, false);
    struct Case {
        const char* name;
        const char* line;
    } cases[] = {
        {"huge", "Could not load PNG image 'huge.png': 4096x3072 is above the side limit of 2048"},
        {"small.png?mask=wide.png",
         "Could not load PNG image 'wide.png': 4096x3072 is above the side limit of 2048"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeImagesAhead({c.name});
        DecodeImagesAhead({});
        EXPECT_FALSE(LoadNow(c.name));
        EXPECT_NE(LogText().find(c.line), std::string::npos) << LogText();
    }
    // The same file loads once the side limit is lifted, so its data is sound and the refusal was
    // for its size alone.
    EXPECT_TRUE(LoadNow("huge?slow"));
}

TEST_F(ImageFileTest, NoQueueWaitsForItsFirstUse) {
    WritePng("lazy.png", 5, 3, false);
    auto t = TTexture::Get("lazy.png?noqueue");
    ASSERT_TRUE(t);
    // Has to be checked before GetHeight, because asking for the size is what makes the texture
    // load, on the spot.
    EXPECT_EQ(t->GetLoadState(), kAssetNotLoaded);
    EXPECT_EQ(t->GetHeight(), 3);
    EXPECT_EQ(t->GetLoadState(), kAssetLoaded);
    EXPECT_EQ(TTexture::Get("lazy.png?noqueue"), t);
}

// Decoded while the display opens, a picture goes to the next load of its
// file, whatever options or extension the load's name gives; once: a later
// load, or one after the pictures were dropped, reads the file again.
TEST_F(ImageFileTest, PicturesDecodedAheadGoToTheNextLoadOfTheirFileOnce) {
    WritePng("ahead.png", 6, 4, true, HalfTransparent);
    WriteJpeg("photo.jpg", 4, 4);
    WritePng("dropped.png", 3, 3, true, HalfTransparent);
    WriteText("cut.png", "not a png yet");
    DecodeImagesAhead({"ahead", "photo.jpg", "dropped.png", "missing.png", "cut.png"});
    DecodeImagesAhead({}); // waits for the decoding above
    // Changed after their decoding: the first loads show what was decoded.
    WritePng("ahead.png", 6, 4, false);
    WriteJpeg("photo.jpg", 8, 2);
    WritePng("dropped.png", 3, 3, false);

    // Decoded ahead as "ahead" and loaded with an extension and an option: the two meet by the
    // file they resolve to. Alpha shows which version arrived, since the rewritten file is opaque.
    auto first = LoadNow("ahead.png?mipmap");
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->HasAlpha());
    EXPECT_EQ(Alpha(TexturePixel(*first, 1, 1)), 0x40);
    EXPECT_EQ(TexturePixel(*first, 5, 3) & 0x00FFFFFFu, Pattern(5, 3) & 0x00FFFFFFu);
    auto jpeg = LoadNow("photo");
    ASSERT_TRUE(jpeg);
    // The decoded picture was 4 wide; the file now on disk is 8 wide.
    EXPECT_EQ(jpeg->GetWidth(), 4);

    manager->Remove("ahead.png?mipmap");
    auto again = LoadNow("ahead.png");
    ASSERT_TRUE(again);
    // The first texture is still held here, so its address cannot be reused and the comparison
    // really shows a new object.
    EXPECT_NE(again, first);
    EXPECT_FALSE(again->HasAlpha());

    DropImagesDecodedAhead();
    auto dropped = LoadNow("dropped.png");
    ASSERT_TRUE(dropped);
    EXPECT_FALSE(dropped->HasAlpha());

    // What was not there or failed to decode ahead loads as its load finds it.
    EXPECT_FALSE(LoadNow("missing.png"));
    WritePng("cut.png", 2, 2, false);
    auto mended = LoadNow("cut.png");
    ASSERT_TRUE(mended);
    EXPECT_EQ(mended->GetWidth(), 2);
}

TEST_F(ImageFileTest, DamagedAndUnknownFilesFailCleanly) {
    WritePng("good.png", 8, 8, false);
    const std::string good = vfstest::ReadBytes(root / "assets" / "good.png");
    // Half of the bytes still begin with the PNG signature, so the file is recognised as a PNG and
    // fails later, in its data.
    WriteText("cut.png", good.substr(0, good.size() / 2));
    WriteText("junk.jpg", "not a jpeg at all");
    // The length is given because the text starts with zero bytes; without it the string would be
    // empty.
    WriteText("fake.jp2", std::string("\0\0\0\x0cjP  \r\n\x87\n", 12));
    WriteText("tex.pvr", "PVR!");
    for (const char* name : {"cut.png", "junk.jpg", "fake.jp2", "tex.pvr", "nothing.png"})
        EXPECT_FALSE(LoadNow(name)) << name;
    EXPECT_NE(LogText().find("PVR textures can not be loaded on devices other than iPhone."),
              std::string::npos);
    // A failed texture got without waiting stays a failed texture, drawing nothing.
    auto failed = TTexture::Get("junk.jpg");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->GetWidth(), 0);
}

TEST_F(ImageFileTest, SaveWritesJpegAndPngOnly) {
    auto t = TSurfaceTexture::CreateBlank(6, 4, true, kBlankPlain, false, true);
    ASSERT_TRUE(t);
    std::uint32_t* p = nullptr;
    int pitch = 0;
    ASSERT_TRUE(t->Lock(p, pitch, kLockWriteAll));
    // The pitch counts pixels, not bytes, as it indexes a pointer to 32-bit values. The
    // half-transparent alpha lets the PNG comparison below notice a lost alpha channel.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            p[y * pitch + x] = (Pattern(x * 20, y * 30) & 0x00FFFFFF) | 0x80000000u;
    t->Unlock();

    EXPECT_FALSE(t->Save("shot.bmp", 1.0f));
    EXPECT_NE(LogText().find("TSurfaceTexture::Save only supports .jpg and .png files"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(root / "shot.bmp"));
    EXPECT_FALSE(std::filesystem::exists(root / "assets" / "shot.bmp"));

    const auto user = root / "user";
    std::filesystem::create_directories(user);
    // The "user:" names below need this folder to exist and be set first.
    SetPlatformPaths(user.c_str(), user.c_str(), user.c_str());
    // The PNG must come back pixel for pixel even at quality 0, while the JPEG below is lossy and
    // only its width is compared.
    ASSERT_TRUE(t->Save("user:shot.png", 0.0f)) << LogText();
    auto png = LoadNow("user:shot.png");
    ASSERT_TRUE(png);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(TexturePixel(*png, x, y), TexturePixel(*t, x, y)) << x << "," << y;

    ASSERT_TRUE(t->Save("user:shot.jpg", 0.9f));
    auto jpeg = LoadNow("user:shot.jpg");
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->GetWidth(), 6);
    EXPECT_FALSE(t->Save("::no/such/folder/x.png", 1.0f));
    EXPECT_FALSE(t->Save("::no/such/folder/x.jpg", 1.0f));
}

TEST_F(ImageFileTest, TheAssetManagerMakesTexturesForImageFiles) {
    WritePng("tile.png", 3, 3, false);
    // Nothing can make a texture before the creators are registered, so this fails although the
    // file exists. The second try under the same name shows that the failure does not stick.
    EXPECT_FALSE(manager->LoadAsset("tile", true, true));
    RegisterTextureCreators(*manager);
    TAssetPtr asset = manager->LoadAsset("tile", true, true);
    ASSERT_TRUE(asset);
    // A plain pointer into the object that asset owns, valid while asset is held.
    auto* texture = KindCast<TSurfaceTexture>(asset.get());
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->GetWidth(), 3);
    EXPECT_EQ(asset->GetLoadState(), kAssetLoaded);
    EXPECT_EQ(TTexture::Get("tile"), asset);
}
