#pragma once

// Meshes: indexed geometry kept in the renderer's own vertex layouts, so a
// draw hands the arrays over as they are. A mesh holds no device object;
// the renderer's draw cache copies the vertices at each draw.

#include "engine/core/mesh.pb.h"
#include "engine/graphics/vertexset.h"
#include "engine/platform/asset.h"
#include "engine/platform/tstring.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ZB50 {

// Position, normal, uv (32 bytes): drawn lit.
using TVertexNormalUv = TVertexLit;
// Position, packed colour, uv (24 bytes): drawn unlit.
using TVertexColorUv = TVertexColored;

// Indices are 16 bits wide, so no mesh has more vertices than this.
inline constexpr std::int32_t kMeshMaxVertices = 65536;

class TMesh : public TAsset {
public:
    explicit TMesh(const TString& name) : mName(name) {}

    static TClassId GetClassId();

    const char* GetClassName() const override { return "TMesh"; }
    bool IsKindOf(TClassId id) const override;
    bool IsAsset(TClassId id) const override { return id == GetClassId() || id == TAsset::TypeId(); }

    // The asset a mesh stands for; no mesh class stands for another.
    virtual TAssetPtr GetProxied() const { return {}; }
    // Draws with the renderer's current effect chain, inside its 3D block.
    virtual void Draw() const = 0;
    virtual const std::uint16_t* GetIndices() const = 0;
    virtual std::int32_t GetIndexCount() const = 0;
    // Null when the mesh keeps the other layout.
    virtual TVertexNormalUv* GetNormalUvVertices() const = 0;
    virtual TVertexColorUv* GetColorUvVertices() const = 0;
    virtual std::int32_t GetVertexCount() const = 0;
    virtual void SaveToMessage(ZbProtoBuf::Mesh& message) const { (void)message; }

    const TString& GetName() const { return mName; }

protected:
    TString mName;
};

class TMeshImpl : public TMesh {
public:
    // Both take the vertex array over and copy the indices; the normal-uv one
    // computes the normals the vertices lack. The mesh is loaded when made.
    TMeshImpl(const TString& name, std::unique_ptr<TVertexColorUv[]> vertices, std::int32_t vertexCount,
              const std::vector<std::uint16_t>& indices, std::int32_t primitiveType);
    TMeshImpl(const TString& name, std::unique_ptr<TVertexNormalUv[]> vertices, std::int32_t vertexCount,
              const std::vector<std::uint16_t>& indices, std::int32_t primitiveType);

    bool Process() override { return GetLoadState() == kAssetLoaded; }

    // Draws nothing when there is no index or an index is past the vertices.
    void Draw() const override;
    const std::uint16_t* GetIndices() const override { return mIndices.data(); }
    std::int32_t GetIndexCount() const override { return static_cast<std::int32_t>(mIndices.size()); }
    TVertexNormalUv* GetNormalUvVertices() const override { return mNormalUv.get(); }
    TVertexColorUv* GetColorUvVertices() const override { return mColorUv.get(); }
    std::int32_t GetVertexCount() const override { return mVertexCount; }
    void SaveToMessage(ZbProtoBuf::Mesh& message) const override;

    std::int32_t GetPrimitiveType() const { return mPrimitiveType; }

private:
    void GenerateMeshNormals();

    std::int32_t mPrimitiveType = kPrimTriangleList;
    std::unique_ptr<TVertexNormalUv[]> mNormalUv;
    std::unique_ptr<TVertexColorUv[]> mColorUv;
    std::vector<std::uint16_t> mIndices;
    std::int32_t mVertexCount = 0;
    // Every index is below the vertex count.
    bool mIndicesInRange = false;
};

void ReadNormalUvVertex(const ZbProtoBuf::Vertex& in, TVertexNormalUv& out);
void ReadColorUvVertex(const ZbProtoBuf::Vertex& in, TVertexColorUv& out);
void WriteNormalUvVertex(const TVertexNormalUv& in, ZbProtoBuf::Vertex& out);
void WriteColorUvVertex(const TVertexColorUv& in, ZbProtoBuf::Vertex& out);

// The mesh of a model-file message, entered in the asset cache as
// baseName + "<" + name + ">". Empty for a message without vertices, of a
// vertex type it cannot build, or whose indices do not fit its vertices
// (each of the last two with a log line).
std::shared_ptr<TMeshImpl> BuildMeshFromMessage(const TString& baseName, const ZbProtoBuf::Mesh& message);

} // namespace ZB50
