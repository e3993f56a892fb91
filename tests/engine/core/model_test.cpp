/*
 * Checks how models are built from messages, looked up, saved and drawn. A model's parts name
 * meshes that must already be built and alive under the same path, so the tests create and hold
 * those meshes first. Static and skinned builders yield the same class and differ in whether a
 * skeleton is there. The draw test uses effects that note their tag and the current world matrix
 * when applied, which shows the order of the parts and the matrix each was drawn with.
 */
#include "engine/core/mesh.h"
#include "engine/core/model.h"
#include "engine/core/skeletalanimation.h"
#include "engine/core/skeleton.h"
#include "engine/platform/assetmanager.h"
#include "tests/engine/core/matrixfixtures.h"
#include "tests/engine/core/y3dfixture.h"
#include "tests/support/logcapture.h"
#include "tests/support/rendererfixture.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace ZB50 {
namespace {

using testing::AddPart;
using testing::MovedAlongX;
using testing::NamedModel;
using testing::TaggedEffect;
using testing::TriangleMesh;

// Compares exactly, which suits a matrix that was never computed; negative zero also counts as
// zero.
bool IsAllZero(const TMat4& m) {
    for (const auto& row : m.m)
        for (float v : row)
            if (v != 0.0f) return false;
    return true;
}

// Relies on a default-constructed TMat4 being the identity, and allows no rounding.
bool IsIdentity(const TMat4& m) {
    const TMat4 identity;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (m.m[r][c] != identity.m[r][c]) return false;
    return true;
}

class ModelBuildTest : public ::testing::Test {
protected:
    // The manager does not keep assets alive, so the meshes are held in the fixture. Were the
    // results dropped here, the builders would find no mesh and leave the parts out.
    void SetUp() override {
        for (const char* name : {"m1", "m2"})
            meshes.push_back(BuildMeshFromMessage("dir/f", TriangleMesh(name)));
    }

