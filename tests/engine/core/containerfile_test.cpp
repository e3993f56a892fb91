#include "engine/core/buildbudget.h"
#include "engine/core/camera.h"
#include "engine/core/containerfile.h"
#include "engine/core/daefile.h"
#include "engine/core/mesh.h"
#include "engine/core/model.h"
#include "engine/core/skinmesh.h"
#include "engine/core/y3dfile.h"
#include "engine/core/y3dparse.h"
#include "engine/graphics/animation.h"
#include "engine/platform/filesystem.h"
#include "tests/engine/core/y3dfixture.h"
#include "tests/engine/core/y3dtestbytes.h"
#include "tests/engine/platform/assettestutil.h"
#include "tests/support/logcapture.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ZB50 {
namespace {

using namespace ZB50::testing;

template <class T> std::vector<std::string> Names(const TQfLinkList<std::shared_ptr<T>>& list) {
    std::vector<std::string> names;
    for (auto it = list.Begin(), end = list.End(); !it.Equals(end); it.Next())
        names.push_back(it.Get()->GetName().c_str());
    return names;
}

class ContainerFileTest : public assettest::AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        RegisterContainerAssets(*manager);
    }

    // A file of the asset tree; the file system looks at the tree again.
    void Asset(const std::string& name, const std::string& bytes) {
        Write("assets/" + name, bytes);
        InitFileSystem();
    }

    // Drops the loader's last hold on released assets.
    void ReleaseAll() {
        ASSERT_TRUE(Settle());
        manager->ClearLoaded();
    }

    test::LogCapture log;
};

TEST_F(ContainerFileTest, NameChoosesTheFormatCaseSensitively) {
    // A creator under the upper-case extension shows that the general load was asked.
    std::vector<std::string> generalLoads;
    manager->SetCreator("Y3D", [&](const TString& name, bool) -> TAssetPtr {
        generalLoads.push_back(name.c_str());
        return std::make_shared<TY3dFile>(name);
    });
    Asset("A.Y3D", "");
    Asset("plain.png", "");

    struct Case {
        const char* name;
        const char* kind; // null: no container
    };
    const Case cases[] = {
        {"a.y3d.bak", "TY3dFile"}, {"b.y3d.dae", "TY3dFile"}, {"c.dae.y3d", "TY3dFile"},
        {"d.dae", "TDaeFile"},     {"e.dae?x", "TDaeFile"},   {"A.Y3D", "TY3dFile"},
        {"plain.png", nullptr},    {"nothing", nullptr},
    };
    std::vector<TContainerFileRef> held;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TContainerFileRef container = TContainerFile::Get(c.name, false);
        if (c.kind == nullptr) {
            EXPECT_FALSE(container);
            EXPECT_FALSE(manager->Find(c.name));
            continue;
        }
        ASSERT_TRUE(container);
        EXPECT_STREQ(container->GetClassName(), c.kind);
        EXPECT_EQ(manager->Find(c.name), container);
        held.push_back(container);
    }
    EXPECT_EQ(generalLoads, std::vector<std::string>{"A.Y3D"});
    // Our own containers are cached under exactly their name, with no alias.
    EXPECT_FALSE(manager->Find("a"));
    EXPECT_FALSE(manager->Find("d"));
}

TEST(ContainerBaseNameTest, CutsOptionsItemAndExtensions) {
    const std::pair<const char*, const char*> cases[] = {
        {"models/dog.y3d", "models/dog"},
        {"models/dog.y3d?slow", "models/dog"},
        {"a.y3d.dae", "a"},
        {"dir/file.y3d?opt", "dir/file"},
        {"dir/file.DAE", "dir/file.DAE"},
        {"a.dae.y3d", "a.dae"},
        {"x.y3d<item>", "x"},
        {"a?b<c>.y3d", "a"},
    };
    for (const auto& [name, base] : cases)
        EXPECT_STREQ(TY3dFile(name).GetBaseName().c_str(), base) << name;
}

