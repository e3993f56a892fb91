/*
 * Checks how a surface texture obtains and drives its storage, and that PVR files are refused. A
 * creator function installed globally decides which storage class a new texture gets; the counting
 * class records the calls that the texture passes on. The creator must be removed again, or later
 * textures would receive the counting storage too.
 */
#include "engine/graphics/dxtexturedata.h"
#include "engine/graphics/texture.h"
#include "engine/graphics/texturedata.h"
#include "tests/support/testtextures.h"

#include <gtest/gtest.h>

using namespace ZB50;

namespace {

// Storage that only counts what the texture asks of it.
class CountingData : public TTextureData {
public:
    bool Create(int w, int h, bool clear) override {
        width = allocatedWidth = w;
        height = allocatedHeight = h;
        ++creates;
        cleared = clear;
        return true;
    }
    void ReleaseDeviceObjects() override { ++releases; }
    void Restore() override { ++restores; }
    // Static because the texture creates and owns the storage object itself. The counts therefore
    // survive from one object to the next, and a test has to zero them first.
    static inline int creates = 0, releases = 0, restores = 0;
    static inline bool cleared = false;
};

std::unique_ptr<TTextureData> MakeCounting() {
    return std::make_unique<CountingData>();
}

} // namespace

TEST(TextureDataTest, SurfaceTexturesTakeTheInstalledStorage) {
    CountingData::creates = CountingData::releases = CountingData::restores = 0;
    CountingData::cleared = false;
    SetTextureDataCreator(&MakeCounting);
    auto t = TSurfaceTexture::CreateBlank(5, 6, false, kBlankKeepSurface, true, true);
    // Removed right after use: the existing texture keeps its counting storage, while the blank
    // made at the end gets the default one.
    SetTextureDataCreator(nullptr);
    ASSERT_TRUE(t);
    EXPECT_NE(dynamic_cast<CountingData*>(t->GetData()), nullptr);
    EXPECT_EQ(CountingData::creates, 1);
    EXPECT_TRUE(CountingData::cleared);
    EXPECT_TRUE(t->GetData()->flags & kTexKeepSurface);
    EXPECT_TRUE(t->GetData()->flags2 & kTexBlank);
    t->OnDeviceLost();
    t->OnDeviceRestore();
    EXPECT_EQ(CountingData::releases, 1);
    EXPECT_EQ(CountingData::restores, 1);
    // A blank has no file to reload: it stays loaded.
    EXPECT_EQ(t->GetLoadState(), kAssetLoaded);

    auto plain = TSurfaceTexture::CreateBlank(2, 2, false, kBlankPlain, true, false);
    ASSERT_TRUE(plain);
    EXPECT_NE(dynamic_cast<TDxTextureData*>(plain->GetData()), nullptr);
}

TEST(TextureDataTest, PvrFilesAreRefusedWithALogLine) {
    // Has to exist before the call so that it catches the line.
    ZB50::testing::LogCapture log;
    TTextureData data;
    EXPECT_FALSE(data.LoadPvr("a.pvr", "b.pvr"));
    EXPECT_TRUE(log.Contains(
        "PVR textures can not be loaded on devices other than iPhone. Color = a.pvr\tAlpha = b.pvr"))
        << log.Text();
}
