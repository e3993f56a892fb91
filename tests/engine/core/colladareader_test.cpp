#include "engine/core/colladadocument.h"
#include "engine/core/colladareader.h"
#include "engine/core/model.h"
#include "engine/core/skeletalanimation.h"
#include "engine/core/skeleton.h"
#include "engine/core/skinmesh.h"
#include "engine/platform/assetmanager.h"
#include "tests/engine/core/colladareadtest.h"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <tinyxml.h>
#include <vector>

namespace ZB50 {
namespace {

using namespace ZB50::testing::collada;

constexpr std::uint64_t kSmallLimit = 64 * 1024;

std::size_t PartCount(const TColladaItems& items) {
    std::size_t n = 0;
    for (const auto& model : items.models)
        n += model->GetMeshDataList().GetSize();
    return n;
}

// What the reader made, as the container's lists would hold it, saved to
// messages: two readings that save alike built alike.
std::vector<std::string> Saved(const TColladaItems& items) {
    std::vector<std::string> saved;
    for (const auto& mesh : items.meshes) {
        ZbProtoBuf::Mesh message;
        mesh->SaveToMessage(message);
        if (auto skin = std::dynamic_pointer_cast<TSkinMesh>(mesh)) {
            ZbProtoBuf::Skin skinMessage;
            skin->SaveToSkinMessage(skinMessage);
            saved.push_back(skinMessage.SerializePartialAsString());
        }
        saved.push_back(message.SerializePartialAsString());
    }
    for (const auto& model : items.models) {
        ZbProtoBuf::Model message;
        model->SaveToMessage(message);
        saved.push_back(message.SerializePartialAsString());
    }
    for (const auto& animation : items.animations) {
        ZbProtoBuf::SkeletalAnimation message;
        animation->SaveToMessage(message);
        saved.push_back(message.SerializePartialAsString());
    }
    return saved;
}

class ColladaBudgetTest : public ColladaReadTest {
protected:
    // Reads the document as the load step does, with a limit of its own.
    void ReadWithin(const std::string& text, std::uint64_t limit) {
        TiXmlDocument document;
        document.Parse(text.c_str());
        ASSERT_FALSE(document.Error()) << document.ErrorDesc();
        items = TColladaItems();
        TColladaReader reader("models/robot", document.RootElement(), TString(), limit);
        items.meshes = reader.GetMeshes();
        items.models = reader.GetModels();
        items.animations = reader.GetAnimations();
        ok = reader.IsOk();
        used = reader.GetBudget().GetUsed();
    }

