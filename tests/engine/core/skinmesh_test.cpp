/*
 * Checks that a skinned mesh is posed by a skeleton's bones, that it is built from and saved to
 * Skin messages, and that it draws in the right place. Small helpers make point meshes, bone
 * influences and two bones whose results can be worked out by hand; SkinMeshTest combines them
 * into one four-vertex skin. The build tests start from SkinMessage(), a valid message, and change
 * it before handing it to BuildSkinMeshFromMessage, with a TAssetManager alive to receive the
 * result. The last test renders through OpenGL and reads pixels back.
 */
#include "engine/core/skeleton.h"
#include "engine/core/skinmesh.h"
#include "engine/core/y3dconvert.h"
#include "engine/graphics/effect.h"
#include "engine/platform/assetmanager.h"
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
using ZbProtoBuf::Skin;

// A quarter turn about z.
const TQuat kQuarterTurn(0, 0, std::sqrt(0.5f), std::sqrt(0.5f));

TVertexNormalUv UvAt(float x, float y, float z, TVec3 normal) {
    TVertexNormalUv v{};
    v.x = x;
    v.y = y;
    v.z = z;
    v.nx = normal.x;
    v.ny = normal.y;
    v.nz = normal.z;
    v.u = 0.25f;
    v.v = 0.75f;
    return v;
}

std::shared_ptr<TMeshImpl> PointMesh(const std::vector<TVertexNormalUv>& vertices) {
    auto array = std::make_unique<TVertexNormalUv[]>(vertices.size());
    std::copy(vertices.begin(), vertices.end(), array.get());
    std::vector<std::uint16_t> indices;
    for (std::size_t i = 0; i < vertices.size(); ++i)
        indices.push_back(static_cast<std::uint16_t>(i));
    return std::make_shared<TMeshImpl>("inner", std::move(array), static_cast<std::int32_t>(vertices.size()),
                                       indices, kPrimPointList);
}

// Slots past the given pairs keep TSkinVertex's defaults: from the second slot on that is no bone
// with weight 0, as the round-trip test reads back. The caller must keep to four pairs at most,
// the limit the builder also enforces.
TSkinVertex Influences(std::vector<std::pair<std::uint16_t, float>> pairs) {
    TSkinVertex v;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        v.bones[k] = pairs[k].first;
        v.weights[k] = pairs[k].second;
    }
    return v;
}

void ExpectClose(const TVec3& got, const TVec3& want) {
    EXPECT_NEAR(got.x, want.x, 1e-5f);
    EXPECT_NEAR(got.y, want.y, 1e-5f);
    EXPECT_NEAR(got.z, want.z, 1e-5f);
}

TVec3 PositionOf(const TVertexNormalUv& v) {
    return TVec3(v.x, v.y, v.z);
}

TVec3 VertexNormal(const TVertexNormalUv& v) {
    return TVec3(v.nx, v.ny, v.nz);
}

// Bone "b0" moves by (2, 0, 0); bone "b1" turns a quarter about z and moves by (0, 4, 0).
std::vector<TBone> TwoBones(bool swapped = false) {
    TBone b0("b0", "n0", -1, BoneTranslation(2, 0, 0));
    TMat4 turned = kQuarterTurn.ToMatrix();
    // Column 3 holds the translation, so this adds 4 to y after the turn. The turn takes (x, y) to
    // (y, -x): (1, 1, 1) becomes (1, -1, 1) and then (1, 3, 1).
    turned.m[1][3] = 4;
    TBone b1("b1", "n1", -1, turned);
    // Swapping changes the indices of the bones but not their names or matrices, so a skin that
    // looks bones up by name must pose the same with either order.
    if (swapped) return {b1, b0};
    return {b0, b1};
}

