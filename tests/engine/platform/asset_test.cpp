/*
 * Run-time kind tests of the asset classes, then load requests that cannot be served. Each class
 * gives its id through a static function, and a kind test compares that id and passes the question
 * on to the base, so an object answers for its whole line of ancestors. The first test tries this
 * and the checked cast on small fakes, the second puts real objects against a table of ids. The
 * last one needs to start with no global asset manager and creates one halfway through.
 */
#include "engine/core/camera.h"
#include "engine/core/daefile.h"
#include "engine/core/model.h"
#include "engine/core/proxymodel.h"
#include "engine/core/skeletalanimation.h"
#include "engine/core/skinmesh.h"
#include "engine/core/y3dfile.h"
#include "engine/graphics/animatedtexture.h"
#include "engine/graphics/keyframedanimation.h"
#include "engine/graphics/texture.h"
#include "engine/graphics/textureatlas.h"
#include "engine/platform/asset.h"
#include "engine/sound/sound.h"
#include "engine/ui/scriptcode.h"
#include "tests/engine/platform/assettestutil.h"
#include "tests/support/platformtestutil.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

using namespace ZB50;
using namespace assettest;

namespace {

// A kind that no object here has; only its id is used, as the target of a cast that has to fail.
class OtherAsset : public TAsset {
public:
    // The id is made from the address of this very function. A class that left the function out
    // would inherit its base's and so share the base's id.
    static TClassId TypeId() { return MakeClassId(&OtherAsset::TypeId); }
    // The base is asked when the own id does not match. Without that step an object of this kind
    // would no longer pass as a TAsset.
    bool IsKindOf(TClassId id) const override { return id == TypeId() || TAsset::IsKindOf(id); }
};

} // namespace

TEST(Asset, KindTestsAndCast) {
    auto fake = std::make_shared<FakeAsset>("fake");
    // Held through the base pointer, so the checks below depend on the virtual kind test and not
    // on the static type.
    TAssetPtr asset = fake;
    TAsset base;
    EXPECT_STREQ(base.GetClassName(), "TAsset");
    EXPECT_FALSE(base.Process());
    EXPECT_EQ(base.GetLoadState(), kAssetNotLoaded);
    EXPECT_TRUE(base.IsAsset(TAsset::TypeId()));
    // The test only goes up the ancestors: a plain base object is not of a derived kind.
    EXPECT_FALSE(base.IsKindOf(FakeAsset::TypeId()));

    EXPECT_TRUE(asset->IsKindOf(TAsset::TypeId()));
    EXPECT_TRUE(asset->IsAsset(FakeAsset::TypeId()));
    EXPECT_EQ(AssetCast(asset, FakeAsset::TypeId()), asset);
    EXPECT_EQ(AssetCast(asset, TAsset::TypeId()), asset);
    // A failed cast gives an empty pointer, and so does an empty input, so a caller can cast first
    // and test the result once.
    EXPECT_FALSE(AssetCast(asset, OtherAsset::TypeId()));
    EXPECT_FALSE(AssetCast(TAssetPtr(), TAsset::TypeId()));
    EXPECT_NE(TAsset::TypeId(), FakeAsset::TypeId());
}

