/*
 * Runs COLLADA documents, put together from string helpers, through ReadColladaDocumentText and
 * checks the items made, the ok flag and the logged lines against each other. A false return means
 * the text was refused as a whole; true with ok false means it was read but some part failed,
 * while sound meshes are kept. Some tests make a TColladaReader themselves to ask for vertex
 * origins, records or accessors, and the last one draws a mesh and reads a pixel back. Meshes are
 * cached in the asset manager under their geometry's id, so many tests remove "g" between
 * documents.
 */
#include "engine/core/colladadocument.h"
#include "engine/core/colladareader.h"
#include "engine/core/mesh.h"
#include "engine/graphics/effect.h"
#include "engine/platform/assetmanager.h"
#include "engine/platform/xmlfile.h"
#include "tests/engine/core/colladafixture.h"
#include "tests/support/logcapture.h"
#include "tests/support/rendererfixture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <tinyxml.h>
#include <vector>

namespace ZB50 {
namespace {

using namespace ZB50::testing::collada;

// Gives access to GetPrimitiveType and the other members of the implementation. The result is null
// for a null mesh or one of another class.
std::shared_ptr<TMeshImpl> Impl(const std::shared_ptr<TMesh>& mesh) {
    return std::dynamic_pointer_cast<TMeshImpl>(mesh);
}

// Reserves the whole length first, as one case repeats a part 2^19 times, which makes a text of
// two million characters.
std::string Repeat(const std::string& part, std::size_t times) {
    std::string out;
    out.reserve(part.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += part;
    return out;
}

// Distinct empty attributes.
std::string Attributes(int count) {
    // Each attribute starts with a space, so the result can follow an element name directly, as in
    // <node a0='' a1=''.
    std::string out;
    for (int i = 0; i < count; ++i)
        out += " a" + std::to_string(i) + "=''";
    return out;
}

// Expected as the last line of a document that yields nothing to show. It is a notice and no
// failure: a document with only an empty camera library logs it and still has ok true.
const std::string kBuildsNothing =
    "Collada models/robot: the document builds nothing: no mesh, camera or animation";

// Copies the indices into a vector so that one EXPECT_EQ compares and prints the whole list.
std::vector<std::uint16_t> Indices(const TMesh& mesh) {
    return std::vector<std::uint16_t>(mesh.GetIndices(), mesh.GetIndices() + mesh.GetIndexCount());
}

// Each test gets its own log and asset manager, but the documents read within one test share both.
// A mesh cached by one read therefore still holds its name in the next, and logged lines add up
// until log.Clear().
class ColladaDocumentTest : public ::testing::Test {
protected:
    // True when the document was read; items and ok are kept for the checks.
    bool Read(const std::string& text, const TString& fileName = "models/robot.dae") {
        // Resets items and ok so that what a test sees comes from this read alone. The log and the
        // asset manager are left as they are.
        items = TColladaItems();
        ok = false;
        return ReadColladaDocumentText(text, fileName, "models/robot", items, ok);
    }
    // Reads a document expected to load completely with one mesh.
    std::shared_ptr<TMeshImpl> OneMesh(const std::string& text) {
        // Records failures with EXPECT and goes on, since ASSERT cannot be used in a function that
        // returns a value. Callers must assert on the result, which is null when no mesh was
        // built.
        EXPECT_TRUE(Read(text));
        EXPECT_TRUE(ok);
        EXPECT_EQ(items.meshes.size(), 1u);
        return items.meshes.empty() ? nullptr : Impl(items.meshes[0]);
    }

    // Members are destroyed in reverse order, so the capture spans the whole life of the asset
    // manager.
    test::LogCapture log;
    TAssetManager manager;
    TColladaItems items;
    bool ok = false;
};

TEST_F(ColladaDocumentTest, RefusedDocumentsLogTheirLine) {
    struct Case {
        const char* name;
        std::string text;
        std::string line;
    } cases[] = {
        {"lower-case root", "<collada version=\"1.4.1\"/>",
         "ERROR: Collada File models/robot.dae missing 'COLLADA' element."},
        {"empty", "", "ERROR: Collada File models/robot.dae has no root element."},
        {"text only", "just some words\n", "ERROR: Collada File models/robot.dae has no root element."},
        // The guard follows no markup it cannot read to its end.
        {"truncated", "<COLLADA><asset><unit meter=\"0.01\"/>",
         "ERROR: XML file models/robot.dae refused: markup that does not parse to its end (line 1)"},
        {"damaged after the geometry",
         SquareDocument(Primitive("triangles", 2, Input("VERTEX", "g-vtx", 0), kTwoTriangles)) + "<oops",
         "ERROR: XML file models/robot.dae refused: markup that does not parse to its end"},
        // Refused before TinyXML builds anything.
        {"nested past the depth cap", "<COLLADA>" + Repeat("<node>", 300),
         "ERROR: XML file models/robot.dae refused: elements nested deeper than 256 levels (line 1)"},
        {"an element of many attributes", "<COLLADA>\n<node" + Attributes(33) + "/></COLLADA>",
         "ERROR: XML file models/robot.dae refused: an element with more than 32 attributes (line 2)"},
        {"more nodes than the tree may hold",
         "<COLLADA>" + Repeat("<p/>", std::size_t(1) << 19) + "</COLLADA>",
         "ERROR: XML file models/robot.dae refused: more than 524288 nodes"},
    };
    for (const Case& c : cases) {
        log.Clear();
        // The null entry stands for earlier content of items, which a refused document must leave
        // alone. Read cannot be used here, as it would replace items first.
        items.meshes.push_back(nullptr);
        EXPECT_FALSE(ReadColladaDocumentText(c.text, "models/robot.dae", "models/robot", items, ok))
            << c.name;
        // Count finds a text inside a line, so a case may leave out the end of its message, as the
        // damaged document does with its line number. The check on Lines below makes sure that
        // nothing else was logged.
        EXPECT_EQ(log.Count(c.line), 1) << c.name << "\n" << log.Text();
        EXPECT_EQ(log.Lines().size(), 1u) << c.name;
        // Nothing appended, nothing cached.
        EXPECT_EQ(items.meshes.size(), 1u) << c.name;
        items.meshes.clear();
        // The damaged document holds the complete geometry g before its broken tail. Not finding g
        // shows that the text was refused before any mesh was made from it.
        EXPECT_FALSE(manager.Find("g")) << c.name;
    }
}

TEST_F(ColladaDocumentTest, AssetAloneLoads) {
    ASSERT_TRUE(Read(Document("<library_cameras/>", "<up_axis>Z_UP</up_axis>")));
    EXPECT_TRUE(ok);
    EXPECT_TRUE(items.cameras.empty());
    EXPECT_TRUE(items.meshes.empty());
    EXPECT_TRUE(items.models.empty());
    EXPECT_TRUE(items.animations.empty());
    // Comparing the whole list makes sure that the notice is the only line: an empty camera
    // library and an up axis cause no other.
    EXPECT_EQ(log.Lines(), std::vector<std::string>{kBuildsNothing});
    // Windows line ends and a byte-order mark read the same.
    std::string crlf = "\xEF\xBB\xBF" + SquareDocument(Primitive("triangles", 2, Input("VERTEX", "g-vtx", 0),
                                                                 "0 1 2\r\n0 2 3\r"));
    // Puts a carriage return before every line feed. The search goes on at + 2, behind the pair
    // just written; from at it would find the same line feed again and never end. The p list has a
    // pair and a lone carriage return of its own, so doubled and stray ones are read as well.
    for (std::size_t at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2))
        crlf.replace(at, 1, "\r\n");
    ASSERT_NE(OneMesh(crlf), nullptr);
    EXPECT_EQ(Indices(*items.meshes[0]), (std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3}));
}

TEST_F(ColladaDocumentTest, UnitScalesPositionsOnly) {
    // Each corner is a pair of position and normal index, and all of them use normal 0.
    const std::string primitives = Primitive(
        "triangles", 2, Input("VERTEX", "g-vtx", 0) + Input("NORMAL", "nrm", 1), "0 0 1 0 2 0 0 0 2 0 3 0");
    const std::string normals = Source("nrm", "0 0 1", 1, "XYZ");
    // The up axis turns nothing: with each of the three, corner 2 goes from (1, 1, 0) to (0.01,
    // 0.01, 0), and the normal keeps its direction and its length of 1.
    for (const char* axis : {"Y_UP", "Z_UP", "X_UP"}) {
        auto mesh = OneMesh(SquareDocument(
            primitives, normals,
            std::string("<unit name=\"centimeter\" meter=\"0.01\"/><up_axis>") + axis + "</up_axis>"));
        ASSERT_NE(mesh, nullptr);
        const TVertexNormalUv& corner = mesh->GetNormalUvVertices()[2];
        EXPECT_FLOAT_EQ(corner.x, 0.01f) << axis;
        EXPECT_FLOAT_EQ(corner.y, 0.01f) << axis;
        EXPECT_FLOAT_EQ(corner.z, 0.0f) << axis;
        EXPECT_FLOAT_EQ(corner.nz, 1.0f) << axis;
    }
    // A unit no position could be scaled by is refused with a line; metres stay.
    for (const char* meter : {"0", "-1", "1e309", "1e-300", "nan"}) {
        log.Clear();
        // Besides zero, a negative number and nan, the list has 1e309, which is past the range of
        // a double, and 1e-300, which a double holds but a float turns into 0. OneMesh expects ok,
        // so a refused unit does not fail the file.
        auto mesh =
            OneMesh(SquareDocument(primitives, normals, std::string("<unit meter=\"") + meter + "\"/>"));
        ASSERT_NE(mesh, nullptr) << meter;
        EXPECT_FLOAT_EQ(mesh->GetNormalUvVertices()[2].x, 1.0f) << meter;
        EXPECT_EQ(
            log.Count(std::string("Collada models/robot: unit of ") + meter + " metres refused, 1 used"), 1)
            << meter << "\n"
            << log.Text();
    }
}

TEST_F(ColladaDocumentTest, SourcesSharingAnArrayReadTheFirst) {
    // The second source repeats the array id with other values.
    const std::string sources =
        Source("nrm", "0 0 1", 1, "XYZ", "shared") + Source("nrm2", "1 0 0", 1, "XYZ", "shared");
    // The input names nrm2, whose own values are (1, 0, 0). The expected normal is (0, 0, 1),
    // since arrays are kept by id and the first one with the id "shared" stays.
    auto mesh = OneMesh(
        SquareDocument(Primitive("triangles", 2, Input("VERTEX", "g-vtx", 0) + Input("NORMAL", "nrm2", 1),
                                 "0 0 1 0 2 0 0 0 2 0 3 0"),
                       sources));
    ASSERT_NE(mesh, nullptr);
    EXPECT_FLOAT_EQ(mesh->GetNormalUvVertices()[0].nz, 1.0f);
    EXPECT_FLOAT_EQ(mesh->GetNormalUvVertices()[0].nx, 0.0f);
}

TEST_F(ColladaDocumentTest, MissingArrayFailsTheFileButKeepsTheOtherMeshes) {
    // The accessor refers to an array that no element defines, so reading this source fails.
    const std::string broken =
        "<source id=\"lost\"><technique_common><accessor source=\"#nowhere\" count=\"1\">"
        "<param name=\"X\" type=\"float\"/></accessor></technique_common></source>";
    const std::string good =
        Geometry("good", Source("pos", kSquare, 4, "XYZ"),
                 Primitive("triangles", 2, Input("VERTEX", "good-vtx", 0), kTwoTriangles));
    // The failing source sits in this geometry, but its triangles use only the positions of pos2,
    // so the mesh can still be built.
    const std::string bad =
        Geometry("bad", Source("pos2", kSquare, 4, "XYZ") + broken,
                 Primitive("triangles", 2, Input("VERTEX", "bad-vtx", 0), kTwoTriangles), "pos2");
    ASSERT_TRUE(Read(Document(Library(good + bad))));
    EXPECT_FALSE(ok);
    // The failing source costs the file its status, not the meshes.
    ASSERT_EQ(items.meshes.size(), 2u);
    EXPECT_EQ(items.meshes[0]->GetName(), TString("good"));
    EXPECT_EQ(items.meshes[1]->GetName(), TString("bad"));
    // This failure shows in ok alone; no line goes with it.
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(ColladaDocumentTest, WorkedExampleAndItsFifthVertex) {
    const std::string sources =
        Source("nrm", "0 0 1 0 0 1 0 0 1 0 0 1 1 0 0", 5, "XYZ") + Source("uv", "0 0 1 0 1 1 0 1", 4, "ST");
    const std::string inputs =
        Input("VERTEX", "g-vtx", 0) + Input("NORMAL", "nrm", 1) + Input("TEXCOORD", "uv", 2, 0);
    // Three indices a corner: position, normal and texture coordinate. Corners with the same three
    // share a vertex, so the second triangle finds 0 0 0 and 2 2 2 again and six corners make four
    // vertices. The longer case adds 0 4 0, which differs in its normal only and still needs a
    // vertex of its own, number 4.
    const std::string example = "0 0 0 1 1 1 2 2 2 0 0 0 2 2 2 3 3 3";
    struct Case {
        int triangles;
        std::string p;
        std::vector<std::uint16_t> indices;
        int vertices;
        std::vector<std::uint32_t> fromPosition0;
    } cases[] = {
        {2, example, {0, 1, 2, 0, 2, 3}, 4, {0}},
        // A later corner of position 0 with normal 4 makes a fifth vertex.
        {3, example + " 0 4 0 2 2 2 3 3 3", {0, 1, 2, 0, 2, 3, 4, 2, 3}, 5, {0, 4}},
    };
    for (const Case& c : cases) {
        TiXmlDocument document;
        ParseXmlText(document,
                     SquareDocument(Primitive("triangles", c.triangles, inputs, c.p, "skin"), sources),
                     "robot.dae");
        // The reader is made directly here, because the test asks it for the vertex origins and
        // geometry records.
        TColladaReader reader("models/robot", document.RootElement(), TString());
        ASSERT_TRUE(reader.IsOk()) << c.p;
        ASSERT_EQ(reader.GetMeshes().size(), 1u);
        const std::shared_ptr<TMesh>& mesh = reader.GetMeshes()[0];
        EXPECT_EQ(mesh->GetVertexCount(), c.vertices) << c.p;
        EXPECT_EQ(Indices(*mesh), c.indices) << c.p;
        // The origins list, for each position of the source, the vertices made from it. Position 0
        // gives {0}, or {0, 4} once a second normal has split it; the other positions keep a
        // single vertex.
        const TColladaVertexOrigins* origins = reader.FindVertexOrigins(mesh);
        ASSERT_NE(origins, nullptr);
        EXPECT_EQ(origins->at(0), c.fromPosition0) << c.p;
        for (std::uint32_t position : {1u, 2u, 3u})
            EXPECT_EQ(origins->at(position), (std::vector<std::uint32_t>{position})) << c.p;
        const TVertexNormalUv* vertices = mesh->GetNormalUvVertices();
        // v is flipped: the uv (1, 1) of corner 2 gives (1, 0), (1, 0) of corner 1 gives (1, 1).
        EXPECT_FLOAT_EQ(vertices[2].u, 1.0f);
        EXPECT_FLOAT_EQ(vertices[2].v, 0.0f);
        EXPECT_FLOAT_EQ(vertices[1].v, 1.0f);
        // In the longer case the last vertex is the split one with normal 4, (1, 0, 0). In the
        // short case it has normal 3, (0, 0, 1).
        EXPECT_FLOAT_EQ(vertices[c.vertices - 1].nx, c.vertices == 5 ? 1.0f : 0.0f);
        const auto& records = reader.GetGeometryRecords().at("g");
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].mesh, mesh);
        EXPECT_EQ(records[0].material, TString("skin"));
        EXPECT_TRUE(records[0].skeletonRoot.IsEmpty());
        EXPECT_TRUE(records[0].node.IsEmpty());
        // Each case builds the geometry g anew, and a name still taken would put the next mesh in
        // the cache under "g_".
        manager.Remove("g");
    }
}

