/*
 * Exercises meshes from construction to pixels. A message or a plain vertex array becomes a mesh,
 * whose missing normals are worked out from its triangles; the checks then read its vertices and
 * indices back, save it and build it again, or draw it. Drawing is checked twice: against a
 * recording device for the calls and vertex formats, and against a rendered image for coverage and
 * depth. The builder takes no asset manager as an argument, so where a test looks a mesh up by
 * name, the manager has to exist before the build.
 */
#include "engine/core/mesh.h"
#include "engine/graphics/effect.h"
#include "engine/platform/assetmanager.h"
#include "tests/support/rendererfixture.h"
#include "tests/support/platformtestutil.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ZB50 {
namespace {

using ZbProtoBuf::Mesh;
using ZbProtoBuf::Vertex;

// The default normal is the zero vector, which the mesh takes to mean "not given" and replaces
// with a generated one where a triangle allows it.
TVertexNormalUv At(float x, float y, float z, TVec3 normal = TVec3()) {
    TVertexNormalUv v;
    v.x = x;
    v.y = y;
    v.z = z;
    v.nx = normal.x;
    v.ny = normal.y;
    v.nz = normal.z;
    return v;
}

// Constructs the mesh directly, without the index checks of BuildMeshFromMessage, so a test can
// pass indices that lie past the vertices. The vertices are copied into a heap array because the
// mesh takes ownership of it; the caller's vector stays usable for comparison.
std::shared_ptr<TMeshImpl> NormalMesh(const std::vector<TVertexNormalUv>& vertices,
                                      const std::vector<std::uint16_t>& indices, std::int32_t type) {
    auto array = std::make_unique<TVertexNormalUv[]>(vertices.size());
    std::copy(vertices.begin(), vertices.end(), array.get());
    return std::make_shared<TMeshImpl>("m", std::move(array), static_cast<std::int32_t>(vertices.size()),
                                       indices, type);
}

// Needs a mesh with the normal layout, as the vertex pointer is null for the colour layout, and an
// index below the vertex count; neither is checked here.
TVec3 NormalOf(const TMesh& mesh, int i) {
    const TVertexNormalUv& v = mesh.GetNormalUvVertices()[i];
    return TVec3(v.nx, v.ny, v.nz);
}

// Normalizing involves a square root and a division, so the components are compared with a
// tolerance instead of exactly.
void ExpectNear(const TVec3& got, const TVec3& want) {
    EXPECT_NEAR(got.x, want.x, 1e-6f);
    EXPECT_NEAR(got.y, want.y, 1e-6f);
    EXPECT_NEAR(got.z, want.z, 1e-6f);
}

TEST(MeshTest, KindsAndState) {
    auto mesh = NormalMesh({At(0, 0, 0), At(1, 0, 0), At(0, 1, 0)}, {0, 1, 2}, kPrimTriangleList);
    EXPECT_STREQ(mesh->GetClassName(), "TMesh");
    EXPECT_TRUE(mesh->IsKindOf(TMesh::GetClassId()));
    EXPECT_TRUE(mesh->IsKindOf(TAsset::TypeId()));
    EXPECT_TRUE(mesh->IsAsset(TMesh::GetClassId()));
    // An id made from the address of an unrelated function stands for a class the mesh does not
    // belong to.
    EXPECT_FALSE(mesh->IsKindOf(MakeClassId(&NormalOf)));
    EXPECT_FALSE(mesh->GetProxied());
    EXPECT_EQ(mesh->GetLoadState(), kAssetLoaded);
    EXPECT_TRUE(mesh->Process());
    EXPECT_EQ(mesh->GetColorUvVertices(), nullptr);
    EXPECT_EQ(mesh->GetVertexCount(), 3);
    EXPECT_EQ(mesh->GetIndexCount(), 3);
    EXPECT_EQ(mesh->GetIndices()[2], 2);
}

// Each vertex without a normal gets the normalized sum of the cross products of its triangles. A
// cross product is twice the triangle's area long, so larger faces weigh more; a vertex that no
// usable triangle touches keeps zero.
TEST(MeshTest, GeneratedNormals) {
    const TVec3 given(0.1f, 0.2f, 0.3f);
    // At vertex 0 the big triangle adds (2,0,0) x (0,2,0) = (0,0,4) and the small one (0,1,0) x
    // (0,0,1) = (1,0,0). The sum (1,0,4) has length sqrt(17), hence the expected (r17, 0, 4 *
    // r17).
    const float r17 = 1.0f / std::sqrt(17.0f);
    // A big triangle (area 2, facing +z) and a small one (area 0.5, facing +x)
    // share vertex 0; vertex 5 is in no triangle.
    const std::vector<TVertexNormalUv> twoFaces = {At(0, 0, 0), At(2, 0, 0), At(0, 2, 0),
                                                   At(0, 1, 0), At(0, 0, 1), At(7, 7, 7)};
    const std::vector<std::uint16_t> twoFaceIndices = {0, 1, 2, 0, 3, 4};
    // A flat zigzag in the plane z = 0 and a fan around the origin in it.
    const std::vector<TVertexNormalUv> zigzag = {At(0, 0, 0), At(0, 1, 0), At(1, 0, 0),
                                                 At(1, 1, 0), At(2, 0, 0), At(2, 1, 0)};
    // Its triangles are 0-1-2, 0-2-3 and 0-3-4, which run counterclockwise seen from +z, so they
    // agree on +z. In the zigzag above, 0-1-2 faces -z but 1-2-3 taken in plain order faces +z;
    // the expected result holds only if each odd strip triangle is flipped.
    const std::vector<TVertexNormalUv> fan = {At(0, 0, 0), At(1, 0, 0), At(1, 1, 0), At(0, 1, 0),
                                              At(-1, 1, 0)};

    struct Case {
        const char* name;
        std::vector<TVertexNormalUv> vertices;
        std::vector<std::uint16_t> indices;
        std::int32_t type;
        std::vector<TVec3> normals; // expected, per vertex
    };
    // One given normal among missing ones: vertex 1 must keep its own, unnormalized value, while
    // vertex 0 still gets the same sum as in the area weighted case.
    std::vector<TVertexNormalUv> someGiven = twoFaces;
    someGiven[1] = At(2, 0, 0, given);
    // The lengths 5 and 9 would show any normalizing of given normals, and the negative zero any
    // arithmetic done on them.
    std::vector<TVertexNormalUv> allGiven = {At(0, 0, 0, given), At(1, 0, 0, TVec3(-0.0f, 5, 0)),
                                             At(0, 1, 0, TVec3(0, 0, -9))};
    const TVec3 z(0, 0, 1), x(1, 0, 0), down(0, 0, -1), zero;
    const Case cases[] = {
        {"area weighted",
         twoFaces,
         twoFaceIndices,
         kPrimTriangleList,
         {TVec3(r17, 0, 4 * r17), z, z, x, x, zero}},
        {"all given", allGiven, {0, 1, 2}, kPrimTriangleList, {given, TVec3(-0.0f, 5, 0), TVec3(0, 0, -9)}},
        {"some given",
         someGiven,
         twoFaceIndices,
         kPrimTriangleList,
         {TVec3(r17, 0, 4 * r17), given, z, x, x, zero}},
        {"line list", twoFaces, twoFaceIndices, kPrimLineList, {zero, zero, zero, zero, zero, zero}},
        {"point list", twoFaces, twoFaceIndices, kPrimPointList, {zero, zero, zero, zero, zero, zero}},
        {"flat strip", zigzag, {0, 1, 2, 3, 4, 5}, kPrimTriangleStrip, {down, down, down, down, down, down}},
        {"flat fan", fan, {0, 1, 2, 3, 4}, kPrimTriangleFan, {z, z, z, z, z}},
        {"index past the vertices",
         twoFaces,
         {0, 1, 9, 0, 3, 4},
         kPrimTriangleList,
         {x, zero, zero, x, x, zero}},
    };
    // In the last case the triangle 0-1-9 is skipped as a whole, so vertex 1 stays at zero and
    // vertex 0 takes its normal from 0-3-4 alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto mesh = NormalMesh(c.vertices, c.indices, c.type);
        for (std::size_t i = 0; i < c.normals.size(); ++i) {
            SCOPED_TRACE(i);
            ExpectNear(NormalOf(*mesh, int(i)), c.normals[i]);
        }
    }
    // Given normals are kept bit for bit, negative zero included.
    auto kept = NormalMesh(allGiven, {0, 1, 2}, kPrimTriangleList);
    // A comparison of floats would take -0.0 and 0.0 as equal, so the bytes are compared.
    EXPECT_EQ(std::memcmp(kept->GetNormalUvVertices(), allGiven.data(), sizeof(TVertexNormalUv) * 3), 0);
}