// The second kind test of every asset class: true for the class's own id and
// each of its bases', false for every other asset class.
TEST(Asset, EveryAssetClassAnswersItsOwnIdAndItsBases) {
    // The names have to match the strings in the chains below letter for letter. A class without a
    // row here is not asked about for any object.
    const std::pair<std::string, TClassId> kinds[] = {
        {"TAsset", TAsset::TypeId()},
        {"TScriptCode", TScriptCode::TypeId()},
        {"TSound", TSound::GetClassId()},
        {"TTexture", TTexture::GetClassId()},
        {"TSurfaceTexture", TSurfaceTexture::GetClassId()},
        {"TProxyTexture", TProxyTexture::GetClassId()},
        {"TNullTexture", TNullTexture::GetClassId()},
        {"TAnimatedTexture", TAnimatedTexture::GetClassId()},
        {"TTextureAtlas", TTextureAtlas::GetClassId()},
        {"TAnimation", TAnimation::GetClassId()},
        {"T2dAnimation", T2dAnimation::GetClassId()},
        {"TKeyFramedAnimation", TKeyFramedAnimation::GetClassId()},
        {"T3dAnimation", T3dAnimation::GetClassId()},
        {"TSkeletalAnimation", TSkeletalAnimation::GetClassId()},
        {"TCamera", TCamera::GetClassId()},
        {"TCameraImpl", TCameraImpl::GetClassId()},
        {"TContainerFile", TContainerFile::GetClassId()},
        {"TContainerFileImpl", TContainerFileImpl::GetClassId()},
        {"TY3dFile", TY3dFile::GetClassId()},
        {"TDaeFile", TDaeFile::GetClassId()},
        {"TMesh", TMesh::GetClassId()},
        {"TSkinMesh", TSkinMesh::GetClassId()},
        {"TModel", TModel::GetClassId()},
        {"TModelImpl", TModelImpl::GetClassId()},
        {"TSkinnedModel", TSkinnedModel::GetClassId()},
        {"TProxyModel", TProxyModel::GetClassId()},
    };
    // One triangle: three vertices, indices 0, 1 and 2. It is tested as a mesh of its own and is
    // also the base mesh of the skin mesh. Its concrete class has no row in the table, so the
    // chain starts at TMesh.
    auto mesh = std::make_shared<TMeshImpl>("tri", std::make_unique<TVertexNormalUv[]>(3), 3,
                                            std::vector<std::uint16_t>{0, 1, 2}, kPrimTriangleList);
    const TModel::TMeshDataList parts;
    struct Object {
        TAssetPtr asset;
        // The object's own kind and all its bases. Since it is a set, the count of a name is 0 or
        // 1, which the loop below turns into the expected answer.
        std::set<std::string> chain;
    };
    const Object objects[] = {
        {std::make_shared<TAsset>(), {"TAsset"}},
        {std::make_shared<TScriptCode>("x", 1), {"TScriptCode", "TAsset"}},
        {std::make_shared<TSound>(0, "a.ogg", false), {"TSound", "TAsset"}},
        {std::make_shared<TSurfaceTexture>(), {"TSurfaceTexture", "TTexture", "TAsset"}},
        {std::make_shared<TProxyTexture>(), {"TProxyTexture", "TTexture", "TAsset"}},
        {TNullTexture::Create(), {"TNullTexture", "TTexture", "TAsset"}},
        {std::make_shared<TAnimatedTexture>(), {"TAnimatedTexture", "TTexture", "TAsset"}},
        {std::make_shared<TTextureAtlas>(), {"TTextureAtlas", "TAsset"}},
        {std::make_shared<TKeyFramedAnimation>("main", 50),
         {"TKeyFramedAnimation", "T2dAnimation", "TAnimation", "TAsset"}},
        {std::make_shared<TSkeletalAnimation>("walk", std::vector<TSkeletalAnimation::TChannel>{}, 1.0f),
         {"TSkeletalAnimation", "T3dAnimation", "TAnimation", "TAsset"}},
        {std::make_shared<TCameraImpl>("eye"), {"TCameraImpl", "TCamera", "TAsset"}},
        {std::make_shared<TY3dFile>("m.y3d"), {"TY3dFile", "TContainerFileImpl", "TContainerFile", "TAsset"}},
        {std::make_shared<TDaeFile>("m.dae"), {"TDaeFile", "TContainerFileImpl", "TContainerFile", "TAsset"}},
        {mesh, {"TMesh", "TAsset"}},
        {std::make_shared<TSkinMesh>("skin", mesh, std::vector<TSkinVertex>{}, std::vector<TMat4>{},
                                     std::vector<TString>{}),
         {"TSkinMesh", "TMesh", "TAsset"}},
        {std::make_shared<TSkinnedModel>("m", nullptr, parts, TMat4()),
         {"TSkinnedModel", "TModelImpl", "TModel", "TAsset"}},
        // Without a container the proxy stands for nothing.
        {std::make_shared<TProxyModel>(nullptr, "m.dae<m>"), {"TProxyModel", "TModel", "TAsset"}},
    };
    // Every object is asked for every kind, so a wrong yes fails as surely as a missing one. The
    // null texture, for example, has to say yes to 3 of the 26 ids and no to the other 23.
    for (const Object& object : objects)
        for (const auto& [name, id] : kinds)
            EXPECT_EQ(object.asset->IsAsset(id), object.chain.count(name) == 1)
                << object.asset->GetClassName() << " asked for " << name;
}

TEST(Asset, RequestLoadWithoutAManagerOrOwnerIsLoggedAndHarmless) {
    ZB50::test::LogCapture log;
    // A manager left over from another test would take the request, and the missing-manager line
    // would not be logged.
    ASSERT_EQ(GetAssetManager(), nullptr);
    auto asset = std::make_shared<FakeAsset>("orphan");
    // Set to loaded first so that the reset shows: a state that was already not loaded would pass
    // the check below even if the request changed nothing.
    asset->SetLoadState(kAssetLoaded);
    asset->RequestLoad(false);
    EXPECT_EQ(asset->GetLoadState(), kAssetNotLoaded);
    EXPECT_TRUE(log.Contains("ERROR: TAsset::RequestLoad: no asset manager"));

    // With a manager in place the request gets past the first check and fails at the next one. The
    // asset lives on the stack, so no shared pointer owns it and none can be handed on. Being
    // declared later, it is also destroyed before the manager.
    TAssetManager manager;
    FakeAsset onStack("stack");
    onStack.Load();
    EXPECT_TRUE(log.Contains("ERROR: TAsset::RequestLoad: the asset is not shared"));
}
