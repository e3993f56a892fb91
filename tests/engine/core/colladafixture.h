#pragma once
// COLLADA text for the reader's tests, the 3D end-to-end test and the fuzz
// seeds: small builders, so each case shows only what it is about, and a
// whole skinned, animated arm.

#include "engine/platform/matrix.h"
#include "tests/engine/core/matrixfixtures.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace ZB50::testing::collada {

inline std::string Document(const std::string& body, const std::string& asset = "") {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n<asset>" +
           asset + "</asset>\n" + body + "</COLLADA>\n";
}

// A float source with one named param per letter of params.
inline std::string Source(const std::string& id, const std::string& values, int count,
                          const std::string& params, const std::string& arrayId = "") {
    int n = 0;
    std::string words;
    for (std::size_t i = 0; i < values.size();) {
        while (i < values.size() && values[i] == ' ')
            ++i;
        if (i < values.size()) ++n;
        while (i < values.size() && values[i] != ' ')
            ++i;
    }
    const std::string array = arrayId.empty() ? id + "-array" : arrayId;
    std::string xml = "<source id=\"" + id + "\"><float_array id=\"" + array + "\" count=\"" +
                      std::to_string(n) + "\">" + values +
                      "</float_array><technique_common><accessor source=\"#" + array + "\" count=\"" +
                      std::to_string(count) + "\" stride=\"" + std::to_string(params.size()) + "\">";
    for (char p : params)
        xml += std::string("<param name=\"") + p + "\" type=\"float\"/>";
    return xml + "</accessor></technique_common></source>";
}

inline std::string Input(const std::string& semantic, const std::string& source, int offset, int set = -1) {
    return "<input semantic=\"" + semantic + "\" source=\"#" + source + "\" offset=\"" +
           std::to_string(offset) + "\"" + (set >= 0 ? " set=\"" + std::to_string(set) + "\"" : "") + "/>";
}

inline std::string Primitive(const std::string& kind, int count, const std::string& inputs,
                             const std::string& p, const std::string& material = "") {
    return "<" + kind + " count=\"" + std::to_string(count) + "\"" +
           (material.empty() ? "" : " material=\"" + material + "\"") + ">" + inputs + "<p>" + p + "</p></" +
           kind + ">";
}

// Square corners 0..3 in the plane z = 0.
inline const std::string kSquare = "0 0 0 1 0 0 1 1 0 0 1 0";

inline std::string Geometry(const std::string& id, const std::string& sources, const std::string& primitives,
                            const std::string& positions = "pos") {
    return "<geometry id=\"" + id + "\"><mesh>" + sources + "<vertices id=\"" + id +
           "-vtx\"><input semantic=\"POSITION\" source=\"#" + positions + "\"/></vertices>" + primitives +
           "</mesh></geometry>";
}

inline std::string Library(const std::string& geometries) {
    return "<library_geometries>" + geometries + "</library_geometries>";
}

// A geometry "g" with the square's positions and the given primitives.
inline std::string SquareDocument(const std::string& primitives, const std::string& extraSources = "",
                                  const std::string& asset = "") {
    return Document(Library(Geometry("g", Source("pos", kSquare, 4, "XYZ") + extraSources, primitives)),
                    asset);
}

inline const std::string kTwoTriangles = "0 1 2 0 2 3";

// Sixteen values row by row, as a document writes a matrix.
inline std::string MatrixText(const TMat4& m) {
    std::string text;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            char value[32];
            std::snprintf(value, sizeof value, "%.6g", m.m[r][c]);
// g++ 12 reports an overlapping copy in prepending to a string (-Wrestrict),
// a false positive of its own.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
            text += (text.empty() ? "" : " ") + std::string(value);
#pragma GCC diagnostic pop
        }
    return text;
}

// Translation in the fourth column (the document's layout).
inline TMat4 Translation(float x, float y, float z) {
    return BoneTranslation(x, y, z);
}