    test::LogCapture log;
    TAssetManager manager;
    std::vector<std::shared_ptr<TMeshImpl>> meshes;
};

TEST_F(ModelBuildTest, BuildersChooseBySkeletonAndCacheTheModel) {
    // The skinned builder refuses a model without a skeleton, caching nothing.
    ZbProtoBuf::Model plain = NamedModel("plain", false);
    // The blend mode gives this part an effect; the "m2" part below is added without one and must
    // end up with a null effect.
    AddPart(plain, "m1", true, ZbProtoBuf::AbstractEffect::BLEND_ADDITIVE);
    AddPart(plain, "missing", true);
    AddPart(plain, "m2");
    EXPECT_FALSE(BuildSkinnedModelFromMessage("dir/f", plain));
    EXPECT_FALSE(manager.Find("dir/f<plain>"));

    // The same message the skinned builder refused, so the missing skeleton is shown to be the
    // reason.
    const TModelRef built = BuildStaticModelFromMessage("dir/f", plain);
    ASSERT_TRUE(built);
    EXPECT_STREQ(built->GetClassName(), "TSkinnedModel");
    EXPECT_EQ(manager.Find("dir/f<plain>"), built);
    EXPECT_EQ(built->GetLoadState(), kAssetLoaded);
    EXPECT_TRUE(built->Process());
    for (TClassId id :
         {TSkinnedModel::GetClassId(), TModelImpl::GetClassId(), TModel::GetClassId(), TAsset::TypeId()})
        EXPECT_TRUE(built->IsKindOf(id));
    EXPECT_FALSE(built->IsKindOf(TMesh::GetClassId()));
    EXPECT_FALSE(std::static_pointer_cast<TSkinnedModel>(built)->GetSkeleton());
    // An absent transform reads as all zero, and stays so.
    EXPECT_TRUE(IsAllZero(built->GetTransform()));
    // The part naming a missing mesh is left out without a line.
    const auto& parts = built->GetMeshDataList();
    // Of the three parts two remain, in message order, with no empty entry where the missing mesh
    // was.
    ASSERT_EQ(parts.GetSize(), 2u);
    EXPECT_EQ(parts.GetFirst().mesh, meshes[0]);
    EXPECT_TRUE(parts.GetFirst().effect);
    EXPECT_TRUE(parts.GetFirst().flag);
    EXPECT_TRUE(parts.GetFirst().label.IsEmpty());
    EXPECT_EQ(parts.GetLast().mesh, meshes[1]);
    EXPECT_FALSE(parts.GetLast().effect);
    EXPECT_FALSE(parts.GetLast().flag);
    // Neither the refusal by the skinned builder nor the left-out part may have written anything.
    EXPECT_EQ(log.Text(), "");

    ZbProtoBuf::Model rigged = NamedModel("rigged", true);
    AddPart(rigged, "m2");
    WriteMat4(MovedAlongX(3), *rigged.mutable_transform());
    const TModelRef skinned = BuildSkinnedModelFromMessage("dir/f", rigged);
    ASSERT_TRUE(skinned);
    EXPECT_EQ(manager.Find("dir/f<rigged>"), skinned);
    const auto& skeleton = std::static_pointer_cast<TSkinnedModel>(skinned)->GetSkeleton();
    ASSERT_TRUE(skeleton);
    EXPECT_EQ(skeleton->GetBones().size(), 2u);
    // The translation is in the last row, so reading 3 at [3][0] also shows that the matrix was
    // not transposed on its way through the message.
    EXPECT_EQ(skinned->GetTransform().m[3][0], 3.0f);
}

TEST_F(ModelBuildTest, FindMeshAssetTakesOnlyLiveMeshes) {
    EXPECT_EQ(FindMeshAsset("dir/f", "m1"), meshes[0]);
    EXPECT_FALSE(FindMeshAsset("dir/g", "m1"));
    // Something else cached under a mesh's name is no mesh.
    ZbProtoBuf::Model other = NamedModel("m3", false);
    // The model must stay referenced here; otherwise the lookup below would fail because the asset
    // is gone and not because it is of another class.
    const TModelRef model = BuildStaticModelFromMessage("dir/f", other);
    EXPECT_FALSE(FindMeshAsset("dir/f", "m3"));
    // Drops the last reference to "m2". The manager may still know the name, but a lookup must not
    // bring back a dead mesh.
    meshes[1].reset();
    EXPECT_FALSE(FindMeshAsset("dir/f", "m2"));
}

TEST_F(ModelBuildTest, SavedModelHasEmptyLabelsTheFlagsAndNoEffectWhereNone) {
    for (bool withSkeleton : {false, true}) {
        SCOPED_TRACE(withSkeleton);
        ZbProtoBuf::Model message = NamedModel("saved", withSkeleton);
        AddPart(message, "m1", true, ZbProtoBuf::AbstractEffect::BLEND_MULTIPLY);
        AddPart(message, "m2", false);
        // A label in the message is lost on the way: the saved part has the label field, but it is
        // empty.
        message.mutable_mesh_data(1)->set_label("ignored");
        const TModelRef model = withSkeleton ? BuildSkinnedModelFromMessage("dir/f", message)
                                             : BuildStaticModelFromMessage("dir/f", message);
        ASSERT_TRUE(model);

        ZbProtoBuf::Model saved;
        model->SaveToMessage(saved);
        EXPECT_EQ(saved.name(), "saved");
        // Written even though the message had no transform, so a saved model differs here from the
        // one it was built from.
        EXPECT_TRUE(saved.has_transform());
        EXPECT_EQ(saved.has_skeleton(), withSkeleton);
        if (withSkeleton) {
            EXPECT_EQ(saved.skeleton().bones_size(), 2);
        }
        ASSERT_EQ(saved.mesh_data_size(), 2);
        const char* names[] = {"m1", "m2"};
        const bool flags[] = {true, false};
        for (int i = 0; i < 2; ++i) {
            // Parts are saved under the bare mesh name, without the path they were looked up with.
            EXPECT_EQ(saved.mesh_data(i).mesh_name(), names[i]);
            EXPECT_EQ(saved.mesh_data(i).mesh_flag(), flags[i]);
            EXPECT_TRUE(saved.mesh_data(i).has_label());
            EXPECT_EQ(saved.mesh_data(i).label(), "");
        }
        ASSERT_TRUE(saved.mesh_data(0).has_effect());
        EXPECT_EQ(saved.mesh_data(0).effect().abstract_effect().blend_mode(),
                  ZbProtoBuf::AbstractEffect::BLEND_MULTIPLY);
        EXPECT_FALSE(saved.mesh_data(1).has_effect());
    }
}

// Neither a skeleton, nor a running animation, nor an index outside the two bones (-1, 2 and 1000)
// changes the result.
TEST_F(ModelBuildTest, BoneMatrixIsTheIdentityForEveryIndex) {
    ZbProtoBuf::Model message = NamedModel("rigged", true);
    const TModelRef skinned = BuildSkinnedModelFromMessage("dir/f", message);
    const TModelRef plain = BuildStaticModelFromMessage("dir/f", NamedModel("plain", false));
    ASSERT_TRUE(skinned && plain);
    TModel::TAnimationInstanceList instances;
    instances.PushBack(T3dAnimationInstance::Create(
        BuildSkeletalAnimationFromMessage("dir/f", testing::RisingAnimation("rise")), {}));
    for (const TModelRef& model : {skinned, plain})
        for (int bone : {-1, 0, 1, 2, 1000})
            EXPECT_TRUE(IsIdentity(model->GetBoneMatrix(bone, instances))) << bone;
}

class ModelDrawTest : public testing::RecordingRendererTest {
protected:
    // The tags of the passes applied and the world matrix current at each.
    struct Seen {
        std::vector<std::string> tags;
        std::vector<float> worldX;
    };