class SkinMeshTest : public ::testing::Test {
protected:
    // Vertex 0 halfway between the bones, vertex 1 with no weight, vertex 2 on
    // no bone, vertex 3 on b1 alone.
    std::shared_ptr<TSkinMesh> MakeSkin(std::vector<TString> boneNames = {"b0", "b1"}) {
        // Bone indices in the skin count into boneNames, and one default bind matrix is made for
        // each name so the two lists agree in length. The default matrix leaves positions as they
        // are. Vertex 1 does give b1 a weight of 1, but behind a zero weight, which ends the list.
        const TVec3 x(1, 0, 0);
        return std::make_shared<TSkinMesh>(
            "skin", PointMesh({UvAt(1, 1, 1, x), UvAt(5, 5, 5, x), UvAt(3, 2, 1, x), UvAt(1, 0, 0, x)}),
            std::vector<TSkinVertex>{Influences({{0, 0.5f}, {1, 0.5f}}), Influences({{0, 0.0f}, {1, 1.0f}}),
                                     Influences({{kSkinNoBone, 1.0f}}), Influences({{1, 1.0f}})},
            std::vector<TMat4>(boneNames.size()), boneNames);
    }
};

TEST_F(SkinMeshTest, SkinningBlendsTheBonesFromTheBindPose) {
    const auto skin = MakeSkin();
    const auto skeleton = std::make_shared<TSkeleton>("body", TwoBones());
    skin->Skin(skeleton);
    // The pointer is fetched once and read again after the second Skin call, so the test relies on
    // the skinned buffer staying in place.
    const TVertexNormalUv* v = skin->GetNormalUvVertices();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(skin->GetColorUvVertices(), nullptr);
    // b0 gives (3, 1, 1), b1 gives (1, 3, 1); their normals (1, 0, 0) and (0, -1, 0).
    ExpectClose(PositionOf(v[0]), TVec3(2, 2, 1));
    // The blended normal is (0.5, -0.5, 0), about 0.707 long; skinning scales it back to unit
    // length.
    const float h = std::sqrt(0.5f);
    ExpectClose(VertexNormal(v[0]), TVec3(h, -h, 0));
    EXPECT_EQ(v[0].u, 0.25f);
    EXPECT_EQ(v[0].v, 0.75f);
    // The first slot's weight is 0, so the blend stops before b1 and the sum stays at zero. The
    // normal must stay zero too, without a division by its zero length.
    ExpectClose(PositionOf(v[1]), TVec3(0, 0, 0));
    ExpectClose(VertexNormal(v[1]), TVec3(0, 0, 0));
    ExpectClose(PositionOf(v[2]), TVec3(3, 2, 1));
    ExpectClose(VertexNormal(v[2]), TVec3(1, 0, 0));
    ExpectClose(PositionOf(v[3]), TVec3(0, 3, 0));

    // A second skinning starts from the bind pose again.
    skin->Skin(skeleton);
    ExpectClose(PositionOf(v[0]), TVec3(2, 2, 1));
    // Skinning the already skinned vertices would move vertex 3 on to (3, 4, 0) instead.
    ExpectClose(PositionOf(v[3]), TVec3(0, 3, 0));
    // The bind pose itself is untouched.
    ExpectClose(PositionOf(skin->GetInnerMesh()->GetNormalUvVertices()[0]), TVec3(1, 1, 1));
}

TEST_F(SkinMeshTest, BindMatricesComeBeforeTheBone) {
    const TVec3 x(1, 0, 0);
    // The skin has one bone, index 0, named b1, which the skeleton holds at index 1. The match
    // therefore has to go by name; taking index 0 of the skeleton would give b0 and the position
    // (3, 0, 1).
    const auto skin = std::make_shared<TSkinMesh>(
        "skin", PointMesh({UvAt(1, 0, 0, x)}), std::vector<TSkinVertex>{Influences({{0, 1.0f}})},
        std::vector<TMat4>{BoneTranslation(0, 0, 1)}, std::vector<TString>{"b1"});
    skin->Skin(std::make_shared<TSkeleton>("body", TwoBones()));
    // The bind matrix moves (1, 0, 0) to (1, 0, 1), then b1 turns and moves it.
    ExpectClose(PositionOf(skin->GetNormalUvVertices()[0]), TVec3(0, 3, 1));
}