// A turn about z by degrees, counter-clockwise seen from +z, then t.
inline TMat4 TurnZ(float degrees, float x = 0, float y = 0, float z = 0) {
    const float a = degrees * 3.14159265f / 180.0f;
    TMat4 m = Translation(x, y, z);
    m.m[0][0] = std::cos(a);
    m.m[0][1] = -std::sin(a);
    m.m[1][0] = std::sin(a);
    m.m[1][1] = std::cos(a);
    return m;
}

inline std::string Matrices(const std::vector<TMat4>& matrices) {
    std::string text;
    for (const TMat4& m : matrices)
// g++ 12 reports an overlapping copy in prepending to a string (-Wrestrict),
// a false positive of its own.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
        text += (text.empty() ? "" : " ") + MatrixText(m);
#pragma GCC diagnostic pop
    return text;
}

// A float4x4 source of the matrices, stride 16.
inline std::string MatrixSource(const std::string& id, const std::vector<TMat4>& matrices,
                                const std::string& param = "name=\"TRANSFORM\" type=\"float4x4\"") {
    const std::string n = std::to_string(matrices.size());
    return "<source id=\"" + id + "\"><float_array id=\"" + id + "-array\" count=\"" +
           std::to_string(16 * matrices.size()) + "\">" + Matrices(matrices) +
           "</float_array><technique_common><accessor source=\"#" + id + "-array\" count=\"" + n +
           "\" stride=\"16\"><param " + param + "/></accessor></technique_common></source>";
}

// A name source of the space-separated names.
inline std::string NameSource(const std::string& id, const std::string& names, int count) {
    return "<source id=\"" + id + "\"><Name_array id=\"" + id + "-array\" count=\"" + std::to_string(count) +
           "\">" + names + "</Name_array><technique_common><accessor source=\"#" + id + "-array\" count=\"" +
           std::to_string(count) +
           "\" stride=\"1\"><param name=\"JOINT\" type=\"name\"/></accessor>"
           "</technique_common></source>";
}

// A skin controller "id" of the geometry. Joints "<id>-joints", inverse bind
// matrices "<id>-binds" and weights "<id>-weights" are sources the caller
// gives in sources; inputs is the vertex_weights inputs (empty: JOINT at 0,
// WEIGHT at 1).
inline std::string Controller(const std::string& id, const std::string& geometry, const std::string& sources,
                              int count, const std::string& vcount, const std::string& v,
                              const std::string& inputs = "", const std::string& bindShape = "") {
    const std::string weightInputs = inputs.empty() ? "<input semantic=\"JOINT\" source=\"#" + id +
                                                          "-joints\" offset=\"0\"/>"
                                                          "<input semantic=\"WEIGHT\" source=\"#" +
                                                          id + "-weights\" offset=\"1\"/>"
                                                    : inputs;
    return "<controller id=\"" + id + "\"><skin source=\"#" + geometry + "\">" +
           (bindShape.empty() ? "" : "<bind_shape_matrix>" + bindShape + "</bind_shape_matrix>") + sources +
           "<joints><input semantic=\"JOINT\" source=\"#" + id +
           "-joints\"/><input semantic=\"INV_BIND_MATRIX\" source=\"#" + id +
           "-binds\"/></joints>"
           "<vertex_weights count=\"" +
           std::to_string(count) + "\">" + weightInputs + "<vcount>" + vcount + "</vcount><v>" + v +
           "</v></vertex_weights></skin></controller>";
}

// A common-profile effect; shading is the whole shading element.
inline std::string Effect(const std::string& id, const std::string& shading, const std::string& params = "") {
    return "<effect id=\"" + id + "\"><profile_COMMON>" + params + "<technique sid=\"common\">" + shading +
           "</technique></profile_COMMON></effect>";
}

inline std::string Color(const std::string& element, const std::string& rgba) {
    return "<" + element + "><color>" + rgba + "</color></" + element + ">";
}

inline std::string Material(const std::string& id, const std::string& effect) {
    return "<material id=\"" + id + "\"><instance_effect url=\"#" + effect + "\"/></material>";
}

