/*
 * Checks how a surface texture gets its allocated size, memory pool and pixel format from the
 * device profile, and how 32-bit pixels are converted on the way to the device and back. Most
 * tests replace the renderer with one started on another profile, create a texture, write through
 * Upload, Lock or Fill, and then read the device's own words directly, so that a mistake in one
 * direction of the conversion cannot hide one in the other. The last two tests call the conversion
 * functions on plain memory, with no device at all.
 */
#include "engine/graphics/dxtexturedata.h"
#include "engine/graphics/rendererimpl.h"
#include "engine/graphics/texture.h"
#include "tests/support/rendererfixture.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <iterator>

using namespace ZB50;
using namespace ZB50::testing;
namespace gfx = port::gfx;

namespace {

class DxTextureDataTest : public RecordingRendererTest {
protected:
    // Pixel (x, y) of the device texture's level 0, in the device's own format.
    static std::uint32_t DeviceWord(TSurfaceTexture& t, int x, int y) {
        auto tex = t.GetDeviceTexture();
        gfx::LockedRect lr;
        // Several tests expect a word of zero, so a failed read returns a marker value that cannot
        // pass for one.
        if (!tex || gfx::Failed(tex->LockRect(0, lr, gfx::lock::kReadOnly))) return 0xDEADBEEF;
        gfx::SurfaceDesc desc;
        tex->GetLevelDesc(0, desc);
        const int bpp = gfx::FormatBytesPerPixel(desc.format);
        std::uint32_t v = 0;
        // Only as many bytes as one pixel has are copied into a zeroed word, so a 16-bit pixel
        // arrives in the low half. The pitch is in bytes, while x has to be multiplied by the
        // pixel size.
        std::memcpy(&v,
                    static_cast<std::uint8_t*>(lr.bits) + std::size_t(y) * lr.pitch + std::size_t(x) * bpp,
                    std::size_t(bpp));
        tex->UnlockRect(0);
        return v;
    }
    static gfx::SurfaceDesc Desc(TSurfaceTexture& t) {
        gfx::SurfaceDesc desc;
        // Without a device texture the description keeps its default values.
        if (auto tex = t.GetDeviceTexture()) tex->GetLevelDesc(0, desc);
        return desc;
    }
};

// A device profile with the size it should allocate for the 300 x 200 image used below.
struct SizeCase {
    const char* name;
    gfx::recording::Profile profile;
    int allocW, allocH;
};

} // namespace

TEST_F(DxTextureDataTest, ImageSizeBecomesTheDeviceSize) {
    const SizeCase cases[] = {
        {"any size", gfx::recording::Profile::Default(), 300, 200},
        {"powers of two", gfx::recording::Profile::Pow2Only(), 512, 256},
        {"square", gfx::recording::Profile::SquareOnly(), 512, 512},
    };
    for (const SizeCase& c : cases) {
        // The old renderer has to go before another can be started on a different profile.
        TRenderer::DestroyInstance();
        Start(c.profile);
        auto t = TSurfaceTexture::CreateBlank(300, 200, true, kBlankPlain, true, true);
        ASSERT_TRUE(t) << c.name;
        int w = 0, h = 0;
        t->GetTextureSize(w, h);
        EXPECT_EQ(w, c.allocW) << c.name;
        EXPECT_EQ(h, c.allocH) << c.name;
        EXPECT_EQ(Desc(*t).width, c.allocW) << c.name;
        EXPECT_EQ(Desc(*t).height, c.allocH) << c.name;
        // The texture still reports the image's own width; only the allocation grew.
        EXPECT_EQ(t->GetWidth(), 300);
        TTexCoordRect rect;
        const bool padded = t->GetTexCoordRect(rect);
        EXPECT_EQ(padded, c.allocW != 300 || c.allocH != 200) << c.name;
        if (padded) {
            // The scale maps 0..1 onto the part the image fills: 300 / 512 = 0.5859 across and 200
            // / 256 = 0.78125 down, or 200 / 512 = 0.390625 down on the square device.
            EXPECT_FLOAT_EQ(rect.uScale, 300.0f / float(c.allocW)) << c.name;
            EXPECT_FLOAT_EQ(rect.vScale, 200.0f / float(c.allocH)) << c.name;
            EXPECT_FLOAT_EQ(rect.uOffset, 0.0f);
        }
    }
}

