/*
 * Checks that instances made by TModelInstance::Create hold parts and effect chains of their own
 * while sharing meshes with their model. The fixture builds two meshes and hands out tagged
 * effects that write to one shared record; DrawnPasses clears that record, runs a whole frame and
 * returns what the draw left in it. The tests create instances from a model, change one side, then
 * compare part lists, matrices and recorded passes.
 */
#include "engine/core/mesh.h"
#include "engine/core/modelinstance.h"
#include "engine/core/proxymodel.h"
#include "engine/platform/assetmanager.h"
#include "tests/engine/core/matrixfixtures.h"
#include "tests/engine/core/y3dfixture.h"
#include "tests/support/rendererfixture.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace ZB50 {
namespace {

using testing::MovedAlongX;
using testing::TaggedEffect;
using testing::TriangleMesh;

// Compares the bytes, so there is no tolerance: 0 and -0 count as different. That suits matrices
// which should have been copied unchanged, not computed ones.
bool SameMatrix(const TMat4& a, const TMat4& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class ModelInstanceTest : public testing::RecordingRendererTest {
protected:
    void SetUp() override {
        RecordingRendererTest::SetUp();
        // The mesh names are the keys by which FindMeshData, AddMeshData and RemoveMeshData tell
        // parts apart.
        body = BuildMeshFromMessage("d", TriangleMesh("body"));
        hat = BuildMeshFromMessage("d", TriangleMesh("hat"));
    }

    // Every effect gets the same record, so the order of tags in it is the order in which passes
    // were applied across all parts. The default next ends the chain here.
    TEffectRef Tagged(const std::string& tag, TEffectRef next = {}) {
        auto effect = std::make_shared<TaggedEffect>(tag, record);
        effect->SetNextPass(std::move(next));
        return effect;
    }

    // The passes one frame's draw of the instance applied.
    std::vector<std::string> DrawnPasses(TModelInstance& instance) {
        // Without the clear, a second call in one test would also return the passes of the frame
        // before.
        record->clear();
        EXPECT_TRUE(renderer->BeginDraw());
        EXPECT_TRUE(renderer->Begin3d());
        instance.Draw();
        renderer->End3d();
        renderer->EndDraw();
        return *record;
    }

    // A model of two parts: body under a two-pass chain, hat under one pass.
    TModelRef TwoPartModel(const TMat4& transform = MovedAlongX(5)) {
        TModel::TMeshDataList parts;
        TModel::TModelMeshData first(body), second(hat);
        first.effect = Tagged("body1", Tagged("body2"));
        // Label and flag are set on this part alone, so that the copy test can tell values carried
        // over from values left at their defaults.
        first.label = "n1";
        first.flag = false;
        second.effect = Tagged("hat");
        parts.PushBack(first);
        parts.PushBack(second);
        return std::make_shared<TSkinnedModel>("figure", nullptr, parts, transform);
    }

    // Declared first, so it is built before the record and the meshes and destroyed after them.
    TAssetManager manager;
    std::shared_ptr<std::vector<std::string>> record = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<TMeshImpl> body, hat;
};

TEST_F(ModelInstanceTest, PartsAreCopiedWithChainsOfTheirOwn) {
    const TModelRef model = TwoPartModel();
    const TModelInstanceRef first = TModelInstance::Create(model);
    const TModelInstanceRef second = TModelInstance::Create(model);
    EXPECT_STREQ(first->GetModelName().c_str(), "figure");
    EXPECT_TRUE(SameMatrix(first->GetTransform(), MovedAlongX(5)));

    // Same length and order, every pass a copy; label, flag and mesh kept.
    const TModel::TModelMeshData& original = model->GetMeshDataList().GetFirst();
    TModel::TModelMeshData* copy = first->FindMeshData("body");
    // A fatal check, since the lines below dereference the pointer.
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->mesh, original.mesh);
    EXPECT_STREQ(copy->label.c_str(), "n1");
    EXPECT_FALSE(copy->flag);
    ASSERT_TRUE(copy->effect && copy->effect->GetNextPass());
    // Different pointers with equal tags mean a real copy. Both passes are compared, because
    // copying the head alone would leave the second pass shared with the model.
    EXPECT_NE(copy->effect, original.effect);
    EXPECT_NE(copy->effect->GetNextPass(), original.effect->GetNextPass());
    EXPECT_EQ(static_cast<TaggedEffect&>(*copy->effect).GetTag(), "body1");
    EXPECT_EQ(static_cast<TaggedEffect&>(*copy->effect->GetNextPass()).GetTag(), "body2");
    EXPECT_FALSE(copy->effect->GetNextPass()->GetNextPass());

    // One instance's effect changed: the other and the model keep theirs, and
    // both instances still draw the same meshes.
    copy->effect->SetBlendMode(kBlendAdditive);
    copy->effect->GetNextPass()->SetCullMode(kCullClockwise);
    EXPECT_NE(second->FindMeshData("body")->effect->GetBlendMode(), kBlendAdditive);
    EXPECT_NE(original.effect->GetBlendMode(), kBlendAdditive);
    EXPECT_NE(original.effect->GetNextPass()->GetCullMode(), kCullClockwise);
    EXPECT_EQ(second->FindMeshData("body")->mesh, copy->mesh);
    EXPECT_EQ(DrawnPasses(*first), (std::vector<std::string>{"body1", "body2", "hat"}));
    EXPECT_EQ(DrawnPasses(*second), (std::vector<std::string>{"body1", "body2", "hat"}));
}

TEST_F(ModelInstanceTest, AddAndRemoveChangeOnlyTheInstance) {
    const TModelRef model = TwoPartModel();
    const TModelInstanceRef instance = TModelInstance::Create(model);

    // A part of a mesh name already present is refused.
    TModel::TModelMeshData again(hat);
    again.effect = Tagged("again");
    // The mesh is the same hat that the model already brought in, so the refusal must leave the
    // size at 2.
    EXPECT_FALSE(instance->AddMeshData(again));
    EXPECT_EQ(instance->GetMeshDataList().GetSize(), 2u);

    // Of two parts on one mesh name, removing takes the first.
    const auto other = std::make_shared<TMeshImpl>("body", std::make_unique<TVertexColorUv[]>(3), 3,
                                                   std::vector<std::uint16_t>{0, 1, 2}, kPrimTriangleList);
    TModel::TModelMeshData twin(other);
    twin.effect = Tagged("twin");
    // Goes straight to the list, because AddMeshData would refuse the second "body".
    instance->GetMeshDataList().PushBack(twin);
    EXPECT_TRUE(instance->RemoveMeshData("body"));
    ASSERT_NE(instance->FindMeshData("body"), nullptr);
    EXPECT_EQ(instance->FindMeshData("body")->mesh, other);
    EXPECT_FALSE(instance->RemoveMeshData("nobody"));

    // Removed parts are not drawn, though the model keeps them.
    EXPECT_EQ(DrawnPasses(*instance), (std::vector<std::string>{"hat", "twin"}));
    EXPECT_EQ(model->GetMeshDataList().GetSize(), 2u);

    // An added part shares its chain.
    EXPECT_TRUE(instance->RemoveMeshData("hat"));
    // The same part that was refused above is accepted now that no "hat" is left. Unlike the parts
    // copied by Create, it keeps the very effect pointer it was given.
    EXPECT_TRUE(instance->AddMeshData(again));
    EXPECT_EQ(instance->FindMeshData("hat")->effect, again.effect);
}

TEST_F(ModelInstanceTest, NoModelOrAFailedProxyGivesAnEmptyInstance) {
    auto container = std::shared_ptr<TContainerFile>();
    // The proxy has a null container to look in, so it can't resolve to a model.
    const TModelRef failed = std::make_shared<TProxyModel>(container, "none.y3d<x>");
    for (const TModelRef& model : {TModelRef(), failed}) {
        const TModelInstanceRef instance = TModelInstance::Create(model);
        EXPECT_TRUE(instance->GetMeshDataList().IsEmpty());
        EXPECT_TRUE(SameMatrix(instance->GetTransform(), TMat4()));
        // An index below zero, the first index and one further up must all give the identity, as
        // there are no bones.
        for (int bone : {-1, 0, 7})
            EXPECT_TRUE(SameMatrix(instance->GetBoneMatrix(bone), TMat4()));
        // Clears the device's calls, so that Draws() counts this instance's frame and not one from
        // the previous turn of the loop.
        device->ClearCalls();
        EXPECT_TRUE(DrawnPasses(*instance).empty());
        EXPECT_EQ(Draws(), 0u);
    }
    EXPECT_STREQ(TModelInstance::Create(nullptr)->GetModelName().c_str(), "");
    // An instance of a failed proxy still takes the proxy's name, though it has no parts.
    EXPECT_STREQ(TModelInstance::Create(failed)->GetModelName().c_str(), "none.y3d<x>");
}

TEST_F(ModelInstanceTest, AllZeroTransformIsKeptUntilWritten) {
    // An all-zero matrix could be mistaken for "not set" and replaced by the identity; it has to
    // come through as it is.
    const TMat4 zero(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const TModelInstanceRef instance = TModelInstance::Create(TwoPartModel(zero));
    EXPECT_TRUE(SameMatrix(instance->GetTransform(), zero));
    // GetTransform gives a reference to the instance's own matrix, so assigning to it is how the
    // transform is changed.
    instance->GetTransform() = MovedAlongX(2);
    EXPECT_TRUE(SameMatrix(instance->GetTransform(), MovedAlongX(2)));
}

} // namespace
} // namespace ZB50