TEST_F(ContainerFileTest, EveryKindLoadsInFileOrderAndIsCached) {
    Asset("dir/f.y3d", Serialized(EveryKind()));
    const TContainerFileRef container = TContainerFile::Get("dir/f.y3d", true);
    ASSERT_TRUE(container);
    EXPECT_EQ(container->GetLoadState(), kAssetLoaded);

    EXPECT_EQ(Names(container->GetAnimations()), (std::vector<std::string>{"walk", "run"}));
    EXPECT_EQ(Names(container->GetCameras()), (std::vector<std::string>{"cam", "cam"}));
    // The refused mesh is left out with its line; the skin comes after every mesh.
    EXPECT_EQ(Names(container->GetMeshes()), (std::vector<std::string>{"body", "hat", "arm"}));
    EXPECT_EQ(log.Count("TMeshImpl : Attempt to create a mesh with unknown vertex type 3"), 1);
    EXPECT_EQ(Names(container->GetModels()), (std::vector<std::string>{"still", "rigged"}));

    // Cached under the base name; cameras are not, and the skin's inner mesh is
    // cached though not listed.
    for (const char* item : {"walk", "run", "body", "hat", "arm", "armMesh", "still", "rigged"})
        EXPECT_TRUE(manager->Find(TString("dir/f<") + item + ">")) << item;
    EXPECT_FALSE(manager->Find("dir/f<cam>"));
    EXPECT_FALSE(manager->Find("dir/f<odd>"));
    EXPECT_FALSE(container->FindMesh("armMesh"));

    // Look-ups: the first of a name in file order, each kind apart, FindAny in kind order.
    const auto cam = container->FindCamera("cam");
    ASSERT_TRUE(cam);
    EXPECT_EQ(cam, container->GetCameras().GetFirst());
    EXPECT_FALSE(container->FindMesh("cam"));
    EXPECT_TRUE(container->FindMesh("arm")->IsKindOf(TSkinMesh::GetClassId()));
    EXPECT_EQ(container->FindAny("cam"), cam);
    EXPECT_EQ(container->FindAny("hat"), container->FindMesh("hat"));
    EXPECT_EQ(container->FindAny("rigged"), container->FindModel("rigged"));
    EXPECT_EQ(container->FindAny("run"), container->FindAnimation("run"));
    EXPECT_FALSE(container->FindAny("nobody"));

    // Models found their parts among the file's meshes.
    EXPECT_EQ(container->FindModel("still")->GetMeshDataList().GetSize(), 1u);
    EXPECT_EQ(container->FindModel("rigged")->GetMeshDataList().GetFirst().mesh, container->FindMesh("arm"));

    // The asset manager hands out items by "file<item>" through the container.
    EXPECT_EQ(manager->LoadAsset("dir/f.y3d<hat>", true, false), container->FindMesh("hat"));
}

TEST_F(ContainerFileTest, EmptyFileLoadsWithFourEmptyLists) {
    Asset("empty.y3d", "");
    const TContainerFileRef container = TContainerFile::Get("empty.y3d", true);
    ASSERT_TRUE(container);
    EXPECT_EQ(container->GetLoadState(), kAssetLoaded);
    EXPECT_TRUE(container->GetCameras().IsEmpty());
    EXPECT_TRUE(container->GetMeshes().IsEmpty());
    EXPECT_TRUE(container->GetModels().IsEmpty());
    EXPECT_TRUE(container->GetAnimations().IsEmpty());
}

TEST_F(ContainerFileTest, AssetOptionsAreNoPartOfTheFileRead) {
    Asset("dir/f.y3d", Serialized(EveryKind()));
    const TContainerFileRef container = TContainerFile::Get("dir/f.y3d?slow", true);
    ASSERT_TRUE(container);
    EXPECT_EQ(container->GetLoadState(), kAssetLoaded);
    EXPECT_EQ(container->GetMeshes().GetSize(), 3u);
    EXPECT_TRUE(manager->Find("dir/f<body>"));
}

