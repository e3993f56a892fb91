/*
 * Poses a hierarchy of bones from weighted animations and draws meshes in the frame of a bone.
 * ApplyAnimations only stores each bone's blended pose; UpdateWorld must run after it to turn
 * poses into world matrices, which DrawMesh then reads. A bone without a pose falls back to its
 * local matrix. Bones refer to their parents by index into the skeleton's vector, and the
 * constructor repairs bad indices before anything follows them. The message functions save and
 * rebuild the local matrices, not the current pose.
 */
#include "engine/core/skeleton.h"
#include "engine/core/mesh.h"
#include "engine/core/skeletalanimation.h"
#include "engine/core/skinmesh.h"
#include "engine/core/y3dconvert.h"
#include "engine/graphics/renderer.h"
#include "engine/platform/log.h"
#include "engine/platform/quat.h"

namespace ZB50 {

namespace {

TString ToTString(const std::string& text) {
    return TString(text.data(), static_cast<std::int32_t>(text.size()));
}

// The rotation block of q with t in the fourth column.
TMat4 RotationTranslation(const TVec4& q, const TVec3& t) {
    TMat4 m = TQuat(q).ToMatrix();
    m.m[0][3] = t.x;
    m.m[1][3] = t.y;
    m.m[2][3] = t.z;
    return m;
}

// One playing animation with its time and weight read once, so that all bones are sampled at the
// same moment. It does not own the animation and is good only within one ApplyAnimations call.
struct TActiveInstance {
    const T3dAnimation* animation;
    float time;
    float weight;
};

} // namespace

TBone::TBone(const TString& name, const TString& nodeId, int parent, const TMat4& local)
    : local(local), name(name), nodeId(nodeId), parent(parent) {
    ResetPose();
}

void TBone::ResetPose() {
    // HasPose looks only at the translation's x and compares it exactly, so that component must
    // receive this very value for the bone to count as unposed.
    rotation = TVec4(kBonePoseUnset, kBonePoseUnset, kBonePoseUnset, kBonePoseUnset);
    translation = TVec3(kBonePoseUnset, kBonePoseUnset, kBonePoseUnset);
    scale = translation;
}

void TBone::SetPose(const TVec4& newRotation, const TVec3& newTranslation, const TVec3& newScale) {
    rotation = newRotation;
    translation = newTranslation;
    scale = newScale;
}

void TBone::UpdateWorld(const TBone* parentBone) {
    if (!HasPose()) {
        // The parent's world matrix is taken as it stands, so the parent has to be updated first
        // for the result to be current.
        world = parentBone ? Multiply(parentBone->world, local) : local;
        return;
    }
    TMat4 own = RotationTranslation(rotation, translation);
    if (parentBone == nullptr) {
        world = own;
        return;
    }
    // Scaling the columns of the rotation block makes the scale act before rotation and
    // translation, and leaves the fourth column alone. With no rotation, scale 2 and translation 1
    // along x, a point at x = 1 lands at 2 * 1 + 1 = 3, not at 4. Children inherit the scale
    // through this bone's world matrix.
    const float axes[3] = {scale.x, scale.y, scale.z};
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            own.m[r][c] *= axes[c];
    world = Multiply(parentBone->world, own);
}

void TBone::SaveToMessage(ZbProtoBuf::Skeleton::Bone& message) const {
    message.set_name(name.c_str(), name.ByteLength());
    message.set_node_id(nodeId.c_str(), nodeId.ByteLength());
    // Index 0 is left unwritten, since an absent protobuf integer reads as 0 by default. A root's
    // -1 is written out.
    if (parent != 0) message.set_parent_index(parent);
    TQuat q;
    q.FromMatrix(local); // drops the fourth column itself
    WriteVec4(q, *message.mutable_rotation()->mutable_value());
    WriteVec3(TVec3(local.m[0][3], local.m[1][3], local.m[2][3]), *message.mutable_translation());
}

TSkeleton::TSkeleton(const TString& name, const std::vector<TBone>& sourceBones) : name(name), bones(sourceBones) {
    const int count = static_cast<int>(bones.size());
    for (int i = 0; i < count; ++i) {
        TBone& bone = bones[i];
        // UpdateWorld indexes the bones by parent without a check, so this has to come first. In a
        // skeleton of 3 bones, bone 1 may have parent -1, 0 or 2; values such as 3, -5 or its own
        // index 1 become -1.
        if (bone.parent != -1 && (bone.parent < 0 || bone.parent >= count || bone.parent == i)) {
            LogLine(TString::Format("Warning: bone %s of skeleton %s has parent index %d; it is made a root",
                                    bone.name.c_str(), name.c_str(), bone.parent));
            bone.parent = -1;
        }
        names[bone.name] = i;
        nodeIds[bone.nodeId] = i;
    }
    UpdateWorld();
}

// The maps can be copied as they are because they hold indices, not pointers into the other
// skeleton's bones. The world matrices come along inside the bones, so no update is needed.
TSkeleton::TSkeleton(const TSkeleton& other)
    : std::enable_shared_from_this<TSkeleton>(), name(other.name), bones(other.bones), names(other.names),
      nodeIds(other.nodeIds) {}

int TSkeleton::FindBoneByName(const TString& boneName) const {
    const auto it = names.find(boneName);
    return it == names.end() ? -1 : it->second;
}

int TSkeleton::FindBoneByNodeId(const TString& id) const {
    const auto it = nodeIds.find(id);
    return it == nodeIds.end() ? -1 : it->second;
}

void TSkeleton::UpdateWorld() {
    for (TBone& bone : bones)
        bone.UpdateWorld(bone.parent == -1 ? nullptr : &bones[static_cast<std::size_t>(bone.parent)]);
}

void TSkeleton::ApplyAnimations(const TQfLinkList<std::shared_ptr<T3dAnimationInstance>>& instances) {
    std::vector<TActiveInstance> active;
    for (auto it = instances.Begin(), end = instances.End(); !it.Equals(end); it.Next()) {
        const std::shared_ptr<T3dAnimationInstance>& instance = it.Get();
        // An instance of weight 0 is not updated either, so it adds neither a sample nor the work
        // of one.
        if (!instance || !instance->GetAnimation() || instance->GetWeight() == 0.0f) continue;
        // Updated before GetTime is read below, and once per instance rather than once per bone.
        instance->Update();
        // The instance owns its animation, which outlives this call.
        if (const std::shared_ptr<T3dAnimation> animation = Get3dAnimation(instance->GetAnimation()))
            active.push_back({animation.get(), instance->GetTime(), instance->GetWeight()});
    }

    for (std::size_t index = 0; index < bones.size(); ++index) {
        TBone& bone = bones[index];
        // Channels reach only the bone that holds its node id in the map, the
        // later of two that share one; the other keeps its bind matrix.
        if (FindBoneByNodeId(bone.nodeId) != static_cast<int>(index)) {
            bone.ResetPose();
            continue;
        }
        TVec4 rotationSum;
        TVec3 translationSum;
        TVec3 scaleSum;
        TVec4 first;
        float total = 0.0f;
        bool sampled = false;
        for (const TActiveInstance& instance : active) {
            TVec4 rotation;
            TVec3 translation;
            TVec3 scale;
            if (!instance.animation->Sample(bone.nodeId, instance.time, rotation, translation, scale)) continue;
            // q and -q are one rotation: align every sample with the first so
            // opposite signs add up instead of cancelling.
            if (!sampled) {
                first = rotation;
                sampled = true;
            } else if (Dot(first, rotation) < 0.0f) {
                rotation = -rotation;
            }
            // Only instances that have a channel for this bone count towards the total, so an
            // animation that moves just some bones does not weaken the others' share elsewhere.
            total += instance.weight;
            rotationSum += instance.weight * rotation;
            translationSum += instance.weight * translation;
            scaleSum += instance.weight * scale;
        }
        // The total is 0 when nothing was sampled, and also when weights cancel, such as 1 and -1;
        // dividing would then fail. Otherwise weights 1 and 3 with x translations 0 and 4 give 12
        // / 4 = 3. The rotation needs only its length restored, so it is normalized instead of
        // divided.
        if (total != 0.0f) {
            rotationSum.Normalize();
            translationSum /= total;
            scaleSum /= total;
            bone.SetPose(rotationSum, translationSum, scaleSum);
        } else {
            bone.ResetPose();
        }
    }
}

void TSkeleton::DrawMesh(const std::shared_ptr<TMesh>& mesh, const TString& label) {
    if (!mesh) return;
    TRenderer* renderer = TRenderer::GetInstance();
    TMat4 saved;
    bool moved = false;
    if (!label.IsEmpty()) {
        const int index = FindBoneByNodeId(label);
        if (index >= 0) {
            renderer->GetWorldMatrix(saved);
            // With row vectors the left factor acts first: a point goes through the bone's matrix
            // and then through the model's world matrix saved above.
            renderer->SetWorldMatrix(Multiply(bones[static_cast<std::size_t>(index)].world.Transpose(), saved));
            moved = true;
        }
    }
    if (mesh->IsKindOf(TSkinMesh::GetClassId())) {
        auto skin = std::dynamic_pointer_cast<TSkinMesh>(mesh);
        // The lock succeeds only for a skeleton owned by a shared_ptr. Without an owner the mesh
        // is still drawn, but not skinned.
        const std::shared_ptr<TSkeleton> self = weak_from_this().lock();
        if (skin && self) skin->Skin(self);
    }
    mesh->Draw();
    // Put back so that the next mesh starts from the model's frame; otherwise the bone matrices of
    // successive meshes would pile up.
    if (moved) renderer->SetWorldMatrix(saved);
}

void TSkeleton::SaveToMessage(ZbProtoBuf::Skeleton& message) const {
    message.set_name(name.c_str(), name.ByteLength());
    for (const TBone& bone : bones)
        bone.SaveToMessage(*message.add_bones());
}

// Reverses TBone::SaveToMessage. The parent index is passed on unchecked, as the bone count is not
// known here; the TSkeleton constructor checks it. A first bone with index 0 names itself as
// parent and is made a root there.
TBone BuildBoneFromMessage(const ZbProtoBuf::Skeleton::Bone& message) {
    TVec4 rotation;
    ReadVec4(message.rotation().value(), rotation);
    TVec3 translation;
    ReadVec3(message.translation(), translation);
    return TBone(ToTString(message.name()), ToTString(message.node_id()), message.parent_index(),
                 RotationTranslation(rotation, translation));
}

std::shared_ptr<TSkeleton> BuildSkeletonFromMessage(const TString& baseName, const ZbProtoBuf::Skeleton& message) {
    (void)baseName;
    std::vector<TBone> bones;
    bones.reserve(static_cast<std::size_t>(message.bones_size()));
    for (const auto& bone : message.bones())
        bones.push_back(BuildBoneFromMessage(bone));
    // Made as a shared_ptr, which DrawMesh needs in order to hand the skeleton to a skinned mesh.
    return std::make_shared<TSkeleton>(ToTString(message.name()), bones);
}

} // namespace ZB50
