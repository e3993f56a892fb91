/*
 * Gives each placement of a model its own transform, part list and effect chains, copied when the
 * instance is made. Draw hands these to the model together with the animation instances, so the
 * shared model needs no state per placement.
 */
#include "engine/core/modelinstance.h"

#include "engine/core/mesh.h"

namespace ZB50 {
namespace {

bool HasMeshName(const TModel::TModelMeshData& part, const TString& meshName) {
    // A part without a mesh matches no name, not even an empty one.
    return part.mesh && part.mesh->GetName() == meshName;
}

} // namespace

// Walks the passes until one has no next, so the chain must not loop back on itself. An empty
// clone ends the copy with the passes made so far.
TEffectRef CloneEffectChain(const TEffectRef& first) {
    TEffectRef head, tail;
    for (TEffectRef pass = first; pass; pass = pass->GetNextPass()) {
        TEffectRef copy = pass->Clone();
        if (!copy) break;
        if (tail)
            tail->SetNextPass(copy);
        else
            head = copy;
        tail = std::move(copy);
    }
    return head;
}

TModelInstanceRef TModelInstance::Create(const TModelRef& model) {
    return std::make_shared<TModelInstanceImpl>(model);
}

TModelInstanceImpl::TModelInstanceImpl(const TModelRef& model) : mModel(model) {
    if (!mModel) return;
    const TModel::TMeshDataList& parts = mModel->GetMeshDataList();
    for (auto it = parts.Begin(), end = parts.End(); !it.Equals(end); it.Next()) {
        TModel::TModelMeshData part = it.Get();
        // The copied part still shares the model's effect; replacing it keeps changes to this
        // instance out of the others.
        if (part.effect) part.effect = CloneEffectChain(part.effect);
        mParts.PushBack(part);
    }
    mTransform = mModel->GetTransform();
}

const TString& TModelInstanceImpl::GetModelName() const {
    // The result is a reference, so the empty name must outlive the call.
    static const TString none;
    return mModel ? mModel->GetName() : none;
}

TMat4 TModelInstanceImpl::GetBoneMatrix(int bone) {
    return mModel ? mModel->GetBoneMatrix(bone, mAnimations) : TMat4();
}

void TModelInstanceImpl::Draw() {
    if (mModel) mModel->Draw(mParts, mAnimations, mTransform);
}

TModel::TModelMeshData* TModelInstanceImpl::FindMeshData(const TString& meshName) {
    // Iterators of a non-const list come through a pointer, hence the dereferencing.
    for (auto it = mParts.Begin(), end = mParts.End(); !it->Equals(*end); it->Next())
        if (HasMeshName(it->Get(), meshName)) return &it->Get();
    return nullptr;
}

bool TModelInstanceImpl::AddMeshData(const TModel::TModelMeshData& part) {
    // Parts without a mesh skip the duplicate test, so several can be added.
    if (part.mesh && FindMeshData(part.mesh->GetName()) != nullptr) return false;
    return mParts.PushBack(part);
}

bool TModelInstanceImpl::RemoveMeshData(const TString& meshName) {
    // Returns straight after erasing, so the iterator of the removed part is not advanced.
    for (auto it = mParts.Begin(), end = mParts.End(); !it->Equals(*end); it->Next())
        if (HasMeshName(it->Get(), meshName)) return mParts.Erase(*it);
    return false;
}

} // namespace ZB50