// Mesh messages for the builder.
void AddVertex(Mesh& mesh, float x, float y, float z, std::uint32_t color = 0) {
    Vertex* v = mesh.add_vertices();
    v->mutable_position()->set_x(x);
    v->mutable_position()->set_y(y);
    v->mutable_position()->set_z(z);
    // Colour 0 means the field is left unset in the message, not that a transparent black is
    // written.
    if (color != 0) v->mutable_color()->set_argb(color);
    // Dividing by 4 is exact in binary floating point for the coordinates used here, so a test can
    // compare uvs with ==: x = 1 gives u = 0.25.
    v->mutable_uv()->set_x(x / 4);
    v->mutable_uv()->set_y(y / 4);
}

// Sets neither normals nor a primitive type, so a mesh built from it shows the generated normals
// and the default triangle list. The vertex colours differ in each byte, alpha included, so a
// swapped channel would show.
Mesh TriangleMessage(const char* name, Vertex::VertexType type) {
    Mesh mesh;
    mesh.set_name(name);
    mesh.set_vertex_type(type);
    AddVertex(mesh, 0, 0, 0, 0x80FF4020u);
    AddVertex(mesh, 1, 0, 0, 0xFF00FF00u);
    AddVertex(mesh, 0, 1, 0, 0x01020304u);
    for (std::uint32_t i : {0u, 1u, 2u})
        mesh.add_indices(i);
    return mesh;
}

