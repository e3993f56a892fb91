/*
 * Turns a skin message into a mesh that a skeleton can pose, and writes such a mesh back to a
 * message. BuildSkinMeshFromMessage checks the message, builds the inner mesh, then decodes
 * influences, bone names and bind matrices for the constructor. Skin makes the vertex copy if
 * needed, refreshes the bone matrices and recomputes the vertices from the inner mesh into the
 * copy, which Draw then submits. The constructor fits the influence list to the vertex count and
 * the name list to the bone count; the later loops index by those counts and rely on it.
 */
#include "engine/core/skinmesh.h"
#include "engine/core/skeleton.h"
#include "engine/core/y3dconvert.h"
#include "engine/graphics/renderer.h"
#include "engine/platform/assetmanager.h"
#include "engine/platform/log.h"

#include <algorithm>

namespace ZB50 {

namespace {

TString ToTString(const std::string& text) {
    return TString(text.data(), static_cast<std::int32_t>(text.size()));
}

// Column-vector transform, translation in the fourth column.
TVec3 ColumnTransform(const TMat4& m, const TVec3& p) {
    // The fourth row is not read: it is taken to be 0 0 0 1, so there is no division by w. An
    // identity matrix with 5 in m[0][3] moves (1, 2, 3) to (6, 2, 3).
    return TVec3(m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3],
                 m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3],
                 m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3]);
}

TVec3 Position(const TVertexNormalUv& v) {
    return TVec3(v.x, v.y, v.z);
}

TVec3 Position(const TVertexColorUv& v) {
    return TVec3(v.x, v.y, v.z);
}

template <class V> void SetPosition(V& v, const TVec3& p) {
    v.x = p.x;
    v.y = p.y;
    v.z = p.z;
}

// Why the message cannot make a skinned mesh, or empty when it can.
TString CheckSkin(const ZbProtoBuf::Skin& message, std::int32_t vertexCount, const TString& itemName) {
    if (message.bone_names_size() != message.bone_matrices_size())
        return TString::Format("Warning: skin %s has %d bone names but %d bone matrices", itemName.c_str(),
                               message.bone_names_size(), message.bone_matrices_size());
    // The constructor would pad or cut a list of another length without a word, so a mismatch has
    // to be caught here.
    if (message.vertex_skin_data_size() != vertexCount)
        return TString::Format("Warning: skin %s has skin data for %d vertices, its mesh has %d", itemName.c_str(),
                               message.vertex_skin_data_size(), vertexCount);
    const std::uint32_t boneCount = static_cast<std::uint32_t>(message.bone_matrices_size());
    for (std::int32_t i = 0; i < vertexCount; ++i) {
        const ZbProtoBuf::Skin::VertexSkinData& data = message.vertex_skin_data(i);
        // ReadVertexSkinData stops at four entries and would drop a fifth silently.
        if (data.bone_indices_size() > kSkinInfluences)
            return TString::Format("Warning: skin %s vertex %d has %d bone indices, more than %d", itemName.c_str(),
                                   i, data.bone_indices_size(), kSkinInfluences);
        // An unmatched index or weight would be paired with a default: with two indices and one
        // weight, the second index would get weight 0 and never count.
        if (data.bone_indices_size() != data.weights_size())
            return TString::Format("Warning: skin %s vertex %d has %d bone indices but %d weights",
                                   itemName.c_str(), i, data.bone_indices_size(), data.weights_size());
        // The no-bone marker passes whatever the bone count. With 20 bones, index 19 passes and 20
        // is refused.
        for (std::uint32_t index : data.bone_indices())
            if (index != kSkinNoBone && index >= boneCount)
                return TString::Format("Warning: skin %s vertex %d names bone %u, beyond its %u bones",
                                       itemName.c_str(), i, index, boneCount);
    }
    return TString();
}

} // namespace