// Binds each symbol to the material of the same position in targets.
inline std::string BindMaterial(const std::vector<std::pair<std::string, std::string>>& bindings) {
    std::string xml = "<bind_material><technique_common>";
    for (const auto& [symbol, target] : bindings)
        xml += "<instance_material symbol=\"" + symbol + "\" target=\"#" + target + "\"/>";
    return xml + "</technique_common></bind_material>";
}

inline std::string Node(const std::string& id, const std::string& sid, const std::string& body) {
    return "<node" + (id.empty() ? std::string() : " id=\"" + id + "\"") +
           (sid.empty() ? std::string() : " sid=\"" + sid + "\"") + ">" + body + "</node>";
}

inline std::string MatrixElement(const TMat4& m) {
    return "<matrix sid=\"transform\">" + MatrixText(m) + "</matrix>";
}

inline std::string VisualScenes(const std::string& scenes) {
    return "<library_visual_scenes>" + scenes + "</library_visual_scenes>";
}

inline std::string VisualScene(const std::string& id, const std::string& nodes) {
    return "<visual_scene id=\"" + id + "\">" + nodes + "</visual_scene>";
}

inline std::string SceneOf(const std::string& visualScene) {
    return "<scene><instance_visual_scene url=\"#" + visualScene + "\"/></scene>";
}

// One animation element turning target's matrix through the keys at times.
inline std::string Animation(const std::string& id, const std::string& target, const std::string& times,
                             int keys, const std::vector<TMat4>& matrices) {
    return "<animation id=\"" + id + "\">" + Source(id + "-time", times, keys, "T") +
           MatrixSource(id + "-keys", matrices) + "<sampler id=\"" + id +
           "-sampler\"><input semantic=\"INPUT\" source=\"#" + id +
           "-time\"/><input semantic=\"OUTPUT\" source=\"#" + id + "-keys\"/></sampler><channel source=\"#" +
           id + "-sampler\" target=\"" + target + "\"/></animation>";
}

// One animation turning node "bone" through two keys whose time and key
// sources' accessors both take the count, offset and stride given as text.
// Both arrays hold two identity matrices: a key's time is its first value.
inline std::string AccessorNumbersDocument(const std::string& count, const std::string& offset,
                                           const std::string& stride) {
    const auto source = [&](const std::string& id, const std::string& values, int n, const std::string& param) {
        return "<source id=\"" + id + "\"><float_array id=\"" + id + "-array\" count=\"" + std::to_string(n) +
               "\">" + values + "</float_array><technique_common><accessor source=\"#" + id +
               "-array\" count=\"" + count + "\" offset=\"" + offset + "\" stride=\"" + stride +
               "\"><param " + param + "/></accessor></technique_common></source>";
    };
    return Document("<library_animations><animation id=\"a\">" +
                    source("a-time", Matrices({TMat4(), TMat4()}), 32, "name=\"TIME\" type=\"float\"") +
                    source("a-keys", Matrices({TMat4(), TMat4()}), 32,
                           "name=\"TRANSFORM\" type=\"float4x4\"") +
                    "<sampler id=\"a-sampler\"><input semantic=\"INPUT\" source=\"#a-time\"/>"
                    "<input semantic=\"OUTPUT\" source=\"#a-keys\"/></sampler>"
                    "<channel source=\"#a-sampler\" target=\"bone/transform\"/></animation>"
                    "</library_animations>");
}