TEST_F(ColladaDocumentTest, TextureFolder) {
    TiXmlDocument document;
    ParseXmlText(document, Document(""), "robot.dae");
    // Without a given folder the textures are expected in "textures" beside the model:
    // models/robot gives models/textures, and a base without a directory gives plain textures. A
    // given folder replaces that completely, here a/b as well, and loses its trailing slash.
    struct Case {
        const char* base;
        const char* given;
        const char* folder;
    } cases[] = {
        {"models/robot", "", "models/textures"}, {"robot", "", "textures"}, {"a/b/robot", "skins/", "skins"}};
    for (const Case& c : cases) {
        TColladaReader reader(c.base, document.RootElement(), c.given);
        EXPECT_EQ(reader.GetTextureFolder(), TString(c.folder)) << c.base;
        // A document without a unit element is taken to be in metres.
        EXPECT_EQ(reader.GetUnitScale(), 1.0f);
    }
}

TEST_F(ColladaDocumentTest, MeshesAreCachedWithUnderscores) {
    const std::string inputs = Input("VERTEX", "g-vtx", 0);
    const std::string second = Library(Geometry("other", Source("pos9", kSquare, 4, "XYZ"),
                                                Primitive("triangles", 1, inputs, "0 1 2"), "pos9"));
    ASSERT_TRUE(Read(Document(Library(Geometry("g", Source("pos", kSquare, 4, "XYZ"),
                                               Primitive("triangles", 2, inputs, kTwoTriangles) +
                                                   Primitive("lines", 2, inputs, "0 1 2 3"))) +
                              second)));
    EXPECT_TRUE(ok);
    // One geometry gives a mesh for each of its primitive elements. Both meshes are named g, but
    // cache names must differ, so an underscore is added until a name is free: g, then g_.
    ASSERT_EQ(items.meshes.size(), 2u);
    EXPECT_EQ(items.meshes[0]->GetName(), TString("g"));
    EXPECT_EQ(items.meshes[1]->GetName(), TString("g"));
    EXPECT_EQ(manager.Find("g"), items.meshes[0]);
    EXPECT_EQ(manager.Find("g_"), items.meshes[1]);
    EXPECT_EQ(Impl(items.meshes[0])->GetPrimitiveType(), kPrimTriangleList);
    EXPECT_EQ(Impl(items.meshes[1])->GetPrimitiveType(), kPrimLineList);
    EXPECT_EQ(Indices(*items.meshes[1]), (std::vector<std::uint16_t>{0, 1, 2, 3}));
    // The second geometry library is not read.
    EXPECT_FALSE(manager.Find("other"));

    // A second file with the same geometry takes the next free name.
    TColladaItems first = items;
    // Read replaces items, so the copy holds on to the first file's meshes meanwhile. With g and
    // g_ taken, the new mesh has to go under g__.
    ASSERT_TRUE(Read(SquareDocument(Primitive("triangles", 2, inputs, kTwoTriangles))));
    EXPECT_EQ(manager.Find("g__"), items.meshes[0]);
}