TSkinMesh::TSkinMesh(const TString& name, const std::shared_ptr<TMeshImpl>& inner,
                     const std::vector<TSkinVertex>& vertices, const std::vector<TMat4>& bindMatrices,
                     const std::vector<TString>& boneNames)
    : TMesh(name), mInner(inner), mSkinVertices(vertices), mBoneNames(boneNames) {
    // A virtual call made in a constructor reaches this class's own version, which reads mInner;
    // the initialiser list has set it by now.
    const std::int32_t vertexCount = GetVertexCount();
    mSkinVertices.resize(static_cast<std::size_t>(vertexCount));
    mBones.reserve(bindMatrices.size());
    for (const TMat4& bind : bindMatrices)
        mBones.push_back(TSkinBone{bind, TMat4(), TMat4()});
    // UpdateBoneMatrices sizes its map by the names but reads it by the bones, so both lists must
    // be equally long. Five matrices with three names get two default names added.
    mBoneNames.resize(mBones.size());
    const std::int32_t indexCount = GetIndexCount();
    const std::uint16_t* indices = GetIndices();
    // Tested once, for Draw to consult, so the inner mesh's indices and vertex count must not
    // change afterwards. With 100 vertices, index 99 keeps the flag and 100 clears it; a mesh
    // without indices never gets it.
    mIndicesInRange = indexCount > 0;
    for (std::int32_t i = 0; i < indexCount; ++i)
        if (indices[i] >= vertexCount) mIndicesInRange = false;
    SetLoadState(kAssetLoaded);
}

// The id is made from this function's own address, so a derived class needs a GetClassId of its
// own to be told apart.
TClassId TSkinMesh::GetClassId() {
    return MakeClassId(&TSkinMesh::GetClassId);
}

bool TSkinMesh::IsKindOf(TClassId id) const {
    return id == GetClassId() || TMesh::IsKindOf(id);
}

const std::uint16_t* TSkinMesh::GetIndices() const {
    return mInner ? mInner->GetIndices() : nullptr;
}

std::int32_t TSkinMesh::GetIndexCount() const {
    return mInner ? mInner->GetIndexCount() : 0;
}

std::int32_t TSkinMesh::GetVertexCount() const {
    return mInner ? mInner->GetVertexCount() : 0;
}

// Null when there is no inner mesh or it holds the other vertex format. Positions and normals
// written through the pointer last only until the next Skin.
TVertexNormalUv* TSkinMesh::GetNormalUvVertices() const {
    MakeSkinnedCopies();
    return mNormalUv.get();
}

TVertexColorUv* TSkinMesh::GetColorUvVertices() const {
    MakeSkinnedCopies();
    return mColorUv.get();
}

// Makes at most one of the two copies, the normal-uv one if the inner mesh offers both. Whole
// vertices are copied because skinning later rewrites only position and normal; the other fields
// keep what they get here. If the inner mesh has neither format yet, nothing is made and the next
// call tries again.
void TSkinMesh::MakeSkinnedCopies() const {
    if (mNormalUv || mColorUv || !mInner) return;
    const std::int32_t count = mInner->GetVertexCount();
    if (const TVertexNormalUv* source = mInner->GetNormalUvVertices()) {
        mNormalUv = std::make_unique<TVertexNormalUv[]>(static_cast<std::size_t>(count));
        std::copy(source, source + count, mNormalUv.get());
    } else if (const TVertexColorUv* source = mInner->GetColorUvVertices()) {
        mColorUv = std::make_unique<TVertexColorUv[]>(static_cast<std::size_t>(count));
        std::copy(source, source + count, mColorUv.get());
    }
}

// The copy must exist first, as the per-vertex functions write straight into it. A null skeleton
// leaves the bone matrices alone, so the vertices come out in the last pose again.
void TSkinMesh::Skin(const std::shared_ptr<TSkeleton>& skeleton) {
    MakeSkinnedCopies();
    UpdateBoneMatrices(skeleton);
    const std::int32_t count = GetVertexCount();
    if (mNormalUv) {
        for (std::int32_t i = 0; i < count; ++i)
            SkinNormalUvVertex(i);
    } else if (mColorUv) {
        for (std::int32_t i = 0; i < count; ++i)
            SkinColorUvVertex(i);
    }
}