// The log is declared before the manager, so it is constructed first and destroyed last.
class MeshBuildTest : public ::testing::Test {
protected:
    test::LogCapture log;
    TAssetManager manager;
};

TEST_F(MeshBuildTest, LayoutsAndRefusals) {
    auto normal = BuildMeshFromMessage("models/dog", TriangleMessage("Body", Vertex::POSITION_NORMAL_UV));
    ASSERT_TRUE(normal);
    EXPECT_NE(normal->GetNormalUvVertices(), nullptr);
    EXPECT_EQ(normal->GetColorUvVertices(), nullptr);
    EXPECT_EQ(normal->GetPrimitiveType(), kPrimTriangleList);
    EXPECT_EQ(manager.Find("models/dog<Body>"), normal);

    // The dot in the directory must survive in the cached name; a name cut at its last dot would
    // not be found by the lookup below.
    auto colour = BuildMeshFromMessage("models/v1.2/cat", TriangleMessage("Tail", Vertex::POSITION_COLOR_UV));
    ASSERT_TRUE(colour);
    EXPECT_EQ(colour->GetNormalUvVertices(), nullptr);
    ASSERT_NE(colour->GetColorUvVertices(), nullptr);
    EXPECT_EQ(colour->GetColorUvVertices()[0].color, 0x80FF4020u);
    EXPECT_EQ(colour->GetColorUvVertices()[1].u, 0.25f);
    EXPECT_EQ(manager.Find("models/v1.2/cat<Tail>"), colour);

    Mesh fan = TriangleMessage("Fan", Vertex::POSITION_COLOR_UV);
    fan.set_primitive_type(Mesh::TRIANGLE_FAN);
    EXPECT_EQ(BuildMeshFromMessage("b", fan)->GetPrimitiveType(), kPrimTriangleFan);

    Mesh type3 = TriangleMessage("Odd", Vertex::POSITION_COLOR_UV);
    type3.set_vertex_type(Vertex::UNBUILT_TYPE_3);
    EXPECT_FALSE(BuildMeshFromMessage("b", type3));
    EXPECT_TRUE(log.Contains("TMeshImpl : Attempt to create a mesh with unknown vertex type 3\n"))
        << log.Text();

    // A mesh without vertices is refused without a message. The case before has already written to
    // the log, so the text is compared with a copy taken just before the call.
    Mesh empty;
    empty.set_name("Empty");
    empty.add_indices(0);
    const std::string before = log.Text();
    EXPECT_FALSE(BuildMeshFromMessage("b", empty));
    EXPECT_EQ(log.Text(), before);
    EXPECT_FALSE(manager.Find("b<Empty>"));
}