TEST_F(ColladaDocumentTest, VertexLayouts) {
    const std::string sources = Source("nrm", "0 0 1", 1, "XYZ") + Source("rgb", "1 0 0 0 0.5 0", 2, "RGB") +
                                Source("rgba", "1 0 0 0.5", 1, "RGBA");
    // With normals the colours are lost.
    auto both = OneMesh(SquareDocument(
        Primitive("triangles", 1,
                  Input("VERTEX", "g-vtx", 0) + Input("NORMAL", "nrm", 1) + Input("COLOR", "rgb", 2),
                  "0 0 0 1 0 1 2 0 0"),
        sources));
    ASSERT_NE(both, nullptr);
    EXPECT_NE(both->GetNormalUvVertices(), nullptr);
    EXPECT_EQ(both->GetColorUvVertices(), nullptr);
    manager.Remove("g");

    // Colours alone: red, green and blue from the source, always opaque.
    auto coloured = OneMesh(SquareDocument(
        Primitive("triangles", 1, Input("VERTEX", "g-vtx", 0) + Input("COLOR", "rgb", 1), "0 0 1 1 2 0"),
        sources));
    ASSERT_NE(coloured, nullptr);
    ASSERT_NE(coloured->GetColorUvVertices(), nullptr);
    // Colours are packed with alpha on top, then red, green and blue. A component is scaled by 255
    // and cut, not rounded: green 0.5 is 127.5 and becomes 7F.
    EXPECT_EQ(coloured->GetColorUvVertices()[0].color, 0xFFFF0000u);
    EXPECT_EQ(coloured->GetColorUvVertices()[1].color, 0xFF007F00u);
    manager.Remove("g");
    auto translucent = OneMesh(SquareDocument(
        Primitive("triangles", 1, Input("VERTEX", "g-vtx", 0) + Input("COLOR", "rgba", 1), "0 0 1 0 2 0"),
        sources));
    ASSERT_NE(translucent, nullptr);
    // The source gives this colour an alpha of 0.5, yet the vertex comes out with FF.
    EXPECT_EQ(translucent->GetColorUvVertices()[0].color, 0xFFFF0000u);
}

