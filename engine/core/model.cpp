/*
 * Builds models from messages, draws their parts and writes them back. The builders look up each
 * part's mesh in the asset cache by base name and mesh name, so the meshes must have been built
 * under the same base name beforehand. Drawing works on a part list and world matrix handed in by
 * the caller, not on the model's own. With a skeleton, the model poses it from the given animation
 * instances and draws the parts through it; without one, the parts are drawn directly. Both paths
 * put the renderer's world matrix back afterwards.
 */
#include "engine/core/model.h"

#include "engine/core/effectmessage.h"
#include "engine/core/mesh.h"
#include "engine/core/skeletalanimation.h"
#include "engine/core/skeleton.h"
#include "engine/core/y3dconvert.h"
#include "engine/graphics/renderer.h"
#include "engine/platform/assetmanager.h"

namespace ZB50 {
namespace {

TString FromMessageText(const std::string& text) {
    return TString(text.data(), static_cast<std::int32_t>(text.size()));
}

// Has to produce the same form as the key in BuildMeshFromMessage, for instance "a<body>";
// otherwise the mesh lookup finds nothing and the model loses its parts.
TString SubAssetName(const TString& baseName, const TString& itemName) {
    return baseName + "<" + itemName + ">";
}

template <class F> void ForEachPart(const TModel::TMeshDataList& parts, F&& f) {
    for (auto it = parts.Begin(), end = parts.End(); !it.Equals(end); it.Next())
        f(it.Get());
}

} // namespace

// ---- TModel ------------------------------------------------------------------------------

TClassId TModel::GetClassId() {
    return MakeClassId(&TModel::GetClassId);
}

bool TModel::IsKindOf(TClassId id) const {
    // Testing the plain ids first answers those questions without resolving a proxy.
    if (id == GetClassId() || id == TAsset::TypeId()) return true;
    // Asking what a proxy stands for resolves it; models live on the heap
    // and are tested on the thread that draws them.
    const TModelRef proxied = const_cast<TModel*>(this)->GetProxied();
    return proxied ? proxied->IsKindOf(id) : false;
}

TMat4 TModel::GetBoneMatrix(int bone, const TAnimationInstanceList& instances) {
    (void)bone;
    (void)instances;
    return TMat4();
}

// ---- TModelImpl --------------------------------------------------------------------------

TClassId TModelImpl::GetClassId() {
    return MakeClassId(&TModelImpl::GetClassId);
}

TModelImpl::TModelImpl(const TString& name, const TMeshDataList& parts, const TMat4& transform)
    : TModel(name), mTransform(transform) {
    // The copied parts still share their meshes and effects with the source list; an instance that
    // wants effects of its own clones them.
    ForEachPart(parts, [this](const TModelMeshData& part) { mParts.PushBack(part); });
    SetLoadState(kAssetLoaded);
}

void TModelImpl::LoadIfNeeded() {
    // Loads just from the not-loaded state, so a model in another state is used as it stands.
    if (GetLoadState() == kAssetNotLoaded) Load();
}

const TMat4& TModelImpl::GetTransform() {
    LoadIfNeeded();
    return mTransform;
}

const TModel::TMeshDataList& TModelImpl::GetMeshDataList() {
    LoadIfNeeded();
    return mParts;
}

const TModel::TModelMeshData* TModelImpl::FindMeshData(const TString& meshName) {
    LoadIfNeeded();
    // The const reference selects the const iterators, which are used by value here.
    const TMeshDataList& parts = mParts;
    for (auto it = parts.Begin(), end = parts.End(); !it.Equals(end); it.Next()) {
        const TModelMeshData& part = it.Get();
        // Compares the mesh's short name, not its cache key, and skips parts without a mesh. The
        // pointer refers to the element in the model's own list, so it is good only while that
        // part stays there.
        if (part.mesh && part.mesh->GetName() == meshName) return &part;
    }
    return nullptr;
}

// Ignores the model's own parts and transform: an instance starts with copies of both and passes
// them in, so applying mTransform here as well would count it twice.
void TModelImpl::Draw(const TMeshDataList& parts, const TAnimationInstanceList& instances,
                      const TMat4& world) {
    (void)instances;
    LoadIfNeeded();
    TRenderer* renderer = TRenderer::GetInstance();
    TMat4 saved;
    // Saved so that whatever is drawn next still finds the world matrix it had set.
    renderer->GetWorldMatrix(saved);
    renderer->SetWorldMatrix(world);
    ForEachPart(parts, [renderer](const TModelMeshData& part) {
        // The last part's effect stays current after the draw.
        renderer->SetEffect(part.effect);
        // A part without an effect still clears the current one above, but its mesh is not drawn.
        if (part.effect && part.mesh) part.mesh->Draw();
    });
    renderer->SetWorldMatrix(saved);
}

void TModelImpl::SavePartsToMessage(ZbProtoBuf::Model& message) {
    message.set_name(mName.c_str(), static_cast<std::size_t>(mName.ByteLength()));
    // GetTransform also loads the model if needed, so it must come before mParts is read directly
    // below.
    WriteMat4(GetTransform(), *message.mutable_transform());
    ForEachPart(mParts, [&message](const TModelMeshData& part) {
        ZbProtoBuf::Model::MeshData& data = *message.add_mesh_data();
        const TString meshName = part.mesh ? part.mesh->GetName() : TString();
        // A part without a mesh is saved under an empty mesh name, which keeps the number and
        // order of the parts.
        data.set_mesh_name(meshName.c_str(), static_cast<std::size_t>(meshName.ByteLength()));
        data.set_mesh_flag(part.flag);
        data.set_label(part.label.c_str(), static_cast<std::size_t>(part.label.ByteLength()));
        // Without an effect the field stays unset, so has_effect is false on reading and the part
        // comes back undrawn, as it was.
        if (part.effect) part.effect->SaveToMessage(*data.mutable_effect());
    });
}

void TModelImpl::SaveToMessage(ZbProtoBuf::Model& message) {
    SavePartsToMessage(message);
}

// ---- TSkinnedModel -----------------------------------------------------------------------

TClassId TSkinnedModel::GetClassId() {
    return MakeClassId(&TSkinnedModel::GetClassId);
}

TSkinnedModel::TSkinnedModel(const TString& name, const std::shared_ptr<TSkeleton>& skeleton,
                             const TMeshDataList& parts, const TMat4& transform)
    : TModelImpl(name, parts, transform),
      mSkeleton(skeleton ? std::make_shared<TSkeleton>(*skeleton) : std::shared_ptr<TSkeleton>()) {}

void TSkinnedModel::Draw(const TMeshDataList& parts, const TAnimationInstanceList& instances,
                         const TMat4& world) {
    // Models built without a skeleton take the plain path, in which part labels and animation
    // instances play no role.
    if (!mSkeleton) {
        TModelImpl::Draw(parts, instances, world);
        return;
    }
    LoadIfNeeded();
    // One skeleton for every instance of the model: each draw poses it anew.
    mSkeleton->ApplyAnimations(instances);
    // Must follow the new pose and precede the first DrawMesh, or the parts would be drawn with
    // bones left over from the previous draw.
    mSkeleton->UpdateWorld();
    TRenderer* renderer = TRenderer::GetInstance();
    TMat4 saved;
    renderer->GetWorldMatrix(saved);
    renderer->SetWorldMatrix(world);
    ForEachPart(parts, [this, renderer](const TModelMeshData& part) {
        renderer->SetEffect(part.effect);
        // The label tells the skeleton which bone the mesh hangs from.
        if (part.effect && part.mesh) mSkeleton->DrawMesh(part.mesh, part.label);
    });
    renderer->SetWorldMatrix(saved);
}

TMat4 TSkinnedModel::GetBoneMatrix(int bone, const TAnimationInstanceList& instances) {
    LoadIfNeeded();
    return TModel::GetBoneMatrix(bone, instances);
}

void TSkinnedModel::SaveToMessage(ZbProtoBuf::Model& message) {
    // Written only when there is one, since its presence is what BuildSkinnedModelFromMessage
    // tests on reading.
    if (mSkeleton) mSkeleton->SaveToMessage(*message.mutable_skeleton());
    SavePartsToMessage(message);
}

// ---- builders ----------------------------------------------------------------------------

std::shared_ptr<TMesh> FindMeshAsset(const TString& baseName, const TString& meshName) {
    TAssetManager* manager = GetAssetManager();
    if (manager == nullptr) return {};
    const TAssetPtr asset = manager->Find(SubAssetName(baseName, meshName));
    // The cast below does no checking of its own, so an asset of another kind under this name has
    // to be turned away here.
    if (!asset || !asset->IsKindOf(TMesh::GetClassId())) return {};
    return std::static_pointer_cast<TMesh>(asset);
}

// Keeps the message's order and drops parts whose mesh is not cached, without a log line: with
// parts "body" and "wheel" and only "body" cached, the list gains one part.
void BuildModelMeshData(const TString& baseName, const ZbProtoBuf::Model& message,
                        TModel::TMeshDataList& parts) {
    for (const ZbProtoBuf::Model::MeshData& element : message.mesh_data()) {
        std::shared_ptr<TMesh> mesh = FindMeshAsset(baseName, FromMessageText(element.mesh_name()));
        if (!mesh) continue;
        TModel::TModelMeshData part(mesh);
        // Otherwise the effect stays empty and drawing skips the part.
        if (element.has_effect()) part.effect = CreateEffectFromMessage(baseName, element.effect());
        part.flag = element.mesh_flag();
        // Labels are not read from the file: a part hangs from the model's frame.
        parts.PushBack(part);
    }
}

namespace {

// Shared end of both builders. The skeleton may be empty; the result is a TSkinnedModel either
// way, and is returned even when there is no asset manager to enter it in.
std::shared_ptr<TModel> BuildModel(const TString& baseName, const ZbProtoBuf::Model& message,
                                   const std::shared_ptr<TSkeleton>& skeleton) {
    TModel::TMeshDataList parts;
    BuildModelMeshData(baseName, message, parts);
    // An absent transform reads as the all-zero matrix.
    TMat4 transform;
    ReadMat4(message.transform(), transform);
    const TString name = FromMessageText(message.name());
    auto model = std::make_shared<TSkinnedModel>(name, skeleton, parts, transform);
    // Without aliases: those would cut the name at a "." in a folder name.
    if (TAssetManager* manager = GetAssetManager()) manager->Add(SubAssetName(baseName, name), model, false);
    return model;
}

} // namespace

std::shared_ptr<TModel> BuildSkinnedModelFromMessage(const TString& baseName,
                                                     const ZbProtoBuf::Model& message) {
    if (!message.has_skeleton()) return {};
    // If no skeleton can be built from the message, the model is still made and draws its parts as
    // a static one.
    return BuildModel(baseName, message, BuildSkeletonFromMessage(baseName, message.skeleton()));
}

std::shared_ptr<TModel> BuildStaticModelFromMessage(const TString& baseName,
                                                    const ZbProtoBuf::Model& message) {
    // Does not look at the message's skeleton, so one that is present is silently left out.
    return BuildModel(baseName, message, {});
}

} // namespace ZB50