void TSkinMesh::UpdateBoneMatrices(const std::shared_ptr<TSkeleton>& skeleton) {
    if (!skeleton) return;
    auto entry = mBoneMaps.find(skeleton);
    if (entry == mBoneMaps.end()) {
        // Dead skeletons are cleared out only when a new one turns up. Until then they cannot be
        // taken for a new one: the weak key keeps the control block, which is what owner_less
        // compares.
        std::erase_if(mBoneMaps, [](const auto& item) { return item.first.expired(); });
        std::vector<int> map(mBoneNames.size(), -1);
        int missing = 0;
        const TString* firstMissing = nullptr;
        for (std::size_t i = 0; i < mBoneNames.size(); ++i) {
            // Names are looked up once per skeleton and the result is reused, so a skeleton must
            // keep its bone order once it has posed this mesh.
            map[i] = skeleton->FindBoneByName(mBoneNames[i]);
            if (map[i] < 0 && missing++ == 0) firstMissing = &mBoneNames[i];
        }
        if (missing > 0)
            LogLine(TString::Format("Warning: skeleton %s lacks %d bones of skin %s (the first is %s); they stay "
                                    "in the bind pose",
                                    skeleton->GetName().c_str(), missing, mName.c_str(), firstMissing->c_str()));
        entry = mBoneMaps.emplace(skeleton, std::move(map)).first;
    }
    const std::vector<int>& map = entry->second;
    const std::vector<TBone>& bones = skeleton->GetBones();
    for (std::size_t i = 0; i < mBones.size(); ++i) {
        TSkinBone& bone = mBones[i];
        const int index = map[i];
        // The upper bound covers a skeleton whose bone list has become shorter since the map was
        // made.
        if (index < 0 || static_cast<std::size_t>(index) >= bones.size()) {
            // Reset on every update, or the bone would keep the matrices of a skeleton that posed
            // this mesh before.
            bone.skinning = TMat4();
            bone.normal = TMat4();
            continue;
        }
        // With column vectors the bind matrix acts first, taking the point from the mesh's bind
        // pose into the bone's space; the world matrix then places it.
        bone.skinning = Multiply(bones[static_cast<std::size_t>(index)].GetWorld(), bone.bind);
        // Keeps normals perpendicular under uneven scale: a stretch of 2 along x becomes a factor
        // of 0.5 for normals. Transposing also moves the inverse's translation out of the fourth
        // column, so ColumnTransform adds none to a normal.
        bone.normal = bone.skinning.Inverse().Transpose();
    }
}

TVec3 TSkinMesh::SkinPosition(std::uint16_t bone, const TVec3& p) const {
    if (bone >= mBones.size()) return p;
    return ColumnTransform(mBones[bone].skinning, p);
}

// Unit length per bone keeps a bone's scale from altering its share of the blend. The caller
// normalises the sum again, because unit normals that differ add up to something shorter.
TVec3 TSkinMesh::SkinNormal(std::uint16_t bone, const TVec3& n) const {
    TVec3 out = bone >= mBones.size() ? n : ColumnTransform(mBones[bone].normal, n);
    out.Normalize();
    return out;
}

void TSkinMesh::SkinNormalUvVertex(std::int32_t i) {
    const TVertexNormalUv& source = mInner->GetNormalUvVertices()[i];
    const TSkinVertex& skin = mSkinVertices[static_cast<std::size_t>(i)];
    const TVec3 p = Position(source);
    const TVec3 n(source.nx, source.ny, source.nz);
    TVec3 position;
    TVec3 normal;
    // Weights are used as stored and not rescaled to sum to 1. Weights 0.75 and 0.25 on bones that
    // put x at 4 and 8 give 3 + 2 = 5. The first zero ends the list, so 0.5, 0, 0.5 uses one bone.
    for (int k = 0; k < kSkinInfluences && skin.weights[k] != 0.0f; ++k) {
        position += skin.weights[k] * SkinPosition(skin.bones[k], p);
        normal += skin.weights[k] * SkinNormal(skin.bones[k], n);
    }
    normal.Normalize();
    TVertexNormalUv& out = mNormalUv[i];
    SetPosition(out, position);
    out.nx = normal.x;
    out.ny = normal.y;
    out.nz = normal.z;
}

// The same blend as SkinNormalUvVertex, without a normal to carry along.
void TSkinMesh::SkinColorUvVertex(std::int32_t i) {
    const TSkinVertex& skin = mSkinVertices[static_cast<std::size_t>(i)];
    const TVec3 p = Position(mInner->GetColorUvVertices()[i]);
    TVec3 position;
    for (int k = 0; k < kSkinInfluences && skin.weights[k] != 0.0f; ++k)
        position += skin.weights[k] * SkinPosition(skin.bones[k], p);
    SetPosition(mColorUv[i], position);
}