TEST_F(ColladaDocumentTest, TextureSets) {
    const std::string sources = Source("uv0", "0.25 0.5", 1, "ST") + Source("uv1", "0.75 0.125", 1, "ST") +
                                Source("u", "0.5", 1, "S");
    // The lowest set is used, whatever the order of the inputs: the first case lists set 1 before
    // set 0 and still gets 0.25, 0.5. A set 1 on its own is taken, with 0.125 flipped to 0.875. A
    // source with one component has nothing to flip, so the second coordinate stays 0 and does not
    // become 1.
    struct Case {
        const char* name;
        std::string inputs;
        float u, v;
    } cases[] = {
        {"sets 0 and 1", Input("TEXCOORD", "uv1", 1, 1) + Input("TEXCOORD", "uv0", 1, 0), 0.25f, 0.5f},
        {"set 1 alone", Input("TEXCOORD", "uv1", 1, 1), 0.75f, 0.875f},
        {"no set", Input("TEXCOORD", "uv0", 1), 0.25f, 0.5f},
        {"one component", Input("TEXCOORD", "u", 1, 0), 0.5f, 0.0f},
    };
    for (const Case& c : cases) {
        auto mesh = OneMesh(SquareDocument(
            Primitive("triangles", 1, Input("VERTEX", "g-vtx", 0) + c.inputs, "0 0 1 0 2 0"), sources));
        ASSERT_NE(mesh, nullptr) << c.name;
        // All three corners use element 0 of their texture source, so one vertex speaks for the
        // whole mesh.
        EXPECT_FLOAT_EQ(mesh->GetNormalUvVertices()[1].u, c.u) << c.name;
        EXPECT_FLOAT_EQ(mesh->GetNormalUvVertices()[1].v, c.v) << c.name;
        manager.Remove("g");
    }
}

