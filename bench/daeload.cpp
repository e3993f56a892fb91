// Reads a generated COLLADA document of 50,000 triangles (a 125 x 200 grid of
// quads with positions, normals and texture coordinates, each indexed on its
// own) through the container's load step after the file read; prints the
// milliseconds of one load, averaged over the runs, and the document's size.
// Usage: bench_daeload [runs=10]

#include "bench/benchargs.h"
#include "engine/core/colladadocument.h"
#include "engine/core/mesh.h"
#include "engine/platform/assetmanager.h"

#include <chrono>
#include <cstdio>
#include <string>

using namespace ZB50;

namespace {

// Builds a COLLADA text in memory and times how long the reader takes to turn it into a mesh. Grid
// writes the corner values and the triangle indices as strings and joins them into one document.
// main makes that text once, before the clock starts, then loads it again and again, checking each
// result. The grid size set here fixes the triangle count that main checks against.
constexpr int kColumns = 125;
constexpr int kRows = 200;
constexpr int kTriangles = kColumns * kRows * 2;

std::string Grid() {
    // A grid has one more corner than quads each way: 126 x 201 = 25326 corners.
    const int across = kColumns + 1, down = kRows + 1;
    const int corners = across * down;
    std::string positions, normals, uvs, p;
    char value[64];
    for (int r = 0; r < down; ++r)
        for (int c = 0; c < across; ++c) {
            // The height follows (c * r) % 7, so the grid is not flat: c = 3, r = 4 gives 12 % 7 =
            // 5, a height of 0.05.
            std::snprintf(value, sizeof value, "%g %g %g ", c * 0.1, r * 0.1, 0.01 * ((c * r) % 7));
            positions += value;
            normals += "0 0 1 ";
            // The casts keep the division from being done in integers, which would give 0
            // everywhere but on the last column and row.
            std::snprintf(value, sizeof value, "%g %g ", static_cast<double>(c) / kColumns,
                          static_cast<double>(r) / kRows);
            uvs += value;
        }
    const auto corner = [&](int r, int c) {
        // Position, normal and texture coordinate share one number, as the three lists are filled
        // in the same order. Corner (1, 2) is 1 * 126 + 2, written "128 128 128 ".
        const std::string i = std::to_string(r * across + c);
        p += i + " " + i + " " + i + " ";
    };
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            // Two triangles per quad, split along the diagonal from (r, c) to (r + 1, c + 1), both
            // wound the same way.
            corner(r, c);
            corner(r, c + 1);
            corner(r + 1, c + 1);
            corner(r, c);
            corner(r + 1, c + 1);
            corner(r + 1, c);
        }
    const auto source = [&](const char* id, const std::string& values, int stride, const char* params) {
        std::string xml = std::string("<source id=\"") + id + "\"><float_array id=\"" + id +
                          "-array\" count=\"" + std::to_string(corners * stride) + "\">" + values +
                          "</float_array><technique_common><accessor source=\"#" + id + "-array\" count=\"" +
                          std::to_string(corners) + "\" stride=\"" + std::to_string(stride) + "\">";
        // Each letter of params becomes one named param, so its length must equal stride: "ST"
        // goes with 2.
        for (const char* name = params; *name; ++name)
            xml += std::string("<param name=\"") + *name + "\" type=\"float\"/>";
        return xml + "</accessor></technique_common></source>\n";
    };
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
           "<asset><unit meter=\"0.01\"/><up_axis>Y_UP</up_axis></asset>\n"
           "<library_geometries><geometry id=\"grid\"><mesh>\n" +
           source("grid-pos", positions, 3, "XYZ") + source("grid-nrm", normals, 3, "XYZ") +
           source("grid-uv", uvs, 2, "ST") +
           "<vertices id=\"grid-vtx\"><input semantic=\"POSITION\" source=\"#grid-pos\"/></vertices>\n"
           "<triangles count=\"" +
           std::to_string(kTriangles) +
           "\"><input semantic=\"VERTEX\" source=\"#grid-vtx\" offset=\"0\"/>"
           "<input semantic=\"NORMAL\" source=\"#grid-nrm\" offset=\"1\"/>"
           "<input semantic=\"TEXCOORD\" source=\"#grid-uv\" offset=\"2\" set=\"0\"/>\n<p>" +
           p + "</p></triangles>\n</mesh></geometry></library_geometries>\n</COLLADA>\n";
}

} // namespace

int main(int argc, char** argv) {
    const int runs = BenchArg(argc, argv, 1, 10);
    TAssetManager manager;
    const std::string text = Grid();

    int vertices = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) {
        // Declared inside the loop, so each run starts empty and the time includes freeing the
        // loaded items.
        TColladaItems items;
        bool ok = false;
        // A wrong mesh ends the run instead of giving a meaningless time: one mesh with 50000 * 3
        // = 150000 indices is expected.
        if (!ReadColladaDocumentText(text, "bench/grid.dae", "bench/grid", items, ok) || !ok ||
            items.meshes.size() != 1 || items.meshes[0]->GetIndexCount() != kTriangles * 3) {
            std::fprintf(stderr, "the generated document did not load\n");
            return 1;
        }
        vertices = items.meshes[0]->GetVertexCount();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("dae_load_ms=%.3f\n", seconds * 1000.0 / runs);
    std::printf("dae_bytes=%zu\n", text.size());
    std::printf("dae_vertices=%d\n", vertices);
    return 0;
}