// Corners of a box from (x0, -h, -h) to (x1, h, h): positions and the
// triangles of its six faces, indices from first on.
inline void Box(float x0, float x1, float h, int first, std::string& positions, std::string& triangles) {
    for (int i = 0; i < 8; ++i) {
        char corner[96];
        std::snprintf(corner, sizeof corner, "%s%g %g %g", positions.empty() ? "" : " ", (i & 1) ? x1 : x0,
                      (i & 2) ? h : -h, (i & 4) ? h : -h);
        positions += corner;
    }
    static const int kFaces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                      {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    for (const auto& face : kFaces)
        for (int corner : face)
// g++ 12 reports an overlapping copy in prepending to a string (-Wrestrict),
// a false positive of its own.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
            triangles += (triangles.empty() ? "" : " ") + std::to_string(first + corner);
#pragma GCC diagnostic pop
}

// Arm sizes: the upper arm from the shoulder (origin) to the elbow along +x,
// the forearm as long again; both boxes kArmHalfThickness thick each way.
inline constexpr float kArmBoneLength = 2.0f;
inline constexpr float kArmHalfThickness = 0.25f;

// A two-bone arm: two boxes in one geometry skinned by controller "armskin"
// to joints "upper" (node "shoulder") and "fore" (node "elbow", the
// shoulder's child at the elbow), drawn in material "red"; the elbow turns
// by 90 degrees about z over one second. Model "<file><Arm>".
inline std::string ArmDocument() {
    std::string positions, triangles;
    Box(0.0f, kArmBoneLength, kArmHalfThickness, 0, positions, triangles);
    Box(kArmBoneLength, 2 * kArmBoneLength, kArmHalfThickness, 8, positions, triangles);
    const std::string geometry =
        "<library_geometries>" +
        Geometry("arm", Source("arm-pos", positions, 16, "XYZ"),
                 Primitive("triangles", 24, Input("VERTEX", "arm-vtx", 0), triangles, "skin"), "arm-pos") +
        "</library_geometries>";
    // Corners 0..7 follow the upper arm, 8..15 the forearm.
    std::string vcount, v;
    for (int i = 0; i < 16; ++i) {
        vcount += (i ? " 1" : "1");
        v += (i ? " " : "") + std::string(i < 8 ? "0 0" : "1 0");
    }
    const std::string sources = NameSource("armskin-joints", "upper fore", 2) +
                                MatrixSource("armskin-binds", {TMat4(), Translation(-kArmBoneLength, 0, 0)}) +
                                Source("armskin-weights", "1", 1, "W");
    const std::string controllers = "<library_controllers>" +
                                    Controller("armskin", "arm", sources, 16, vcount, v) +
                                    "</library_controllers>";
    const std::string materials =
        "<library_effects>" +
        Effect("red-fx", "<lambert>" + Color("emission", "0.8 0.1 0.1 1") + Color("ambient", "0 0 0 1") +
                             Color("diffuse", "0.8 0.1 0.1 1") + "</lambert>") +
        "</library_effects><library_materials>" + Material("red", "red-fx") + "</library_materials>";
    const std::string joints = Node(
        "shoulder", "upper",
        MatrixElement(TMat4()) + Node("elbow", "fore", MatrixElement(Translation(kArmBoneLength, 0, 0))));
    const std::string body = Node("armnode", "",
                                  "<instance_controller url=\"#armskin\"><skeleton>#shoulder</skeleton>" +
                                      BindMaterial({{"skin", "red"}}) + "</instance_controller>");
    const std::string animations =
        "<library_animations>" +
        Animation("elbow-turn", "elbow/transform", "0 1", 2,
                  {Translation(kArmBoneLength, 0, 0), TurnZ(90.0f, kArmBoneLength, 0, 0)}) +
        "</library_animations>";
    return Document(geometry + controllers + materials + animations +
                    VisualScenes(VisualScene("Arm", joints + body)) + SceneOf("Arm"));
}

// One square face ("Face-mesh", two triangles in z = 0, corners counter-
// clockwise from +z) as common exporters write it: every input at an offset of
// its own in one shared "p", one texture coordinate per corner, two colour
// layers of which only set 0 is ever read, and a NORMAL input whose source the
// exporter left out. Corner k of the p list uses texture coordinate k and
// colour k; the texture coordinates of corners 0..5 are kExporterFaceUv.
inline const float kExporterFaceUv[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};

inline std::string ExporterFaceDocument() {
    return R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset>
    <contributor><authoring_tool>Exporter 2.8</authoring_tool></contributor>
    <unit name="meter" meter="1"/>
    <up_axis>Z_UP</up_axis>
  </asset>
  <library_geometries>
    <geometry id="Face-mesh" name="Face">
      <mesh>
        <source id="Face-mesh-positions">
          <float_array id="Face-mesh-positions-array" count="12">-1 -1 0 1 -1 0 1 1 0 -1 1 0</float_array>
          <technique_common>
            <accessor source="#Face-mesh-positions-array" count="4" stride="3">
              <param name="X" type="float"/>
              <param name="Y" type="float"/>
              <param name="Z" type="float"/>
            </accessor>
          </technique_common>
        </source>
        <source id="Face-mesh-map-0">
          <float_array id="Face-mesh-map-0-array" count="12">0 0 1 0 1 1 0 0 1 1 0 1</float_array>
          <technique_common>
            <accessor source="#Face-mesh-map-0-array" count="6" stride="2">
              <param name="S" type="float"/>
              <param name="T" type="float"/>
            </accessor>
          </technique_common>
        </source>
        <source id="Face-mesh-colors-Col">
          <float_array id="Face-mesh-colors-Col-array" count="24">1 0 0 1 1 0 0 1 1 0 0 1 1 0 0 1 1 0 0 1 1 0 0 1</float_array>
          <technique_common>
            <accessor source="#Face-mesh-colors-Col-array" count="6" stride="4">
              <param name="R" type="float"/>
              <param name="G" type="float"/>
              <param name="B" type="float"/>
              <param name="A" type="float"/>
            </accessor>
          </technique_common>
        </source>
        <source id="Face-mesh-colors-Dirt">
          <float_array id="Face-mesh-colors-Dirt-array" count="24">0 0 1 1 0 0 1 1 0 0 1 1 0 0 1 1 0 0 1 1 0 0 1 1</float_array>
          <technique_common>
            <accessor source="#Face-mesh-colors-Dirt-array" count="6" stride="4">
              <param name="R" type="float"/>
              <param name="G" type="float"/>
              <param name="B" type="float"/>
              <param name="A" type="float"/>
            </accessor>
          </technique_common>
        </source>
        <vertices id="Face-mesh-vertices">
          <input semantic="POSITION" source="#Face-mesh-positions"/>
        </vertices>
        <triangles material="Material-material" count="2">
          <input semantic="VERTEX" source="#Face-mesh-vertices" offset="0"/>
          <input semantic="NORMAL" source="#Face-mesh-normals" offset="1"/>
          <input semantic="TEXCOORD" source="#Face-mesh-map-0" offset="2" set="0"/>
          <input semantic="COLOR" source="#Face-mesh-colors-Col" offset="3" set="0"/>
          <input semantic="COLOR" source="#Face-mesh-colors-Dirt" offset="4" set="1"/>
          <p>0 0 0 0 0 1 0 1 1 1 2 0 2 2 2 0 0 3 3 3 2 0 4 4 4 3 0 5 5 5</p>
        </triangles>
      </mesh>
    </geometry>
  </library_geometries>
  <library_visual_scenes>
    <visual_scene id="Scene" name="Scene">
      <node id="Face" name="Face" type="NODE">
        <matrix sid="transform">1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix>
        <instance_geometry url="#Face-mesh" name="Face"/>
      </node>
    </visual_scene>
  </library_visual_scenes>
  <scene>
    <instance_visual_scene url="#Scene"/>
  </scene>
</COLLADA>
)";
}

