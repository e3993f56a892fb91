/*
 * Checks which bytes the model-file parser accepts, what the accepted ones read as, and how far
 * the price walk counts. Well-formed input comes from filled-in protobuf messages; damaged or
 * undeclared fields are spelled out with the wire helpers, and the two are joined as strings,
 * since protobuf fields can simply be concatenated. One test runs a table of such strings, others
 * build files that sit exactly on the size and nesting limits and one step past them, and the last
 * prices the nesting files again.
 */
#include "engine/core/y3dconvert.h"
#include "engine/core/y3dparse.h"
#include "tests/engine/core/y3dtestbytes.h"
#include "tests/support/platformtestutil.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace ZB50 {
namespace {

using namespace ZB50::testing;
using ZbProtoBuf::Y3dFile;

// Field numbers of Y3dFile, Camera and Mesh used by the raw fixtures.
constexpr std::uint32_t kFileCameras = 2;
constexpr std::uint32_t kFileMeshes = 3;
constexpr std::uint32_t kCameraName = 1;
constexpr std::uint32_t kCameraTransform = 2;
constexpr std::uint32_t kMeshName = 1;
constexpr std::uint32_t kMeshVertexType = 3;

// Passes pointer and size, so zero bytes inside the string reach the parser instead of ending the
// input.
bool Parse(const std::string& bytes, Y3dFile& file) {
    return ParseY3dMessage(bytes.data(), bytes.size(), file);
}

// Writes partial messages too. Several cases leave out required fields on purpose, and the plain
// serialize call expects a complete message; the parser, not the writer, has to refuse them.
std::string Serialized(const google::protobuf::MessageLite& message) {
    std::string out;
    message.SerializePartialToString(&out);
    return out;
}

void SetVec4(ZbProtoBuf::Vec4* v, float x, float y, float z, float w) {
    v->set_x(x);
    v->set_y(y);
    v->set_z(z);
    v->set_w(w);
}

ZbProtoBuf::Camera NamedCamera(const char* name) {
    ZbProtoBuf::Camera camera;
    camera.set_name(name);
    return camera;
}

std::string CameraField(const std::string& cameraBytes) {
    return BytesField(kFileCameras, cameraBytes);
}

std::string MeshField(const std::string& meshBytes) {
    return BytesField(kFileMeshes, meshBytes);
}

// A file with one complete camera "cam" followed by whatever the case adds.
std::string WithCamera(const std::string& more) {
    return CameraField(Serialized(NamedCamera("cam"))) + more;
}

struct ParseCase {
    const char* name;
    std::string bytes;
    bool ok;
    std::function<void(const Y3dFile&)> check;
};

TEST(Y3dParseTest, WireFormatAndCompleteness) {
    // Only the mesh name is missing; the camera before it is complete, so one incomplete item must
    // be enough to refuse the whole file.
    Y3dFile noMeshName;
    noMeshName.add_cameras()->set_name("cam");
    noMeshName.add_meshes()->set_primitive_type(ZbProtoBuf::Mesh::LINE_LIST);
    Y3dFile vertexNoPosition;
    {
        ZbProtoBuf::Mesh* mesh = vertexNoPosition.add_meshes();
        mesh->set_name("m");
        mesh->add_vertices()->mutable_uv()->set_x(1);
    }
    Y3dFile boneNoNodeId;
    {
        ZbProtoBuf::Skeleton* skeleton = boneNoNodeId.add_models()->mutable_skeleton();
        skeleton->set_name("s");
        skeleton->add_bones()->set_name("b");
    }
    Y3dFile boneNoParent;
    {
        ZbProtoBuf::Skeleton* skeleton = boneNoParent.add_models()->mutable_skeleton();
        skeleton->set_name("s");
        ZbProtoBuf::Skeleton_Bone* bone = skeleton->add_bones();
        bone->set_name("b");
        bone->set_node_id("n");
    }
    // A bone key with the unused field number 4 after the bone's fields.
    const std::string boneWithField4 = BytesField(
        5, BytesField(3, BytesField(1, "s") +
                             BytesField(2, BytesField(1, "b") + BytesField(2, "n") + VarintField(4, 9))));

    const std::string meshM = BytesField(kMeshName, "m");
    // A group has no length, so skipping it means reading its fields until the end key with the
    // same number. The start key is 20 << 3 | 3 = 163, two bytes: A3 01.
    const std::string group =
        Key(20, kWireStartGroup) + VarintField(1, 5) + BytesField(2, "xy") + Key(20, kWireEndGroup);

    // Two rows written in two occurrences of transform: the second merges into the first.
    ZbProtoBuf::Camera fullTransform = NamedCamera("first");
    ZbProtoBuf::Mat4* m = fullTransform.mutable_transform();
    SetVec4(m->mutable_row0(), 1, 2, 3, 4);
    SetVec4(m->mutable_row1(), 5, 6, 7, 8);
    SetVec4(m->mutable_row2(), 9, 10, 11, 12);
    SetVec4(m->mutable_row3(), 13, 14, 15, 16);
    // Carries y of row 1 and nothing else; merged into the rows above, it must change 6 to 60 and
    // leave the neighbours alone.
    ZbProtoBuf::Mat4 secondRow1;
    secondRow1.mutable_row1()->set_y(60);
    const std::string mergedCamera = Serialized(fullTransform) +
                                     BytesField(kCameraTransform, Serialized(secondRow1)) +
                                     BytesField(kCameraName, "last");

    const ParseCase cases[] = {
        {"zero bytes", "", true,
         [](const Y3dFile& f) {
             EXPECT_EQ(f.animations_size() + f.cameras_size() + f.meshes_size() + f.skins_size() +
                           f.models_size(),
                       0);
         }},
        {"mesh without name", Serialized(noMeshName), false, nullptr},
        {"vertex without position", Serialized(vertexNoPosition), false, nullptr},
        {"bone without node_id", Serialized(boneNoNodeId), false, nullptr},
        {"undeclared fields", WithCamera(VarintField(9, 1) + BytesField(10, "junk") + group), true,
         [](const Y3dFile& f) {
             ASSERT_EQ(f.cameras_size(), 1);
             EXPECT_EQ(f.cameras(0).name(), "cam");
         }},
        {"undeclared field inside a message",
         CameraField(BytesField(kCameraName, "c") + group + VarintField(7, 3)), true,
         [](const Y3dFile& f) { EXPECT_EQ(f.cameras(0).name(), "c"); }},
        {"wrong wire type skipped",
         MeshField(meshM + Key(kMeshVertexType, kWireFixed32) + std::string("\x02\0\0\0", 4)), true,
         [](const Y3dFile& f) {
             // The type is sent as four fixed bytes holding 2 where a varint is expected. The
             // field must count as unset and read its default; a parser that took the value would
             // show 2.
             ASSERT_EQ(f.meshes_size(), 1);
             EXPECT_FALSE(f.meshes(0).has_vertex_type());
             EXPECT_EQ(f.meshes(0).vertex_type(), ZbProtoBuf::Vertex::POSITION_NORMAL_UV);
         }},
        {"wire type 6", WithCamera(Key(9, 6) + "\x01"), false, nullptr},
        {"wire type 7", WithCamera(Key(9, 7) + "\x01"), false, nullptr},
        {"key 0", WithCamera(std::string(1, '\0')), false, nullptr},
        {"truncated varint", WithCamera(Key(9, kWireVarint) + "\x80\x80"), false, nullptr},
        {"length past its message",
         CameraField(Key(kCameraName, kWireBytes) + Varint(10) + "abc") + BytesField(10, "0123456789"), false,
         nullptr},
        {"stray end-group", WithCamera(Key(1, kWireEndGroup)), false, nullptr},
        {"end-group in a message", CameraField(BytesField(kCameraName, "c") + Key(3, kWireEndGroup)), false,
         nullptr},
        {"vertex_type 7 reads 1", MeshField(meshM + VarintField(kMeshVertexType, 7)), true,
         [](const Y3dFile& f) {
             // 7 is not a declared value, so the closed enum does not store it and the getter
             // returns the default.
             EXPECT_EQ(f.meshes(0).vertex_type(), ZbProtoBuf::Vertex::POSITION_NORMAL_UV);
         }},
        {"vertex_type 3 stays", MeshField(meshM + VarintField(kMeshVertexType, 3)), true,
         [](const Y3dFile& f) { EXPECT_EQ(f.meshes(0).vertex_type(), 3); }},
        {"absent defaults",
         MeshField(meshM) + CameraField(BytesField(kCameraName, "c")) + Serialized(boneNoParent), true,
         [](const Y3dFile& f) {
             EXPECT_EQ(ReadPrimitiveType(f.meshes(0).primitive_type()), kPrimTriangleList);
             // An absent transform reads as sixteen zeros, not as an identity matrix.
             TMat4 transform;
             ReadMat4(f.cameras(0).transform(), transform);
             for (int r = 0; r < 4; ++r)
                 for (int c = 0; c < 4; ++c)
                     EXPECT_EQ(transform.m[r][c], 0.0f);
             // An absent parent index reads 0, which is also the index of the first bone, not the
             // -1 that the skeleton fixture gives its root.
             EXPECT_EQ(f.models(0).skeleton().bones(0).parent_index(), 0);
         }},
        {"bone field 4 skipped", boneWithField4, true,
         [](const Y3dFile& f) { EXPECT_EQ(f.models(0).skeleton().bones(0).node_id(), "n"); }},
        {"repeated scalar and message", CameraField(mergedCamera), true,
         [](const Y3dFile& f) {
             // For a scalar the last occurrence wins; for a message the occurrences are merged
             // field by field.
             const ZbProtoBuf::Camera& c = f.cameras(0);
             EXPECT_EQ(c.name(), "last");
             EXPECT_EQ(c.transform().row0().x(), 1);
             EXPECT_EQ(c.transform().row1().x(), 5);
             EXPECT_EQ(c.transform().row1().y(), 60);
             EXPECT_EQ(c.transform().row3().w(), 16);
         }},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        Y3dFile file;
        EXPECT_EQ(Parse(c.bytes, file), c.ok);
        if (c.ok && c.check) c.check(file);
    }
}

TEST(Y3dParseTest, IncompleteFileIsLoggedWithItsType) {
    test::LogCapture log;
    Y3dFile file;
    Y3dFile incomplete;
    incomplete.add_meshes();
    EXPECT_FALSE(Parse(Serialized(incomplete), file));
    EXPECT_TRUE(log.Contains("ZbProtoBuf.Y3dFile")) << log.Text();
}

// A camera whose name fills the file to exactly the given size.
std::string FileOfSize(std::size_t size) {
    // Outer key (1 byte) and a 4-byte length; inner key (1 byte) and a 4-byte length.
    const std::size_t overhead = 10;
    // Four length bytes hold 2,097,152 to 268,435,455, so the sum works only while both lengths
    // lie in that range. The name takes size - 10 bytes, the camera size - 5, and the outer key
    // and length the last 5.
    const std::size_t nameSize = size - overhead;
    std::string camera = Key(kCameraName, kWireBytes) + Varint(nameSize) + std::string(nameSize, 'n');
    std::string file = Key(kFileCameras, kWireBytes) + Varint(camera.size()) + camera;
    EXPECT_EQ(file.size(), size);
    return file;
}

// The limit itself still passes and one byte more is refused. The same file object takes both
// parses, so the empty camera list at the end shows that a refused parse leaves nothing of the
// earlier one.
TEST(Y3dParseTest, SizeLimit) {
    test::LogCapture log;
    Y3dFile file;
    EXPECT_TRUE(Parse(FileOfSize(kY3dMaxBytes), file));
    EXPECT_EQ(file.cameras(0).name().size(), kY3dMaxBytes - 10);
    EXPECT_FALSE(Parse(FileOfSize(kY3dMaxBytes + 1), file));
    EXPECT_EQ(file.cameras_size(), 0);
    EXPECT_TRUE(log.Contains("over the limit")) << log.Text();
}

// A model part whose effect chain puts the deepest embedded message at the depth.
Y3dFile FileWithDepth(int depth) {
    // The file itself counts as depth 0. Depth 3 adds no next pass and depth 5 adds two; a depth
    // below 3 still gives 3, because the first effect is made in any case.
    Y3dFile file;
    ZbProtoBuf::Model_MeshData* part = file.add_models()->add_mesh_data(); // depths 1 and 2
    part->set_mesh_name("m");
    ZbProtoBuf::Effect* effect = part->mutable_effect(); // depth 3
    for (int d = 4; d <= depth; ++d)
        effect = effect->mutable_next_pass();
    return file;
}

TEST(Y3dParseTest, NestingLimitCountsFromTheTop) {
    Y3dFile file;
    EXPECT_TRUE(Parse(Serialized(FileWithDepth(kY3dMaxDepth)), file));
    int links = 0;
    // Asks has_next_pass before each step, since reading an unset next_pass gives an empty default
    // message instead of null.
    for (const ZbProtoBuf::Effect* e = &file.models(0).mesh_data(0).effect(); e->has_next_pass();
         e = &e->next_pass())
        ++links;
    EXPECT_EQ(links, kY3dMaxDepth - 3);
    EXPECT_FALSE(Parse(Serialized(FileWithDepth(kY3dMaxDepth + 1)), file));
}

// The price walk counts what the parse would build as far as the parse would
// go: it stops at damaged bytes, past the nesting limit, and once past the
// limit it is given; only a walk to the last byte is complete.
TEST(Y3dParseTest, PriceCountsMessagesAsFarAsTheParseGoes) {
    std::string empties;
    for (int i = 0; i < 100; ++i)
        empties += BytesField(2, "");
    // The name takes 3 bytes and the vertices 2 each, 203 in all, so the length needs two bytes.
    // The walk counts 101 messages, the mesh and its vertices, but not the file around them. That
    // the vertices lack positions does not matter to it.
    const std::string mesh = MeshField(BytesField(kMeshName, "m") + empties);
    const struct Case {
        const char* name;
        std::string bytes;
        std::uint64_t limit;
        // What was counted before the stop. A mesh cut by one byte counts 0, as its length runs
        // past the end before a vertex is reached, while damage after a whole mesh keeps its 101.
        std::uint64_t messages;
        bool complete;
    } cases[] = {
        {"nothing", "", UINT64_MAX, 0, true},
        {"a mesh of 100 empty vertices", mesh, UINT64_MAX, 101, true},
        {"the same cut in its length", mesh.substr(0, mesh.size() - 1), UINT64_MAX, 0, false},
        {"damage after the mesh", mesh + "\x07", UINT64_MAX, 101, false},
        {"a zero key after the mesh", mesh + std::string(1, '\0') + mesh, UINT64_MAX, 101, false},
        {"a stray end of group", mesh + Key(1, kWireEndGroup), UINT64_MAX, 101, false},
        {"a limit the first vertex passes", mesh, 1, 1, false},
        {"the deepest effect the parse allows", Serialized(FileWithDepth(kY3dMaxDepth)), UINT64_MAX,
         static_cast<std::uint64_t>(kY3dMaxDepth), true},
        {"one deeper", Serialized(FileWithDepth(kY3dMaxDepth + 1)), UINT64_MAX,
         static_cast<std::uint64_t>(kY3dMaxDepth), false},
    };
    // The effect files hold one message on each level, so the deepest allowed one prices at
    // kY3dMaxDepth. One level more gives the same count but an unfinished walk.
    for (const Case& c : cases) {
        const TY3dPrice price = PriceY3dMessage(c.bytes.data(), c.bytes.size(), c.limit);
        EXPECT_EQ(price.messages, c.messages) << c.name;
        // The exact byte price is left open; it only has to be zero when nothing was counted and
        // nonzero otherwise.
        EXPECT_EQ(price.bytes == 0, c.messages == 0) << c.name;
        EXPECT_EQ(price.complete, c.complete) << c.name;
        if (!price.complete) {
            EXPECT_STRNE(price.stop, "") << c.name;
        }
    }
}

} // namespace
} // namespace ZB50