TEST_F(DxTextureDataTest, SlowTexturesKeepTheirSizeInScratchMemory) {
    TRenderer::DestroyInstance();
    Start(gfx::recording::Profile::SquareOnly());
    // A plain 300 x 200 texture grows to 512 x 512 on this profile. A slow one keeps even a shape
    // as uneven as 3000 x 10, because it lives in scratch memory.
    auto t = TSurfaceTexture::CreateBlank(3000, 10, false, kBlankSlow, true, false);
    ASSERT_TRUE(t);
    EXPECT_EQ(Desc(*t).width, 3000);
    EXPECT_EQ(Desc(*t).height, 10);
    EXPECT_EQ(Desc(*t).pool, gfx::pool::kScratch);
    EXPECT_TRUE(t->IsSlow());
    auto target = TSurfaceTexture::CreateBlank(8, 8, true, kBlankRenderTarget, true, false);
    ASSERT_TRUE(target);
    EXPECT_EQ(Desc(*target).pool, gfx::pool::kDefault);
    EXPECT_TRUE(Desc(*target).usage & gfx::usage::kRenderTarget);
}

TEST_F(DxTextureDataTest, UploadWritesABorderRightAndBelowASmallerImage) {
    TRenderer::DestroyInstance();
    Start(gfx::recording::Profile::Pow2Only());
    auto t = TSurfaceTexture::CreateBlank(1, 1, true, kBlankPlain, true, false);
    ASSERT_TRUE(t);
    // One pixel is allocated as two here, which leaves room for a border on the right and below.
    ASSERT_EQ(Desc(*t).width, 2);
    const std::uint32_t fill[4] = {0x11111111, 0x11111111, 0x11111111, 0x11111111};
    // Filling all four pixels first makes it visible which of them the smaller upload touches: the
    // image pixel, its right and lower neighbours, but not the corner.
    ASSERT_TRUE(t->GetData()->Upload(2, 2, fill));
    const std::uint32_t pixel = 0xFF336699;
    ASSERT_TRUE(t->GetData()->Upload(1, 1, &pixel));
    EXPECT_EQ(DeviceWord(*t, 0, 0), pixel);
    EXPECT_EQ(DeviceWord(*t, 1, 0), pixel);
    EXPECT_EQ(DeviceWord(*t, 0, 1), pixel);
    EXPECT_EQ(DeviceWord(*t, 1, 1), 0x11111111u);
}

TEST_F(DxTextureDataTest, SixteenBitFormatsConvertBothWays) {
    TRenderer::DestroyInstance();
    Start(gfx::recording::Profile::SixteenBit());
    auto opaque = TSurfaceTexture::CreateBlank(2, 1, false, kBlankPlain, true, false);
    auto alpha = TSurfaceTexture::CreateBlank(2, 1, true, kBlankPlain, true, false);
    ASSERT_TRUE(opaque && alpha);
    EXPECT_EQ(Desc(*opaque).format, gfx::format::kR5G6B5);
    EXPECT_EQ(Desc(*alpha).format, gfx::format::kA1R5G5B5);

    // The pixels are ARGB. The first has alpha 80, red F8 and green 04; the second has alpha 7F,
    // red 08 and blue F8. The two alphas lie on either side of the one-bit threshold, and the
    // small colour values show where low bits are cut off.
    const std::uint32_t pixels[2] = {0x80F80400, 0x7F0800F8};
    ASSERT_TRUE(opaque->GetData()->Upload(2, 1, pixels));
    EXPECT_EQ(DeviceWord(*opaque, 0, 0), 0xF820u); // r 11111, g 000001, b 00000
    ASSERT_TRUE(alpha->GetData()->Upload(2, 1, pixels));
    // Alpha 80 sets the top bit and red F8 >> 3 = 31 fills bits 10 to 14. Green 04 >> 3 is 0, so
    // it vanishes.
    EXPECT_EQ(DeviceWord(*alpha, 0, 0), 0x8000u | 0x7C00u);
    // Alpha 7F leaves the top bit clear, red 08 >> 3 = 1 gives 0x0400, and blue F8 >> 3 = 31 gives
    // 0x001F.
    EXPECT_EQ(DeviceWord(*alpha, 1, 0), 0x0400u | 0x001Fu);

    std::uint32_t* p = nullptr;
    int pitch = 0;
    ASSERT_TRUE(opaque->Lock(p, pitch, kLockRead));
    // The pitch handed out by Lock counts 32-bit pixels, not bytes.
    EXPECT_EQ(pitch, 2);
    EXPECT_EQ(p[0], 0xFFF80400u); // no alpha: 255
    opaque->Unlock();
    ASSERT_TRUE(alpha->Lock(p, pitch, kLockRead));
    // A set alpha bit comes back as 80 and not FF, and five-bit red 31 comes back as F8: the bits
    // are shifted up without filling the low ones.
    EXPECT_EQ(p[0], 0x80F80000u);
    EXPECT_EQ(p[1], 0x000800F8u);
    alpha->Unlock();
}