TEST_F(ColladaDocumentTest, NormalsAndSharedOffsets) {
    // Without normals, triangles get generated ones and lines keep zero.
    auto triangles =
        OneMesh(SquareDocument(Primitive("triangles", 2, Input("VERTEX", "g-vtx", 0), kTwoTriangles)));
    ASSERT_NE(triangles, nullptr);
    EXPECT_FLOAT_EQ(triangles->GetNormalUvVertices()[0].nz, 1.0f);
    manager.Remove("g");
    auto lines = OneMesh(SquareDocument(Primitive("lines", 1, Input("VERTEX", "g-vtx", 0), "0 1")));
    ASSERT_NE(lines, nullptr);
    EXPECT_FLOAT_EQ(lines->GetNormalUvVertices()[0].nz, 0.0f);
    manager.Remove("g");

    // VERTEX and NORMAL at one offset: one value per corner.
    const std::string normals = Source("nrm", "0 0 1 0 0 1 0 0 1 0 0 -1", 4, "XYZ");
    auto shared = OneMesh(SquareDocument(
        Primitive("triangles", 2, Input("VERTEX", "g-vtx", 0) + Input("NORMAL", "nrm", 0), kTwoTriangles),
        normals));
    ASSERT_NE(shared, nullptr);
    // With both inputs at offset 0 the index group is one value wide, and each value picks the
    // position and the normal of the same number. Four different values make four vertices, and
    // vertex 3 takes the downward normal 3.
    EXPECT_EQ(shared->GetVertexCount(), 4);
    EXPECT_EQ(Indices(*shared), (std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_FLOAT_EQ(shared->GetNormalUvVertices()[3].nz, -1.0f);
    manager.Remove("g");

    // A second normal set is not read, but its values still take their place in p.
    auto secondSet = OneMesh(SquareDocument(
        Primitive("triangles", 1, Input("VERTEX", "g-vtx", 0) + Input("NORMAL", "nrm", 1, 1), "0 3 1 3 2 3"),
        normals));
    ASSERT_NE(secondSet, nullptr);
    EXPECT_EQ(secondSet->GetVertexCount(), 3);
    // Normal 3 points to -z, so reading the second set would give -1 here. The 1 is the generated
    // normal, and the vertex count of 3 shows that the values of the unread set were stepped over
    // and not taken for positions.
    EXPECT_FLOAT_EQ(secondSet->GetNormalUvVertices()[0].nz, 1.0f);
}

TEST_F(ColladaDocumentTest, ExportedFaceWithoutItsNormalSourceStillLoads) {
    // Every input holds its own place in p, the unread colour set too: five
    // values per corner.
    auto face = OneMesh(ExporterFaceDocument());
    ASSERT_NE(face, nullptr);
    ASSERT_NE(face->GetNormalUvVertices(), nullptr);
    ASSERT_EQ(face->GetVertexCount(), 6);
    EXPECT_EQ(Indices(*face), (std::vector<std::uint16_t>{0, 1, 2, 3, 4, 5}));
    for (int k = 0; k < 6; ++k) {
        const TVertexNormalUv& v = face->GetNormalUvVertices()[k];
        EXPECT_FLOAT_EQ(v.u, kExporterFaceUv[k][0]) << k;
        // The second texture coordinate is flipped here too, from the source's value to 1 minus
        // it.
        EXPECT_FLOAT_EQ(v.v, 1.0f - kExporterFaceUv[k][1]) << k;
        // The missing normals are zero, so the triangles get generated ones.
        EXPECT_FLOAT_EQ(v.nz, 1.0f) << k;
    }
    EXPECT_EQ(items.models.size(), 1u);
    manager.Remove("Face-mesh");

    // A missing source leaves lines with zero normals and colours black.
    const std::string vertex = Input("VERTEX", "g-vtx", 0);
    // An input whose source is missing does not fail the element when it is a NORMAL or COLOR:
    // OneMesh expects ok. A missing texture source does fail it, as BadElementsFailWithoutAMesh
    // shows.
    auto lines =
        OneMesh(SquareDocument(Primitive("lines", 1, vertex + Input("NORMAL", "none", 1), "0 0 1 0")));
    ASSERT_NE(lines, nullptr);
    EXPECT_FLOAT_EQ(lines->GetNormalUvVertices()[1].nz, 0.0f);
    manager.Remove("g");
    auto coloured =
        OneMesh(SquareDocument(Primitive("triangles", 1, vertex + Input("COLOR", "none", 1), "0 0 1 0 2 0")));
    ASSERT_NE(coloured, nullptr);
    // The COLOR input decides the vertex layout even though no colour could be read through it.
    // Each vertex then has components of 0 and full alpha.
    ASSERT_NE(coloured->GetColorUvVertices(), nullptr);
    for (int k = 0; k < coloured->GetVertexCount(); ++k)
        EXPECT_EQ(coloured->GetColorUvVertices()[k].color, 0xFF000000u) << k;
}

TEST_F(ColladaDocumentTest, StripsAndFansKeepEveryPart) {
    const std::string vertex = Input("VERTEX", "g-vtx", 0);
    // Strips and fans are turned into plain lists. Every second triangle of a strip swaps its
    // first two corners to keep the winding: the strip 0 1 3 2 gives the vertices 0 1 2 and then 2
    // 1 3, where vertex 2 is position 3 and vertex 3 is position 2. Each p starts afresh, so the
    // second strip begins unswapped with 1 3 0, and no line joins 2 to 3 in the line strips.
    struct Case {
        const char* name;
        std::string element;
        std::int32_t type;
        std::vector<std::uint16_t> indices;
    } cases[] = {
        {"two strips",
         "<tristrips count=\"2\">" + vertex + "<p>0 1 3 2</p><p>1 2 0</p></tristrips>",
         kPrimTriangleList,
         {0, 1, 2, 2, 1, 3, 1, 3, 0}},
        {"fan",
         "<trifans count=\"1\">" + vertex + "<p>0 1 2 3</p></trifans>",
         kPrimTriangleList,
         {0, 1, 2, 0, 2, 3}},
        {"line strips",
         "<linestrips count=\"2\">" + vertex + "<p>0 1 2</p><p>3 0</p></linestrips>",
         kPrimLineList,
         {0, 1, 1, 2, 3, 0}},
    };
    for (const Case& c : cases) {
        auto mesh = OneMesh(SquareDocument(c.element));
        ASSERT_NE(mesh, nullptr) << c.name;
        EXPECT_EQ(mesh->GetPrimitiveType(), c.type) << c.name;
        EXPECT_EQ(Indices(*mesh), c.indices) << c.name;
        manager.Remove("g");
    }
    // A flat strip faces one way throughout: every generated normal is +z.
    auto strip = OneMesh(SquareDocument("<tristrips count=\"1\">" + vertex + "<p>0 1 3 2</p></tristrips>"));
    ASSERT_NE(strip, nullptr);
    // Without the swap, the second triangle would run through positions 1, 3, 2 and face -z.
    for (int i = 0; i < strip->GetVertexCount(); ++i)
        EXPECT_FLOAT_EQ(strip->GetNormalUvVertices()[i].nz, 1.0f) << i;
}

TEST_F(ColladaDocumentTest, AShortPListIsPaddedWithZeros) {
    const std::string inputs = Input("VERTEX", "g-vtx", 0) + Input("NORMAL", "nrm", 1);
    const std::string normals = Source("nrm", "0 0 1 0 0 -1", 2, "XYZ");
    // Two triangles, seven of their twelve values: the last corners take
    // position 0 and normal 0.
    auto mesh = OneMesh(SquareDocument(Primitive("triangles", 2, inputs, "1 1 2 1 3 1 1"), normals));
    ASSERT_NE(mesh, nullptr);
    // The seven values make the pairs 1 1, 2 1, 3 1 and a lone 1, which is filled up to 1 0. The
    // two corners after it become 0 0 and share vertex 4. Vertex 3 repeats position 1 with another
    // normal, so it cannot share vertex 0.
    EXPECT_EQ(Indices(*mesh), (std::vector<std::uint16_t>{0, 1, 2, 3, 4, 4}));
    ASSERT_EQ(mesh->GetVertexCount(), 5);
    EXPECT_FLOAT_EQ(mesh->GetNormalUvVertices()[0].nz, -1.0f);
    EXPECT_FLOAT_EQ(mesh->GetNormalUvVertices()[3].x, 1.0f);
    EXPECT_FLOAT_EQ(mesh->GetNormalUvVertices()[3].nz, 1.0f);
    EXPECT_FLOAT_EQ(mesh->GetNormalUvVertices()[4].x, 0.0f);
    EXPECT_FLOAT_EQ(mesh->GetNormalUvVertices()[4].nz, 1.0f);
    manager.Remove("g");

    // Padding never reaches past an accessor: an input without an element 0
    // fails the element.
    const std::string empty = "<source id=\"none\"><float_array id=\"none-array\" count=\"0\"/>"
                              "<technique_common><accessor source=\"#none-array\" count=\"0\" stride=\"3\">"
                              "<param name=\"X\" type=\"float\"/></accessor></technique_common></source>";
    ASSERT_TRUE(Read(SquareDocument(
        Primitive("triangles", 1, Input("VERTEX", "g-vtx", 0) + Input("NORMAL", "none", 1), "0"), empty)));
    EXPECT_FALSE(ok);
    EXPECT_TRUE(items.meshes.empty());
}

TEST_F(ColladaDocumentTest, BadElementsFailWithoutAMesh) {
    const std::string vertex = Input("VERTEX", "g-vtx", 0);
    const std::string normals = Source("nrm", "0 0 1", 1, "XYZ");
    // Padding has a bound: three values for a count of 2000000 are refused, where seven of twelve
    // were filled up above. The square has four positions, so index 4 is the first past the end.
    // The stray strip has five values for groups of two, which is no whole number of corners.
    struct Case {
        const char* name;
        std::string primitives;
    } cases[] = {
        {"a count far past its values", Primitive("triangles", 2000000, vertex, "0 1 2")},
        {"non-number in p", Primitive("triangles", 1, vertex, "0 1 x")},
        {"position beyond its accessor", Primitive("triangles", 1, vertex, "0 1 4")},
        {"negative index", Primitive("triangles", 1, vertex, "0 -1 2")},
        {"normal beyond its accessor",
         Primitive("triangles", 1, vertex + Input("NORMAL", "nrm", 1), "0 0 1 0 2 1")},
        {"texture source missing",
         Primitive("triangles", 1, vertex + Input("TEXCOORD", "none", 1), "0 0 1 0 2 0")},
        {"no VERTEX", Primitive("triangles", 1, Input("NORMAL", "nrm", 0), "0 0 0")},
        {"no p", "<triangles count=\"1\">" + vertex + "</triangles>"},
        {"no offset",
         "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#g-vtx\"/><p>0 1 2</p></triangles>"},
        {"count 0 and no p count", Primitive("triangles", 0, vertex, "0 1 2")},
        {"strip of stray values",
         "<tristrips count=\"1\">" + vertex + Input("NORMAL", "nrm", 1) + "<p>0 0 1 0 2</p></tristrips>"},
        {"strip too short for a triangle", "<tristrips count=\"1\">" + vertex + "<p>0 1</p></tristrips>"},
    };
    for (const Case& c : cases) {
        // Each bad element is followed by a sound line in the same geometry, which must still be
        // built. The primitive type then tells that the one mesh left is the line and not the bad
        // element.
        ASSERT_TRUE(Read(SquareDocument(c.primitives + Primitive("lines", 1, vertex, "0 1"), normals)))
            << c.name;
        EXPECT_FALSE(ok) << c.name;
        // The element costs its own mesh only.
        ASSERT_EQ(items.meshes.size(), 1u) << c.name;
        EXPECT_EQ(Impl(items.meshes[0])->GetPrimitiveType(), kPrimLineList) << c.name;
        manager.Remove("g");
    }
    // No position source at all.
    ASSERT_TRUE(Read(Document(Library(Geometry("g", "", Primitive("triangles", 1, vertex, "0 1 2"))))));
    EXPECT_FALSE(ok);
    EXPECT_TRUE(items.meshes.empty());
    // Positions whose array holds fewer values than its count build nothing.
    const std::string shortArray =
        "<source id=\"pos\"><float_array id=\"pos-array\" count=\"12\">0 0 0 1 0 0 1 1 0"
        "</float_array><technique_common><accessor source=\"#pos-array\" count=\"4\" "
        "stride=\"3\"><param name=\"X\" type=\"float\"/></accessor></technique_common>"
        "</source>";
    ASSERT_TRUE(
        Read(Document(Library(Geometry("g", shortArray, Primitive("triangles", 1, vertex, "0 1 2"))))));
    // The array has nine of its twelve values. The triangle would need just those nine, but an
    // array that is short of its count is kept empty, so no position can be read from it.
    EXPECT_FALSE(ok);
    EXPECT_TRUE(items.meshes.empty());
    // The p's own count stands in for a count of 0.
    ASSERT_TRUE(
        Read(SquareDocument("<triangles count=\"0\">" + vertex + "<p count=\"3\">0 1 2 3</p></triangles>")));
    EXPECT_TRUE(ok);
    ASSERT_EQ(items.meshes.size(), 1u);
    // The p has four values but a count of 3, so three are read and they make one triangle.
    EXPECT_EQ(items.meshes[0]->GetIndexCount(), 3);
}

// An offset widens the index group to one past it: one that leaves no such
// width, or is no offset at all, refuses its element with a line saying so.
TEST_F(ColladaDocumentTest, InputOffsetsOutOfRangeRefuseTheirElementWithALine) {
    const std::string vertex = Input("VERTEX", "g-vtx", 0);
    // The group's width is the offset plus 1 and must itself fit an int, so 2147483646 is the
    // largest offset and 2147483647 the first one refused. 4294967296 is 2^32, which would turn
    // into a valid 0 if cut to 32 bits.
    const struct Case {
        const char* offset;
        const char* line;
    } cases[] = {
        {"2147483647",
         "Collada models/robot: NORMAL input offset \"2147483647\" is no whole number from 0 to "
         "2147483646"},
        {"-2147483648", "NORMAL input offset \"-2147483648\" is no whole number"},
        {"-1", "NORMAL input offset \"-1\" is no whole number"},
        {"4294967296", "NORMAL input offset \"4294967296\" is no whole number"},
        {"99999999999999999999", "NORMAL input offset \"99999999999999999999\" is no whole number"},
        {"1e309", "NORMAL input offset \"1e309\" is no whole number"},
        {"nan", "NORMAL input offset \"nan\" is no whole number"},
        {"", "NORMAL input offset \"\" is no whole number"},
        {nullptr, "Collada models/robot: NORMAL input without an offset"},
    };
    for (const Case& c : cases) {
        const std::string name = c.offset ? c.offset : "no offset";
        // A null offset leaves the attribute out, which has a message of its own. An empty string
        // writes offset="", which is refused as a bad number.
        const std::string normal = "<input semantic=\"NORMAL\" source=\"#nrm\"" +
                                   (c.offset ? " offset=\"" + std::string(c.offset) + "\"" : std::string()) +
                                   "/>";
        log.Clear();
        ASSERT_TRUE(Read(SquareDocument(Primitive("triangles", 1, vertex + normal, "0 0 1 0 2 0") +
                                            Primitive("lines", 1, vertex, "0 1"),
                                        Source("nrm", "0 0 1", 1, "XYZ"))))
            << name;
        EXPECT_FALSE(ok) << name;
        ASSERT_EQ(items.meshes.size(), 1u) << name;
        EXPECT_EQ(Impl(items.meshes[0])->GetPrimitiveType(), kPrimLineList) << name;
        EXPECT_EQ(log.Count(c.line), 1) << name << "\n" << log.Text();
        manager.Remove("g");
    }
    // The largest offset is taken, but no "p" holds the 3 × 2^31 values its
    // triangle would need.
    log.Clear();
    ASSERT_TRUE(
        Read(SquareDocument(Primitive("triangles", 1, vertex + Input("NORMAL", "nrm", 2147483646), "0 1 2"),
                            Source("nrm", "0 0 1", 1, "XYZ"))));
    EXPECT_FALSE(ok);
    EXPECT_TRUE(items.meshes.empty());
    // The width is 2147483646 + 1, and three corners of it make the 6442450941 in the line.
    EXPECT_EQ(log.Count("Collada models/robot: triangles of 6442450941 index values refused"), 1)
        << log.Text();
}

// TinyXML's int query wraps a number past the int range round (2^32 + 2
// would read as 2): such a count, set or size refuses its element instead.
TEST_F(ColladaDocumentTest, NumbersPastTheIntRangeRefuseTheirElementWithALine) {
    // This document loads as it stands; each case replaces one piece of it, so a failure can only
    // come from the number put in.
    const std::string good =
        SquareDocument(Primitive("triangles", 2, Input("VERTEX", "g-vtx", 0) + Input("TEXCOORD", "uv", 1, 0),
                                 "0 0 1 1 2 2 0 0 2 2 3 3"),
                       Source("uv", "0 0 1 0 1 1 0 1", 4, "ST"));
    // 4294967298, 4294967296, 4294967300 and 4294967308 are 2^32 plus the 2, 0, 4 and 12 they
    // replace. Wrapped to an int they would give back the old numbers, and the document would load
    // as if nothing were wrong.
    const struct Case {
        std::string from;
        std::string to;
        const char* line;
    } cases[] = {
        {"<triangles count=\"2\"", "<triangles count=\"4294967298\"", "triangles count \"4294967298\""},
        {"<triangles count=\"2\"><input semantic=\"VERTEX\" source=\"#g-vtx\" offset=\"0\"/>",
         "<triangles count=\"-2147483649\"><input semantic=\"VERTEX\" source=\"#g-vtx\" offset=\"0\"/>",
         "triangles count \"-2147483649\""},
        {" set=\"0\"", " set=\"4294967296\"", "input set \"4294967296\""},
        {"<accessor source=\"#pos-array\" count=\"4\"",
         "<accessor source=\"#pos-array\" count=\"4294967300\"", "accessor count \"4294967300\""},
        {"stride=\"3\"", "stride=\"99999999999999999999\"", "accessor stride \"99999999999999999999\""},
        {"<float_array id=\"pos-array\" count=\"12\"", "<float_array id=\"pos-array\" count=\"4294967308\"",
         "float_array count \"4294967308\""},
    };
    for (const Case& c : cases) {
        std::string text = good;
        const std::size_t at = text.find(c.from);
        // Stops the case when the helpers no longer write the searched text, since replace throws
        // when it is given npos.
        ASSERT_NE(at, std::string::npos) << c.from;
        text.replace(at, c.from.size(), c.to);
        log.Clear();
        ASSERT_TRUE(Read(text)) << c.to;
        EXPECT_FALSE(ok) << c.to;
        EXPECT_TRUE(items.meshes.empty()) << c.to;
        EXPECT_EQ(log.Count(std::string("Collada models/robot: ") + c.line + " is past the int range"), 1)
            << c.to << "\n"
            << log.Text();
        manager.Remove("g");
    }
    // A line list counted by its "p" alone.
    ASSERT_TRUE(Read(SquareDocument("<lines count=\"0\">" + Input("VERTEX", "g-vtx", 0) +
                                    "<p count=\"4294967298\">0 1</p></lines>")));
    // With an element count of 0 the p's own count is used instead, so that number needs the same
    // range check.
    EXPECT_FALSE(ok);
    EXPECT_TRUE(items.meshes.empty());
    EXPECT_EQ(log.Count("Collada models/robot: p count \"4294967298\" is past the int range"), 1)
        << log.Text();
    // The largest int itself is a count the query reads.
    log.Clear();
    ASSERT_TRUE(
        Read(SquareDocument(Primitive("triangles", 2147483647, Input("VERTEX", "g-vtx", 0), "0 1 2"))));
    // Only the range line is ruled out here. The list is still far longer than its p, so the test
    // makes no claim about ok.
    EXPECT_EQ(log.Count("past the int range"), 0) << log.Text();
}

// A list's size multiplies its count by the index group's width, one past
// its largest offset: two numbers each in range whose product is not (past
// 64 bits, past the int range, or past what the p holds) refuse their
// element with a line, and nothing is read or made for them.
TEST_F(ColladaDocumentTest, ListSizesPastTheirRangeRefuseTheirElementWithALine) {
    const std::string vertex = Input("VERTEX", "g-vtx", 0);
    // The offset sets how many index values a corner takes: an offset of 1000000 makes 1000001.
    const auto normalAt = [](int offset) { return Input("NORMAL", "nrm", offset); };
    // The line depends on how far the size gets. A product past 64 bits is named by its two
    // factors. One past the int range is named itself: 1000 * 3 * 1000001 = 3000003000. One inside
    // it, such as 715827882 * 3 = 2147483646, is held against the p, which has only three values.
    const struct Case {
        const char* name;
        std::string primitive;
        const char* line;
    } cases[] = {
        {"count and offset whose product passes 64 bits",
         Primitive("triangles", 2000000000, vertex + normalAt(2147483600), "0 0 1 0 2 0"),
         "Collada models/robot: triangles of 2000000000 primitives with 2147483601 index values a corner "
         "refused"},
        {"the largest count and offset",
         Primitive("triangles", 2147483647, vertex + normalAt(2147483646), "0 0 1 0 2 0"),
         "Collada models/robot: triangles of 2147483647 primitives with 2147483647 index values a corner "
         "refused"},
        {"lines of the largest count and offset, just inside 64 bits",
         Primitive("lines", 2147483647, vertex + normalAt(2147483646), "0 0 1 0"),
         "Collada models/robot: lines of 9223372028264841218 index values refused"},
        {"a wide group of few triangles",
         Primitive("triangles", 1000, vertex + normalAt(1000000), "0 0 1 0 2 0"),
         "Collada models/robot: triangles of 3000003000 index values refused"},
        {"a product just inside the int range", Primitive("triangles", 715827882, vertex, "0 1 2"),
         "Collada models/robot: triangles refused: its p is no list of 2147483646 index values"},
        {"a p count near the int range",
         "<lines count=\"0\">" + vertex + "<p count=\"2147483647\">0 1</p></lines>",
         "Collada models/robot: lines refused: its p is no list of 2147483647 index values"},
    };
    for (const Case& c : cases) {
        log.Clear();
        ASSERT_TRUE(Read(SquareDocument(c.primitive + Primitive("lines", 1, vertex, "0 1"),
                                        Source("nrm", "0 0 1", 1, "XYZ"))))
            << c.name;
        EXPECT_FALSE(ok) << c.name;
        // The element costs its own mesh only.
        ASSERT_EQ(items.meshes.size(), 1u) << c.name;
        // Some of the refused elements are lines as well, so the primitive type would not tell
        // them from the sound one. Its two indices do.
        EXPECT_EQ(items.meshes[0]->GetIndexCount(), 2) << c.name;
        EXPECT_EQ(log.Count(c.line), 1) << c.name << "\n" << log.Text();
        manager.Remove("g");
    }
}

TEST_F(ColladaDocumentTest, BuildersRefuseInputsOutsideTheIndexGroup) {
    TiXmlDocument document;
    // The geometry has no primitives, so the reader only reads the sources and makes no mesh of
    // its own. The test fills TColladaPrimitives by hand to reach states that the document path
    // would refuse earlier.
    ParseXmlText(document, SquareDocument("", Source("nrm", "0 0 1", 1, "XYZ")), "robot.dae");
    TColladaReader reader("models/robot", document.RootElement(), TString());
    const TColladaFloatAccessor* positions = reader.GetArrays().FindFloatAccessor("pos");
    const TColladaFloatAccessor* normals = reader.GetArrays().FindFloatAccessor("nrm");
    ASSERT_NE(positions, nullptr);
    ASSERT_NE(normals, nullptr);

    TColladaPrimitives primitives;
    primitives.positions = {positions, 0};
    primitives.normals = {normals, 1};
    primitives.stride = 2;
    // Three groups of stride 2, each with the position at offset 0 and the normal at offset 1.
    // Usable offsets run from 0 to stride - 1.
    primitives.indices = {0, 0, 1, 0, 2, 0};
    std::vector<TVertexNormalUv> vertices;
    std::vector<std::uint16_t> indices;
    TColladaVertexOrigins origins;
    EXPECT_TRUE(reader.BuildNormalUvVertices(primitives, vertices, indices, origins));
    EXPECT_EQ(vertices.size(), 3u);
    // An offset at the stride would read the next group's values.
    primitives.normals.offset = 2;
    EXPECT_FALSE(reader.BuildNormalUvVertices(primitives, vertices, indices, origins));
    // The normal's offset is put right again, so that the next refusal can only come from the
    // position's offset.
    primitives.normals.offset = 1;
    primitives.positions.offset = -1;
    EXPECT_FALSE(reader.BuildNormalUvVertices(primitives, vertices, indices, origins));
    // No group at all, or no positions, makes no mesh.
    primitives.positions = {positions, 0};
    primitives.indices = {0};
    // One index is less than a group of two, so there is no corner to build from.
    EXPECT_FALSE(reader.BuildMesh("g", primitives));
    primitives.positions = {};
    primitives.indices = {0, 0};
    EXPECT_FALSE(reader.BuildMesh("g", primitives));
    // A refused BuildMesh must not leave a mesh behind in the reader.
    EXPECT_TRUE(reader.GetMeshes().empty());
}

TEST_F(ColladaDocumentTest, VertexLimit) {
    // 65,537 distinct positions, each in one line.
    constexpr int kPositions = kMeshMaxVertices + 1;
    std::string positions, p;
    positions.reserve(kPositions * 8);
    for (int i = 0; i < kPositions; ++i) {
        positions += std::to_string(i) + " 0 0 ";
        p += std::to_string(i) + " ";
    }
    const std::string source = Source("pos", positions, kPositions, "XYZ");
    const std::string vertex = Input("VERTEX", "g-vtx", 0);
    // 65537 / 2 + 1 = 32769 lines need 65538 indices: all 65537 positions once and the added 0,
    // which fills up the last line. Every position makes its own vertex, one more than 16-bit
    // indices can number.
    ASSERT_TRUE(Read(
        Document(Library(Geometry("g", source, Primitive("lines", kPositions / 2 + 1, vertex, p + "0"))))));
    EXPECT_FALSE(ok);
    EXPECT_TRUE(items.meshes.empty());
    EXPECT_EQ(log.Count("Collada models/robot: geometry \"g\" needs more than 65536 vertices in one mesh, past "
                        "its 16-bit indices; not built"),
              1)
        << log.Text();
    EXPECT_EQ(log.Count(kBuildsNothing), 1);
    // One vertex fewer fits, and its last index is 65535.
    p = p.substr(0, p.rfind(' ', p.size() - 2) + 1);
    manager.Remove("g");
    // The cut above drops the last number, 65536, and leaves 65536 indices for 32768 lines. The
    // source still holds 65537 positions, so the limit applies to the vertices a mesh uses and not
    // to the positions it could choose from.
    ASSERT_TRUE(
        Read(Document(Library(Geometry("g", source, Primitive("lines", kMeshMaxVertices / 2, vertex, p))))));
    EXPECT_TRUE(ok);
    ASSERT_EQ(items.meshes.size(), 1u);
    EXPECT_EQ(items.meshes[0]->GetVertexCount(), kMeshMaxVertices);
    EXPECT_EQ(items.meshes[0]->GetIndices()[kMeshMaxVertices - 1], 65535);
}

// What the reader does not build is named, one line a kind: polygons (each
// element kind a mesh holds), library nodes a scene places by instance_node
// (counted, with the first node that places one), and a primitive element
// dropped for an index past its source, with its geometry, the input and the
// index. A document left with nothing to show says so too.
TEST_F(ColladaDocumentTest, WhatIsNotBuiltIsNamedAndAnEmptyDocumentSaysSo) {
    const std::string vertex = Input("VERTEX", "g-vtx", 0);
    const std::string quad = "<polylist count=\"1\">" + vertex + "<vcount>4</vcount><p>0 1 2 3</p></polylist>";
    const std::string polygons = "<polygons count=\"1\">" + vertex + "<p>0 1 2 3</p></polygons>";
    const std::string triangles = Primitive("triangles", 2, vertex, kTwoTriangles);
    const std::string library = "<library_nodes><node id=\"lamp\">"
                                "<instance_geometry url=\"#g\"/></node></library_nodes>";
    // Both room and its child shelf place the lamp, which makes two instance_node elements with
    // room as the first one met.
    const std::string placed = Node("room", "", "<instance_node url=\"#lamp\"/>" +
                                                    Node("shelf", "", "<instance_node url=\"#lamp\"/>"));
    // With three elements here, index 3 is the first past the end, just as index 4 is for the
    // square's four positions.
    const std::string uv = Source("uv", "0 0 1 0 1 1", 3, "ST");
    struct Case {
        const char* name;
        std::string document;
        std::vector<std::string> lines;
        std::size_t meshes;
        bool whole = true; // what it builds is whole: what it leaves out is named, not failed
    } cases[] = {
        {"a polylist cube", PolygonCubeDocument("polylist"),
         {"Collada models/robot: geometry \"cube\" has 1 polylist element, not built (triangulate on export)",
          kBuildsNothing},
         0},
        {"a polygons cube", PolygonCubeDocument("polygons"),
         {"Collada models/robot: geometry \"cube\" has 1 polygons element, not built (triangulate on export)",
          kBuildsNothing},
         0},
        {"several of each beside triangles",
         SquareDocument(quad + polygons + quad + Primitive("triangles", 2, vertex, kTwoTriangles) + polygons +
                        quad),
         {"Collada models/robot: geometry \"g\" has 3 polylist elements, not built (triangulate on export)",
          "Collada models/robot: geometry \"g\" has 2 polygons elements, not built (triangulate on export)"},
         1},
        {"library nodes placed by two nodes",
         Document(Library(Geometry("g", Source("pos", kSquare, 4, "XYZ"), triangles)) + library +
                  VisualScenes(VisualScene("scene", placed)) + SceneOf("scene")),
         {"Collada models/robot: 2 instance_node elements, the first in node \"room\", not built (library "
          "nodes are not placed; instance their geometry in the scene)"},
         1},
        {"a position past its source",
         SquareDocument(Primitive("triangles", 2, vertex, "0 1 2 0 2 4")),
         {"Collada models/robot: triangles of geometry \"g\" refused: position index 4 is past its source's 4 "
          "elements",
          kBuildsNothing},
         0,
         false},
        {"a texture coordinate past its source beside a whole element",
         SquareDocument(triangles + Primitive("triangles", 1, vertex + Input("TEXCOORD", "uv", 1, 0),
                                              "0 0 1 1 2 3"),
                        uv),
         {"Collada models/robot: triangles of geometry \"g\" refused: texture coordinate index 3 is past its "
          "source's 3 elements"},
         1,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        // A mesh left by the case before would keep the name g taken in the cache.
        manager.Remove("g");
        ASSERT_TRUE(Read(c.document));
        // Leaving out polygons or library nodes does not count as a failure, even if nothing is
        // built. An index past its source does, even if another element of the geometry makes a
        // mesh.
        EXPECT_EQ(ok, c.whole);
        EXPECT_EQ(items.meshes.size(), c.meshes);
        // Compares the lines whole and in order, so an extra line, a repeated one or a missing
        // notice about an empty document fails the case.
        EXPECT_EQ(log.Lines(), c.lines);
    }
}

class ColladaPixelTest : public testing::GlRendererTest {};

// Follows a colour all the way from its source to a pixel on the screen, which brings in the
// vertex alpha that the reader sets and the blending of the effect.
TEST_F(ColladaPixelTest, AColouredMeshShowsItsColoursUnderTheDefaultEffect) {
    // Red, green and blue: the alpha is the reader's to set.
    const std::string colours = Source("rgb", "1 0 0", 1, "RGB");
    TAssetManager manager;
    TColladaItems items;
    bool ok = false;
    ASSERT_TRUE(ReadColladaDocumentText(
        SquareDocument(Primitive("triangles", 2, Input("VERTEX", "g-vtx", 0) + Input("COLOR", "rgb", 1),
                                 "0 0 1 0 2 0 0 0 2 0 3 0"),
                       colours),
        "models/square.dae", "models/square", items, ok));
    ASSERT_TRUE(ok);
    ASSERT_EQ(items.meshes.size(), 1u);

    // The unit square seen head on over the middle of the picture; the
    // effect blends by alpha, as a model's does unless its material says else.
    auto effect = std::make_shared<TEffect>();
    // The camera stands at z = -5 while the square's winding faces +z, so it is seen from behind
    // and culling could drop it.
    effect->SetCullMode(kCullNone);
    renderer->SetEffect(effect);
    // On a black ground a vertex alpha of 0 would leave the square black, and a partial one would
    // darken the red.
    BeginFrame(0xFF000000);
    ASSERT_TRUE(renderer->Begin3d());
    renderer->SetViewMatrix(TMat4::LookAt(TVec3(0.5f, 0.5f, -5), TVec3(0.5f, 0.5f, 0), TVec3(0, 1, 0)));
    // The view is 4 by 3 units around (0.5, 0.5), so the unit square covers the middle of the
    // picture with room on every side.
    renderer->SetProjectionMatrix(TMat4::Ortho(-2, 2, -1.5f, 1.5f, 1, 10));
    items.meshes[0]->Draw();
    renderer->End3d();
    renderer->EndDraw();
    // The middle lies on the diagonal that the two triangles share, and both are red. The mask
    // drops the alpha of the pixel, as only its colour matters.
    EXPECT_EQ(At(ReadBack(), kW / 2, kH / 2) & 0xFFFFFF, 0xFF0000u);
}

} // namespace
} // namespace ZB50