void TSkinMesh::Draw() const {
    if (!mInner) return;
    // Drawing does not make the copy, so a mesh that was never posed costs no second set of
    // vertices.
    if (!mNormalUv && !mColorUv) {
        mInner->Draw();
        return;
    }
    // The copy goes to the renderer with the inner mesh's indices, so an index past the last
    // vertex would read beyond the copy.
    if (!mIndicesInRange) return;
    TVertexSet set;
    if (mNormalUv)
        set.InitFormat0(mNormalUv.get(), GetVertexCount());
    else
        set.InitFormat1(mColorUv.get(), GetVertexCount());
    TRenderer::GetInstance()->DrawIndexedVertices(mInner->GetPrimitiveType(), set, GetIndices(), GetIndexCount());
}

// Saves the bind pose, whatever the current pose: the geometry comes from the inner mesh, and of
// each bone only the bind matrix is written, since the other two are recomputed from a skeleton.
void TSkinMesh::SaveToSkinMessage(ZbProtoBuf::Skin& message) const {
    message.set_name(mName.c_str(), mName.ByteLength());
    for (const TSkinVertex& vertex : mSkinVertices)
        WriteVertexSkinData(vertex, *message.add_vertex_skin_data());
    if (mInner) mInner->SaveToMessage(*message.mutable_mesh());
    for (const TString& boneName : mBoneNames)
        message.add_bone_names(boneName.c_str(), static_cast<std::size_t>(boneName.ByteLength()));
    for (const TSkinBone& bone : mBones)
        WriteMat4(bone.bind, *message.add_bone_matrices());
}

// Entries the message lacks keep what out already holds. For a fresh TSkinVertex and an empty
// message that is no bone at weight 1, so the vertex stays in the bind pose.
void ReadVertexSkinData(const ZbProtoBuf::Skin::VertexSkinData& in, TSkinVertex& out) {
    const int indices = std::min(in.bone_indices_size(), kSkinInfluences);
    for (int k = 0; k < indices; ++k)
        out.bones[k] = static_cast<std::uint16_t>(in.bone_indices(k) & 0xFFFFu);
    const int weights = std::min(in.weights_size(), kSkinInfluences);
    for (int k = 0; k < weights; ++k)
        out.weights[k] = in.weights(k);
}

// Stops where skinning stops: weights 0.6, 0, 0.4 yield a single pair.
void WriteVertexSkinData(const TSkinVertex& in, ZbProtoBuf::Skin::VertexSkinData& out) {
    for (int k = 0; k < kSkinInfluences && in.weights[k] != 0.0f; ++k) {
        out.add_bone_indices(in.bones[k]);
        out.add_weights(in.weights[k]);
    }
}

// The mesh itself carries the bare name, while the cache entry and the warnings use the full one:
// base "a" and skin "b" give "a<b>". Without an asset manager the mesh is still returned, just not
// cached.
std::shared_ptr<TSkinMesh> BuildSkinMeshFromMessage(const TString& baseName, const ZbProtoBuf::Skin& message) {
    const TString name = ToTString(message.name());
    const TString itemName = baseName + "<" + name + ">";
    // Checked before the mesh is built, so a refused skin leaves nothing in the cache.
    const TString refusal = CheckSkin(message, message.mesh().vertices_size(), itemName);
    if (!refusal.IsEmpty()) {
        LogLine(refusal);
        return {};
    }
    const std::shared_ptr<TMeshImpl> inner = BuildMeshFromMessage(baseName, message.mesh());
    if (!inner) {
        LogLine(TString::Format("Warning: skin %s is left out: its mesh was refused", itemName.c_str()));
        return {};
    }

    std::vector<TSkinVertex> vertices(static_cast<std::size_t>(message.vertex_skin_data_size()));
    for (int i = 0; i < message.vertex_skin_data_size(); ++i)
        ReadVertexSkinData(message.vertex_skin_data(i), vertices[static_cast<std::size_t>(i)]);
    std::vector<TString> boneNames;
    boneNames.reserve(static_cast<std::size_t>(message.bone_names_size()));
    for (const std::string& boneName : message.bone_names())
        boneNames.push_back(ToTString(boneName));
    std::vector<TMat4> bindMatrices(static_cast<std::size_t>(message.bone_matrices_size()));
    for (int i = 0; i < message.bone_matrices_size(); ++i)
        ReadMat4(message.bone_matrices(i), bindMatrices[static_cast<std::size_t>(i)]);

    auto mesh = std::make_shared<TSkinMesh>(name, inner, vertices, bindMatrices, boneNames);
    // Without aliases: those would cut the name at a "." in a folder name.
    if (TAssetManager* manager = GetAssetManager()) manager->Add(itemName, mesh, false);
    return mesh;
}

} // namespace ZB50
