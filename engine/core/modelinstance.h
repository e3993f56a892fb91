#pragma once

// Model instances: one placement of a model, with a world transform, mesh
// parts and effect chains of its own and the animation instances that pose
// the model's skeleton while this instance draws. Instances of one model
// share its meshes but nothing they may change. Main thread only.

#include "engine/core/model.h"

#include <memory>

namespace ZB50 {

class TModelInstance : public std::enable_shared_from_this<TModelInstance> {
public:
    virtual ~TModelInstance() = default;

    // A TModelInstanceImpl of the model, which may be empty.
    static std::shared_ptr<TModelInstance> Create(const TModelRef& model);

    // The model's name; empty without a model.
    virtual const TString& GetModelName() const = 0;
    // For the caller to fill and change.
    virtual TModel::TAnimationInstanceList& GetAnimationInstances() = 0;
    // The world transform; writing it moves the instance.
    virtual TMat4& GetTransform() = 0;
    virtual TMat4 GetBoneMatrix(int bone) = 0;
    // Draws the instance's own parts; nothing without a model.
    virtual void Draw() = 0;
    // Appends a copy (sharing its effect chain); false, changing nothing, when
    // a part of the same mesh name is there already.
    virtual bool AddMeshData(const TModel::TModelMeshData& part) = 0;
    // Removes the first part whose mesh has the name; false when none has.
    virtual bool RemoveMeshData(const TString& meshName) = 0;
    virtual TModel::TMeshDataList& GetMeshDataList() = 0;
    // The first part whose mesh has the name, for the caller to change; null when none.
    virtual TModel::TModelMeshData* FindMeshData(const TString& meshName) = 0;
};

using TModelInstanceRef = std::shared_ptr<TModelInstance>;

class TModelInstanceImpl : public TModelInstance {
public:
    // Copies the model's parts with effect chains of their own, pass by pass,
    // and its transform (a proxy resolves here). Without a model: no parts,
    // the identity transform.
    explicit TModelInstanceImpl(const TModelRef& model);

    const TString& GetModelName() const override;
    TModel::TAnimationInstanceList& GetAnimationInstances() override { return mAnimations; }
    TMat4& GetTransform() override { return mTransform; }
    TMat4 GetBoneMatrix(int bone) override;
    void Draw() override;
    bool AddMeshData(const TModel::TModelMeshData& part) override;
    bool RemoveMeshData(const TString& meshName) override;
    TModel::TMeshDataList& GetMeshDataList() override { return mParts; }
    TModel::TModelMeshData* FindMeshData(const TString& meshName) override;

    const TModelRef& GetModel() const { return mModel; }

private:
    TModel::TAnimationInstanceList mAnimations;
    TMat4 mTransform;
    TModelRef mModel;
    TModel::TMeshDataList mParts;
};

// A copy of the chain from the effect on: every pass cloned, in order.
TEffectRef CloneEffectChain(const TEffectRef& first);

} // namespace ZB50
