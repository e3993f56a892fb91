// The geometry pass of the COLLADA reader. COLLADA indexes every vertex
// attribute on its own inside one interleaved "p" list; the engine draws one
// vertex array with one 16-bit index list. Each distinct combination of
// position, normal (or colour) and texture-coordinate index therefore becomes
// one engine vertex, found through one ordered map per primitive element.

#include "engine/core/colladareader.h"
#include "engine/core/colladatext.h"
#include "engine/platform/color.h"
#include "engine/platform/log.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <tinyxml.h>

namespace ZB50 {
namespace {

// Stands in the vertex key for an input the element does not have.
constexpr std::int32_t kColladaAbsentIndex = INT32_MIN;
constexpr int kTriangleCorners = 3;
constexpr int kLineCorners = 2;
// A short "p" list is padded with zeros up to its primitives' count, but no
// further than a mesh's index list could reasonably run: a count past this
// with too few values is a damaged file, and padding it would only fill
// memory with copies of index 0. Below it, padding draws on the document's
// budget, so a thousand short lists cannot do the same.
constexpr std::int64_t kMaxPaddedIndexValues = std::int64_t{1} << 22;

using TVertexKey = std::array<std::int32_t, 3>;

// Semantic names are compared exactly, as the format writes them.
bool Is(const char* text, const char* expected) {
    return text && std::strcmp(text, expected) == 0;
}

// The index groups of every strip or fan, one per "p", laid out again as a
// list of lines or triangles; odd strip triangles are turned round so all
// keep the strip's facing.
bool ExpandStrips(const TiXmlElement& element, std::int32_t type, std::int32_t stride,
                  std::vector<std::int32_t>& out) {
    std::vector<std::int32_t> values;
    for (const TiXmlElement* p = IterateChildElements(&element, "p", nullptr); p;
         p = IterateChildElements(&element, "p", p)) {
        if (!ParseIntList(ColladaElementText(p), values) || values.size() % stride != 0) return false;
        const std::size_t m = values.size() / stride;
        const auto emit = [&](std::size_t v) {
            out.insert(out.end(), values.begin() + v * stride, values.begin() + (v + 1) * stride);
        };
        if (type == kPrimLineStrip) {
            for (std::size_t k = 0; k + 1 < m; ++k) {
                emit(k);
                emit(k + 1);
            }
            continue;
        }
        for (std::size_t k = 0; k + 2 < m; ++k) {
            if (type == kPrimTriangleFan) {
                emit(0);
                emit(k + 1);
            } else if (k % 2 == 0) {
                emit(k);
                emit(k + 1);
            } else {
                emit(k + 1);
                emit(k);
            }
            emit(k + 2);
        }
    }
    return true;
}

// The index values of a triangle or line list: stride × count × corners of
// them from the first "p", or the p's own count when that number is 0; the
// corners the list lacks take index 0 of every input.
bool ReadListIndices(const TString& baseName, TBuildBudget& budget, const TiXmlElement& element,
                     std::int32_t corners, std::int32_t stride, std::vector<std::int32_t>& out) {
    int count = 0;
    if (!ColladaIntAttributeInRange(baseName, element, "count") ||
        element.QueryIntAttribute("count", &count) == TIXML_WRONG_TYPE || count < 0)
        return false;
    const TiXmlElement* p = element.FirstChildElement("p");
    if (!p || !ColladaIntAttributeInRange(baseName, *p, "count")) return false;
    // A count and an offset both near the int range make a product past
    // 64 bits; wrapped, it would pass the checks below as a small number.
    std::int64_t number = 0;
    if (__builtin_mul_overflow(std::int64_t{stride}, count, &number) ||
        __builtin_mul_overflow(number, corners, &number)) {
        LogLine(TString::Format("Collada %s: %s of %d primitives with %d index values a corner refused",
                                baseName.c_str(), element.Value(), count, stride));
        return false;
    }
    if (number == 0) {
        int own = 0;
        if (p->QueryIntAttribute("count", &own) != TIXML_SUCCESS || own <= 0) return false;
        number = own;
    }
    if (number > INT32_MAX) {
        LogLine(TString::Format("Collada %s: %s of %lld index values refused", baseName.c_str(),
                                element.Value(), static_cast<long long>(number)));
        return false;
    }
    const auto n = static_cast<std::int32_t>(number);
    const std::string_view text = ColladaElementText(p);
    const bool pad = number <= kMaxPaddedIndexValues;
    if (pad) {
        const std::int64_t given = std::min<std::int64_t>(CountColladaValues(text), number);
        if (given < number &&
            !budget.Take(static_cast<std::uint64_t>(number - given), sizeof(std::int32_t),
                         TString::Format("%s of %lld index values padded to %d", element.Value(),
                                         static_cast<long long>(given), n)))
            return false;
    }
    const bool read = pad ? ParseIntListPadded(text, n, out) : ParseIntListCounted(text, n, out);
    if (!read)
        LogLine(TString::Format("Collada %s: %s refused: its p is no list of %d index values",
                                baseName.c_str(), element.Value(), n));
    return read;
}

} // namespace

bool TColladaReader::ReadGeometries() {
    const TiXmlElement* library = mRoot->FirstChildElement("library_geometries");
    if (!library) return true;
    bool ok = true;
    for (const TiXmlElement* geometry = IterateChildElements(library, "geometry", nullptr); geometry;
         geometry = IterateChildElements(library, "geometry", geometry)) {
        const char* id = geometry->Attribute("id");
        const TString geometryId(id ? id : "");
        for (const TiXmlElement* mesh = IterateChildElements(geometry, "mesh", nullptr); mesh;
             mesh = IterateChildElements(geometry, "mesh", mesh))
            ok = ReadMesh(geometryId, *mesh) && ok;
    }
    return ok;
}

bool TColladaReader::ReadMesh(const TString& geometryId, const TiXmlElement& mesh) {
    bool ok = true;
    for (const TiXmlElement* source = IterateChildElements(&mesh, "source", nullptr); source;
         source = IterateChildElements(&mesh, "source", source))
        ok = ReadSource(*source) && ok;
    const TColladaFloatAccessor* positions = FindPositionAccessor(mesh);

    static constexpr std::pair<const char*, std::int32_t> kPrimitiveKinds[] = {
        {"triangles", kPrimTriangleList}, {"trifans", kPrimTriangleFan},  {"tristrips", kPrimTriangleStrip},
        {"lines", kPrimLineList},         {"linestrips", kPrimLineStrip},
    };
    for (const auto& [name, type] : kPrimitiveKinds)
        for (const TiXmlElement* element = IterateChildElements(&mesh, name, nullptr); element;
             element = IterateChildElements(&mesh, name, element))
            ok = ReadPrimitives(geometryId, positions, *element, type) && ok;
    // Polygons of any corner count are not built (many exporters write them
    // unless told to triangulate): named once a mesh, so the missing faces
    // are not a mystery.
    for (const char* name : {"polylist", "polygons"}) {
        std::int64_t count = 0;
        for (const TiXmlElement* element = IterateChildElements(&mesh, name, nullptr); element;
             element = IterateChildElements(&mesh, name, element))
            ++count;
        if (count > 0)
            LogLine(TString::Format("Collada %s: geometry \"%s\" has %lld %s element%s, not built "
                                    "(triangulate on export)",
                                    mBaseName.c_str(), geometryId.c_str(), static_cast<long long>(count), name,
                                    count == 1 ? "" : "s"));
    }
    return ok;
}

const TColladaFloatAccessor* TColladaReader::FindPositionAccessor(const TiXmlElement& mesh) const {
    const TColladaFloatAccessor* positions = nullptr;
    for (const TiXmlElement* vertices = IterateChildElements(&mesh, "vertices", nullptr); vertices;
         vertices = IterateChildElements(&mesh, "vertices", vertices))
        for (const TiXmlElement* input = IterateChildElements(vertices, "input", nullptr); input;
             input = IterateChildElements(vertices, "input", input))
            if (Is(input->Attribute("semantic"), "POSITION")) positions = GetInputFloatAccessor(*input);
    return positions;
}

bool TColladaReader::ReadPrimitives(const TString& geometryId, const TColladaFloatAccessor* positions,
                                    const TiXmlElement& element, std::int32_t primitiveType) {
    TColladaPrimitives primitives;
    primitives.geometry = geometryId;
    primitives.element = element.Value();
    const char* material = element.Attribute("material");
    primitives.material = TString(material ? material : "");

    bool hasVertex = false;
    bool hasTexCoord = false;
    std::int32_t lastOffset = -1;
    for (const TiXmlElement* input = IterateChildElements(&element, "input", nullptr); input;
         input = IterateChildElements(&element, "input", input)) {
        std::int32_t offset = 0;
        if (!ReadInputOffset(*input, offset) || !ColladaIntAttributeInRange(mBaseName, *input, "set"))
            return false;
        // Every input takes its place in an index group, read or not, and
        // inputs may share a place.
        lastOffset = std::max(lastOffset, offset);
        const char* semantic = input->Attribute("semantic");
        int set = 0;
        if (Is(semantic, "VERTEX")) {
            // Positions always come from the mesh's vertices element.
            primitives.positions = {positions, offset};
            hasVertex = true;
        } else if (Is(semantic, "TEXCOORD")) {
            input->QueryIntAttribute("set", &set);
            if (set < 0) return false;
            primitives.texCoords[set] = {GetInputFloatAccessor(*input), offset};
            hasTexCoord = true;
        } else if (Is(semantic, "NORMAL") || Is(semantic, "COLOR")) {
            input->QueryIntAttribute("set", &set);
            if (set >= 1) continue;
            const TColladaFloatAccessor* accessor = GetInputFloatAccessor(*input);
            (Is(semantic, "NORMAL") ? primitives.normals : primitives.colors) = {accessor, offset, !accessor};
        }
    }
    if (!hasVertex || !positions) return false;
    if (hasTexCoord && std::none_of(primitives.texCoords.begin(), primitives.texCoords.end(),
                                    [](const auto& entry) { return entry.second.accessor != nullptr; }))
        return false;
    primitives.stride = lastOffset + 1;

    bool read = false;
    switch (primitiveType) {
    case kPrimTriangleList:
        read = ReadListIndices(mBaseName, mBudget, element, kTriangleCorners, primitives.stride,
                               primitives.indices);
        primitives.primitiveType = kPrimTriangleList;
        break;
    case kPrimLineList:
        read =
            ReadListIndices(mBaseName, mBudget, element, kLineCorners, primitives.stride, primitives.indices);
        primitives.primitiveType = kPrimLineList;
        break;
    default:
        read = ExpandStrips(element, primitiveType, primitives.stride, primitives.indices);
        primitives.primitiveType = primitiveType == kPrimLineStrip ? kPrimLineList : kPrimTriangleList;
        break;
    }
    if (!read || primitives.indices.size() / primitives.stride == 0) return false;
    return BuildMesh(geometryId, primitives);
}

bool TColladaReader::BuildMesh(const TString& geometryId, const TColladaPrimitives& primitives) {
    std::shared_ptr<TMeshImpl> mesh;
    std::vector<std::uint16_t> indices;
    TColladaVertexOrigins origins;
    // Normals win over colours: a mesh keeps one vertex layout.
    if (primitives.colors.IsGiven() && !primitives.normals.IsGiven()) {
        std::vector<TVertexColorUv> vertices;
        if (!BuildColorUvVertices(primitives, vertices, indices, origins)) return false;
        auto array = std::make_unique<TVertexColorUv[]>(vertices.size());
        std::copy(vertices.begin(), vertices.end(), array.get());
        mesh = std::make_shared<TMeshImpl>(geometryId, std::move(array),
                                           static_cast<std::int32_t>(vertices.size()), indices,
                                           primitives.primitiveType);
    } else {
        std::vector<TVertexNormalUv> vertices;
        if (!BuildNormalUvVertices(primitives, vertices, indices, origins)) return false;
        auto array = std::make_unique<TVertexNormalUv[]>(vertices.size());
        std::copy(vertices.begin(), vertices.end(), array.get());
        mesh = std::make_shared<TMeshImpl>(geometryId, std::move(array),
                                           static_cast<std::int32_t>(vertices.size()), indices,
                                           primitives.primitiveType);
    }
    // Several meshes share a geometry id; each takes a cache name of its own.
    if (!CacheMesh(geometryId, mesh)) return false;
    mVertexOrigins[mesh] = std::move(origins);
    mGeometryRecords[geometryId].push_back({mesh, primitives.material, TString(), TString()});
    mMeshes.push_back(mesh);
    return true;
}

template <class TVertex, class TFill>
bool TColladaReader::BuildVertices(const TColladaPrimitives& primitives, const TColladaInput& attribute,
                                   const char* attributeName, TFill fill, std::vector<TVertex>& vertices,
                                   std::vector<std::uint16_t>& indices,
                                   TColladaVertexOrigins& origins) const {
    const TColladaInput* texCoords = nullptr;
    for (const auto& [set, input] : primitives.texCoords)
        if (input.accessor) {
            texCoords = &input;
            break;
        }
    // Every offset read must lie inside an index group.
    const auto inGroup = [&](const TColladaInput* input) {
        return !input || !input->IsGiven() || (input->offset >= 0 && input->offset < primitives.stride);
    };
    if (!primitives.positions.accessor || primitives.stride < 1 || !inGroup(&primitives.positions) ||
        !inGroup(&attribute) || !inGroup(texCoords))
        return false;
    const TColladaFloatAccessor& positions = *primitives.positions.accessor;
    const std::size_t stride = static_cast<std::size_t>(primitives.stride);
    const std::size_t groups = primitives.indices.size() / stride;
    const std::vector<std::int32_t>& p = primitives.indices;
    if (groups == 0) return false;

    // An index past its source drops the primitive element, named with the
    // geometry and the index.
    const auto pastSource = [&](const char* input, std::int32_t index, const TColladaFloatAccessor& source) {
        LogLine(TString::Format("Collada %s: %s of geometry \"%s\" refused: %s index %d is past its source's "
                                "%d elements",
                                mBaseName.c_str(), primitives.element, primitives.geometry.c_str(), input,
                                index, source.GetCount()));
        return false;
    };
    std::map<TVertexKey, std::uint32_t> keys;
    vertices.clear();
    indices.clear();
    indices.reserve(groups);
    for (std::size_t v = 0; v < groups; ++v) {
        const std::size_t b = v * stride;
        const std::int32_t position = p[b + primitives.positions.offset];
        if (!positions.IsValidIndex(position)) return pastSource("position", position, positions);
        std::int32_t other = kColladaAbsentIndex;
        if (attribute.IsGiven()) {
            other = p[b + attribute.offset];
            if (attribute.accessor && !attribute.accessor->IsValidIndex(other))
                return pastSource(attributeName, other, *attribute.accessor);
        }
        std::int32_t texture = kColladaAbsentIndex;
        if (texCoords) {
            texture = p[b + texCoords->offset];
            if (!texCoords->accessor->IsValidIndex(texture))
                return pastSource("texture coordinate", texture, *texCoords->accessor);
        }
        const auto [it, made] = keys.try_emplace(TVertexKey{position, other, texture},
                                                 static_cast<std::uint32_t>(vertices.size()));
        if (made) {
            if (vertices.size() >= static_cast<std::size_t>(kMeshMaxVertices)) {
                LogLine(TString::Format("Collada %s: geometry \"%s\" needs more than %d vertices in one mesh, "
                                        "past its 16-bit indices; not built",
                                        mBaseName.c_str(), primitives.geometry.c_str(), kMeshMaxVertices));
                return false;
            }
            origins[static_cast<std::uint32_t>(position)].push_back(it->second);
            TVertex& vertex = vertices.emplace_back();
            vertex.x = mUnitScale * positions.Get(position, 0);
            vertex.y = mUnitScale * positions.Get(position, 1);
            vertex.z = mUnitScale * positions.Get(position, 2);
            if (attribute.IsGiven()) fill(vertex, attribute.accessor, other);
            if (texCoords) {
                const TColladaFloatAccessor& uv = *texCoords->accessor;
                vertex.u = uv.Get(texture, 0);
                // Texture rows run bottom-up in the file, top-down here.
                vertex.v = uv.GetSelectedCount() > 1 ? 1.0f - uv.Get(texture, 1) : 0.0f;
            }
        }
        indices.push_back(static_cast<std::uint16_t>(it->second));
    }
    return true;
}

bool TColladaReader::BuildNormalUvVertices(const TColladaPrimitives& primitives,
                                           std::vector<TVertexNormalUv>& vertices,
                                           std::vector<std::uint16_t>& indices,
                                           TColladaVertexOrigins& origins) const {
    // Without a source the normals stay zero; triangle meshes then get
    // generated ones.
    const auto fill = [](TVertexNormalUv& vertex, const TColladaFloatAccessor* normals, std::int32_t i) {
        if (!normals) return;
        vertex.nx = normals->Get(i, 0);
        vertex.ny = normals->Get(i, 1);
        vertex.nz = normals->Get(i, 2);
    };
    return BuildVertices(primitives, primitives.normals, "normal", fill, vertices, indices, origins);
}

bool TColladaReader::BuildColorUvVertices(const TColladaPrimitives& primitives,
                                          std::vector<TVertexColorUv>& vertices,
                                          std::vector<std::uint16_t>& indices,
                                          TColladaVertexOrigins& origins) const {
    const auto fill = [](TVertexColorUv& vertex, const TColladaFloatAccessor* colors, std::int32_t i) {
        // Red, green and blue only (zero without a source). The alpha is set,
        // never read, and set opaque: the mesh's alpha blending multiplies by
        // it, so a transparent one would hide every coloured vertex.
        const float r = colors ? colors->Get(i, 0) : 0.0f;
        const float g = colors ? colors->Get(i, 1) : 0.0f;
        const float b = colors ? colors->Get(i, 2) : 0.0f;
        vertex.color = TPackedColor(TColor(r, g, b, 1.0f)).value;
    };
    return BuildVertices(primitives, primitives.colors, "colour", fill, vertices, indices, origins);
}

} // namespace ZB50