TEST_F(DxTextureDataTest, ReadOnlyLocksUploadNothingWritingLocksUploadTheBuffer) {
    TRenderer::DestroyInstance();
    Start(gfx::recording::Profile::SixteenBit());
    auto t = TSurfaceTexture::CreateBlank(4, 4, false, kBlankPlain, true, false);
    ASSERT_TRUE(t);
    std::uint32_t* p = nullptr;
    int pitch = 0;
    device->ClearCalls();
    ASSERT_TRUE(t->Lock(p, pitch, kLockRead));
    // This changes only the buffer that Lock handed out. After a read lock the change is thrown
    // away.
    p[0] = 0xFFFFFFFF;
    t->Unlock();
    // The count has to be checked before DeviceWord, which locks the texture itself.
    EXPECT_EQ(device->Count("LockRect"), 1u);
    EXPECT_EQ(DeviceWord(*t, 0, 0), 0u);

    device->ClearCalls();
    ASSERT_TRUE(t->Lock(p, pitch, kLockWriteAll));
    for (int i = 0; i < 16; ++i)
        p[i] = 0xFFFFFFFF;
    t->Unlock();
    // One device lock more than for reading: the buffer is carried back to the device.
    EXPECT_EQ(device->Count("LockRect"), 2u);
    EXPECT_EQ(DeviceWord(*t, 3, 3), 0xFFFFu);
}

TEST_F(DxTextureDataTest, ClearZeroesOnlyTheImageArea) {
    TRenderer::DestroyInstance();
    Start(gfx::recording::Profile::Pow2Only());
    auto t = TSurfaceTexture::CreateBlank(300, 200, true, kBlankPlain, true, false);
    ASSERT_TRUE(t);
    {
        auto tex = t->GetDeviceTexture();
        gfx::LockedRect lr;
        ASSERT_EQ(tex->LockRect(0, lr, 0), gfx::result::kOk);
        // The whole 512 x 256 allocation is set to FF, padding included, so that the edge of the
        // cleared area can be seen. It goes row by row because the pitch may be larger than 512 *
        // 4 bytes.
        for (int y = 0; y < 256; ++y)
            std::memset(static_cast<std::uint8_t*>(lr.bits) + std::size_t(y) * lr.pitch, 0xFF, 512 * 4);
        tex->UnlockRect(0);
    }
    t->Fill();
    EXPECT_EQ(DeviceWord(*t, 0, 0), 0u);
    // (299, 199) is the last pixel of the image; column 300 and row 200 are the first of the
    // padding and must keep their FF bytes.
    EXPECT_EQ(DeviceWord(*t, 299, 199), 0u);
    EXPECT_EQ(DeviceWord(*t, 300, 0), 0xFFFFFFFFu);
    EXPECT_EQ(DeviceWord(*t, 0, 200), 0xFFFFFFFFu);
}

TEST_F(DxTextureDataTest, FailedCreationIsLoggedAndLeavesNoTexture) {
    LogCapture log;
    device->Refuse("CreateTexture", gfx::result::kOutOfVideoMemory, 1);
    EXPECT_FALSE(TSurfaceTexture::CreateBlank(16, 16, true, kBlankPlain, true, true));
    EXPECT_TRUE(log.Contains("DX Error: ")) << log.Text();
    // Sizes no device makes are refused before any arithmetic on them.
    EXPECT_FALSE(TSurfaceTexture::CreateBlank(1 << 20, 1 << 20, true, kBlankSlow, true, false));
    EXPECT_FALSE(TSurfaceTexture::CreateBlank(0, 16, true, kBlankPlain, true, false));
}

