#pragma once
// Model-file messages for the model, container and look-up tests: small
// meshes, skins, skeletons, animations, cameras and models, and an effect
// that records each pass it applies.

#include "engine/core/y3dconvert.h"
#include "engine/core/y3dfile.pb.h"
#include "engine/graphics/effect.h"
#include "engine/platform/quat.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ZB50::testing {

// A triangle with the given vertex type (1 and 2 are built, 3 is refused).
inline ZbProtoBuf::Mesh TriangleMesh(const std::string& name, int vertexType = 1) {
    ZbProtoBuf::Mesh mesh;
    mesh.set_name(name);
    mesh.set_vertex_type(static_cast<ZbProtoBuf::Vertex::VertexType>(vertexType));
    for (int i = 0; i < 3; ++i) {
        ZbProtoBuf::Vertex* v = mesh.add_vertices();
        WriteVec3(TVec3(float(i == 1), float(i == 2), 0), *v->mutable_position());
        WriteVec3(TVec3(0, 0, 1), *v->mutable_normal());
        WriteVec2(0, 0, *v->mutable_uv());
        v->mutable_color()->set_argb(0xFFFFFFFFu);
        mesh.add_indices(static_cast<std::uint32_t>(i));
    }
    return mesh;
}

// A bone-local translation by (0, y, 0) in the skeleton's column layout.
inline TMat4 RaisedBy(float y) {
    TMat4 m;
    m.m[1][3] = y;
    return m;
}

// Bones "b0" (root) and "b1" (its child), node ids "n0" and "n1".
inline void TwoBoneSkeleton(ZbProtoBuf::Skeleton& skeleton) {
    skeleton.set_name("rig");
    for (int i = 0; i < 2; ++i) {
        ZbProtoBuf::Skeleton::Bone* bone = skeleton.add_bones();
// g++ 12 reports an overlapping copy in prepending to a string (-Wrestrict),
// a false positive of its own.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
        bone->set_name("b" + std::to_string(i));
        bone->set_node_id("n" + std::to_string(i));
#pragma GCC diagnostic pop
        bone->set_parent_index(i - 1);
        WriteVec3(TVec3(0, float(i), 0), *bone->mutable_translation());
        WriteVec4(TVec4(0, 0, 0, 1), *bone->mutable_rotation()->mutable_value());
    }
}

// A skin over a triangle whose every vertex follows bone "b1".
inline ZbProtoBuf::Skin TriangleSkin(const std::string& name) {
    ZbProtoBuf::Skin skin;
    skin.set_name(name);
    *skin.mutable_mesh() = TriangleMesh(name + "Mesh");
    for (int i = 0; i < 3; ++i) {
        ZbProtoBuf::Skin::VertexSkinData* data = skin.add_vertex_skin_data();
        data->add_bone_indices(1);
        data->add_weights(1.0f);
    }
    for (int i = 0; i < 2; ++i) {
// g++ 12 reports an overlapping copy in prepending to a string (-Wrestrict),
// a false positive of its own.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
        skin.add_bone_names("b" + std::to_string(i));
#pragma GCC diagnostic pop
        WriteMat4(RaisedBy(float(i)), *skin.add_bone_matrices());
    }
    return skin;
}

// Bone "n1" rises from y = 0 at key 0 to y = 4 at the last key, over one second.
inline ZbProtoBuf::SkeletalAnimation RisingAnimation(const std::string& name, int keys = 2) {
    ZbProtoBuf::SkeletalAnimation animation;
    animation.set_name(name);
    animation.set_duration(1.0f);
    ZbProtoBuf::SkeletalAnimation::AnimationChannel* channel = animation.add_channels();
    channel->set_bone_name("n1");
    for (int k = 0; k < keys; ++k) {
        WriteVec4(TVec4(0, 0, 0, 1), *channel->add_rotations()->mutable_value());
        WriteVec3(TVec3(0, 4.0f * float(k) / float(keys - 1), 0), *channel->add_translations());
        WriteVec3(TVec3(1, 1, 1), *channel->add_scales());
    }
    return animation;
}

inline ZbProtoBuf::Camera NamedCamera(const std::string& name) {
    ZbProtoBuf::Camera camera;
    camera.set_name(name);
    return camera;
}

// A part on the mesh; with a blend mode, a plain effect of that mode.
inline void AddPart(ZbProtoBuf::Model& model, const std::string& mesh, bool flag = false, int blendMode = 0) {
    ZbProtoBuf::Model::MeshData* part = model.add_mesh_data();
    part->set_mesh_name(mesh);
    part->set_mesh_flag(flag);
    if (blendMode != 0)
        part->mutable_effect()->mutable_abstract_effect()->set_blend_mode(
            static_cast<ZbProtoBuf::AbstractEffect::BlendMode>(blendMode));
}

inline ZbProtoBuf::Model NamedModel(const std::string& name, bool skeleton) {
    ZbProtoBuf::Model model;
    model.set_name(name);
    if (skeleton) TwoBoneSkeleton(*model.mutable_skeleton());
    return model;
}

// Every kind of item: two animations, two cameras of one name, three meshes
// (the middle one of a vertex type no builder makes), a skin, a model
// without and one with a skeleton.
inline ZbProtoBuf::Y3dFile EveryKind() {
    ZbProtoBuf::Y3dFile file;
    *file.add_animations() = RisingAnimation("walk");
    *file.add_animations() = RisingAnimation("run");
    *file.add_cameras() = NamedCamera("cam");
    *file.add_cameras() = NamedCamera("cam");
    *file.add_meshes() = TriangleMesh("body");
    *file.add_meshes() = TriangleMesh("odd", 3);
    *file.add_meshes() = TriangleMesh("hat");
    *file.add_skins() = TriangleSkin("arm");
    ZbProtoBuf::Model still = NamedModel("still", false);
    AddPart(still, "body", true, ZbProtoBuf::AbstractEffect::BLEND_ADDITIVE);
    AddPart(still, "odd");
    *file.add_models() = still;
    ZbProtoBuf::Model rigged = NamedModel("rigged", true);
    AddPart(rigged, "arm");
    AddPart(rigged, "hat");
    *file.add_models() = rigged;
    return file;
}

// A model whose skeleton holds the count of bones with empty names: six
// bytes of file each.
inline void AddEmptyBones(ZbProtoBuf::Y3dFile& file, const std::string& name, int count) {
    ZbProtoBuf::Model* model = file.add_models();
    model->set_name(name);
    model->mutable_skeleton()->set_name("rig");
    for (int i = 0; i < count; ++i) {
        ZbProtoBuf::Skeleton::Bone* bone = model->mutable_skeleton()->add_bones();
        bone->set_name("");
        bone->set_node_id("");
    }
}

inline std::string Serialized(const ZbProtoBuf::Y3dFile& file) {
    std::string bytes;
    file.SerializeToString(&bytes);
    return bytes;
}

// Appends its tag to a shared record each time a draw applies it.
class TaggedEffect : public TEffect {
public:
    TaggedEffect(std::string tag, std::shared_ptr<std::vector<std::string>> record)
        : mTag(std::move(tag)), mRecord(std::move(record)) {}
    bool Apply(TRendererImpl& impl, TRendererData& data) override {
        mRecord->push_back(mTag);
        return TEffect::Apply(impl, data);
    }
    std::shared_ptr<TEffect> Clone() const override { return std::make_shared<TaggedEffect>(*this); }
    const std::string& GetTag() const { return mTag; }

private:
    std::string mTag;
    std::shared_ptr<std::vector<std::string>> mRecord;
};

} // namespace ZB50::testing