// A cube as exporters write it unless told to triangulate: six quads in one
// element of the given kind ("polylist" with its vcount, or "polygons" with
// a p a face), placed by a node of the scene.
inline std::string PolygonCubeDocument(const std::string& kind) {
    static const char* const kFaces[] = {"0 1 3 2", "4 6 7 5", "0 4 5 1", "2 3 7 6", "0 2 6 4", "1 5 7 3"};
    std::string faces;
    for (const char* face : kFaces)
        faces += kind == "polylist" ? std::string(faces.empty() ? "" : " ") + face
                                    : std::string("<p>") + face + "</p>";
    const std::string element =
        "<" + kind + " count=\"6\">" + Input("VERTEX", "cube-vtx", 0) +
        (kind == "polylist" ? "<vcount>4 4 4 4 4 4</vcount><p>" + faces + "</p>" : faces) + "</" + kind + ">";
    return Document(Library(Geometry("cube",
                                     Source("pos", "-1 -1 -1 1 -1 -1 -1 1 -1 1 1 -1 -1 -1 1 1 -1 1 -1 1 1 1 1 1",
                                            8, "XYZ"),
                                     element)) +
                    VisualScenes(VisualScene("Scene", Node("Cube", "", "<instance_geometry url=\"#cube\"/>"))) +
                    SceneOf("Scene"));
}