TEST_F(DxTextureDataTest, TextureMemoryFollowsLiveTextures) {
    // Adding zero changes nothing and returns the running total. The test compares with this
    // starting value, so textures that are already alive do not matter.
    const std::int32_t before = impl->AddTextureMemory(0);
    auto t = TSurfaceTexture::CreateBlank(64, 32, true, kBlankPlain, true, false);
    ASSERT_TRUE(t);
    // 64 * 32 pixels of four bytes are 8192 bytes, and releasing the last reference gives them
    // back.
    EXPECT_EQ(impl->AddTextureMemory(0), before + 64 * 32 * 4);
    t.reset();
    EXPECT_EQ(impl->AddTextureMemory(0), before);
}

TEST(DxTextureDataConversion, UnknownFormatsAreRefused) {
    LogCapture log;
    std::uint32_t out = 0;
    const std::uint16_t word = 0;
    EXPECT_FALSE(ExtractSurface(gfx::format::kA8R3G3B2, true, 1, 1, &word, 2, &out, 1));
    EXPECT_TRUE(log.Contains("ExtractSurface Encountered unknown format: 29")) << log.Text();
    const std::uint32_t pixel = 0xFFFFFFFF;
    EXPECT_FALSE(ConvertToDeviceFormat(gfx::format::kA8R3G3B2, true, 1, 1, &pixel, 1, 1, &out, 4));
    // Ten-bit fields are filled to their width.
    ASSERT_TRUE(ConvertToDeviceFormat(gfx::format::kA2R10G10B10, true, 1, 1, &pixel, 1, 1, &out, 4));
    EXPECT_EQ(out, 0xFFFFFFFFu);
    const std::uint32_t bgr = 0xFF0000FF; // blue only
    ASSERT_TRUE(ConvertToDeviceFormat(gfx::format::kR8G8B8, true, 1, 1, &bgr, 1, 1, &out, 4));
    // A 24-bit texel has three bytes, so the top byte of the word is not part of it and is masked
    // off.
    EXPECT_EQ(out & 0xFFFFFFu, 0x0000FFu);
}

TEST(DxTextureDataConversion, ThirtyTwoBitOrdersKeepOrFillAlphaAndWriteTheBorder) {
    // A 2x1 image into a 3x2 level: the right column and the bottom row
    // repeat the image's last texels.
    struct Case {
        std::uint32_t format;
        bool alpha;
        std::uint32_t first, second;
    };
    // The top byte depends on both the format and the flag: A8 formats keep it with alpha and get
    // FF without, while X8 formats get 00 either way. The B8G8R8 orders swap red and blue, so
    // 112233 becomes 332211.
    const std::uint32_t pixels[2] = {0x80112233, 0x00A0B0C0};
    const Case cases[] = {
        {gfx::format::kA8R8G8B8, true, 0x80112233, 0x00A0B0C0},
        {gfx::format::kA8R8G8B8, false, 0xFF112233, 0xFFA0B0C0},
        {gfx::format::kX8R8G8B8, true, 0x00112233, 0x00A0B0C0},
        {gfx::format::kX8R8G8B8, false, 0x00112233, 0x00A0B0C0},
        {gfx::format::kA8B8G8R8, true, 0x80332211, 0x00C0B0A0},
        {gfx::format::kA8B8G8R8, false, 0xFF332211, 0xFFC0B0A0},
        {gfx::format::kX8B8G8R8, true, 0x00332211, 0x00C0B0A0},
        {gfx::format::kX8B8G8R8, false, 0x00332211, 0x00C0B0A0},
    };
    for (const Case& c : cases) {
        std::uint32_t level[6];
        // The marker shows which texels were left alone.
        std::fill(std::begin(level), std::end(level), 0xDEADBEEFu);
        ASSERT_TRUE(ConvertToDeviceFormat(c.format, c.alpha, 2, 1, pixels, 3, 2, level, 12));
        // The top row is the image's two texels and the second one again as the border. The bottom
        // row repeats the two, and the corner where both borders would meet keeps the marker. A
        // row of three texels explains the pitch of 12 bytes.
        const std::uint32_t expected[6] = {c.first, c.second, c.second, c.first, c.second, 0xDEADBEEFu};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(level[i], expected[i])
                << "format " << c.format << " alpha " << c.alpha << " texel " << i;
    }
}