// An index list that does not fit makes the whole mesh fail, with a warning that gives its asset
// name and nothing left in the cache.
TEST_F(MeshBuildTest, IndexListsThatDoNotFitAreRefused) {
    Mesh noIndex = TriangleMessage("NoIndex", Vertex::POSITION_NORMAL_UV);
    noIndex.clear_indices();
    Mesh atCount = TriangleMessage("AtCount", Vertex::POSITION_NORMAL_UV);
    // With vertices 0 to 2, index 3 is the first one out of range, which catches a check that uses
    // > where >= is needed.
    atCount.set_indices(2, 3);
    Mesh wide = TriangleMessage("Wide", Vertex::POSITION_COLOR_UV);
    wide.set_indices(0, 65536 + 1); // low 16 bits would name vertex 1
    Mesh tooMany = TriangleMessage("TooMany", Vertex::POSITION_COLOR_UV);
    // Stops at one vertex above the limit, 65537. The indices stay 0, 1 and 2, so the vertex count
    // is the sole reason to refuse this mesh.
    while (tooMany.vertices_size() <= kMeshMaxVertices)
        *tooMany.add_vertices() = tooMany.vertices(0);

    struct Case {
        // Held by reference to avoid copying the 65537 vertices; the messages above must therefore
        // outlive the table.
        const Mesh& mesh;
        const char* line;
    };
    const Case cases[] = {
        {noIndex, "Warning: mesh models/dog<NoIndex> has no indices"},
        {atCount, "Warning: mesh models/dog<AtCount> has index 3, beyond its 3 vertices"},
        {wide, "Warning: mesh models/dog<Wide> has index 65537, beyond its 3 vertices"},
        {tooMany, "Warning: mesh models/dog<TooMany> has 65537 vertices, more than 65536"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_FALSE(BuildMeshFromMessage("models/dog", c.mesh));
        EXPECT_TRUE(log.Contains(c.line)) << log.Text();
        EXPECT_FALSE(manager.Find(TString("models/dog<") + TString(c.mesh.name().c_str()) + ">"));
    }
    // The largest mesh 16-bit indices can reach is built.
    tooMany.mutable_vertices()->RemoveLast();
    // With 65536 vertices left, the last index is 65535, the highest value a 16-bit index can
    // hold.
    tooMany.set_indices(2, kMeshMaxVertices - 1);
    EXPECT_TRUE(BuildMeshFromMessage("models/dog", tooMany));
}

TEST_F(MeshBuildTest, SaveThenBuildKeepsTheMesh) {
    for (Vertex::VertexType type : {Vertex::POSITION_NORMAL_UV, Vertex::POSITION_COLOR_UV}) {
        SCOPED_TRACE(type);
        Mesh message = TriangleMessage("Strip", type);
        // Lies outside the plane of the first three vertices, so the two strip triangles have
        // different normals and the generated normals vary between vertices.
        AddVertex(message, 1, 1, 0.5f, 0xFFFFFFFFu);
        message.add_indices(3);
        message.set_primitive_type(Mesh::TRIANGLE_STRIP);
        auto first = BuildMeshFromMessage("a", message);
        ASSERT_TRUE(first);
        Mesh saved;
        first->SaveToMessage(saved);
        EXPECT_EQ(saved.name(), "Strip");
        EXPECT_EQ(saved.vertex_type(), type);
        EXPECT_TRUE(saved.has_primitive_type());
        // Building from the saved message must give the same bytes again, generated normals
        // included, so saving and loading repeatedly does not let a mesh drift.
        auto second = BuildMeshFromMessage("a", saved);
        ASSERT_TRUE(second);
        EXPECT_EQ(second->GetName(), first->GetName());
        EXPECT_EQ(second->GetPrimitiveType(), kPrimTriangleStrip);
        ASSERT_EQ(second->GetIndexCount(), 4);
        EXPECT_EQ(std::memcmp(second->GetIndices(), first->GetIndices(), 4 * sizeof(std::uint16_t)), 0);
        ASSERT_EQ(second->GetVertexCount(), 4);
        if (type == Vertex::POSITION_NORMAL_UV) {
            ASSERT_NE(second->GetNormalUvVertices(), nullptr);
            EXPECT_EQ(std::memcmp(second->GetNormalUvVertices(), first->GetNormalUvVertices(),
                                  4 * sizeof(TVertexNormalUv)),
                      0);
        } else {
            ASSERT_NE(second->GetColorUvVertices(), nullptr);
            EXPECT_EQ(std::memcmp(second->GetColorUvVertices(), first->GetColorUvVertices(),
                                  4 * sizeof(TVertexColorUv)),
                      0);
            EXPECT_EQ(saved.vertices(0).color().argb(), 0x80FF4020u);
        }
    }
}

class MeshDrawTest : public testing::RecordingRendererTest {};

TEST_F(MeshDrawTest, LayoutsReachTheDeviceWithTheirFormats) {
    // The mesh carries no effect of its own, so the one set on the renderer is in force while it
    // draws.
    renderer->SetEffect(std::make_shared<TEffect>());
    // Draws the mesh in a frame of its own and answers the calls it made.
    auto drawCalls = [this](const TMesh& mesh) {
        EXPECT_TRUE(renderer->BeginDraw());
        EXPECT_TRUE(renderer->Begin3d());
        // Cleared after both begin calls, so their device calls are left out. Those of End3d and
        // EndDraw are still recorded, which is why the callers below filter by name.
        device->ClearCalls();
        mesh.Draw();
        renderer->End3d();
        renderer->EndDraw();
        // The return type is deduced as a value, so the caller holds a copy that the next
        // ClearCalls does not touch.
        return device->Calls();
    };

    struct Case {
        Vertex::VertexType type;
        std::uint32_t fvf;
    };
    // In Direct3D's format flags both codes hold position (0x002) and one uv set (0x100); they
    // differ in the normal (0x010) against the diffuse colour (0x040).
    const Case cases[] = {{Vertex::POSITION_NORMAL_UV, 0x112}, {Vertex::POSITION_COLOR_UV, 0x142}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fvf);
        Mesh message = TriangleMessage("T", c.type);
        AddVertex(message, 1, 1, 0);
        // Together with 0, 1, 2 this makes the list 0, 1, 2, 2, 1, 3. A triangle list takes three
        // indices for each primitive, so the device must be told 2.
        for (std::uint32_t i : {2u, 1u, 3u})
            message.add_indices(i);
        auto mesh = BuildMeshFromMessage("m", message);
        ASSERT_TRUE(mesh);
        std::vector<port::gfx::recording::Call> draws, formats;
        for (const auto& call : drawCalls(*mesh)) {
            if (call.name == "DrawIndexedPrimitiveUP") draws.push_back(call);
            if (call.name == "SetFVF") formats.push_back(call);
        }
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].args[0], kPrimTriangleList);
        EXPECT_EQ(draws[0].args[3], 2) << "six indices, two triangles";
        ASSERT_FALSE(formats.empty());
        // The format may be set more than once in a frame, so the last one recorded is compared.
        EXPECT_EQ(formats.back().args[0], c.fvf);
    }

    // A mesh whose indices reach past its vertices, or that has none, draws nothing.
    const TMeshImpl bad("bad", std::make_unique<TVertexColorUv[]>(3), 3, std::vector<std::uint16_t>{0, 1, 3},
                        kPrimTriangleList);
    const TMeshImpl none("none", std::make_unique<TVertexColorUv[]>(3), 3, std::vector<std::uint16_t>{},
                         kPrimTriangleList);
    // These meshes come from the constructor because the builder would refuse them. find returns 0
    // when a name starts with "Draw", so other calls, such as state changes, are still allowed.
    for (const TMesh* mesh : {static_cast<const TMesh*>(&bad), static_cast<const TMesh*>(&none)})
        for (const auto& call : drawCalls(*mesh))
            EXPECT_NE(call.name.find("Draw"), 0u) << call.Text();
}

