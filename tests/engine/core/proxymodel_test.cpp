/*
 * Checks how TModel::Get turns a name such as "file<item>" into a model of a container, both when
 * the container is loaded and when it isn't yet. The fixture writes one container with the models
 * Body and c. Tests that need a proxy hold the loader's mutex while asking, then release it before
 * anything resolves the proxy. From there they compare the proxy with the real model, or check the
 * empty answers of one that found nothing.
 */
#include "engine/core/proxymodel.h"
#include "engine/core/y3dfile.h"
#include "engine/platform/filesystem.h"
#include "tests/engine/core/y3dfixture.h"
#include "tests/engine/platform/assettestutil.h"
#include "tests/support/logcapture.h"

#include <cstring>
#include <gtest/gtest.h>

namespace ZB50 {
namespace {

using namespace ZB50::testing;

class ModelLookUpTest : public assettest::AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        // Registered before any look-up, so that the manager can make containers for the names the
        // tests ask for.
        RegisterContainerAssets(*manager);
        ZbProtoBuf::Y3dFile file;
        *file.add_meshes() = TriangleMesh("skin");
        ZbProtoBuf::Model body = NamedModel("Body", false);
        // Gives Body a part, so that the forwarding test has a part list and a mesh name to
        // compare.
        AddPart(body, "skin", true, ZbProtoBuf::AbstractEffect::BLEND_ADDITIVE);
        WriteMat4(TMat4(), *body.mutable_transform());
        *file.add_models() = body;
        *file.add_models() = NamedModel("c", true);
        Write("assets/models/dog.y3d", Serialized(file));
        InitFileSystem();
    }

    test::LogCapture log;
};

TEST_F(ModelLookUpTest, NameSplitsAtTheLastBrackets) {
    const TContainerFileRef dog = TContainerFile::Get("models/dog.y3d", true);
    ASSERT_EQ(dog->GetLoadState(), kAssetLoaded);
    // A container cached under a name holding "<" shows which file is asked.
    manager->Add("a<b", dog, false);

    struct Case {
        const char* name;
        const char* model; // null: nothing
    };
    // The failing names cover an unknown item, a missing closing bracket, brackets in the wrong
    // order, no brackets, a file that doesn't exist and a name that is no container.
    const Case cases[] = {
        {"models/dog.y3d<Body>", "Body"},
        {"a<b<c>", "c"},
        {"models/dog.y3d<Tail>", nullptr},
        {"x<y", nullptr},
        {"x>y<", nullptr},
        {"models/dog.y3d", nullptr},
        {"models/cat.y3d<Body>", nullptr},
        {"plain<Body>", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TModelRef model = TModel::Get(c.name, true);
        if (c.model == nullptr) {
            EXPECT_FALSE(model);
            continue;
        }
        ASSERT_TRUE(model);
        // Pointer equality: the container's own model is returned, not a copy or a proxy.
        EXPECT_EQ(model, dog->FindModel(c.model));
    }
}

TEST_F(ModelLookUpTest, BeforeTheLoadEachCallGetsAProxyOfItsOwnForOneModel) {
    TModelRef first, second;
    {
        // The loader waits while we hold its lock, so the container is not loaded yet.
        TMutexLock hold(loader->GetLoaderMutex());
        // The false argument asks without waiting. Passing true here would wait for a load that
        // can't proceed while this thread holds the mutex.
        first = TModel::Get("models/dog.y3d<Body>", false);
        second = TModel::Get("models/dog.y3d<Body>", false);
    }
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_STREQ(first->GetClassName(), "TProxyModel");
    // Proxies aren't put in the manager under the full name, which is why the two calls got
    // different objects.
    EXPECT_FALSE(manager->Find("models/dog.y3d<Body>"));

    // Resolving needs the load to finish, so it must come after the scope above has released the
    // mutex.
    const TModelRef real = first->GetProxied();
    ASSERT_TRUE(real);
    EXPECT_EQ(second->GetProxied(), real);
    EXPECT_EQ(first->GetLoadState(), kAssetLoaded);
    EXPECT_EQ(real, TContainerFile::Get("models/dog.y3d", false)->FindModel("Body"));
    // Forwarded: the parts, the look-up, the transform and the save.
    EXPECT_EQ(&first->GetMeshDataList(), &real->GetMeshDataList());
    EXPECT_EQ(first->FindMeshData("skin"), real->FindMeshData("skin"));
    EXPECT_EQ(&first->GetTransform(), &real->GetTransform());
    ZbProtoBuf::Model saved;
    second->SaveToMessage(saved);
    EXPECT_EQ(saved.name(), "Body");
    // A resolved proxy answers for two kinds, that of its model and its own.
    EXPECT_TRUE(first->IsKindOf(TSkinnedModel::GetClassId()));
    EXPECT_TRUE(first->IsKindOf(TProxyModel::GetClassId()));
    // Once loaded, the model itself is handed out.
    EXPECT_EQ(TModel::Get("models/dog.y3d<Body>", false), real);
}

TEST_F(ModelLookUpTest, ProxyForAMissingItemFailsOnceAndAnswersEmpty) {
    TModelRef proxy, other;
    {
        TMutexLock hold(loader->GetLoaderMutex());
        proxy = TModel::Get("models/dog.y3d<Tail>", false);
        other = TModel::Get("gone.y3d<Tail>", false);
    }
    ASSERT_TRUE(proxy && other);
    // The kind test resolves it.
    EXPECT_FALSE(proxy->IsKindOf(TSkinnedModel::GetClassId()));
    EXPECT_TRUE(proxy->IsKindOf(TModel::GetClassId()));
    EXPECT_EQ(proxy->GetLoadState(), kAssetFailed);

    // The first proxy has a container without the item, the second has no container file at all.
    // The second is still unresolved here, so its GetProxied call does the resolving.
    for (const TModelRef& failed : {proxy, other}) {
        EXPECT_FALSE(failed->GetProxied());
        EXPECT_EQ(failed->GetLoadState(), kAssetFailed);
        const TMat4 identity;
        EXPECT_EQ(std::memcmp(&failed->GetTransform(), &identity, sizeof identity), 0);
        const TMat4 bone = failed->GetBoneMatrix(3, {});
        EXPECT_EQ(std::memcmp(&bone, &identity, sizeof identity), 0);
        EXPECT_TRUE(failed->GetMeshDataList().IsEmpty());
        EXPECT_EQ(failed->FindMeshData("skin"), nullptr);
        ZbProtoBuf::Model saved;
        failed->SaveToMessage(saved);
        // Saving a failed proxy leaves the message untouched, so not even its own name is written.
        EXPECT_FALSE(saved.has_name());
        // No renderer exists here: a failed proxy must not reach for one.
        failed->Draw(failed->GetMeshDataList(), {}, TMat4());
    }
    // One shared empty list.
    EXPECT_EQ(&proxy->GetMeshDataList(), &other->GetMeshDataList());

    EXPECT_FALSE(proxy->Process());
    // Exactly one entry, the one from the direct call above: resolving and failing earlier must
    // not have gone through Process.
    EXPECT_EQ(log.Count("TProxyModel::Process : TProxyModels should never try to load."), 1);
}

} // namespace
} // namespace ZB50
