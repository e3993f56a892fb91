/*
 * Checks how a skeleton turns bone matrices and animation samples into world matrices, and how it
 * draws a mesh in a bone's frame. The usual path is ApplyAnimations, which sets or drops each
 * bone's pose, then UpdateWorld, which combines poses or local matrices with the parents' world
 * matrices. Pose makes one-key animations whose sample doesn't depend on time, and the fixture
 * plays them on a shared clock. Further tests cover bad parents, repeated ids and saving.
 */
#include "engine/core/mesh.h"
#include "engine/core/skeletalanimation.h"
#include "engine/core/skeleton.h"
#include "engine/platform/clock.h"
#include "engine/platform/quat.h"
#include "tests/engine/core/matrixfixtures.h"
#include "tests/support/platformtestutil.h"
#include "tests/support/rendererfixture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ZB50 {
namespace {

using testing::BoneTranslation;

using TChannel = TSkeletalAnimation::TChannel;

// Takes the translation, which these matrices hold in their last column.
TVec3 Column3(const TMat4& m) {
    return TVec3(m.m[0][3], m.m[1][3], m.m[2][3]);
}

void ExpectMatrixNear(const TMat4& got, const TMat4& want) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(got.m[r][c], want.m[r][c], 1e-5f) << "element " << r << ", " << c;
}

// An animation whose channel for the node holds one key.
std::shared_ptr<TSkeletalAnimation> Pose(const char* nodeId, const TVec4& rotation, const TVec3& translation,
                                         const TVec3& scale = TVec3(1, 1, 1)) {
    // The braces follow the order of the channel's fields: key, rotations, translations, scales.
    // With a single key every time gives the same sample, so the tests needn't set the clock.
    TChannel channel{nodeId, {rotation}, {translation}, {scale}};
    return std::make_shared<TSkeletalAnimation>("pose", std::vector<TChannel>{channel}, 1.0f);
}

const TVec4 kNoTurn(0, 0, 0, 1);

TEST(SkeletonTest, WorldMatricesFollowParentsAndPoses) {
    const TMat4 rootLocal =
        Multiply(BoneTranslation(1, 2, 3), TQuat(0, 0, std::sqrt(0.5f), std::sqrt(0.5f)).ToMatrix());
    TSkeleton skeleton("body",
                       {TBone("root", "n0", -1, rootLocal), TBone("arm", "n1", 0, BoneTranslation(0, 1, 0))});
    const auto& bones = skeleton.GetBones();
    // Correct before any call of UpdateWorld, so the constructor has to work out the world
    // matrices itself.
    ExpectMatrixNear(bones[0].GetWorld(), rootLocal);
    // Parent's world first, then the bone's local matrix. The root's turn makes the order matter;
    // the reverse product would give another matrix.
    ExpectMatrixNear(bones[1].GetWorld(), Multiply(rootLocal, BoneTranslation(0, 1, 0)));
    EXPECT_FALSE(bones[0].HasPose());

    // Posed, the root takes no scale; the child scales its three columns.
    skeleton.GetBones()[0].SetPose(kNoTurn, TVec3(5, 0, 0), TVec3(2, 2, 2));
    skeleton.GetBones()[1].SetPose(kNoTurn, TVec3(0, 1, 0), TVec3(2, 3, 4));
    skeleton.UpdateWorld();
    ExpectMatrixNear(bones[0].GetWorld(), BoneTranslation(5, 0, 0));
    // The root's (5, 0, 0) plus the child's (0, 1, 0). The root's scale of 2 appears neither in
    // its own matrix nor in the child's.
    TMat4 child = BoneTranslation(5, 1, 0);
    child.m[0][0] = 2;
    child.m[1][1] = 3;
    child.m[2][2] = 4;
    ExpectMatrixNear(bones[1].GetWorld(), child);

    // A copy poses apart from its original.
    TSkeleton copy(skeleton);
    // Resetting the copy's root brings back its local matrix, while the original must keep the
    // pose it was given.
    copy.GetBones()[0].ResetPose();
    copy.UpdateWorld();
    ExpectMatrixNear(copy.GetBones()[0].GetWorld(), rootLocal);
    ExpectMatrixNear(bones[0].GetWorld(), BoneTranslation(5, 0, 0));
    EXPECT_EQ(copy.FindBoneByNodeId("n1"), 1);
}

