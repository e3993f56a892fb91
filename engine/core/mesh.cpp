/*
 * Turns mesh messages into drawable indexed geometry and back again. BuildMeshFromMessage checks a
 * message, converts its vertices into one of two layouts, constructs the mesh and enters it in the
 * asset cache. The constructors record whether the indices fit the vertices, and Draw relies on
 * that result instead of scanning them again. For the layout with normals, missing ones are
 * computed before the mesh is marked loaded. SaveToMessage goes the other way with the matching
 * vertex writers.
 */
#include "engine/core/mesh.h"

#include "engine/core/y3dconvert.h"
#include "engine/graphics/renderer.h"
#include "engine/platform/assetmanager.h"
#include "engine/platform/log.h"

#include <algorithm>

namespace ZB50 {
namespace {

// True for an empty list as well, so Draw has to test for missing indices separately. With a count
// of 4, indices 0 to 3 pass and a 4 fails the whole list.
bool AllBelow(const std::vector<std::uint16_t>& indices, std::int32_t count) {
    return std::all_of(indices.begin(), indices.end(), [count](std::uint16_t i) { return i < count; });
}

TVec3 Position(const TVertexNormalUv& v) {
    return TVec3(v.x, v.y, v.z);
}

TVec3 Normal(const TVertexNormalUv& v) {
    return TVec3(v.nx, v.ny, v.nz);
}

void SetNormal(TVertexNormalUv& v, const TVec3& n) {
    v.nx = n.x;
    v.ny = n.y;
    v.nz = n.z;
}

// Why a message's indices cannot be drawn over its vertices; empty when they can.
TString CheckIndices(const ZbProtoBuf::Mesh& message, const TString& itemName) {
    const int vertexCount = message.vertices_size();
    // This limit is what lets BuildMeshFromMessage narrow the indices to 16 bits: with at most
    // 65536 vertices the highest index that passes is 65535. Without it an index of 65536 would
    // wrap to 0 and draw the wrong vertex.
    if (vertexCount > kMeshMaxVertices)
        return TString::Format("Warning: mesh %s has %d vertices, more than %d", itemName.c_str(),
                               vertexCount, kMeshMaxVertices);
    if (message.indices_size() == 0)
        return TString::Format("Warning: mesh %s has no indices", itemName.c_str());
    // The message holds 32-bit indices, so they are compared at full width here, before the
    // narrowing could hide a bad value.
    for (std::uint32_t index : message.indices())
        if (index >= static_cast<std::uint32_t>(vertexCount))
            return TString::Format("Warning: mesh %s has index %u, beyond its %d vertices", itemName.c_str(),
                                   index, vertexCount);
    return TString();
}

} // namespace

TClassId TMesh::GetClassId() {
    return MakeClassId(&TMesh::GetClassId);
}

bool TMesh::IsKindOf(TClassId id) const {
    // Its own id and the asset id are answered directly; other ids go to the asset it stands for.
    // GetProxied is empty by default, which makes the answer false.
    if (id == GetClassId() || id == TAsset::TypeId()) return true;
    const TAssetPtr proxied = GetProxied();
    return proxied ? proxied->IsKindOf(id) : false;
}

// The range check reads the parameters, not the members, so it does not depend on the order in
// which members are initialised. This layout carries no normals, so there is nothing to compute
// before the mesh counts as loaded.
TMeshImpl::TMeshImpl(const TString& name, std::unique_ptr<TVertexColorUv[]> vertices,
                     std::int32_t vertexCount, const std::vector<std::uint16_t>& indices,
                     std::int32_t primitiveType)
    : TMesh(name), mPrimitiveType(primitiveType), mColorUv(std::move(vertices)), mIndices(indices),
      mVertexCount(vertexCount), mIndicesInRange(AllBelow(indices, vertexCount)) {
    SetLoadState(kAssetLoaded);
}

TMeshImpl::TMeshImpl(const TString& name, std::unique_ptr<TVertexNormalUv[]> vertices,
                     std::int32_t vertexCount, const std::vector<std::uint16_t>& indices,
                     std::int32_t primitiveType)
    : TMesh(name), mPrimitiveType(primitiveType), mNormalUv(std::move(vertices)), mIndices(indices),
      mVertexCount(vertexCount), mIndicesInRange(AllBelow(indices, vertexCount)) {
    // Needs the vertices, indices, count and primitive type already in place, which the
    // initialiser list ensures.
    GenerateMeshNormals();
    SetLoadState(kAssetLoaded);
}

// Fills in missing normals by adding up the face normals of the triangles around each vertex, then
// scaling the sums to unit length. Other primitive types have no faces and are left alone. For a
// list triangle (0,0,0), (1,0,0), (0,1,0) the cross product is (0,0,1), so each of its corners
// without a normal receives that.
void TMeshImpl::GenerateMeshNormals() {
    if (mPrimitiveType != kPrimTriangleList && mPrimitiveType != kPrimTriangleStrip &&
        mPrimitiveType != kPrimTriangleFan)
        return;
    if (!mNormalUv || mVertexCount <= 0) return;

    // A zero normal counts as missing. This is recorded before any summing, because a partly
    // summed normal is no longer zero and would otherwise be taken for a given one.
    std::vector<bool> given(mVertexCount);
    bool all = true;
    for (std::int32_t i = 0; i < mVertexCount; ++i) {
        given[i] = Normal(mNormalUv[i]) != TVec3();
        all = all && given[i];
    }
    if (all) return;

    const std::int32_t n = GetIndexCount();
    // A list uses three fresh indices per triangle, while strips and fans add one index per
    // triangle.
    const std::int32_t step = mPrimitiveType == kPrimTriangleList ? 3 : 1;
    // Leftover indices that make no full triangle are ignored: a list of 7 runs k = 0 and 3, then
    // stops since 6 + 2 is not below 7. Fewer than three indices give no pass at all.
    for (std::int32_t k = 0; k + 2 < n; k += step) {
        std::int32_t a = mIndices[k], b = mIndices[k + 1], c = mIndices[k + 2];
        // Every fan triangle shares the first index, so k = 1 takes indices 0, 2 and 3 of the list
        // instead of 1, 2 and 3.
        if (mPrimitiveType == kPrimTriangleFan) {
            a = mIndices[0];
        } else if (mPrimitiveType == kPrimTriangleStrip && (k & 1) != 0) {
            // Odd strip triangles wind the other way; swapping keeps the
            // faces of a flat strip pointing the same way.
            std::swap(a, b);
        }
        // A bad index costs its triangle only.
        if (a >= mVertexCount || b >= mVertexCount || c >= mVertexCount) continue;
        const TVec3 pa = Position(mNormalUv[a]);
        // Not normalised: larger triangles weigh more.
        const TVec3 face = Cross(Position(mNormalUv[b]) - pa, Position(mNormalUv[c]) - pa);
        // Given normals stay as they came. The others start at zero, so adding each face leaves
        // the plain sum.
        for (std::int32_t corner : {a, b, c})
            if (!given[corner]) SetNormal(mNormalUv[corner], Normal(mNormalUv[corner]) + face);
    }
    for (std::int32_t i = 0; i < mVertexCount; ++i) {
        if (given[i]) continue;
        TVec3 normal = Normal(mNormalUv[i]);
        normal.Normalize();
        SetNormal(mNormalUv[i], normal);
    }
}

void TMeshImpl::Draw() const {
    // One index out of range stops the whole draw, unlike the normal computation, which skips just
    // the triangle concerned.
    if (mIndices.empty() || !mIndicesInRange) return;
    TVertexSet set;
    // Each constructor fills one of the two arrays, so a null normal array means the coloured one
    // is in use.
    if (mNormalUv)
        set.InitFormat0(mNormalUv.get(), mVertexCount);
    else
        set.InitFormat1(mColorUv.get(), mVertexCount);
    TRenderer::GetInstance()->DrawIndexedVertices(mPrimitiveType, set, mIndices.data(), GetIndexCount());
}

// Appends indices and vertices to what the message already holds, so it expects a fresh one.
// Normals computed at construction are written like given ones.
void TMeshImpl::SaveToMessage(ZbProtoBuf::Mesh& message) const {
    message.set_name(mName.c_str(), mName.ByteLength());
    message.set_primitive_type(WritePrimitiveType(mPrimitiveType));
    for (std::uint16_t index : mIndices)
        message.add_indices(index);
    for (std::int32_t i = 0; i < mVertexCount; ++i) {
        if (mNormalUv)
            WriteNormalUvVertex(mNormalUv[i], *message.add_vertices());
        else
            WriteColorUvVertex(mColorUv[i], *message.add_vertices());
    }
    message.set_vertex_type(mNormalUv ? ZbProtoBuf::Vertex::POSITION_NORMAL_UV
                                      : ZbProtoBuf::Vertex::POSITION_COLOR_UV);
}

// A normal that reads as zero is the mark GenerateMeshNormals later takes as missing.
void ReadNormalUvVertex(const ZbProtoBuf::Vertex& in, TVertexNormalUv& out) {
    TVec3 position, normal;
    ReadVec3(in.position(), position);
    ReadVec3(in.normal(), normal);
    out.x = position.x;
    out.y = position.y;
    out.z = position.z;
    SetNormal(out, normal);
    ReadVec2(in.uv(), out.u, out.v);
}

void ReadColorUvVertex(const ZbProtoBuf::Vertex& in, TVertexColorUv& out) {
    TVec3 position;
    ReadVec3(in.position(), position);
    out.x = position.x;
    out.y = position.y;
    out.z = position.z;
    TPackedColor color;
    ReadPackedColor(in.color(), color);
    out.color = color.value;
    ReadVec2(in.uv(), out.u, out.v);
}

void WriteNormalUvVertex(const TVertexNormalUv& in, ZbProtoBuf::Vertex& out) {
    WriteVec3(Position(in), *out.mutable_position());
    WriteVec3(Normal(in), *out.mutable_normal());
    WriteVec2(in.u, in.v, *out.mutable_uv());
}

void WriteColorUvVertex(const TVertexColorUv& in, ZbProtoBuf::Vertex& out) {
    WriteVec3(TVec3(in.x, in.y, in.z), *out.mutable_position());
    WritePackedColor(TPackedColor(in.color), *out.mutable_color());
    WriteVec2(in.u, in.v, *out.mutable_uv());
}

// Checks come first and conversion second, so a refused message allocates no vertex array and
// leaves nothing in the asset cache.
std::shared_ptr<TMeshImpl> BuildMeshFromMessage(const TString& baseName, const ZbProtoBuf::Mesh& message) {
    const TString name(message.name().data(), static_cast<std::int32_t>(message.name().size()));
    const std::int32_t primitiveType = ReadPrimitiveType(message.primitive_type());
    const std::int32_t vertexCount = message.vertices_size();
    // An empty mesh is passed over without a log line, unlike the refusals below.
    if (vertexCount == 0) return {};

    const std::int32_t vertexType = message.vertex_type();
    if (vertexType != ZbProtoBuf::Vertex::POSITION_NORMAL_UV &&
        vertexType != ZbProtoBuf::Vertex::POSITION_COLOR_UV) {
        LogLine(
            TString::Format("TMeshImpl : Attempt to create a mesh with unknown vertex type %d", vertexType));
        return {};
    }

    // The cache key and the mesh's own name differ: base "a" and name "body" give the key
    // "a<body>", while the mesh itself is called "body". Models look it up by the key, and
    // FindMeshData compares the short name.
    const TString itemName = baseName + "<" + name + ">";
    const TString refusal = CheckIndices(message, itemName);
    if (!refusal.IsEmpty()) {
        LogLine(refusal);
        return {};
    }
    // Narrows from 32 to 16 bits without loss, since CheckIndices has accepted every index.
    const std::vector<std::uint16_t> indices(message.indices().begin(), message.indices().end());

    std::shared_ptr<TMeshImpl> mesh;
    if (vertexType == ZbProtoBuf::Vertex::POSITION_NORMAL_UV) {
        auto vertices = std::make_unique<TVertexNormalUv[]>(vertexCount);
        for (std::int32_t i = 0; i < vertexCount; ++i)
            ReadNormalUvVertex(message.vertices(i), vertices[i]);
        mesh = std::make_shared<TMeshImpl>(name, std::move(vertices), vertexCount, indices, primitiveType);
    } else {
        auto vertices = std::make_unique<TVertexColorUv[]>(vertexCount);
        for (std::int32_t i = 0; i < vertexCount; ++i)
            ReadColorUvVertex(message.vertices(i), vertices[i]);
        mesh = std::make_shared<TMeshImpl>(name, std::move(vertices), vertexCount, indices, primitiveType);
    }
    // Without aliases: those would cut the name at a "." in a folder name.
    if (TAssetManager* manager = GetAssetManager()) manager->Add(itemName, mesh, false);
    // Also reached without an asset manager; the caller then holds a mesh that FindMeshAsset
    // cannot find.
    return mesh;
}

} // namespace ZB50
