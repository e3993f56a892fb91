#pragma once

// Skinned meshes: a mesh in its bind pose whose vertices follow up to four
// bones each. Skinning rewrites a private copy of the vertices on the
// processor from the bind pose, so poses never accumulate; drawing hands that
// copy to the renderer. Matrices here take points as column vectors with the
// translation in the fourth column, like the skeleton's.

#include "engine/core/mesh.h"
#include "engine/core/skin.pb.h"
#include "engine/platform/matrix.h"
#include "engine/platform/tstring.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace ZB50 {

class TSkeleton;

inline constexpr int kSkinInfluences = 4;
// A bone index that names no bone: the influence keeps the bind pose.
inline constexpr std::uint16_t kSkinNoBone = 0xFFFF;

struct TSkinVertex {
    // Places in the skin's bone list; only the entries before the first zero
    // weight count.
    std::uint16_t bones[kSkinInfluences] = {kSkinNoBone, kSkinNoBone, kSkinNoBone, kSkinNoBone};
    float weights[kSkinInfluences] = {1.0f, 0.0f, 0.0f, 0.0f};
};

struct TSkinBone {
    TMat4 bind;
    TMat4 skinning;
    TMat4 normal; // the transpose of the skinning matrix's inverse
};

class TSkinMesh : public TMesh {
public:
    // One skin bone per bind matrix. Skin vertices are padded with the default
    // (or cut) to the inner mesh's vertex count. Loaded when made.
    TSkinMesh(const TString& name, const std::shared_ptr<TMeshImpl>& inner, const std::vector<TSkinVertex>& vertices,
              const std::vector<TMat4>& bindMatrices, const std::vector<TString>& boneNames);

    static TClassId GetClassId();

    const char* GetClassName() const override { return "TSkinMesh"; }
    bool IsKindOf(TClassId id) const override;
    bool IsAsset(TClassId id) const override { return id == GetClassId() || TMesh::IsAsset(id); }
    bool Process() override { return GetLoadState() == kAssetLoaded; }

    // The bind pose until first skinned or asked for its vertices.
    void Draw() const override;
    const std::uint16_t* GetIndices() const override;
    std::int32_t GetIndexCount() const override;
    // Both make the skinned copy first.
    TVertexNormalUv* GetNormalUvVertices() const override;
    TVertexColorUv* GetColorUvVertices() const override;
    std::int32_t GetVertexCount() const override;
    // A skinned mesh is saved as a skin, never as a plain mesh.
    void SaveToMessage(ZbProtoBuf::Mesh& message) const override { (void)message; }
    void SaveToSkinMessage(ZbProtoBuf::Skin& message) const;

    // Poses the copy from the skeleton's current bone world matrices.
    void Skin(const std::shared_ptr<TSkeleton>& skeleton);
    void MakeSkinnedCopies() const;
    void UpdateBoneMatrices(const std::shared_ptr<TSkeleton>& skeleton);
    void SkinNormalUvVertex(std::int32_t i);
    void SkinColorUvVertex(std::int32_t i);

    const std::shared_ptr<TMeshImpl>& GetInnerMesh() const { return mInner; }
    const std::vector<TSkinVertex>& GetSkinVertices() const { return mSkinVertices; }
    const std::vector<TSkinBone>& GetBones() const { return mBones; }
    const std::vector<TString>& GetBoneNames() const { return mBoneNames; }

private:
    // One skin bone's transform of a bind-pose position (and normal); the
    // bind pose itself for an index that names no bone.
    TVec3 SkinPosition(std::uint16_t bone, const TVec3& p) const;
    TVec3 SkinNormal(std::uint16_t bone, const TVec3& n) const;

    std::shared_ptr<TMeshImpl> mInner;
    std::vector<TSkinVertex> mSkinVertices;
    // Made on demand by const accessors.
    mutable std::unique_ptr<TVertexNormalUv[]> mNormalUv;
    mutable std::unique_ptr<TVertexColorUv[]> mColorUv;
    std::vector<TSkinBone> mBones;
    // Per skeleton object: for every skin bone the skeleton's bone index, -1
    // for a bone it lacks. Keyed by the object, not its name, so skeletons
    // that share a name but order their bones differently each get theirs.
    std::map<std::weak_ptr<TSkeleton>, std::vector<int>, std::owner_less<std::weak_ptr<TSkeleton>>> mBoneMaps;
    std::vector<TString> mBoneNames;
    bool mIndicesInRange = false;
};

// A vertex's influences: index k and weight k for every k the message holds.
void ReadVertexSkinData(const ZbProtoBuf::Skin::VertexSkinData& in, TSkinVertex& out);
// The pairs up to the first zero weight, at most four.
void WriteVertexSkinData(const TSkinVertex& in, ZbProtoBuf::Skin::VertexSkinData& out);

// The skinned mesh of a model-file message, entered in the asset cache as
// baseName + "<" + name + ">". Empty, with a warning, when the embedded mesh is
// refused, the bone names and matrices differ in number, the skin data does
// not give one entry per vertex, or an entry holds more than four indices,
// unequal index and weight counts, or a bone index past the bones.
std::shared_ptr<TSkinMesh> BuildSkinMeshFromMessage(const TString& baseName, const ZbProtoBuf::Skin& message);

} // namespace ZB50