TEST_F(ContainerFileTest, DamagedOrMissingFileFailsAndIsNotReadAgain) {
    const std::string good = Serialized(EveryKind());
    struct Case {
        const char* name;
        std::string bytes; // empty: no file
        const char* line;  // the refusal, when the wire walk could not follow the bytes
    };
    // A zero key after the file: no field, and nothing the walk prices.
    const Case cases[] = {
        {"cut.y3d", good.substr(0, good.size() / 2), "Y3D cut.y3d refused: its wire format stops at byte"},
        {"junk.y3d", good + "\x07", "Y3D junk.y3d refused: its wire format stops at byte"},
        {"zerokey.y3d", good + std::string("\0\x0a\x02\x0a\x00", 5),
         "Y3D zerokey.y3d refused: its wire format stops at byte"},
        {"gone.y3d", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        if (!c.bytes.empty()) Asset(c.name, c.bytes);
        const TContainerFileRef container = TContainerFile::Get(c.name, true);
        ASSERT_TRUE(container);
        EXPECT_EQ(container->GetLoadState(), kAssetFailed);
        if (c.line) {
            EXPECT_EQ(log.Count(c.line), 1) << log.Text();
        }
        // A good file in its place is not read: not by the lists, nor by another load step.
        Asset(c.name, good);
        EXPECT_TRUE(container->GetMeshes().IsEmpty());
        container->Load();
        EXPECT_EQ(container->GetLoadState(), kAssetFailed);
        EXPECT_TRUE(container->GetModels().IsEmpty());
        EXPECT_EQ(TContainerFile::Get(c.name, true), container);
    }
}

TEST_F(ContainerFileTest, OversizedFileFailsBeforeItIsRead) {
    Asset("huge.y3d", "");
    std::filesystem::resize_file(root / "assets/huge.y3d", kY3dMaxBytes + 1);
    const TContainerFileRef container = TContainerFile::Get("huge.y3d", true);
    ASSERT_TRUE(container);
    EXPECT_EQ(container->GetLoadState(), kAssetFailed);
    // The parser, which would complain of the size, never saw the bytes.
    EXPECT_FALSE(log.Contains("over the limit")) << log.Text();
    EXPECT_EQ(log.Count("Model file huge.y3d of 67108865 bytes refused: larger than 67108864 bytes"), 1)
        << log.Text();
}

// Empty bone messages stand for whole bones: what they would build is charged
// against the file's size, so a small file cannot build gigabytes.
TEST_F(ContainerFileTest, EmptyBonesBuildNoMoreThanTheFileAllows) {
    ZbProtoBuf::Y3dFile file = EveryKind();
    AddEmptyBones(file, "crowd", 50000);
    const std::string bytes = Serialized(file);
    Asset("bones.y3d", bytes);
    const TContainerFileRef container = TContainerFile::Get("bones.y3d", true);
    ASSERT_TRUE(container);
    EXPECT_EQ(container->GetLoadState(), kAssetFailed);
    EXPECT_EQ(
        log.Count(TString::Format("Y3D bones.y3d: model crowd refused: the file may build at most %llu bytes",
                                  static_cast<unsigned long long>(FileBuildLimit(bytes.size())))
                      .c_str()),
        1)
        << log.Text();
    // The file's valid items are still built; the crowd is left out.
    EXPECT_EQ(Names(container->GetMeshes()), (std::vector<std::string>{"body", "hat", "arm"}));
    EXPECT_EQ(Names(container->GetAnimations()), (std::vector<std::string>{"walk", "run"}));
    EXPECT_EQ(Names(container->GetModels()), (std::vector<std::string>{"still", "rigged"}));
    EXPECT_FALSE(manager->Find("bones<crowd>"));
}

// The parse builds every message before an item is priced: a file of empty
// vertices or bind matrices (two bytes each, a heap object each) is refused
// from its wire format before the parse, with a line.
TEST_F(ContainerFileTest, EmptyMessagesArePricedBeforeTheParse) {
    constexpr int kEmpty = 400000;
    std::string vertices, matrices;
    for (int i = 0; i < kEmpty; ++i) {
        vertices += BytesField(2, "");
        matrices += BytesField(5, "");
    }
    const std::pair<const char*, std::string> cases[] = {
        // Y3dFile.meshes: Mesh{name, vertices...}
        {"vertices.y3d", BytesField(3, BytesField(1, "m") + vertices)},
        // Y3dFile.skins: Skin{name, bone_matrices...}
        {"matrices.y3d", BytesField(4, BytesField(1, "s") + matrices)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        log.Clear();
        Asset(name, bytes);
        const TContainerFileRef container = TContainerFile::Get(name, true);
        ASSERT_TRUE(container);
        EXPECT_EQ(container->GetLoadState(), kAssetFailed);
        // The walk stops once the price is past the limit.
        const std::string line =
            TString::Format("parsed messages or more refused: the file may build at most %llu bytes",
                            static_cast<unsigned long long>(FileBuildLimit(bytes.size())))
                .c_str();
        EXPECT_EQ(log.Count(line), 1) << log.Text();
        EXPECT_TRUE(log.Contains(std::string("Y3D ") + name + ": ")) << log.Text();
    }
}

TEST_F(ContainerFileTest, LoadStepRunAgainKeepsTheFirstOutcome) {
    Asset("f.y3d", Serialized(EveryKind()));
    const TContainerFileRef container = TContainerFile::Get("f.y3d", true);
    ASSERT_EQ(container->GetLoadState(), kAssetLoaded);
    // What the loader does with a step that finished during a display set-up:
    // back to "not loaded", then the step again.
    container->SetLoadState(kAssetNotLoaded);
    EXPECT_EQ(container->GetMeshes().GetSize(), 3u);
    EXPECT_EQ(container->GetLoadState(), kAssetLoaded);
    container->Load();
    EXPECT_EQ(container->GetModels().GetSize(), 2u);
    EXPECT_EQ(container->GetAnimations().GetSize(), 2u);
    EXPECT_EQ(container->GetCameras().GetSize(), 2u);
    EXPECT_EQ(log.Count("unknown vertex type 3"), 1);
}

TEST_F(ContainerFileTest, HeldContainerIsSharedAndAReleasedOneMadeAnew) {
    Asset("f.y3d", Serialized(EveryKind()));
    TContainerFileRef first = TContainerFile::Get("f.y3d", false);
    ASSERT_TRUE(first);
    // With loadNow a held container that is not loaded yet is loaded first.
    TContainerFileRef second = TContainerFile::Get("f.y3d", true);
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->GetLoadState(), kAssetLoaded);

    std::weak_ptr<TContainerFile> watch = first;
    first.reset();
    second.reset();
    ReleaseAll();
    // The items hold no reference back to their container.
    ASSERT_TRUE(watch.expired());
    const TContainerFileRef third = TContainerFile::Get("f.y3d", true);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->GetLoadState(), kAssetLoaded);
    EXPECT_EQ(third->GetMeshes().GetSize(), 3u);
}