TEST(SkeletonTest, BadParentsBecomeRoots) {
    test::LogCapture log;
    // The first three name themselves, an index past the last bone and an index below -1. Any of
    // these would send the walk up the parents wrong, so each bone is made a root.
    TSkeleton skeleton("odd", {TBone("self", "a", 0, BoneTranslation(1, 0, 0)),
                               TBone("past", "b", 7, BoneTranslation(0, 2, 0)),
                               TBone("below", "c", -4, BoneTranslation(0, 0, 3)),
                               TBone("ok", "d", 0, BoneTranslation(1, 1, 1))});
    const auto& bones = skeleton.GetBones();
    for (int i : {0, 1, 2})
        EXPECT_EQ(bones[static_cast<std::size_t>(i)].GetParent(), -1) << i;
    EXPECT_EQ(bones[3].GetParent(), 0);
    ExpectMatrixNear(bones[1].GetWorld(), BoneTranslation(0, 2, 0));
    ExpectMatrixNear(bones[2].GetWorld(), BoneTranslation(0, 0, 3));
    // The parent "self" is a root by now and stays at (1, 0, 0); adding (1, 1, 1) gives (2, 1, 1).
    ExpectMatrixNear(bones[3].GetWorld(), BoneTranslation(2, 1, 1));
    for (const char* name : {"self", "past", "below"})
        EXPECT_TRUE(log.Contains(std::string("Warning: bone ") + name + " of skeleton odd")) << log.Text();
    EXPECT_FALSE(log.Contains("bone ok"));
}

class SkeletonPoseTest : public ::testing::Test {
protected:
    // Adds the instance to the list that ApplyAnimations reads and returns it too, so a test can
    // change it later or read its time.
    std::shared_ptr<T3dAnimationInstance> Play(std::shared_ptr<TAnimation> animation, float weight) {
        auto instance = T3dAnimationInstance::Create(std::move(animation), clock, weight);
        instances.PushBack(instance);
        return instance;
    }

    // Declared before the instances that are created on it. All of them share it, so one SetTime
    // moves them all.
    std::shared_ptr<TClock> clock = CreateClock();
    TQfLinkList<std::shared_ptr<T3dAnimationInstance>> instances;
    TSkeleton skeleton{
        "body",
        {TBone("root", "n0", -1, BoneTranslation(0, 0, 1)), TBone("arm", "n1", 0, BoneTranslation(0, 1, 0))}};
};

TEST_F(SkeletonPoseTest, WeightsBlendSamples) {
    // The weights are divided by their sum of 4: translation (0 * 1 + 4 * 3) / 4 = 3 and scale (1
    // * 1 + 5 * 3) / 4 = 4. Without the division they would be 12 and 16.
    const TVec4 turn(0, 0, std::sqrt(0.5f), std::sqrt(0.5f));
    Play(Pose("n1", turn, TVec3(0, 0, 0), TVec3(1, 1, 1)), 1.0f);
    Play(Pose("n1", turn, TVec3(4, 0, 0), TVec3(5, 1, 1)), 3.0f);
    skeleton.ApplyAnimations(instances);
    const TBone& arm = skeleton.GetBones()[1];
    EXPECT_EQ(arm.GetTranslation(), TVec3(3, 0, 0));
    EXPECT_EQ(arm.GetScale(), TVec3(4, 1, 1));
    EXPECT_NEAR(arm.GetRotation().z, turn.z, 1e-6f);
    EXPECT_NEAR(arm.GetRotation().w, turn.w, 1e-6f);
    EXPECT_FALSE(skeleton.GetBones()[0].HasPose()) << "no channel for the root";
}

TEST_F(SkeletonPoseTest, OppositeSignsOfOneRotationBlendToIt) {
    const TVec4 q(0, 0, std::sqrt(0.5f), std::sqrt(0.5f));
    Play(Pose("n1", q, TVec3()), 1.0f);
    // q and -q are the same rotation, but with equal weights their plain sum is zero and has no
    // direction. The blend must bring them to one sign first, here that of the first sample.
    Play(Pose("n1", -q, TVec3()), 1.0f);
    skeleton.ApplyAnimations(instances);
    const TVec4& r = skeleton.GetBones()[1].GetRotation();
    EXPECT_NEAR(r.z, q.z, 1e-6f);
    EXPECT_NEAR(r.w, q.w, 1e-6f);
}

