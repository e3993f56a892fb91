/*
 * Checks how visual scenes become models: where the skeleton starts, which nodes turn into bones,
 * which parts and effects a model carries, and which scenes yield no model. The tests assemble XML
 * text from small string helpers and hand it to the fixture, through OneModel for a single model
 * or through Read, which leaves its results in items and ok. FindCommonAncestor is also called
 * directly on a parsed tree, for cases of its own and as the yardstick for scenes that name many
 * skeleton roots.
 */
#include "engine/core/3deffect.h"
#include "engine/core/colladareader.h"
#include "engine/core/skeleton.h"
#include "engine/core/skinmesh.h"
#include "tests/engine/core/colladareadtest.h"

#include <gtest/gtest.h>
#include <string>
#include <tinyxml.h>
#include <vector>

namespace ZB50 {
namespace {

using namespace ZB50::testing::collada;

// Ids come out in the order of GetBones(), so front() names the root bone and comparing the whole
// list checks the order too. These are node ids, which can differ from the bone names.
std::vector<std::string> BoneNodeIds(const TSkeleton& skeleton) {
    std::vector<std::string> ids;
    for (const TBone& bone : skeleton.GetBones())
        ids.emplace_back(bone.GetNodeId().c_str());
    return ids;
}

// pelvis { hip { knee }, spine }, and a second top node "other" { arm }.
std::string Joints() {
    return Node("pelvis", "pelvis",
                Node("hip", "hip", MatrixElement(Translation(0, -1, 0)) + Node("knee", "knee", "")) +
                    Node("spine", "spine", "")) +
           Node("other", "other", Node("arm", "arm", ""));
}

// The instance nodes stand beside the joint tree at the top of scene S. The controller lists four
// joints; "other" and "arm" are nodes of the scene without being joints, which lets a test name a
// root outside the skin.
std::string SkinnedScene(const std::string& instances) {
    return Document(SquareGeometry() + SquareController("pelvis hip knee spine", 4) +
                    VisualScenes(VisualScene("S", Joints() + instances)) + SceneOf("S"));
}

using ColladaSceneTest = ColladaReadTest;

// The expected roots follow from folding: hip and knee give hip, since hip is above knee, and knee
// and spine from two instances meet in pelvis. spine and arm share no node, so the first root
// named stays.
TEST_F(ColladaSceneTest, TheSkeletonStartsAtTheLowestCommonAncestorOfItsRoots) {
    const struct Case {
        const char* name;
        std::string instances;
        const char* root;
    } cases[] = {
        {"one root", Node("body", "", ControllerInstance({"hip"})), "hip"},
        {"a root below the other", Node("body", "", ControllerInstance({"hip", "knee"})), "hip"},
        {"two instances under one node",
         Node("a", "", ControllerInstance({"knee"})) + Node("b", "", ControllerInstance({"spine"})),
         "pelvis"},
        {"roots under different top nodes", Node("body", "", ControllerInstance({"spine", "arm"})), "spine"},
    };
    for (const Case& c : cases) {
        auto model = OneModel(SkinnedScene(c.instances));
        ASSERT_NE(model, nullptr) << c.name;
        ASSERT_NE(model->GetSkeleton(), nullptr) << c.name;
        EXPECT_EQ(BoneNodeIds(*model->GetSkeleton()).front(), c.root) << c.name;
        // Every instance adds the skinned mesh, labelled with its node.
        for (const auto& part : Parts(*model)) {
            EXPECT_TRUE(part.mesh->IsKindOf(TSkinMesh::GetClassId())) << c.name;
            EXPECT_FALSE(part.label.IsEmpty()) << c.name;
        }
    }
}

TEST_F(ColladaSceneTest, BonesComeFromEveryNodeWithAnIdBelowTheRoot) {
    // "hip" has no sid; the node without id hides its child; "knee" is
    // placed by separate transform elements, which are not read.
    const std::string joints =
        Node("root", "root",
             MatrixElement(Translation(100, 0, 0)) +
                 Node("hip", "",
                      MatrixElement(TurnZ(90, 0, 200, 0)) +
                          Node("knee", "knee", "<translate>1 2 3</translate><rotate>0 0 1 90</rotate>")) +
                 Node("", "ghost", Node("lost", "lost", "")));
    // The controller has the single joint "root", yet the skeleton takes in hip and knee: bones
    // follow the nodes of the scene and not the joint list.
    auto model = OneModel(
        Document(SquareGeometry() + SquareController("root", 1) +
                     VisualScenes(VisualScene("S", joints + Node("body", "", ControllerInstance({"root"})))) +
                     SceneOf("S"),
                 "<unit meter=\"0.01\"/>"));
    ASSERT_NE(model, nullptr);
    ASSERT_NE(model->GetSkeleton(), nullptr);
    const TSkeleton& skeleton = *model->GetSkeleton();
    EXPECT_STREQ(skeleton.GetName().c_str(), "root");
    // This pins the order as well: a parent precedes its child. "ghost" has no id, so neither it
    // nor "lost" below it appears.
    ASSERT_EQ(BoneNodeIds(skeleton), (std::vector<std::string>{"root", "hip", "knee"}));
    const std::vector<TBone>& bones = skeleton.GetBones();
    // A bone's name comes from the sid. hip has none, so it gets this placeholder while its node
    // id stays "hip".
    EXPECT_STREQ(bones[1].GetName().c_str(), "NOT_A_BONE");
    // A parent is an index into this same vector, and -1 marks the bone without one.
    EXPECT_EQ(bones[0].GetParent(), -1);
    EXPECT_EQ(bones[1].GetParent(), 0);
    EXPECT_EQ(bones[2].GetParent(), 1);
    // Translations in metres, in the fourth column; rotations as written.
    EXPECT_FLOAT_EQ(bones[0].GetLocal().m[0][3], 1.0f);
    // 200 units at 0.01 metres each give 2; row 1 of the fourth column holds y.
    EXPECT_FLOAT_EQ(bones[1].GetLocal().m[1][3], 2.0f);
    // A quarter turn about z puts sin 90 = 1 at row 1, column 0. It would read 0.01 if the unit
    // were applied to the whole matrix.
    EXPECT_NEAR(bones[1].GetLocal().m[1][0], 1.0f, 1e-6f);
    // A default TMat4 is the identity, and knee must match it exactly since its translate and
    // rotate elements leave no trace.
    const TMat4 identity;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(bones[2].GetLocal().m[r][c], identity.m[r][c]) << r << "," << c;
}

TEST_F(ColladaSceneTest, GeometryScenesMakeModelsWithoutSkeleton) {
    // Two primitive groups in two materials, instanced once with and once
    // without binding.
    const std::string geometry =
        Library(Geometry("g", Source("pos", kSquare, 4, "XYZ"),
                         Primitive("triangles", 1, Input("VERTEX", "g-vtx", 0), "0 1 2", "m1") +
                             Primitive("triangles", 1, Input("VERTEX", "g-vtx", 0), "0 2 3", "m2")));
    const std::string libraries = "<library_effects>" + Effect("fx1", "<lambert/>") +
                                  Effect("fx2", "<phong/>") + "</library_effects><library_materials>" +
                                  Material("red", "fx1") + Material("blue", "fx2") + "</library_materials>";
    // Symbol m1 on the first triangle group leads to material red and so to fx1; m2 leads to blue
    // and fx2.
    const std::string bound =
        Node("bound", "",
             "<instance_geometry url=\"#g\">" + BindMaterial({{"m1", "red"}, {"m2", "blue"}}) +
                 "</instance_geometry>");
    const std::string unbound = Node("plain", "", "<instance_geometry url=\"#g\"/>");
    auto model = OneModel(
        Document(geometry + libraries + VisualScenes(VisualScene("S", bound + unbound)) + SceneOf("S")));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetSkeleton(), nullptr);
    EXPECT_STREQ(model->GetName().c_str(), "S");
    const auto parts = Parts(*model);
    // Two groups times two instances make four parts, in the order of the nodes and, within a
    // node, of the groups.
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_STREQ(parts[0].label.c_str(), "bound");
    EXPECT_STREQ(parts[1].label.c_str(), "bound");
    EXPECT_STREQ(parts[2].label.c_str(), "plain");
    EXPECT_STREQ(parts[3].label.c_str(), "plain");
    ASSERT_NE(parts[0].effect, nullptr);
    ASSERT_NE(parts[1].effect, nullptr);
    EXPECT_NE(parts[0].effect, parts[1].effect);
    // Part 1 is the second group, so its chain is m2, blue, fx2, and the phong element comes out
    // as Gouraud shading.
    EXPECT_EQ(std::dynamic_pointer_cast<T3dEffect>(parts[1].effect)->GetShadeMode(), kShadeGouraud);
    // Unbound symbols name no material here.
    EXPECT_EQ(parts[2].effect, nullptr);
    EXPECT_EQ(parts[3].effect, nullptr);
    // Both instances share one mesh, so a material binding belongs to the part and leaves the mesh
    // as it is.
    EXPECT_EQ(parts[0].mesh, parts[2].mesh);
}

TEST_F(ColladaSceneTest, EverySceneElementMakesItsModel) {
    const std::string scene = VisualScene("S", Joints() + Node("body", "", ControllerInstance({"hip"})));
    ASSERT_TRUE(Read(Document(SquareGeometry() + SquareController("hip", 1) + VisualScenes(scene) +
                              SceneOf("S") + SceneOf("S"))));
    EXPECT_TRUE(ok);
    ASSERT_EQ(items.models.size(), 2u);
    for (const auto& model : items.models) {
        EXPECT_STREQ(model->GetName().c_str(), "S");
        auto skinned = std::dynamic_pointer_cast<TSkinnedModel>(model);
        ASSERT_NE(skinned->GetSkeleton(), nullptr);
        // Starting at hip leaves out pelvis above it and spine beside it.
        EXPECT_EQ(BoneNodeIds(*skinned->GetSkeleton()), (std::vector<std::string>{"hip", "knee"}));
    }
    // The controller is read once: one skinned mesh for both models.
    EXPECT_EQ(Parts(*items.models[0])[0].mesh, Parts(*items.models[1])[0].mesh);
}

TEST_F(ColladaSceneTest, ScenesWithoutInstancesMakeNoModel) {
    const std::string empty = VisualScene("E", Node("lonely", "", ""));
    const std::string full = VisualScene("S", Node("n", "", "<instance_geometry url=\"#g\"/>"));
    // None of these counts as an error, so ok stays true. S is in the library with a working
    // instance but no case asks for it, so a model here would mean that a scene was used without
    // being named.
    const std::pair<const char*, std::string> cases[] = {
        {"scene without instance", "<scene/>"},
        {"visual scene without instances", SceneOf("E")},
        {"unknown visual scene", SceneOf("nowhere")},
        {"controller instance without skeleton root",
         SquareController("hip", 1) + VisualScenes(VisualScene("C", Node("n", "", ControllerInstance({})))) +
             SceneOf("C")},
        {"instance of a missing geometry",
         VisualScenes(VisualScene("M", Node("n", "", "<instance_geometry url=\"#lost\"/>"))) + SceneOf("M")},
    };
    for (const auto& [name, body] : cases) {
        ASSERT_TRUE(Read(Document(SquareGeometry() + VisualScenes(empty + full) + body))) << name;
        EXPECT_TRUE(ok) << name;
        EXPECT_TRUE(items.models.empty()) << name;
    }
}

// However many skeleton elements name roots, and however long the ids, the
// root is what folding the common ancestor over them in order gives: an id
// given twice stands for its first node each time.
TEST_F(ColladaSceneTest, ManySkeletonRootsFoldToTheirCommonAncestor) {
    const std::string longId(2000, 'L');
    // The id m occurs twice: a and b lie under the first m, c and d under the second.
    const std::string tree =
        Node("top", "", Node("m", "", Node("a", "", "") + Node("b", "", "")) +
                            Node("m", "", Node("c", "", "") + Node("d", "", "")) +
                            Node(longId, "", Node("e", "", "") + Node("f", "", "")));
    TiXmlDocument document;
    document.Parse(("<visual_scene>" + tree + "</visual_scene>").c_str());
    // This reader reads no file; it is here for FindCommonAncestor alone.
    TColladaReader reference("models/robot", nullptr, TString());
    // For c, d, c the first step gives m, which from then on means the m above a and b, so the
    // last c leads up to top. For d, missing, c the unknown id changes nothing and the result is
    // m. With "missing" listed first the root stays "missing" to the end, since no later id can
    // share an ancestor with it.
    const std::vector<std::vector<std::string>> lists = {
        {"c", "d", "c"}, {"a", "b", "c", "d"}, {"e", "f", "e", "f", "e"}, {"e", "a"},
        {"d", "missing", "c"}, {"c", "d", "a"}, {"missing", "a", "b"},
    };
    for (const auto& list : lists) {
        TString root(list[0].c_str());
        for (std::size_t i = 1; i < list.size(); ++i) {
            const TString common = reference.FindCommonAncestor(*document.RootElement(), list[i].c_str(), root);
            // An empty answer, from an unknown id or from nodes that share no ancestor, keeps the
            // root found so far.
            if (!common.IsEmpty()) root = common;
        }
        // The first and last root are enough to tell these lists apart in a failure message.
        const std::string roots = list[0] + "..." + list.back();
        ASSERT_TRUE(Read(Document(SquareGeometry() + SquareController("a", 1) +
                                  VisualScenes(VisualScene("S", tree + Node("body", "", ControllerInstance(list)))) +
                                  SceneOf("S"))))
            << roots;
        ASSERT_EQ(items.models.size(), 1u) << roots;
        auto skinned = std::dynamic_pointer_cast<TSkinnedModel>(items.models[0]);
        // A root that no node has gives a model without a skeleton; the model itself is still
        // made.
        if (std::string(root.c_str()) == "missing") {
            EXPECT_EQ(skinned->GetSkeleton(), nullptr) << roots;
            continue;
        }
        ASSERT_NE(skinned->GetSkeleton(), nullptr) << roots;
        EXPECT_EQ(BoneNodeIds(*skinned->GetSkeleton()).front(), root.c_str()) << roots;
        // Drops the geometry and the skin, which have the same names in the next document, so that
        // the next list starts without them.
        manager.Remove("g");
        manager.Remove("ctl");
    }
}

// Scenes whose ids share a long prefix each keep their own instances.
TEST_F(ColladaSceneTest, ScenesOfIdsSharingALongPrefixKeepTheirOwnParts) {
    // The ids differ in their last character alone, after 3000 equal ones, so a comparison that
    // stopped early would mix the scenes up.
    const std::string prefix(3000, 'p');
    const std::string node = Node("n", "", "<instance_geometry url=\"#g\"/>");
    std::string many;
    for (int i = 0; i < 5; ++i)
        many += node;
    // Two scenes carry the id ending in "a", with one instance each, and their parts are expected
    // together in one model: 1 + 1 = 2. The models follow the order of the scene elements, so "b"
    // comes first although it stands second in the library.
    ASSERT_TRUE(Read(Document(SquareGeometry() +
                              VisualScenes(VisualScene(prefix + "a", node) + VisualScene(prefix + "b", many) +
                                           VisualScene(prefix + "a", node)) +
                              SceneOf(prefix + "b") + SceneOf(prefix + "a"))));
    EXPECT_TRUE(ok);
    ASSERT_EQ(items.models.size(), 2u);
    EXPECT_EQ(items.models[0]->GetName(), TString((prefix + "b").c_str()));
    EXPECT_EQ(Parts(*items.models[0]).size(), 5u);
    EXPECT_EQ(items.models[1]->GetName(), TString((prefix + "a").c_str()));
    EXPECT_EQ(Parts(*items.models[1]).size(), 2u);
}

TEST_F(ColladaSceneTest, CommonAncestorOfTwoNodes) {
    TiXmlDocument document;
    document.Parse(("<visual_scene>" + Joints() + "</visual_scene>").c_str());
    const TiXmlElement& scene = *document.RootElement();
    TColladaReader reader("models/robot", nullptr, TString());
    // A node counts as its own ancestor: knee with knee gives knee, and knee with hip gives hip.
    // Nodes under different top nodes give an empty answer, as does an id that is not in the
    // scene.
    const struct Case {
        const char* a;
        const char* b;
        const char* answer;
    } cases[] = {
        {"knee", "knee", "knee"}, {"knee", "hip", "hip"},    {"knee", "spine", "pelvis"},
        {"hip", "arm", ""},       {"arm", "other", "other"}, {"knee", "missing", ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(reader.FindCommonAncestor(scene, c.a, c.b).c_str(), c.answer) << c.a << " " << c.b;
}

// A node without id is no answer: the nearest node above it with one is. An
// id given twice stands for its first node, as a skeleton root does.
TEST_F(ColladaSceneTest, CommonAncestorPastNodesWithoutIdAndRepeatedIds) {
    TiXmlDocument document;
    document.Parse(("<visual_scene>" +
                    Node("top", "", Node("", "", Node("a", "", "") + Node("b", "", Node("c", "", "")))) +
                    Node("x", "", Node("d", "", "")) + Node("y", "", Node("d", "", "") + Node("e", "", "")) +
                    "</visual_scene>")
                       .c_str());
    const TiXmlElement& scene = *document.RootElement();
    TColladaReader reader("models/robot", nullptr, TString());
    // a and c meet in a node without id, so the answer moves up to top. d stands for the one under
    // x, which makes d and x meet in x, while d and e share nothing even though a second d sits
    // beside e under y.
    const struct Case {
        const char* a;
        const char* b;
        const char* answer;
    } cases[] = {{"a", "c", "top"}, {"b", "c", "b"}, {"d", "e", ""}, {"d", "x", "x"}};
    for (const Case& c : cases)
        EXPECT_STREQ(reader.FindCommonAncestor(scene, c.a, c.b).c_str(), c.answer) << c.a << " " << c.b;
}

} // namespace
} // namespace ZB50
