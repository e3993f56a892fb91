/*
 * Checks how a skin controller becomes a skinned mesh: bone slots and weights per vertex, a bind
 * matrix per joint, and a refusal when counts or indexes do not fit. SkinDocument writes a whole
 * file around the piece under test, with a geometry, a controller named ctl and a scene that
 * instances it, and WeightCount then corrects the count of the weights. OneSkin reads such a text
 * and hands back the skin, while tests of refusals call Read themselves and look at ok, items and
 * log. A refusal sets ok to false; a controller that merely lacks a piece leaves ok true and adds
 * nothing.
 */
#include "engine/core/colladareader.h"
#include "engine/core/skinmesh.h"
#include "tests/engine/core/colladareadtest.h"
#include "tests/support/collidingkeys.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ZB50 {
namespace {

using namespace ZB50::testing::collada;

// Joints j0..j5 with identity binds, the weights given, and a visual scene
// instancing controller "ctl" with root node "j0".
std::string SkinDocument(const std::string& geometry, const std::string& weights, int count,
                         const std::string& vcount, const std::string& v, const std::string& inputs = "",
                         const std::string& asset = "", const std::string& binds = "") {
    // The weights get an accessor count of 0 because nothing here counts them; callers run
    // WeightCount over the result. Empty binds mean six default matrices, one for each joint.
    const std::string sources = NameSource("ctl-joints", "j0 j1 j2 j3 j4 j5", 6) +
                                (binds.empty() ? MatrixSource("ctl-binds", std::vector<TMat4>(6)) : binds) +
                                Source("ctl-weights", weights, 0, "W");
    const std::string controller = "<library_controllers>" +
                                   Controller("ctl", "g", sources, count, vcount, v, inputs) +
                                   "</library_controllers>";
    std::string joints;
    // Builds from the inside out: j5 is made first and each turn wraps the chain so far, so j0
    // ends up outermost with j5 deepest.
    for (int i = 5; i >= 0; --i)
// g++ 12 reports an overlapping copy in prepending to a string (-Wrestrict),
// a false positive of its own.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
        joints = Node("j" + std::to_string(i), "j" + std::to_string(i), joints);
#pragma GCC diagnostic pop
    return Document(
        geometry + controller +
            VisualScenes(VisualScene("S", joints + Node("body", "", ControllerInstance({"j0"})))) +
            SceneOf("S"),
        asset);
}

// Source() writes the accessor count it is given; weights are counted here.
std::string WeightCount(std::string document, int n) {
    // This must match what Source() writes character for character, including the 0 passed by
    // SkinDocument. If it is not found, the document goes back unchanged.
    const std::string from = "<accessor source=\"#ctl-weights-array\" count=\"0\"";
    const std::size_t at = document.find(from);
    if (at != std::string::npos)
        document.replace(at, from.size(),
                         "<accessor source=\"#ctl-weights-array\" count=\"" + std::to_string(n) + "\"");
    return document;
}

// The one skinned mesh the document makes.
class ColladaSkinTest : public ColladaReadTest {
protected:
    // Callers have to check for null, since a failed EXPECT does not end the test. gtest's fatal
    // ASSERT macros are no choice here, as they need a function returning void. With more than one
    // skin the count check fails and the first is returned.
    std::shared_ptr<TSkinMesh> OneSkin(const std::string& text) {
        EXPECT_TRUE(Read(text));
        EXPECT_TRUE(ok) << log.Text();
        std::vector<std::shared_ptr<TSkinMesh>> skins;
        // items.meshes also holds the plain geometry the skin is built on, so the cast picks out
        // the skinned ones.
        for (const auto& mesh : items.meshes)
            if (auto skin = std::dynamic_pointer_cast<TSkinMesh>(mesh)) skins.push_back(skin);
        EXPECT_EQ(skins.size(), 1u);
        return skins.empty() ? nullptr : skins[0];
    }
};

// Vectors let one EXPECT_EQ compare the bones of a vertex together and print both lists on
// failure.
struct Slots {
    std::vector<int> bones;
    std::vector<float> weights;
};

Slots SlotsOf(const TSkinVertex& vertex) {
    Slots s;
    for (int l = 0; l < kSkinInfluences; ++l) {
        s.bones.push_back(vertex.bones[l]);
        s.weights.push_back(vertex.weights[l]);
    }
    return s;
}

// Bones must match exactly; weights have been divided by their sum and so get a tolerance. The
// expected weights need at least kSkinInfluences entries, as the loop indexes them without a
// bounds check.
void ExpectSlots(const TSkinVertex& vertex, const std::vector<int>& bones, const std::vector<float>& weights,
                 const std::string& what) {
    const Slots s = SlotsOf(vertex);
    EXPECT_EQ(s.bones, bones) << what;
    for (int l = 0; l < kSkinInfluences; ++l)
        EXPECT_NEAR(s.weights[l], weights[l], 1e-6f) << what << " slot " << l;
}

TEST_F(ColladaSkinTest, InfluencesAreSortedCutToFourAndNormalised) {
    // Weights: 0 = 0.4, 1 = 0.3, 2 = 0.1, 3 = 0.05, 4 = 0.5. Corner 0 has
    // six influences, corner 1 one of 0.5, corner 2 none, corner 3 the bind
    // shape (-1) tied with joint 5.
    const std::string weights = "0.4 0.3 0.1 0.05 0.5";
    const std::string v = "0 0 1 1 2 2 3 3 4 2 5 3  " // j0 .4, j1 .3, j2 .1, j3 .05, j4 .1, j5 .05
                          "1 4  "                     // j1 .5
                          "5 2 -1 2";                 // j5 .1, bind shape .1
    // The counts 6, 1, 0 and 2 claim 9 pairs, which are the 18 values of v. A pair is the joint
    // first, then the weight index.
    auto skin = OneSkin(WeightCount(SkinDocument(SquareGeometry(), weights, 4, "6 1 0 2", v), 5));
    ASSERT_NE(skin, nullptr);
    const auto& vertices = skin->GetSkinVertices();
    ASSERT_EQ(vertices.size(), 4u);
    // Sorted, the weights are 0.4, 0.3, 0.1, 0.1, 0.05 and 0.05. The cut drops the last two, and
    // the rest is divided by its own sum of 0.9, not by the full sum of 1. Of the two joints at
    // 0.1, j4 comes before j2, although j2 is listed earlier.
    ExpectSlots(vertices[0], {0, 1, 4, 2}, {0.4f / 0.9f, 0.3f / 0.9f, 0.1f / 0.9f, 0.1f / 0.9f}, "six");
    // A lone weight of 0.5 is scaled up to 1. Unused slots hold bone 0xFFFF with weight 0.
    ExpectSlots(vertices[1], {1, 0xFFFF, 0xFFFF, 0xFFFF}, {1, 0, 0, 0}, "one of 0.5");
    // Without influences the first slot is 0xFFFF at full weight, so the weights still sum to 1.
    // The same bone value therefore means the bind shape when its weight is above 0 and an empty
    // slot when it is 0.
    ExpectSlots(vertices[2], {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, {1, 0, 0, 0}, "none");
    // Joint -1 arrives as 0xFFFF. It is expected ahead of j5 though v lists it second, and both
    // weights become 0.1 / 0.2 = 0.5.
    ExpectSlots(vertices[3], {0xFFFF, 5, 0xFFFF, 0xFFFF}, {0.5f, 0.5f, 0, 0}, "bind shape first");
    // The skin names its controller and keeps one bind matrix per joint.
    EXPECT_STREQ(skin->GetName().c_str(), "ctl");
    EXPECT_EQ(skin->GetBoneNames().size(), 6u);
    EXPECT_EQ(skin->GetBones().size(), 6u);
}

// Controllers and nodes whose ids share one value of the standard string
// hash: the instance still finds its controller and its skeleton root.
TEST_F(ColladaSkinTest, IdsOfOneStandardHash) {
    // Of the 256 ids the last goes to the real controller, and likewise for the nodes to the real
    // root; the other 255 go to empty elements.
    const std::vector<std::string> controllers = zbtest::CollidingKeys(256, "ctrl0000");
    const std::vector<std::string> nodes = zbtest::CollidingKeys(256, "node0000");
    // WeightCount has to run before the replacements, as it searches for an id that begins with
    // ctl.
    std::string text = WeightCount(SkinDocument(SquareGeometry(), "1", 4, "1 1 1 1", "0 0 0 0 0 0 0 0"), 1);
    // The search resumes behind the inserted text. That matters below, where a replacement
    // contains the very text it replaces: starting again at the same place would loop forever.
    const auto replaceAll = [&text](const std::string& from, const std::string& to) {
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    };
    // This also changes ctl inside longer ids such as ctl-joints, so ids and the references to
    // them stay in step.
    replaceAll("ctl", controllers.back());
    // The quotes keep this to whole attribute values. The reference in the skeleton element stands
    // without quotes and is replaced next.
    replaceAll("\"j0\"", "\"" + nodes.back() + "\"");
    replaceAll("#j0<", "#" + nodes.back() + "<");
    std::string emptyControllers, emptyNodes;
    // The empty elements go in front of the real ones, so a lookup that settled for the first id
    // of equal hash would pick an empty one.
    for (std::size_t i = 0; i + 1 < controllers.size(); ++i) {
        emptyControllers += "<controller id=\"" + controllers[i] + "\"/>";
        emptyNodes += Node(nodes[i], "", "");
    }
    replaceAll("<library_controllers>", "<library_controllers>" + emptyControllers);
    replaceAll("<visual_scene id=\"S\">", "<visual_scene id=\"S\">" + emptyNodes);
    auto skin = OneSkin(text);
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->GetName().c_str(), controllers.back());
    EXPECT_EQ(skin->GetBones().size(), 6u);
}

TEST_F(ColladaSkinTest, InputsAreReadAtTheirOffsets) {
    // WEIGHT at 0 and JOINT at 1, listed joint first; an unread input at 2.
    const std::string inputs = "<input semantic=\"JOINT\" source=\"#ctl-joints\" offset=\"1\"/>"
                               "<input semantic=\"WEIGHT\" source=\"#ctl-weights\" offset=\"0\"/>"
                               "<input semantic=\"EXTRA\" source=\"#ctl-weights\" offset=\"2\"/>";
    // Pairs (weight index, joint, extra): corners follow j3, j2, j1, j0.
    auto skin = OneSkin(
        WeightCount(SkinDocument(SquareGeometry(), "1", 4, "1 1 1 1", "0 3 9 0 2 9 0 1 9 0 0 9", inputs), 1));
    ASSERT_NE(skin, nullptr);
    // Corner 0 reads the group 0 3 9 as weight index 0 and joint 3, corner 1 reads joint 2, and so
    // on, hence 3 - corner. Going by the order of the inputs instead would take 0 as the joint and
    // 3 as the weight index. The 9 lies outside the single weight, so it would be noticed if it
    // were used as an index.
    for (int corner = 0; corner < 4; ++corner)
        ExpectSlots(skin->GetSkinVertices()[corner], {3 - corner, 0xFFFF, 0xFFFF, 0xFFFF}, {1, 0, 0, 0},
                    "corner " + std::to_string(corner));
}

TEST_F(ColladaSkinTest, EveryVertexOfAPositionTakesItsWeights) {
    // Position 0 is used with two normals: two engine vertices.
    const std::string geometry =
        Library(Geometry("g", Source("pos", kSquare, 4, "XYZ") + Source("nrm", "0 0 1 0 0 -1", 2, "XYZ"),
                         Primitive("triangles", 2, Input("VERTEX", "g-vtx", 0) + Input("NORMAL", "nrm", 1),
                                   "0 0 1 0 2 0 0 1 2 1 3 1", "m")));
    // Position 0 lists j4 with 0.25 and then j2 with 0.75, so sorting has to turn the two around.
    auto skin =
        OneSkin(WeightCount(SkinDocument(geometry, "0.25 0.75", 4, "2 1 1 1", "4 0 2 1 0 1 0 1 0 1"), 2));
    ASSERT_NE(skin, nullptr);
    const auto& vertices = skin->GetSkinVertices();
    // The index text holds six different pairs of position and normal, (0,0) (1,0) (2,0) (0,1)
    // (2,1) (3,1), and each becomes a vertex. Weights are given for 4 positions and must be spread
    // over these 6.
    ASSERT_EQ(vertices.size(), 6u);
    // Vertices 0 and 3 both come from position 0.
    for (int w : {0, 3})
        ExpectSlots(vertices[static_cast<std::size_t>(w)], {2, 4, 0xFFFF, 0xFFFF}, {0.75f, 0.25f, 0, 0},
                    "vertex " + std::to_string(w));
}

TEST_F(ColladaSkinTest, BindMatricesScaleTheJointsBindPoseAndTakeTheBindShape) {
    // Joint 0's bind pose sits at x = 200 cm; the bind shape lifts by 100 cm.
    std::vector<TMat4> binds(6);
    // The matrix stored for a joint is the inverse of its bind pose, so a pose at 200 is written
    // as -200.
    binds[0] = Translation(-200, 0, 0);
    const std::string text = SkinDocument(SquareGeometry(), "1", 4, "1 1 1 1", "0 0 0 0 0 0 0 0", "",
                                          "<unit meter=\"0.01\"/>", MatrixSource("ctl-binds", binds));
    std::string withShape = WeightCount(text, 1);
    const std::string skinOpen = "<skin source=\"#g\">";
    // SkinDocument writes no bind shape, so it is spliced in right after the skin tag. The tag has
    // to appear in exactly this form: replace() throws when find() returns npos.
    withShape.replace(withShape.find(skinOpen), skinOpen.size(),
                      skinOpen + "<bind_shape_matrix>" + MatrixText(Translation(0, 100, 0)) +
                          "</bind_shape_matrix>");
    auto skin = OneSkin(withShape);
    ASSERT_NE(skin, nullptr);
    // The unit turns -200 into -2 and the lift of 100 into 1. Both matrices are plain
    // translations, whose product is the same in either order, so this test does not fix which is
    // applied first.
    const TMat4& bind = skin->GetBones()[0].bind;
    EXPECT_NEAR(bind.m[0][3], -2.0f, 1e-5f);
    EXPECT_NEAR(bind.m[1][3], 1.0f, 1e-5f);
    EXPECT_NEAR(bind.m[2][3], 0.0f, 1e-5f);
    // Positions were scaled by the geometry pass, not again here.
    EXPECT_NEAR(skin->GetInnerMesh()->GetNormalUvVertices()[1].x, 0.01f, 1e-7f);
}

// The param has a type but no name, and the translations of 5 are then ignored. The skin is still
// made and ok stays true, whereas a named param that selects 12 values refuses the skin in a test
// further down.
TEST_F(ColladaSkinTest, AnUnnamedMatrixParamLeavesEveryBindIdentity) {
    auto skin = OneSkin(
        WeightCount(SkinDocument(SquareGeometry(), "1", 4, "1 1 1 1", "0 0 0 0 0 0 0 0", "", "",
                                 MatrixSource("ctl-binds", std::vector<TMat4>(6, Translation(5, 5, 5)),
                                              "type=\"float4x4\"")),
                    1));
    ASSERT_NE(skin, nullptr);
    const TMat4 identity;
    for (const TSkinBone& bone : skin->GetBones())
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(bone.bind.m[r][c], identity.m[r][c]);
}

TEST_F(ColladaSkinTest, EachPrimitiveGroupGetsASkinCachedUnderItsOwnName) {
    const std::string geometry =
        Library(Geometry("g", Source("pos", kSquare, 4, "XYZ"),
                         Primitive("triangles", 1, Input("VERTEX", "g-vtx", 0), "0 1 2", "m") +
                             Primitive("triangles", 1, Input("VERTEX", "g-vtx", 0), "0 2 3", "m")));
    ASSERT_TRUE(Read(WeightCount(SkinDocument(geometry, "1", 4, "1 1 1 1", "0 0 1 0 2 0 3 0"), 1)));
    EXPECT_TRUE(ok);
    std::vector<std::shared_ptr<TMesh>> skins;
    for (const auto& mesh : items.meshes)
        if (mesh->IsKindOf(TSkinMesh::GetClassId())) skins.push_back(mesh);
    ASSERT_EQ(skins.size(), 2u);
    // The first group keeps the controller's id and the second gets an underscore appended, so
    // both can be found in the manager side by side.
    EXPECT_EQ(manager.Find("ctl"), skins[0]);
    EXPECT_EQ(manager.Find("ctl_"), skins[1]);
    ASSERT_EQ(items.models.size(), 1u);
    // One instance of the controller brings in the skins of both groups.
    EXPECT_EQ(Parts(*items.models[0]).size(), 2u);
}

TEST_F(ColladaSkinTest, MalformedSkinsMakeNoMeshAndFailTheFileWithALine) {
    // Four pairs of joint and weight index, one for each position. These are the 8 values the
    // messages speak of.
    const std::string good = "0 0 1 0 2 0 3 0";
    // One matrix short of the six joints SkinDocument declares.
    std::vector<TMat4> five(5);
    // In the first case positions 0 to 2 use 6 of the 8 values, and position 3 asks for 2 pairs, 4
    // values where 2 are left. Joint indexes run from 0 to 5, with -1 allowed for the bind shape,
    // so 6 and -2 are refused. Weight indexes have no such exception: with a single weight, 0 is
    // valid and both 1 and -1 are refused.
    const struct Case {
        const char* name;
        std::string vcount;
        std::string v;
        std::string binds;
        const char* line;
        // This member and the next have defaults and stand last, so most cases leave them out. The
        // cases are filled in by position, so a new member is best added behind them with a
        // default of its own.
        std::string weights = "1";
        std::string inputs = "";
    } cases[] = {
        {"v shorter than vcount", "1 1 1 2", good, "",
         "skin \"ctl\" refused: vcount 2 at position 3 does not fit the 8 values of v"},
        {"joint past the joints", "1 1 1 1", "0 0 1 0 2 0 6 0", "",
         "skin \"ctl\" refused: joint index 6 at position 3 is outside its 6 joints"},
        {"negative joint other than the bind shape", "1 1 1 1", "0 0 1 0 -2 0 3 0", "",
         "skin \"ctl\" refused: joint index -2 at position 2 is outside its 6 joints"},
        {"weight index past the weights", "1 1 1 1", "0 0 1 0 2 1 3 0", "",
         "skin \"ctl\" refused: weight index 1 at position 2 is outside its 1 weights"},
        {"negative weight index", "1 1 1 1", "0 0 1 -1 2 0 3 0", "",
         "skin \"ctl\" refused: weight index -1 at position 1 is outside its 1 weights"},
        {"negative vcount", "1 1 1 -1", good, "",
         "skin \"ctl\" refused: vcount -1 at position 3 does not fit the 8 values of v"},
        {"weights summing to 0", "1 1 1 1", good, "", "skin \"ctl\" refused: the weights at position 0 sum to 0",
         "0"},
        {"bind matrices selecting 12 values", "1 1 1 1", good,
         MatrixSource("ctl-binds", std::vector<TMat4>(6), "name=\"T\" type=\"float3x4\""),
         "skin \"ctl\" refused: its bind matrices select 12 values, not 16"},
        {"fewer bind matrices than joints", "1 1 1 1", good, MatrixSource("ctl-binds", five),
         "skin \"ctl\" refused: 5 bind matrices for 6 joints (at most 65534)"},
        {"vcount that is no number", "1 1 x 1", good, "", "skin \"ctl\" refused: its vcount is no list of 4 counts"},
        {"v that is no number", "1 1 1 1", "0 0 1 0 2 0 3 x", "", "skin \"ctl\" refused: its v is no list of numbers"},
        // The index group would be one wider than the largest int.
        {"joint offset at the largest int", "1 1 1 1", good, "",
         "JOINT input offset \"2147483647\" is no whole number from 0 to 2147483646", "1",
         "<input semantic=\"JOINT\" source=\"#ctl-joints\" offset=\"2147483647\"/>"
         "<input semantic=\"WEIGHT\" source=\"#ctl-weights\" offset=\"1\"/>"},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that the count and the text printed below belong to this case
        // and not to earlier ones.
        log.Clear();
        ASSERT_TRUE(Read(WeightCount(
            SkinDocument(SquareGeometry(), c.weights, 4, c.vcount, c.v, c.inputs, "", c.binds), 1)))
            << c.name;
        // Read itself succeeds, since the document is well-formed XML; the refusal shows in ok.
        EXPECT_FALSE(ok) << c.name;
        for (const auto& mesh : items.meshes)
            EXPECT_FALSE(mesh->IsKindOf(TSkinMesh::GetClassId())) << c.name;
        // The instance adds no part, so the scene makes no model.
        ASSERT_EQ(items.models.size(), 0u) << c.name;
        // The count of 1 checks two things: the message appears with its exact values, and it is
        // not logged twice.
        EXPECT_EQ(log.Count(std::string("Collada models/robot: ") + c.line), 1) << c.name << "\n" << log.Text();
    }
}

// Joint and bind counts far past their arrays are refused before anything
// is made for them.
// A controller that made nothing would make nothing again: the fiftieth
// instance of a refused skin neither reads it again nor repeats its line.
TEST_F(ColladaSkinTest, ARefusedControllerIsReadOnceWhateverInstancesNameIt) {
    // The last pair names joint 6 where 0 to 5 exist, which makes the reader refuse the skin.
    std::string text = WeightCount(SkinDocument(SquareGeometry(), "1", 4, "1 1 1 1", "0 0 1 0 2 0 6 0"), 1);
    const std::string instance = ControllerInstance({"j0"});
    const std::size_t at = text.find(instance);
    ASSERT_NE(at, std::string::npos);
    std::string instances;
    for (int i = 0; i < 50; ++i)
        instances += instance;
    // The fifty copies stand inside the same body node, where the single instance was.
    text.replace(at, instance.size(), instances);
    ASSERT_TRUE(Read(text));
    EXPECT_FALSE(ok);
    EXPECT_TRUE(items.models.empty());
    EXPECT_EQ(log.Count("skin \"ctl\" refused: joint index 6 at position 3 is outside its 6 joints"), 1)
        << log.Text();
}

TEST_F(ColladaSkinTest, CountsPastTheirArraysAreRefused) {
    std::string text = WeightCount(SkinDocument(SquareGeometry(), "1", 4, "1 1 1 1", "0 0 1 0 2 0 3 0"), 1);
    // The arrays keep their six entries while both accessors claim 1000000000.
    for (const std::string& accessor : {std::string("#ctl-joints-array\" count=\"6\""),
                                        std::string("#ctl-binds-array\" count=\"6\"")}) {
        const std::size_t at = text.find(accessor);
        ASSERT_NE(at, std::string::npos) << accessor;
        // Cutting off two characters removes the 6 and its closing quote; the large number brings
        // a new quote with it.
        text.replace(at, accessor.size(), accessor.substr(0, accessor.size() - 2) + "1000000000\"");
    }
    // Both counts are changed before this one read, so the test does not tell which of them causes
    // the refusal.
    ASSERT_TRUE(Read(text));
    EXPECT_FALSE(ok);
    for (const auto& mesh : items.meshes)
        EXPECT_FALSE(mesh->IsKindOf(TSkinMesh::GetClassId()));
}

// The weight lists are sized by counts and by the group's width, one past
// its largest offset: numbers in range whose product or sum the lists do not
// hold refuse the skin with a line, before anything is read past them.
TEST_F(ColladaSkinTest, WeightCountsPastTheirListsRefuseTheSkinWithALine) {
    // Four pairs at the default width of 2. With a very large offset the same 8 values are less
    // than a single group.
    const std::string good = "0 0 1 0 2 0 3 0";
    // JOINT stays at 0, so a group is weightOffset + 1 values wide. For 2147483646 that is
    // 2147483647, the largest 32-bit int.
    const auto inputs = [](int weightOffset) {
        return "<input semantic=\"JOINT\" source=\"#ctl-joints\" offset=\"0\"/>"
               "<input semantic=\"WEIGHT\" source=\"#ctl-weights\" offset=\"" +
               std::to_string(weightOffset) + "\"/>";
    };
    // A count of 2147483647 is refused because the vcount text holds four numbers. In the third
    // case position 0 takes 2 of the 8 values and the message already names position 1, before the
    // sum of all four counts matters. In the fifth, the largest vcount times the largest width is
    // about 4.6e18, which a 32-bit int cannot hold but a 64-bit one can.
    const struct Case {
        const char* name;
        int count;
        std::string vcount;
        std::string inputs;
        const char* line;
    } cases[] = {
        {"a count near the int range", 2147483647, "1 1 1 1", "",
         "skin \"ctl\" refused: its vcount is no list of 2147483647 counts"},
        {"a vcount near the int range", 4, "1 1 1 2147483647", "",
         "skin \"ctl\" refused: vcount 2147483647 at position 3 does not fit the 8 values of v"},
        {"vcounts whose sum passes the int range", 4, "1 2147483647 2147483647 2147483647", "",
         "skin \"ctl\" refused: vcount 2147483647 at position 1 does not fit the 8 values of v"},
        {"the largest offset", 4, "1 1 1 1", inputs(2147483646),
         "skin \"ctl\" refused: vcount 1 at position 0 does not fit the 8 values of v"},
        {"the largest vcount and offset", 4, "2147483647 1 1 1", inputs(2147483646),
         "skin \"ctl\" refused: vcount 2147483647 at position 0 does not fit the 8 values of v"},
        {"a negative vcount", 4, "1 1 1 -1", "",
         "skin \"ctl\" refused: vcount -1 at position 3 does not fit the 8 values of v"},
    };
    for (const Case& c : cases) {
        log.Clear();
        ASSERT_TRUE(
            Read(WeightCount(SkinDocument(SquareGeometry(), "1", c.count, c.vcount, good, c.inputs), 1)))
            << c.name;
        EXPECT_FALSE(ok) << c.name;
        for (const auto& mesh : items.meshes)
            EXPECT_FALSE(mesh->IsKindOf(TSkinMesh::GetClassId())) << c.name;
        EXPECT_TRUE(items.models.empty()) << c.name;
        EXPECT_EQ(log.Count(std::string("Collada models/robot: ") + c.line), 1) << c.name << "\n"
                                                                                << log.Text();
    }
}

TEST_F(ColladaSkinTest, ControllersWithoutSkinOrWeightsAddNothingQuietly) {
    // The weights are missing from these sources; the last case adds them itself.
    const std::string sources = NameSource("ctl-joints", "j0", 1) + MatrixSource("ctl-binds", {TMat4()});
    // In each case something is absent, be it the skin, the weights, v or the geometry, rather
    // than present with wrong values.
    const std::pair<const char*, std::string> cases[] = {
        {"morph controller", "<controller id=\"ctl\"><morph source=\"#g\"/></controller>"},
        {"no weights source", Controller("ctl", "g", sources, 4, "1 1 1 1", "0 0 0 0 0 0 0 0")},
        {"no v",
         "<controller id=\"ctl\"><skin source=\"#g\">" + sources +
             "<joints><input semantic=\"JOINT\" source=\"#ctl-joints\"/></joints><vertex_weights count=\"4\">"
             "<vcount>1 1 1 1</vcount></vertex_weights></skin></controller>"},
        {"skin of a missing geometry", Controller("ctl", "lost", sources + Source("ctl-weights", "1", 1, "W"),
                                                  4, "1 1 1 1", "0 0 0 0 0 0 0 0")},
    };
    for (const auto& [name, controller] : cases) {
        ASSERT_TRUE(
            Read(Document(SquareGeometry() + "<library_controllers>" + controller + "</library_controllers>" +
                          VisualScenes(VisualScene("S", Node("j0", "j0", "") +
                                                            Node("body", "", ControllerInstance({"j0"})))) +
                          SceneOf("S"))))
            << name;
        // Absence counts as nothing to do, so ok stays true, in contrast to the malformed skins
        // above.
        EXPECT_TRUE(ok) << name;
        EXPECT_TRUE(items.models.empty()) << name;
        // The one mesh is the square, which is read even though no skin is made from it.
        EXPECT_EQ(items.meshes.size(), 1u) << name;
    }
}

} // namespace
} // namespace ZB50