TEST_F(SkeletonPoseTest, ZeroWeightNeitherRefreshesNorSamples) {
    // Both instances start at 1000. Applying at 500 moves the start of the weighted one back to
    // 500, so at 1250 it reads 0.75 s, while the untouched one reads 1250 - 1000 = 0.25 s. The
    // poses last 1 second, so neither time is clamped.
    clock->SetTime(1000);
    const auto idle = Play(Pose("n1", kNoTurn, TVec3(9, 0, 0)), 0.0f);
    const auto other = Play(Pose("n0", kNoTurn, TVec3(1, 0, 0)), 1.0f);
    // The clock runs back: a refresh moves an instance's start to it.
    clock->SetTime(500);
    skeleton.ApplyAnimations(instances);
    clock->SetTime(1250);
    EXPECT_FLOAT_EQ(idle->GetTime(), 0.25f) << "refreshed although its weight is 0";
    EXPECT_FLOAT_EQ(other->GetTime(), 0.75f);
    EXPECT_FALSE(skeleton.GetBones()[1].HasPose());
    EXPECT_TRUE(skeleton.GetBones()[0].HasPose());
}

TEST_F(SkeletonPoseTest, UnsampledBoneReturnsToItsLocalMatrix) {
    const auto instance = Play(Pose("n1", kNoTurn, TVec3(7, 0, 0)), 1.0f);
    skeleton.ApplyAnimations(instances);
    skeleton.UpdateWorld();
    // The arm's pose (7, 0, 0) is placed on the root's local offset (0, 0, 1).
    EXPECT_EQ(Column3(skeleton.GetBones()[1].GetWorld()), TVec3(7, 0, 1));

    // The instance goes on playing, but its new channel matches no bone. The arm must lose its old
    // pose and not stay frozen in it, so it returns to (0, 1, 0) on the root's (0, 0, 1).
    instance->SetAnimation(Pose("elsewhere", kNoTurn, TVec3(7, 0, 0)));
    skeleton.ApplyAnimations(instances);
    skeleton.UpdateWorld();
    EXPECT_FALSE(skeleton.GetBones()[1].HasPose());
    EXPECT_EQ(Column3(skeleton.GetBones()[1].GetWorld()), TVec3(0, 1, 1));

    // An instance without a 3D animation adds nothing either.
    instance->SetAnimation(nullptr);
    skeleton.ApplyAnimations(instances);
    EXPECT_FALSE(skeleton.GetBones()[1].HasPose());
}

TEST(SkeletonTest, SharedNodeIdsReachTheLaterBone) {
    TSkeleton skeleton("s",
                       {TBone("a", "same", -1, BoneTranslation(7, 0, 0)), TBone("b", "same", -1, TMat4()),
                        TBone("NOT_A_BONE", "x", -1, TMat4()), TBone("NOT_A_BONE", "y", -1, TMat4())});
    // The later bone wins for node ids and for names alike, unlike the channels of an animation,
    // where the first of a repeated key wins.
    EXPECT_EQ(skeleton.FindBoneByNodeId("same"), 1);
    EXPECT_EQ(skeleton.FindBoneByName("NOT_A_BONE"), 3);
    EXPECT_EQ(skeleton.FindBoneByName("missing"), -1);

    TQfLinkList<std::shared_ptr<T3dAnimationInstance>> instances;
    // A temporary clock is enough, as the pose has one key and no test step moves the time.
    instances.PushBack(T3dAnimationInstance::Create(Pose("same", kNoTurn, TVec3(1, 2, 3)), CreateClock(), 1.0f));
    // A pose left from earlier is dropped too: the channel never reaches bone a.
    skeleton.GetBones()[0].SetPose(kNoTurn, TVec3(9, 9, 9), TVec3(1, 1, 1));
    skeleton.ApplyAnimations(instances);
    skeleton.UpdateWorld();
    const auto& bones = skeleton.GetBones();
    EXPECT_FALSE(bones[0].HasPose());
    ExpectMatrixNear(bones[0].GetWorld(), BoneTranslation(7, 0, 0));
    EXPECT_TRUE(bones[1].HasPose());
    ExpectMatrixNear(bones[1].GetWorld(), BoneTranslation(1, 2, 3));
}

