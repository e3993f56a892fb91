#include "engine/platform/asset.h"
#include "tests/engine/platform/assettestutil.h"
#include "tests/support/platformtestutil.h"

#include <gtest/gtest.h>

using namespace ZB50;
using namespace assettest;

namespace {

class OtherAsset : public TAsset {
public:
    static TClassId TypeId() { return MakeClassId(&OtherAsset::TypeId); }
    bool IsKindOf(TClassId id) const override { return id == TypeId() || TAsset::IsKindOf(id); }
};

} // namespace

TEST(Asset, KindTestsAndCast) {
    auto fake = std::make_shared<FakeAsset>("fake");
    TAssetPtr asset = fake;
    TAsset base;
    EXPECT_STREQ(base.GetClassName(), "TAsset");
    EXPECT_FALSE(base.Process());
    EXPECT_EQ(base.GetLoadState(), kAssetNotLoaded);
    EXPECT_TRUE(base.IsAsset(TAsset::TypeId()));
    EXPECT_FALSE(base.IsKindOf(FakeAsset::TypeId()));

    EXPECT_TRUE(asset->IsKindOf(TAsset::TypeId()));
    EXPECT_TRUE(asset->IsAsset(FakeAsset::TypeId()));
    EXPECT_EQ(AssetCast(asset, FakeAsset::TypeId()), asset);
    EXPECT_EQ(AssetCast(asset, TAsset::TypeId()), asset);
    EXPECT_FALSE(AssetCast(asset, OtherAsset::TypeId()));
    EXPECT_FALSE(AssetCast(TAssetPtr(), TAsset::TypeId()));
    EXPECT_NE(TAsset::TypeId(), FakeAsset::TypeId());
}

TEST(Asset, RequestLoadWithoutAManagerOrOwnerIsLoggedAndHarmless) {
    ZB50::test::LogCapture log;
    ASSERT_EQ(GetAssetManager(), nullptr);
    auto asset = std::make_shared<FakeAsset>("orphan");
    asset->SetLoadState(kAssetLoaded);
    asset->RequestLoad(false);
    EXPECT_EQ(asset->GetLoadState(), kAssetNotLoaded);
    EXPECT_TRUE(log.Contains("ERROR: TAsset::RequestLoad: no asset manager"));

    TAssetManager manager;
    FakeAsset onStack("stack");
    onStack.Load();
    EXPECT_TRUE(log.Contains("ERROR: TAsset::RequestLoad: the asset is not shared"));
}