    // Notes the x translation of the renderer's world matrix at the moment of Apply, then hands
    // over to the base class. Reading it after the draw would be too late, since the model puts
    // the old matrix back.
    class WorldEffect : public TaggedEffect {
    public:
        WorldEffect(std::string tag, std::shared_ptr<std::vector<std::string>> record,
                    std::vector<float>* worldX)
            : TaggedEffect(std::move(tag), std::move(record)), mWorldX(worldX) {}
        bool Apply(TRendererImpl& impl, TRendererData& data) override {
            TMat4 world;
            TRenderer::GetInstance()->GetWorldMatrix(world);
            mWorldX->push_back(world.m[3][0]);
            return TaggedEffect::Apply(impl, data);
        }

    private:
        // Not owned: it points at the fixture's vector, which outlives the effects made inside a
        // test.
        std::vector<float>* mWorldX;
    };

    // Each call makes a new effect, but they share the same two lists, so the entries appear in
    // the order the passes are applied.
    TEffectRef Tagged(const char* tag) { return std::make_shared<WorldEffect>(tag, record, &worldX); }

    std::shared_ptr<std::vector<std::string>> record = std::make_shared<std::vector<std::string>>();
    std::vector<float> worldX;
    TAssetManager manager;
};

TEST_F(ModelDrawTest, EachPartDrawsItsMeshWithItsOwnEffectAtTheWorldMatrix) {
    const auto mesh = BuildMeshFromMessage("d", TriangleMesh("tri"));
    ZbProtoBuf::Skeleton rig;
    testing::TwoBoneSkeleton(rig);
    const auto skeleton = BuildSkeletonFromMessage("d", rig);

    for (bool withSkeleton : {false, true}) {
        SCOPED_TRACE(withSkeleton);
        // Both rounds use the same fixture, so the entries of the first must go before the second
        // is compared.
        record->clear();
        worldX.clear();
        TModel::TMeshDataList parts;
        // Three parts share one mesh, which shows that the effect belongs to the part and not to
        // the mesh.
        TModel::TModelMeshData first(mesh), second(mesh), bare(mesh);
        first.effect = Tagged("first");
        second.effect = Tagged("second");
        // The list stores copies, so the effects have to be assigned before this loop.
        for (const auto& part : {first, second, bare})
            parts.PushBack(part);
        TSkinnedModel model("m", withSkeleton ? skeleton : nullptr, parts, TMat4());
        // The model copies its skeleton rather than sharing the one it was given.
        if (withSkeleton) {
            EXPECT_NE(model.GetSkeleton(), skeleton);
        }

        // Two more parts also match "tri"; the first one wins, and the pointer leads into the
        // model's own list.
        EXPECT_EQ(model.FindMeshData("tri"), &model.GetMeshDataList().GetFirst());
        EXPECT_EQ(model.FindMeshData("other"), nullptr);

        ASSERT_TRUE(renderer->BeginDraw());
        ASSERT_TRUE(renderer->Begin3d());
        // A world matrix that differs from the one given to Draw, so the checks below can tell
        // replacing, combining and restoring apart.
        renderer->SetWorldMatrix(MovedAlongX(1));
        device->ClearCalls();
        model.Draw(model.GetMeshDataList(), {}, MovedAlongX(7));
        // Read before End3d, so it shows what Draw itself left behind.
        TMat4 after;
        renderer->GetWorldMatrix(after);
        renderer->End3d();
        renderer->EndDraw();

        // Both parts on one mesh draw, each with its effect; the bare one draws nothing.
        EXPECT_EQ(Draws(), 2u);
        EXPECT_EQ(*record, (std::vector<std::string>{"first", "second"}));
        // The matrix passed to Draw replaces the current one; combining the two translations would
        // give 1 + 7 = 8.
        EXPECT_EQ(worldX, (std::vector<float>{7, 7}));
        // Draw must restore the world matrix it found, or whatever is drawn next would be placed
        // at x = 7.
        EXPECT_EQ(after.m[3][0], 1.0f);
    }
}

} // namespace
} // namespace ZB50
