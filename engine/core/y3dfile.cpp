#include "engine/core/y3dfile.h"

#include "engine/core/3deffect.h"
#include "engine/core/buildbudget.h"
#include "engine/core/camera.h"
#include "engine/core/inkingeffect.h"
#include "engine/core/mesh.h"
#include "engine/core/model.h"
#include "engine/core/skeletalanimation.h"
#include "engine/core/skeleton.h"
#include "engine/core/skinmesh.h"
#include "engine/core/toonshadingeffect.h"
#include "engine/core/y3dparse.h"
#include "engine/graphics/basiceffect.h"

#include <algorithm>
#include <memory>
#include <string>

namespace ZB50 {
namespace {

// What the built items hold, charged before each is built: an empty message
// can stand for hundreds of bytes (a bone, an effect pass, a model part).
// Every item is also a cache entry under its name.
constexpr std::uint64_t kMapNodeBytes = 48;
constexpr std::uint64_t kEffectBytes = std::max({sizeof(TEffect), sizeof(T2dEffect), sizeof(T3dEffect),
                                                 sizeof(TToonShadingEffect), sizeof(TInkingEffect)});

// A string's handle, its body and its text (at least 16 bytes).
std::uint64_t TextCost(const std::string& text) {
    return sizeof(TString) + sizeof(TStringBody) + std::max<std::uint64_t>(text.size() + 1, 16);
}

std::uint64_t ItemCost(std::uint64_t objectBytes, const std::string& name) {
    return objectBytes + 2 * TextCost(name) + kMapNodeBytes;
}

std::uint64_t MeshCost(const ZbProtoBuf::Mesh& message) {
    const std::uint64_t vertexBytes = std::max(sizeof(TVertexNormalUv), sizeof(TVertexColorUv));
    return ItemCost(sizeof(TMeshImpl), message.name()) + vertexBytes * message.vertices_size() +
           sizeof(std::uint16_t) * static_cast<std::uint64_t>(message.indices_size());
}

std::uint64_t SkinCost(const ZbProtoBuf::Skin& message) {
    std::uint64_t bytes = ItemCost(sizeof(TSkinMesh), message.name()) + MeshCost(message.mesh()) +
                          sizeof(TSkinVertex) * message.vertex_skin_data_size() +
                          sizeof(TSkinBone) * message.bone_matrices_size();
    for (const std::string& name : message.bone_names())
        bytes += TextCost(name);
    return bytes;
}

std::uint64_t AnimationCost(const ZbProtoBuf::SkeletalAnimation& message) {
    std::uint64_t bytes = ItemCost(sizeof(TSkeletalAnimation), message.name());
    for (const auto& channel : message.channels())
        bytes += sizeof(TSkeletalAnimation::TChannel) + TextCost(channel.bone_name()) +
                 (sizeof(TVec4) + 2 * sizeof(TVec3)) * static_cast<std::uint64_t>(channel.rotations_size());
    return bytes;
}

std::uint64_t ModelCost(const ZbProtoBuf::Model& message) {
    std::uint64_t bytes = ItemCost(sizeof(TSkinnedModel), message.name());
    for (const auto& part : message.mesh_data()) {
        bytes += sizeof(TModel::TModelMeshData) + kMapNodeBytes;
        // Each pass of the part's effect is an effect of its own.
        for (const ZbProtoBuf::Effect* pass = part.has_effect() ? &part.effect() : nullptr; pass != nullptr;
             pass = pass->has_next_pass() ? &pass->next_pass() : nullptr)
            bytes += kEffectBytes;
    }
    if (message.has_skeleton()) {
        // A bone is also found by its name and by its node id.
        bytes += sizeof(TSkeleton) + TextCost(message.skeleton().name());
        for (const auto& bone : message.skeleton().bones())
            bytes += sizeof(TBone) + 2 * (TextCost(bone.name()) + TextCost(bone.node_id()) + kMapNodeBytes);
    }
    return bytes;
}

} // namespace

TClassId TY3dFile::GetClassId() {
    return MakeClassId(&TY3dFile::GetClassId);
}

bool TY3dFile::ReadItems() {
    mPricedBytes = 0;
    std::string bytes;
    if (!ReadWholeFile(kY3dMaxBytes, bytes)) return false;
    TBuildBudget budget("Y3D " + mFileName, FileBuildLimit(bytes.size()));
    // The parse builds every message before any item is priced: what it
    // would allocate comes out of the same budget first.
    const TY3dPrice price = PriceY3dMessage(bytes.data(), bytes.size(), budget.GetLimit());
    if (!budget.Take(price.bytes, 1,
                     TString::Format("%llu parsed messages%s",
                                     static_cast<unsigned long long>(price.messages),
                                     price.bytes > budget.GetLimit() ? " or more" : "")))
        return false;
    // What the walk could not follow the parse is not trusted with: it would
    // build past what was priced, or stop where the walk does and fail anyway.
    if (!price.complete) {
        LogLine(TString::Format("Y3D %s refused: its wire format stops at byte %zu (%s)", mFileName.c_str(),
                                price.stoppedAt, price.stop));
        return false;
    }
    mPricedBytes = bytes.size() + budget.GetUsed();
    ZbProtoBuf::Y3dFile message;
    if (!ParseY3dMessage(bytes.data(), bytes.size(), message)) return false;
    const std::size_t fileBytes = bytes.size();
    std::string().swap(bytes);

    const TString baseName = GetBaseName();
    bool ok = true;
    // An item past the budget is left out and fails the file; the rest are still built.
    const auto fits = [&](const char* kind, const std::string& name, std::uint64_t cost) {
        if (budget.Take(cost, 1, TString::Format("%s %s", kind, name.c_str()))) return true;
        ok = false;
        return false;
    };
    for (const auto& animation : message.animations())
        if (fits("animation", animation.name(), AnimationCost(animation)))
            if (auto item = BuildSkeletalAnimationFromMessage(baseName, animation))
                GetAnimationItems().PushBack(item);
    for (const auto& camera : message.cameras())
        if (fits("camera", camera.name(), ItemCost(sizeof(TCameraImpl), camera.name())))
            if (auto item = BuildCameraFromMessage(baseName, camera)) GetCameraItems().PushBack(item);
    for (const auto& mesh : message.meshes())
        if (fits("mesh", mesh.name(), MeshCost(mesh)))
            if (auto item = BuildMeshFromMessage(baseName, mesh)) GetMeshItems().PushBack(item);
    for (const auto& skin : message.skins())
        if (fits("skin", skin.name(), SkinCost(skin)))
            if (auto item = BuildSkinMeshFromMessage(baseName, skin)) GetMeshItems().PushBack(item);
    for (const auto& model : message.models()) {
        if (!fits("model", model.name(), ModelCost(model))) continue;
        std::shared_ptr<TModel> item = model.has_skeleton() ? BuildSkinnedModelFromMessage(baseName, model)
                                                            : BuildStaticModelFromMessage(baseName, model);
        if (item) GetModelItems().PushBack(item);
    }
    mPricedBytes = fileBytes + budget.GetUsed();
    return ok;
}

} // namespace ZB50
