#pragma once

// Bones and skeletons. Bone matrices take points as column vectors with the
// translation in the fourth column, so a child's world matrix is
// Multiply(parent world, own); the renderer takes row vectors, so a bone
// matrix is transposed before it enters a world matrix. A skeleton is posed
// in place at every draw of its model, on the drawing thread.

#include "engine/core/skeleton.pb.h"
#include "engine/platform/matrix.h"
#include "engine/platform/qflist.h"
#include "engine/platform/tstring.h"
#include "engine/platform/vector.h"

#include <map>
#include <memory>
#include <vector>

namespace ZB50 {

class T3dAnimationInstance;
class TMesh;

// The lowest finite float: a pose component holding it is unset.
inline constexpr float kBonePoseUnset = -3.4028235e38f;

class TBone {
public:
    // World matrix identity, pose unset.
    TBone(const TString& name, const TString& nodeId, int parent, const TMat4& local);
    virtual ~TBone() = default;
    TBone(const TBone&) = default;
    TBone& operator=(const TBone&) = default;

    void ResetPose();
    // The pose counts as set when the translation's x is not the unset value.
    bool HasPose() const { return translation.x != kBonePoseUnset; }
    void SetPose(const TVec4& rotation, const TVec3& translation, const TVec3& scale);
    // parent is null for a root. A posed root takes no scale.
    void UpdateWorld(const TBone* parent);
    void SaveToMessage(ZbProtoBuf::Skeleton::Bone& message) const;

    const TMat4& GetWorld() const { return world; }
    const TMat4& GetLocal() const { return local; }
    const TVec4& GetRotation() const { return rotation; }
    const TVec3& GetTranslation() const { return translation; }
    const TVec3& GetScale() const { return scale; }
    const TString& GetName() const { return name; }
    const TString& GetNodeId() const { return nodeId; }
    int GetParent() const { return parent; }

private:
    friend class TSkeleton;

    TMat4 world;
    TVec4 rotation;
    TVec3 translation;
    TVec3 scale;
    TMat4 local;
    TString name;
    TString nodeId;
    int parent = -1;
};

class TSkeleton : public std::enable_shared_from_this<TSkeleton> {
public:
    // Copies the bones, maps their names and node ids (a later bone wins a
    // shared key) and computes the world matrices. A parent index outside
    // the skeleton, or the bone's own, makes a root, with a warning.
    TSkeleton(const TString& name, const std::vector<TBone>& bones);
    virtual ~TSkeleton() = default;
    // A copy is a skeleton of its own: it poses apart from the original.
    TSkeleton(const TSkeleton& other);
    TSkeleton& operator=(const TSkeleton&) = delete;

    // Parents are expected before their children; a later parent lends the
    // world matrix of the previous update.
    void UpdateWorld();
    // Blends every instance's sample for every bone by the instances' weights;
    // a bone no instance samples goes back to its local matrix.
    void ApplyAnimations(const TQfLinkList<std::shared_ptr<T3dAnimationInstance>>& instances);
    // Draws the mesh in the frame of the bone whose node id is the label (the
    // model's frame for any other label), skinning a skinned mesh first.
    void DrawMesh(const std::shared_ptr<TMesh>& mesh, const TString& label);
    void SaveToMessage(ZbProtoBuf::Skeleton& message) const;

    const TString& GetName() const { return name; }
    const std::vector<TBone>& GetBones() const { return bones; }
    std::vector<TBone>& GetBones() { return bones; }
    // -1 when no bone has the name (node id).
    int FindBoneByName(const TString& boneName) const;
    int FindBoneByNodeId(const TString& id) const;

private:
    TString name;
    std::vector<TBone> bones;
    std::map<TString, int> names;
    std::map<TString, int> nodeIds;
};

TBone BuildBoneFromMessage(const ZbProtoBuf::Skeleton::Bone& message);
// The base name is not read; skeletons are not cached on their own.
std::shared_ptr<TSkeleton> BuildSkeletonFromMessage(const TString& baseName, const ZbProtoBuf::Skeleton& message);

} // namespace ZB50