TEST_F(SkinMeshTest, SkeletonsOfOneNameWithOtherBoneOrdersEachPoseRight) {
    const auto skin = MakeSkin();
    const auto first = std::make_shared<TSkeleton>("body", TwoBones(false));
    const auto second = std::make_shared<TSkeleton>("body", TwoBones(true));
    // Both skeletons stay alive and share a name, so neither the name nor a mapping worked out
    // once can identify the bone order. Going back to the first checks that the second's mapping
    // is not left in use.
    for (const auto& skeleton : {first, second, first}) {
        skin->Skin(skeleton);
        // This vertex tells the orders apart: taking b0 for b1 would give (3, 0, 0). Vertex 0
        // weighs both bones equally and comes out the same either way.
        ExpectClose(PositionOf(skin->GetNormalUvVertices()[3]), TVec3(0, 3, 0));
        ExpectClose(PositionOf(skin->GetNormalUvVertices()[0]), TVec3(2, 2, 1));
    }
}

TEST_F(SkinMeshTest, MissingSkeletonBoneKeepsTheBindPoseWithOneWarning) {
    const auto skin = MakeSkin({"b0", "tail"});
    const auto skeleton = std::make_shared<TSkeleton>("body", TwoBones());
    test::LogCapture log;
    skin->Skin(skeleton);
    skin->Skin(skeleton);
    ExpectClose(PositionOf(skin->GetNormalUvVertices()[3]), TVec3(1, 0, 0));
    // Half of b0's (3, 1, 1) and half of the bind position (1, 1, 1), which stands in for the
    // missing bone's result.
    ExpectClose(PositionOf(skin->GetNormalUvVertices()[0]), TVec3(2, 1, 1));
    const std::string text = log.Text();
    const std::string warning = "Warning: skeleton body lacks 1 bones of skin skin (the first is tail)";
    EXPECT_NE(text.find(warning), std::string::npos) << text;
    // The first and the last occurrence are the same one, so the warning came once for two
    // skinnings.
    EXPECT_EQ(text.find(warning), text.rfind(warning)) << "warned twice";
}

TEST_F(SkinMeshTest, DroppedSkeletonsLeaveTheCacheWhenANewOneComes) {
    const auto skin = MakeSkin();
    // The bone order alternates from round to round, so a mapping left over from the skeleton
    // before would pose vertex 3 by b0 and give (3, 0, 0).
    for (int i = 0; i < 3; ++i) {
        // Each skeleton dies after its skinning; the next one reuses nothing
        // of it even when it lands at the same address.
        auto skeleton = std::make_shared<TSkeleton>("body", TwoBones(i % 2 == 1));
        skin->Skin(skeleton);
        ExpectClose(PositionOf(skin->GetNormalUvVertices()[3]), TVec3(0, 3, 0));
    }
}

TEST(SkinMeshColorTest, ColourLayoutSkinsPositionsAndKeepsColours) {
    auto vertices = std::make_unique<TVertexColorUv[]>(1);
    vertices[0].x = 1;
    vertices[0].color = 0xFF102030u;
    const auto inner = std::make_shared<TMeshImpl>("c", std::move(vertices), 1, std::vector<std::uint16_t>{0, 0, 0},
                                                   kPrimTriangleList);
    TSkinMesh skin("skin", inner, {Influences({{0, 1.0f}})}, {TMat4()}, {"b0"});
    EXPECT_STREQ(skin.GetClassName(), "TSkinMesh");
    EXPECT_TRUE(skin.IsKindOf(TSkinMesh::GetClassId()));
    EXPECT_TRUE(skin.IsKindOf(TMesh::GetClassId()));
    EXPECT_EQ(skin.GetLoadState(), kAssetLoaded);
    EXPECT_EQ(skin.GetNormalUvVertices(), nullptr);
    skin.Skin(std::make_shared<TSkeleton>("body", TwoBones()));
    const TVertexColorUv* out = skin.GetColorUvVertices();
    ASSERT_NE(out, nullptr);
    // 1 from the vertex plus 2 from b0; these are exact in float, so no tolerance is needed.
    EXPECT_EQ(out[0].x, 3.0f);
    EXPECT_EQ(out[0].color, 0xFF102030u);
    EXPECT_EQ(skin.GetIndexCount(), 3);
    EXPECT_EQ(skin.GetVertexCount(), 1);
}