class MeshPixelTest : public testing::GlRendererTest {};

// Two triangles of a quad in one colour at depth z, spanning the world
// rectangle (x0, y0) - (x1, y1).
void AddQuad(Mesh& mesh, float x0, float y0, float x1, float y1, float z, std::uint32_t color) {
    // Read before the vertices are added, so the indices count from this quad's first corner: the
    // second quad has base 4 and indices 4, 5, 6, 4, 6, 7.
    const std::uint32_t base = static_cast<std::uint32_t>(mesh.vertices_size());
    AddVertex(mesh, x0, y0, z, color);
    AddVertex(mesh, x1, y0, z, color);
    AddVertex(mesh, x1, y1, z, color);
    AddVertex(mesh, x0, y1, z, color);
    for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
        mesh.add_indices(base + i);
}

TEST_F(MeshPixelTest, ColourMeshCoversItsPixelsAndTheNearerTriangleWins) {
    // The eye 5 units before the origin looking along +z; the orthographic
    // view spans x -2..2 and y -1.5..1.5, so a world unit is 16 pixels.
    const TMat4 view = TMat4::LookAt(TVec3(0, 0, -5), TVec3(0, 0, 0), TVec3(0, 1, 0));
    // Seen from z = -5, the panels at z = -1 and z = 0 are 4 and 5 units away, well inside the
    // range 1 to 10.
    const TMat4 projection = TMat4::Ortho(-2, 2, -1.5f, 1.5f, 1, 10);

    Mesh message;
    message.set_name("Panels");
    message.set_vertex_type(Vertex::POSITION_COLOR_UV);
    // Drawn first on purpose: without a working depth test the red panel drawn later would cover
    // it in the overlap.
    AddQuad(message, -1.5f, -1, 0.5f, 1, -1, 0xFF00FF00u);      // near, green, drawn first
    AddQuad(message, -0.5f, -0.5f, 1.5f, 0.5f, 0, 0xFFFF0000u); // far, red
    TAssetManager manager;
    auto mesh = BuildMeshFromMessage("scene", message);
    ASSERT_TRUE(mesh);

    auto effect = std::make_shared<TEffect>();
    // Without blending a pixel holds exactly the colour of its panel, and without culling the
    // winding of the quads does not matter.
    effect->SetBlendMode(kBlendNone);
    effect->SetCullMode(kCullNone);
    effect->SetDepthTest(true);
    effect->SetDepthWrite(true);
    renderer->SetEffect(effect);
    BeginFrame(0xFF000000);
    // Depth starts at 1, the far end, so the first panel passes the test wherever it is drawn.
    device_->Clear(port::gfx::clear::kZBuffer, 0, 1, 0);
    ASSERT_TRUE(renderer->Begin3d());
    renderer->SetViewMatrix(view);
    renderer->SetProjectionMatrix(projection);
    mesh->Draw();
    renderer->End3d();
    renderer->EndDraw();

    const port::gfx::Image image = ReadBack();
    // Screen x = 32 + 16 * world x, screen y = 24 - 16 * world y.
    EXPECT_EQ(At(image, 2, 2) & 0xFFFFFF, 0x000000u) << "outside both";
    // Pixel 12 is world x = (12 - 32) / 16 = -1.25, left of the red panel's edge at -0.5. Pixel 36
    // is 0.25, within both, and pixel 50 is 1.125, past the green edge at 0.5.
    EXPECT_EQ(At(image, 12, 24) & 0xFFFFFF, 0x00FF00u) << "near only";
    EXPECT_EQ(At(image, 36, 24) & 0xFFFFFF, 0x00FF00u) << "overlap: the nearer hides the farther";
    EXPECT_EQ(At(image, 50, 24) & 0xFFFFFF, 0xFF0000u) << "far only";
    // Row 10 is world y = (24 - 10) / 16 = 0.875, above the red panel's top at 0.5 but below the
    // green one's at 1.
    EXPECT_EQ(At(image, 50, 10) & 0xFFFFFF, 0x000000u) << "above the far panel";
    EXPECT_EQ(At(image, 12, 10) & 0xFFFFFF, 0x00FF00u) << "top part of the near panel";
}

} // namespace
} // namespace ZB50