// A ".dae" container loads through the COLLADA reader: its meshes are listed
// and cached under the container's base name; a document read only in part
// keeps what it built but fails; one the parser refuses lists nothing.
TEST_F(ContainerFileTest, ColladaContainersLoadThroughTheirReader) {
    const std::string geometry =
        "<geometry id=\"tri\"><mesh><source id=\"pos\"><float_array id=\"pos-array\" count=\"9\">"
        "0 0 0 1 0 0 0 1 0</float_array><technique_common><accessor source=\"#pos-array\" count=\"3\" "
        "stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/>"
        "<param name=\"Z\" type=\"float\"/></accessor></technique_common></source>"
        "<vertices id=\"tri-vtx\"><input semantic=\"POSITION\" source=\"#pos\"/></vertices>"
        "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#tri-vtx\" offset=\"0\"/>"
        "<p>0 1 2</p></triangles></mesh></geometry>";
    const std::string broken = "<geometry id=\"bad\"><mesh><vertices id=\"bad-vtx\"><input "
                               "semantic=\"POSITION\" source=\"#nowhere\"/></vertices><triangles count=\"1\">"
                               "<input semantic=\"VERTEX\" source=\"#bad-vtx\" offset=\"0\"/><p>0 1 2</p>"
                               "</triangles></mesh></geometry>";
    auto document = [](const std::string& geometries) {
        return "<COLLADA version=\"1.4.1\"><asset/><library_geometries>" + geometries +
               "</library_geometries></COLLADA>";
    };
    Asset("scene.dae", document(geometry));
    Asset("partial.dae", document(geometry + broken));
    Asset("cut.dae", document(geometry).substr(0, 120));

    const TContainerFileRef scene = TContainerFile::Get("scene.dae", true);
    ASSERT_TRUE(scene);
    EXPECT_STREQ(scene->GetClassName(), "TDaeFile");
    EXPECT_EQ(scene->GetLoadState(), kAssetLoaded);
    ASSERT_EQ(scene->GetMeshes().GetSize(), 1u);
    EXPECT_EQ(manager->Find("scene<tri>"), scene->GetMeshes().GetFirst());
    EXPECT_STREQ(static_cast<TContainerFileImpl&>(*scene).GetBaseName().c_str(), "scene");

    const TContainerFileRef partial = TContainerFile::Get("partial.dae", true);
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->GetLoadState(), kAssetFailed);
    EXPECT_EQ(partial->GetMeshes().GetSize(), 1u);

    const TContainerFileRef cut = TContainerFile::Get("cut.dae", true);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->GetLoadState(), kAssetFailed);
    EXPECT_TRUE(cut->GetMeshes().IsEmpty());
    EXPECT_TRUE(log.Contains("cut.dae refused: markup that does not parse to its end")) << log.Text();
}

TEST_F(ContainerFileTest, RegisterItemsCachesWhatALoadStepAppended) {
    // What a format reader does: fill the lists, then register them.
    auto container = std::make_shared<TDaeFile>("models/cow.dae?x");
    container->GetCameraItems().PushBack(CreateCamera("eye"));
    container->GetMeshItems().PushBack(
        std::make_shared<TMeshImpl>("hide", std::make_unique<TVertexColorUv[]>(3), 3,
                                    std::vector<std::uint16_t>{0, 1, 2}, kPrimTriangleList));
    container->RegisterItems();
    EXPECT_EQ(manager->Find("models/cow<eye>"), container->GetCameraItems().GetFirst());
    EXPECT_EQ(manager->Find("models/cow<hide>"), container->GetMeshItems().GetFirst());
}

} // namespace
} // namespace ZB50