    std::uint64_t used = 0;
};

// Each document asks, by a count, a repeated reference or an overlapping
// stride, for many times what its text holds. What the reader keeps stays
// within the limit (the old reader built all of it), each refusal has its
// line, and the file counts as failed.
TEST_F(ColladaBudgetTest, WhatADocumentAsksForBeyondItsValuesStaysWithinTheLimit) {
    const auto skins = [](const TColladaItems& items) {
        std::size_t n = 0;
        for (const auto& mesh : items.meshes)
            n += mesh->IsKindOf(TSkinMesh::GetClassId()) ? 1 : 0;
        return n;
    };
    const auto keys = [](const TColladaItems& items) {
        std::size_t n = 0;
        for (const auto& animation : items.animations)
            for (const auto& channel :
                 std::dynamic_pointer_cast<TSkeletalAnimation>(animation)->GetChannels())
                n += channel.rotations.size();
        return n;
    };
    const auto bones = [](const TColladaItems& items) {
        std::size_t n = 0;
        for (const auto& model : items.models)
            if (auto skinned = std::dynamic_pointer_cast<TSkinnedModel>(model);
                skinned && skinned->GetSkeleton())
                n += skinned->GetSkeleton()->GetBones().size();
        return n;
    };
    const auto indices = [](const TColladaItems& items) {
        std::size_t n = 0;
        for (const auto& mesh : items.meshes)
            n += static_cast<std::size_t>(mesh->GetIndexCount());
        return n;
    };
    const struct Case {
        const char* name;
        std::string document;
        // What was built, in units of the bytes each unit costs at least.
        std::function<std::size_t(const TColladaItems&)> built;
        std::size_t unitBytes;
        // What the document asks for in those units.
        std::size_t asked;
        std::string line;
    } cases[] = {
        {"short p lists padded to their counts", PaddedTrianglesDocument(10, 1000), indices,
         sizeof(std::int32_t), 10 * 3000, "triangles of 1 index values padded to 3000 refused"},
        {"channels naming one sampler", SharedSamplerDocument(50, 200), keys,
         sizeof(TVec4) + 2 * sizeof(TVec3), 50 * 200, "channel of 200 keys for \"n"},
        {"instances of a geometry of many meshes", RepeatedInstancesDocument(20, 200, 1), PartCount,
         sizeof(TColladaMeshRecord), 20 * 200, "instance of \"g\" with 20 meshes refused"},
        {"scene elements instancing one visual scene", RepeatedInstancesDocument(1, 20, 200), PartCount,
         sizeof(TModel::TModelMeshData), 20 * 200, "model \"S\" of 20 parts refused"},
        {"controllers reusing one skin's sources", SharedSkinSourcesDocument(10, 100), skins,
         4 * sizeof(TSkinVertex) + sizeof(TSkinBone), 10 * 100, "skin \"c"},
        // Every root builds the bones below it: 400 + 390 + ... + 10.
        {"skeleton roots down one chain", ChainOfRootsDocument(400, 40), bones, sizeof(TBone), 8200,
         "skeleton \"n"},
        // The n-th mesh's cache name holds n - 1 underscores.
        {"meshes of one geometry id", ManyMeshesOfOneIdDocument(400),
         [](const TColladaItems& items) { return items.meshes.size(); }, 1, 400, "mesh \"g\" cached with"},
    };
    for (const Case& c : cases) {
        log.Clear();
        ReadWithin(c.document, kSmallLimit);
        EXPECT_FALSE(ok) << c.name;
        EXPECT_LE(used, kSmallLimit) << c.name;
        const std::size_t built = c.built(items);
        EXPECT_LT(built, c.asked) << c.name;
        EXPECT_LE(built * c.unitBytes, kSmallLimit) << c.name;
        EXPECT_GE(log.Count("Collada models/robot: " + c.line), 1) << c.name << "\n" << log.Text();
        EXPECT_GE(log.Count("refused: the file may build at most 65536 bytes beyond its own values"), 1)
            << c.name;
        manager.Remove("g");
    }
}

// An instance is charged what its copies of the records hold (its node id,
// skeleton root and bound materials among them) before anything is copied:
// one more instance costs exactly that, through a geometry or a skin.
TEST_F(ColladaBudgetTest, AnInstanceIsChargedWhatItsCopiesHold) {
    const std::string primitives = Primitive("triangles", 1, Input("VERTEX", "g-vtx", 0), "0 1 2", "m") +
                                   Primitive("triangles", 1, Input("VERTEX", "g-vtx", 0), "0 2 3", "m") +
                                   Primitive("triangles", 1, Input("VERTEX", "g-vtx", 0), "0 1 3", "n");
    const std::string sources = NameSource("ctl-joints", "hip", 1) + MatrixSource("ctl-binds", {TMat4()}) +
                                Source("ctl-weights", "1", 1, "W");
    const std::string library =
        Library(Geometry("g", Source("pos", kSquare, 4, "XYZ"), primitives)) + "<library_controllers>" +
        Controller("ctl", "g", sources, 4, "1 1 1 1", "0 0 0 0 0 0 0 0") + "</library_controllers>";
    // "m" bound twice (the first binding counts), "n" not at all, "x" bound
    // but used by no mesh.
    const std::string bindings = BindMaterial({{"m", "matA"}, {"m", "longer"}, {"x", "unused"}});
    const struct Case {
        const char* name;
        std::string instance;
        std::uint64_t rootBytes;
    } cases[] = {
        {"geometry", "<instance_geometry url=\"#g\">" + bindings + "</instance_geometry>", 0},
        {"controller",
         "<instance_controller url=\"#ctl\"><skeleton>#hip</skeleton>" + bindings + "</instance_controller>",
         3},
    };
    for (const Case& c : cases) {
        std::uint64_t costs[2] = {};
        for (int instances : {1, 2}) {
            std::string body;
            for (int i = 0; i < instances; ++i)
                body += c.instance;
            ReadWithin(Document(library + VisualScenes(VisualScene("S", Node("hip", "hip", "") +
                                                                            Node("body", "", body)))),
                       std::numeric_limits<std::uint64_t>::max());
            EXPECT_TRUE(ok) << c.name;
            costs[instances - 1] = used;
            manager.Remove("g");
            manager.Remove("ctl");
        }
        EXPECT_EQ(costs[1] - costs[0], 3 * (sizeof(TColladaMeshRecord) + 4 + c.rootBytes) + 2 * 4 + 1)
            << c.name;
    }
}

// One controller over a geometry of many meshes reads its skin once; past the
// budget its remaining meshes are not tried, so the refusal has one line.
TEST_F(ColladaBudgetTest, ASkinPastTheBudgetStopsAtItsFirstRefusedMesh) {
    ReadWithin(SharedSkinSourcesDocument(300, 1), kSmallLimit);
    EXPECT_FALSE(ok);
    EXPECT_LE(used, kSmallLimit);
    std::size_t skins = 0;
    for (const auto& mesh : items.meshes)
        skins += mesh->IsKindOf(TSkinMesh::GetClassId()) ? 1 : 0;
    EXPECT_GT(skins, 0u);
    EXPECT_LT(skins, 300u);
    EXPECT_EQ(log.Count("Collada models/robot: skin \"c0\""), 1) << log.Text();
    manager.Remove("g");
}

// Each skeleton root builds the bones below it; past the budget no further
// root is walked (each walk would take what is left of the budget again).
TEST_F(ColladaBudgetTest, SkeletonsStopAtTheFirstRefused) {
    ReadWithin(ChainOfRootsDocument(400, 40), kSmallLimit);
    EXPECT_FALSE(ok);
    EXPECT_EQ(log.Count("Collada models/robot: skeleton \"n"), 1) << log.Text();
    manager.Remove("g");
}

// Meshes of one id are cached as the id with up to 511 underscores; the
// cache compares such names over their whole length, so further meshes of
// the id are refused, with one line.
TEST_F(ColladaBudgetTest, AtMost512MeshesAreCachedUnderOneName) {
    ReadWithin(ManyMeshesOfOneIdDocument(600), std::numeric_limits<std::uint64_t>::max());
    EXPECT_FALSE(ok);
    EXPECT_EQ(items.meshes.size(), 512u);
    EXPECT_TRUE(manager.Find(TString("g") + TString(std::string(511, '_').c_str())));
    EXPECT_EQ(
        log.Count("Collada models/robot: mesh \"g\" refused: more than 512 meshes cached under one name"), 1)
        << log.Text();
    manager.Remove("g");
}

// The load step gives the reader 4 MB and 32 bytes per byte of the file:
// lists of 300000 triangles over one index value each (a thousand of them
// would make 7 GB) keep one padded list, which the floor allows.
TEST_F(ColladaBudgetTest, TheLoadStepsLimitGrowsWithTheFile) {
    EXPECT_EQ(FileBuildLimit(0), 4u * 1024 * 1024);
    EXPECT_EQ(FileBuildLimit(1000), 4u * 1024 * 1024 + 32000);
    const std::string text = PaddedTrianglesDocument(4, 300000);
    ASSERT_TRUE(Read(text));
    EXPECT_FALSE(ok);
    ASSERT_EQ(items.meshes.size(), 1u);
    EXPECT_EQ(items.meshes[0]->GetIndexCount(), 3 * 300000);
    EXPECT_EQ(
        log.Count("Collada models/robot: triangles of 1 index values padded to 900000 refused: the file may "
                  "build at most " +
                  std::to_string(FileBuildLimit(text.size())) + " bytes beyond its own values"),
        3)
        << log.Text();
}

// A channel is charged for the keys it keeps, one per key time, and reads
// no more of its sampler's matrices than that, however many there are.
TEST_F(ColladaBudgetTest, AChannelReadsAndIsChargedForItsKeyTimesOnly) {
    std::vector<TMat4> matrices(50);
    matrices[0] = Translation(1, 2, 3);
    std::string xml = "<library_animations><animation id=\"a\">" + Source("a-time", "0", 1, "T") +
                      MatrixSource("a-keys", matrices) +
                      "<sampler id=\"a-sampler\"><input semantic=\"INPUT\" source=\"#a-time\"/>"
                      "<input semantic=\"OUTPUT\" source=\"#a-keys\"/></sampler>";
    for (int c = 0; c < 20; ++c)
        xml += "<channel source=\"#a-sampler\" target=\"n" + std::to_string(c) + "/transform\"/>";
    ReadWithin(Document(xml + "</animation></library_animations>"), kSmallLimit);
    EXPECT_TRUE(ok);
    EXPECT_EQ(used, 20 * (sizeof(TVec4) + 2 * sizeof(TVec3)));
    ASSERT_EQ(items.animations.size(), 1u);
    const auto& channels = std::dynamic_pointer_cast<TSkeletalAnimation>(items.animations[0])->GetChannels();
    ASSERT_EQ(channels.size(), 20u);
    for (const auto& channel : channels) {
        ASSERT_EQ(channel.translations.size(), 1u);
        EXPECT_FLOAT_EQ(channel.translations[0].x, 1.0f);
        EXPECT_FLOAT_EQ(channel.translations[0].z, 3.0f);
    }
}

// Controllers sharing the sources of a skin too large for the budget: the
// first is refused before its joints are read, and no later one is read.
TEST_F(ColladaBudgetTest, SkinsPastTheBudgetAreRefusedBeforeTheirJointsAreRead) {
    ReadWithin(SharedSkinSourcesDocument(1, 50, 1000), kSmallLimit);
    EXPECT_FALSE(ok);
    EXPECT_LE(used, kSmallLimit);
    for (const auto& mesh : items.meshes)
        EXPECT_FALSE(mesh->IsKindOf(TSkinMesh::GetClassId()));
    EXPECT_EQ(log.Count("Collada models/robot: skin \"c0\" of 1000 bones refused"), 1) << log.Text();
    EXPECT_EQ(log.Count("Collada models/robot: skin"), 1) << log.Text();
    manager.Remove("g");
}

// Valid documents, the skinned and animated arm among them, build the same
// within the limit as without any.
TEST_F(ColladaBudgetTest, ValidDocumentsBuildAlikeWithinTheLimit) {
    const std::string documents[] = {
        ArmDocument(),
        ExporterFaceDocument(),
        RepeatedInstancesDocument(3, 4, 2),
        SharedSkinSourcesDocument(2, 3),
        SharedSkinSourcesDocument(2, 3, 40),
        SharedSamplerDocument(3, 4),
        SquareDocument(Primitive("triangles", 2, Input("VERTEX", "g-vtx", 0), "1 2 3"))};
    for (const std::string& text : documents) {
        ReadWithin(text, std::numeric_limits<std::uint64_t>::max());
        ASSERT_TRUE(ok) << text;
        const std::vector<std::string> unlimited = Saved(items);
        ASSERT_FALSE(unlimited.empty());
        manager.Remove("g");
        ReadWithin(text, FileBuildLimit(text.size()));
        EXPECT_TRUE(ok) << text;
        EXPECT_EQ(Saved(items), unlimited) << text;
        manager.Remove("g");
    }
    EXPECT_FALSE(log.Contains("refused")) << log.Text();
}

} // namespace
} // namespace ZB50