// A skin message over a triangle; every vertex on bone 0 unless changed.
Skin SkinMessage() {
    // Bone indices and weights are parallel lists in each vertex's skin data, and so are names and
    // matrices in the message. Skin data entries follow the mesh vertices one for one. The refusal
    // cases below break these pairings one at a time.
    Skin message;
    message.set_name("arm");
    auto* mesh = message.mutable_mesh();
    mesh->set_name("armMesh");
    mesh->set_vertex_type(ZbProtoBuf::Vertex::POSITION_NORMAL_UV);
    mesh->set_primitive_type(ZbProtoBuf::Mesh::TRIANGLE_LIST);
    for (int i = 0; i < 3; ++i) {
        auto* vertex = mesh->add_vertices();
        WriteVec3(TVec3(static_cast<float>(i), 0, 0), *vertex->mutable_position());
        WriteVec3(TVec3(0, 0, 1), *vertex->mutable_normal());
        WriteVec2(0, 0, *vertex->mutable_uv());
        mesh->add_indices(static_cast<std::uint32_t>(i));
        auto* data = message.add_vertex_skin_data();
        data->add_bone_indices(0);
        data->add_weights(1.0f);
    }
    for (const char* name : {"b0", "b1"}) {
        message.add_bone_names(name);
        WriteMat4(BoneTranslation(0, 0, 1), *message.add_bone_matrices());
    }
    return message;
}