TEST(SkeletonTest, RoundTrips) {
    // Four halves make a unit quaternion with every part in use, so a mix-up of components when
    // saving would show.
    const TVec4 q(0.5f, 0.5f, 0.5f, 0.5f);
    TMat4 local = TQuat(q).ToMatrix();
    local.m[0][3] = 1;
    local.m[1][3] = 2;
    local.m[2][3] = 3;
    TSkeleton original("body",
                       {TBone("root", "n0", -1, local), TBone("arm", "n1", 0, BoneTranslation(0, 1, 0)),
                        TBone("hand", "n2", 1, BoneTranslation(0, 0, 2))});
    ZbProtoBuf::Skeleton message;
    original.SaveToMessage(message);
    ZbProtoBuf::Skeleton reread;
    ASSERT_TRUE(reread.ParseFromString(message.SerializeAsString()));
    ASSERT_EQ(reread.bones_size(), 3);
    // The -1 has to be written out: an absent index is read as 0, which would make the root its
    // own parent.
    EXPECT_TRUE(reread.bones(0).has_parent_index());
    EXPECT_EQ(reread.bones(0).parent_index(), -1);
    EXPECT_FALSE(reread.bones(1).has_parent_index()) << "parent 0 is the default";
    EXPECT_EQ(reread.bones(2).parent_index(), 1);

    const auto copy = BuildSkeletonFromMessage("models/m", reread);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetName().Compare("body"), 0);
    ASSERT_EQ(copy->GetBones().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const TBone& a = original.GetBones()[i];
        const TBone& b = copy->GetBones()[i];
        EXPECT_EQ(a.GetName().Compare(b.GetName()), 0);
        EXPECT_EQ(a.GetNodeId().Compare(b.GetNodeId()), 0);
        EXPECT_EQ(a.GetParent(), b.GetParent());
        // Compared with a tolerance, as the rotation is stored apart from the translation and the
        // matrix is put together again from both.
        ExpectMatrixNear(b.GetLocal(), a.GetLocal());
        ExpectMatrixNear(b.GetWorld(), a.GetWorld());
    }

    // Absent rotation and translation: the identity.
    ZbProtoBuf::Skeleton::Bone bare;
    bare.set_name("bare");
    bare.set_node_id("n");
    const TBone bone = BuildBoneFromMessage(bare);
    ExpectMatrixNear(bone.GetLocal(), TMat4());
    // A bone built by itself keeps the default parent 0. Turning a bad parent into -1 is the
    // skeleton's work, as BadParentsBecomeRoots shows.
    EXPECT_EQ(bone.GetParent(), 0);
}

// Remembers the renderer's world matrix at each draw.
class TWorldProbe : public TMesh {
public:
    TWorldProbe() : TMesh("probe") {}
    bool Process() override { return true; }
    void Draw() const override {
        TMat4 m;
        TRenderer::GetInstance()->GetWorldMatrix(m);
        // The world matrix is read during the draw, since DrawMesh puts the old one back before it
        // returns.
        worlds.push_back(m);
    }
    const std::uint16_t* GetIndices() const override { return nullptr; }
    std::int32_t GetIndexCount() const override { return 0; }
    TVertexNormalUv* GetNormalUvVertices() const override { return nullptr; }
    TVertexColorUv* GetColorUvVertices() const override { return nullptr; }
    std::int32_t GetVertexCount() const override { return 0; }

    // Mutable because Draw is const but has to record.
    mutable std::vector<TMat4> worlds;
};

class SkeletonDrawTest : public testing::RecordingRendererTest {};

TEST_F(SkeletonDrawTest, LabelledMeshDrawsInItsBoneFrame) {
    const auto skeleton = std::make_shared<TSkeleton>(
        "body",
        std::vector<TBone>{TBone("root", "n0", -1, BoneTranslation(1, 0, 0)),
                           TBone("arm", "n1", 0, TQuat(0, 0, std::sqrt(0.5f), std::sqrt(0.5f)).ToMatrix())});
    TMat4 model;
    model.Translate(TVec3(0, 0, 10));
    // Scaling x alone makes the model matrix not commute with the arm's turn, so a product in the
    // wrong order can't pass.
    model.m[0][0] = 2;
    ASSERT_TRUE(renderer->BeginDraw());
    ASSERT_TRUE(renderer->Begin3d());
    renderer->SetWorldMatrix(model);
    const auto probe = std::make_shared<TWorldProbe>();
    // Labels are node ids, so "n1" finds the arm. The empty and the unknown label match no bone
    // and draw with the model matrix as it stands.
    for (const char* label : {"n1", "", "nowhere"})
        skeleton->DrawMesh(probe, label);
    TMat4 after;
    renderer->GetWorldMatrix(after);
    renderer->End3d();
    renderer->EndDraw();

    ASSERT_EQ(probe->worlds.size(), 3u);
    // Bones keep their translation in the last column, while the renderer's matrices are laid out
    // the other way round. Hence the bone's world matrix is transposed and stands before the
    // model's.
    ExpectMatrixNear(probe->worlds[0], Multiply(skeleton->GetBones()[1].GetWorld().Transpose(), model));
    ExpectMatrixNear(probe->worlds[1], model);
    ExpectMatrixNear(probe->worlds[2], model);
    // The caller's world matrix is back after the draws. Had the first draw left its own in place,
    // the two probes above would have failed as well.
    ExpectMatrixNear(after, model);
}

} // namespace
} // namespace ZB50