// Documents that ask for far more than they hold, by a repeated element, a
// count or an overlapping stride; the reader's tests and the fuzz seeds use
// them at their own sizes.

// elements triangle lists of count triangles each, whose p holds one value:
// the rest is padding.
inline std::string PaddedTrianglesDocument(int elements, int count) {
    std::string primitives;
    for (int i = 0; i < elements; ++i)
        primitives += Primitive("triangles", count, Input("VERTEX", "g-vtx", 0), "0");
    return SquareDocument(primitives);
}

// channels channels, each moving a node of its own, all naming the one
// sampler over keys matrices.
inline std::string SharedSamplerDocument(int channels, int keys) {
    std::string times;
    for (int k = 0; k < keys; ++k)
        times += (k ? " " : "") + std::to_string(k);
    std::string xml = "<library_animations><animation id=\"a\">" + Source("a-time", times, keys, "T") +
                      MatrixSource("a-keys", std::vector<TMat4>(static_cast<std::size_t>(keys))) +
                      "<sampler id=\"a-sampler\"><input semantic=\"INPUT\" source=\"#a-time\"/>"
                      "<input semantic=\"OUTPUT\" source=\"#a-keys\"/></sampler>";
    for (int c = 0; c < channels; ++c)
        xml += "<channel source=\"#a-sampler\" target=\"n" + std::to_string(c) + "/transform\"/>";
    return Document(xml + "</animation></library_animations>");
}

// One animation whose key accessor steps one value at a time over the
// matrices' values while each element selects sixteen of them.
inline std::string OverlappingStrideDocument(int matrices) {
    const int values = 16 * matrices;
    const int count = values - 15;
    std::string times;
    for (int k = 0; k < count; ++k)
        times += (k ? " " : "") + std::to_string(k);
    return Document(
        "<library_animations><animation id=\"a\">" + Source("a-time", times, count, "T") +
        "<source id=\"a-keys\"><float_array id=\"a-keys-array\" count=\"" + std::to_string(values) + "\">" +
        Matrices(std::vector<TMat4>(static_cast<std::size_t>(matrices))) +
        "</float_array><technique_common><accessor source=\"#a-keys-array\" count=\"" +
        std::to_string(count) +
        "\" stride=\"1\"><param name=\"TRANSFORM\" type=\"float4x4\"/></accessor>"
        "</technique_common></source><sampler id=\"a-sampler\"><input semantic=\"INPUT\" "
        "source=\"#a-time\"/><input semantic=\"OUTPUT\" source=\"#a-keys\"/></sampler>"
        "<channel source=\"#a-sampler\" target=\"n/transform\"/></animation></library_animations>");
}

// A geometry "g" of primitives triangle lists, instanced instances times by
// one node of visual scene "S", which scenes scene elements instance.
inline std::string RepeatedInstancesDocument(int primitives, int instances, int scenes) {
    std::string triangles;
    for (int i = 0; i < primitives; ++i)
        triangles += Primitive("triangles", 1, Input("VERTEX", "g-vtx", 0), "0 1 2");
    std::string node;
    for (int i = 0; i < instances; ++i)
        node += "<instance_geometry url=\"#g\"/>";
    std::string xml = Library(Geometry("g", Source("pos", kSquare, 4, "XYZ"), triangles)) +
                      VisualScenes(VisualScene("S", Node("body", "", node)));
    for (int i = 0; i < scenes; ++i)
        xml += SceneOf("S");
    return Document(xml);
}