TEST(SkinMeshBuildTest, RefusesSkinsOutsideTheFormat) {
    struct Case {
        const char* name;
        void (*change)(Skin&);
        const char* line;
    };
    // Each change breaks a rule of an otherwise valid message. The last one uses 0x1FFFF, whose
    // low 16 bits are 0xFFFF, the no-bone value; cutting the index to 16 bits before the range
    // check would let it pass.
    const Case cases[] = {
        {"mesh refused", [](Skin& m) { m.mutable_mesh()->add_indices(9); }, "Warning: skin m<arm> is left out"},
        {"fewer names", [](Skin& m) { m.mutable_bone_names()->RemoveLast(); },
         "Warning: skin m<arm> has 1 bone names but 2 bone matrices"},
        {"fewer matrices", [](Skin& m) { m.mutable_bone_matrices()->RemoveLast(); },
         "Warning: skin m<arm> has 2 bone names but 1 bone matrices"},
        {"skin data short", [](Skin& m) { m.mutable_vertex_skin_data()->RemoveLast(); },
         "Warning: skin m<arm> has skin data for 2 vertices, its mesh has 3"},
        {"skin data long", [](Skin& m) { m.add_vertex_skin_data(); },
         "Warning: skin m<arm> has skin data for 4 vertices, its mesh has 3"},
        {"five indices",
         [](Skin& m) {
             // Vertex 1 already has one pair, so four more make five. Weights are added along with
             // the indices to keep the counts equal, so that the limit of four is what the warning
             // names.
             for (int k = 0; k < 4; ++k) {
                 m.mutable_vertex_skin_data(1)->add_bone_indices(1);
                 m.mutable_vertex_skin_data(1)->add_weights(0.1f);
             }
         },
         "Warning: skin m<arm> vertex 1 has 5 bone indices, more than 4"},
        {"fewer weights", [](Skin& m) { m.mutable_vertex_skin_data(2)->add_bone_indices(1); },
         "Warning: skin m<arm> vertex 2 has 2 bone indices but 1 weights"},
        {"more weights", [](Skin& m) { m.mutable_vertex_skin_data(0)->add_weights(0.5f); },
         "Warning: skin m<arm> vertex 0 has 1 bone indices but 2 weights"},
        {"bone past the end", [](Skin& m) { m.mutable_vertex_skin_data(0)->set_bone_indices(0, 2); },
         "Warning: skin m<arm> vertex 0 names bone 2, beyond its 2 bones"},
        {"high bits on no bone", [](Skin& m) { m.mutable_vertex_skin_data(0)->set_bone_indices(0, 0x1FFFF); },
         "Warning: skin m<arm> vertex 0 names bone 131071, beyond its 2 bones"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Skin message = SkinMessage();
        c.change(message);
        // The build call is not handed the manager, yet its results are found there, so the
        // manager has to exist before the call. A new one for each case keeps the assets of other
        // cases out of Find.
        TAssetManager manager;
        test::LogCapture log;
        EXPECT_FALSE(BuildSkinMeshFromMessage("m", message));
        EXPECT_TRUE(log.Contains(c.line)) << log.Text();
        EXPECT_FALSE(manager.Find("m<arm>"));
    }

    // No bone (0xFFFF) passes whatever the bone count.
    Skin message = SkinMessage();
    message.mutable_vertex_skin_data(0)->set_bone_indices(0, kSkinNoBone);
    TAssetManager manager;
    const auto skin = BuildSkinMeshFromMessage("m", message);
    ASSERT_TRUE(skin);
    EXPECT_EQ(manager.Find("m<arm>"), skin);
    EXPECT_TRUE(manager.Find("m<armMesh>"));
}

TEST(SkinMeshBuildTest, RoundTripWritesPairsUpToTheFirstZeroWeight) {
    Skin message = SkinMessage();
    // Vertex 1 fills all four slots, so saving has to end at the slot count and not at a zero
    // weight.
    auto* full = message.mutable_vertex_skin_data(1);
    full->clear_bone_indices();
    full->clear_weights();
    for (std::uint32_t k = 0; k < 4; ++k) {
        full->add_bone_indices(k % 2);
        full->add_weights(0.25f);
    }
    // Vertex 2 gets the weights 0.5, 0, 0.5. Saving stops at the middle one, so the third pair is
    // dropped although its weight is not zero.
    auto* cut = message.mutable_vertex_skin_data(2);
    cut->set_weights(0, 0.5f);
    cut->add_bone_indices(1);
    cut->add_weights(0.0f);
    cut->add_bone_indices(0);
    cut->add_weights(0.5f);
    message.mutable_vertex_skin_data(0)->clear_bone_indices();
    message.mutable_vertex_skin_data(0)->clear_weights();

    TAssetManager manager;
    const auto skin = BuildSkinMeshFromMessage("m", message);
    ASSERT_TRUE(skin);
    Skin saved;
    skin->SaveToSkinMessage(saved);
    Skin reread;
    // Going through bytes also checks required fields: parsing fails when one is missing.
    ASSERT_TRUE(reread.ParseFromString(saved.SerializeAsString()));
    EXPECT_EQ(reread.name(), "arm");
    ASSERT_EQ(reread.vertex_skin_data_size(), 3);
    // The default vertex: no bone, weight 1.
    ASSERT_EQ(reread.vertex_skin_data(0).bone_indices_size(), 1);
    EXPECT_EQ(reread.vertex_skin_data(0).bone_indices(0), kSkinNoBone);
    EXPECT_EQ(reread.vertex_skin_data(1).bone_indices_size(), 4);
    EXPECT_EQ(reread.vertex_skin_data(1).weights_size(), 4);
    EXPECT_EQ(reread.vertex_skin_data(2).bone_indices_size(), 1) << "stops at the zero weight";
    ASSERT_EQ(reread.bone_names_size(), 2);
    EXPECT_EQ(reread.bone_names(1), "b1");
    ASSERT_EQ(reread.bone_matrices_size(), 2);
    TMat4 bind;
    ReadMat4(reread.bone_matrices(0), bind);
    EXPECT_EQ(bind.m[2][3], 1.0f);
    EXPECT_EQ(reread.mesh().vertices_size(), 3);
    EXPECT_EQ(reread.mesh().name(), "armMesh");

    const auto again = BuildSkinMeshFromMessage("n", reread);
    ASSERT_TRUE(again);
    const TSkinVertex& v = again->GetSkinVertices()[2];
    EXPECT_EQ(v.bones[0], 0);
    // The weight comes back as 0.5 although nothing else adds to it: weights are not rescaled to a
    // sum of 1.
    EXPECT_EQ(v.weights[0], 0.5f);
    EXPECT_EQ(v.bones[1], kSkinNoBone) << "the rest reads back as the default";
    EXPECT_EQ(v.weights[1], 0.0f);

    // A skinned mesh writes nothing as a plain mesh.
    ZbProtoBuf::Mesh plain;
    skin->SaveToMessage(plain);
    EXPECT_EQ(plain.ByteSizeLong(), 0u);
}

class SkinMeshPixelTest : public testing::GlRendererTest {};

TEST_F(SkinMeshPixelTest, NeverSkinnedDrawsTheBindPoseAndSkinnedTheMovedOne) {
    // The view of the mesh pixel tests: x -2..2, y -1.5..1.5, 16 pixels a unit.
    const TMat4 view = TMat4::LookAt(TVec3(0, 0, -5), TVec3(0, 0, 0), TVec3(0, 1, 0));
    const TMat4 projection = TMat4::Ortho(-2, 2, -1.5f, 1.5f, 1, 10);
    // A green square around the origin on one bone that moves it 1.25 to +x.
    auto vertices = std::make_unique<TVertexColorUv[]>(4);
    const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    for (int i = 0; i < 4; ++i) {
        vertices[i].x = corners[i][0];
        vertices[i].y = corners[i][1];
        vertices[i].color = 0xFF00FF00u;
    }
    const auto inner = std::make_shared<TMeshImpl>("quad", std::move(vertices), 4,
                                                   std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3}, kPrimTriangleList);
    const auto skin = std::make_shared<TSkinMesh>("skin", inner, std::vector<TSkinVertex>(4, Influences({{0, 1.0f}})),
                                                  std::vector<TMat4>{TMat4()}, std::vector<TString>{"b"});
    const auto skeleton = std::make_shared<TSkeleton>(
        "s", std::vector<TBone>{TBone("b", "n", -1, BoneTranslation(1.25f, 0, 0))});

    auto effect = std::make_shared<TEffect>();
    // No blending and no culling, so the square's colour is written as it is and the winding of
    // its triangles does not matter.
    effect->SetBlendMode(kBlendNone);
    effect->SetCullMode(kCullNone);
    renderer->SetEffect(effect);
    auto drawn = [&](auto draw) {
        BeginFrame(0xFF000000);
        EXPECT_TRUE(renderer->Begin3d());
        renderer->SetViewMatrix(view);
        renderer->SetProjectionMatrix(projection);
        draw();
        renderer->End3d();
        renderer->EndDraw();
        return ReadBack();
    };
    // Screen x = 32 + 16 * world x.
    const port::gfx::Image bind = drawn([&] { skin->Draw(); });
    // The bind square covers screen x 24 to 40 and the moved one 44 to 60. Column 32 lies inside
    // the first alone, and column 54 (world x 1.375) inside the second alone.
    EXPECT_EQ(At(bind, 32, 24) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(At(bind, 54, 24) & 0xFFFFFF, 0x000000u);

    // Nothing in this test calls Skin, so DrawMesh has to pose the mesh by this skeleton before
    // drawing it.
    const port::gfx::Image posed = drawn([&] { skeleton->DrawMesh(skin, ""); });
    EXPECT_EQ(At(posed, 32, 24) & 0xFFFFFF, 0x000000u);
    EXPECT_EQ(At(posed, 54, 24) & 0xFFFFFF, 0x00FF00u);
}

} // namespace
} // namespace ZB50