// A geometry "g" of primitives triangle lists skinned by controllers
// controllers: the first, "c0", holds the joint, bind and weight sources;
// the others name them by id. One node instances every controller. The
// joints are "hip" and, past the first, j1, j2, ...; every corner follows hip.
inline std::string SharedSkinSourcesDocument(int primitives, int controllers, int joints = 1) {
    std::string triangles;
    for (int i = 0; i < primitives; ++i)
        triangles += Primitive("triangles", 2, Input("VERTEX", "g-vtx", 0), kTwoTriangles);
    std::string names = "hip";
    for (int j = 1; j < joints; ++j)
        names += " j" + std::to_string(j);
    const std::string sources = NameSource("c0-joints", names, joints) +
                                MatrixSource("c0-binds", std::vector<TMat4>(static_cast<std::size_t>(joints))) +
                                Source("c0-weights", "1", 1, "W");
    const std::string weights = "<input semantic=\"JOINT\" source=\"#c0-joints\" offset=\"0\"/>"
                                "<input semantic=\"WEIGHT\" source=\"#c0-weights\" offset=\"1\"/>";
    std::string library = "<library_controllers>";
    std::string instances;
    for (int c = 0; c < controllers; ++c) {
        const std::string id = "c" + std::to_string(c);
        library +=
            "<controller id=\"" + id + "\"><skin source=\"#g\">" + (c == 0 ? sources : "") +
            "<joints><input semantic=\"JOINT\" source=\"#c0-joints\"/><input semantic=\"INV_BIND_MATRIX\" "
            "source=\"#c0-binds\"/></joints><vertex_weights count=\"4\">" +
            weights + "<vcount>1 1 1 1</vcount><v>0 0 0 0 0 0 0 0</v></vertex_weights></skin></controller>";
        instances +=
            "<instance_controller url=\"#" + id + "\"><skeleton>#hip</skeleton></instance_controller>";
    }
    return Document(Library(Geometry("g", Source("pos", kSquare, 4, "XYZ"), triangles)) + library +
                    "</library_controllers>" +
                    VisualScenes(VisualScene("S", Node("hip", "hip", "") + Node("body", "", instances))) +
                    SceneOf("S"));
}

// A square (geometry "g", symbol "m") and controller "ctl" binding every
// corner to the one joint.
inline std::string SquareSkinnedTo(const std::string& joint) {
    const std::string sources = NameSource("ctl-joints", joint, 1) + MatrixSource("ctl-binds", {TMat4()}) +
                                Source("ctl-weights", "1", 1, "W");
    return Library(Geometry("g", Source("pos", kSquare, 4, "XYZ"),
                            Primitive("triangles", 2, Input("VERTEX", "g-vtx", 0), kTwoTriangles, "m"))) +
           "<library_controllers>" + Controller("ctl", "g", sources, 4, "1 1 1 1", "0 0 0 0 0 0 0 0") +
           "</library_controllers>";
}

// A chain of nodes n0 .. n<length - 1> in visual scene "S0", and scenes
// S0 .. S<scenes - 1>, each instancing controller "ctl" with its skeleton
// root further down the chain; a scene element instances each.
inline std::string ChainOfRootsDocument(int length, int scenes) {
    std::string chain;
    for (int i = length - 1; i >= 0; --i)
        chain = Node("n" + std::to_string(i), "", chain);
    std::string xml = SquareSkinnedTo("n0") + "<library_visual_scenes>";
    for (int s = 0; s < scenes; ++s)
        xml +=
            VisualScene("S" + std::to_string(s), (s == 0 ? chain : std::string()) +
                                                     Node("", "",
                                                          "<instance_controller url=\"#ctl\"><skeleton>#n" +
                                                              std::to_string(s * length / scenes) +
                                                              "</skeleton></instance_controller>"));
    xml += "</library_visual_scenes>";
    for (int s = 0; s < scenes; ++s)
        xml += SceneOf("S" + std::to_string(s));
    return Document(xml);
}

// primitives line lists of one geometry: each mesh is cached under the
// geometry's id with one more "_" than the last.
inline std::string ManyMeshesOfOneIdDocument(int primitives) {
    std::string lines;
    for (int i = 0; i < primitives; ++i)
        lines += Primitive("lines", 1, Input("VERTEX", "g-vtx", 0), "0 1");
    return SquareDocument(lines);
}

} // namespace ZB50::testing::collada
