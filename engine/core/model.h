#pragma once

// Models: a set of mesh parts drawn under one world transform. A model is a
// template: model instances copy its parts and hand their own copy, their
// animation instances and their world matrix to Draw. Every model the readers
// build is a TSkinnedModel, with or without a skeleton; TModel::Get hands out
// the container's model or, before the container is loaded, a proxy for it.

#include "engine/core/model.pb.h"
#include "engine/graphics/effect.h"
#include "engine/platform/asset.h"
#include "engine/platform/matrix.h"
#include "engine/platform/qflist.h"
#include "engine/platform/tstring.h"

#include <memory>

namespace ZB50 {

class T3dAnimationInstance;
class TMesh;
class TSkeleton;

class TModel : public TAsset {
public:
    // One part: a mesh with the first effect of its chain. Copies share both.
    struct TModelMeshData {
        TModelMeshData() = default;
        explicit TModelMeshData(const std::shared_ptr<TMesh>& mesh) : mesh(mesh) {}

        std::shared_ptr<TMesh> mesh;
        // Node id of the skeleton bone the part hangs from; empty for the model's frame.
        TString label;
        // Empty: the part is not drawn.
        TEffectRef effect;
        // Set for a part made from a mesh alone; kept and saved, never read by drawing.
        bool flag = true;
    };
    using TMeshDataList = TQfLinkList<TModelMeshData>;
    using TAnimationInstanceList = TQfLinkList<std::shared_ptr<T3dAnimationInstance>>;

    explicit TModel(const TString& name) : mName(name) {}

    static TClassId GetClassId();
    // The model named "file<item>": the loaded container's model, a new
    // unresolved proxy while the container is not loaded and loadNow is
    // false, else empty.
    static std::shared_ptr<TModel> Get(const TString& name, bool loadNow);

    const char* GetClassName() const override { return "TModel"; }
    // Its own and the asset id, else whatever the model it stands for answers
    // (which resolves a proxy).
    bool IsKindOf(TClassId id) const override;
    bool IsAsset(TClassId id) const override { return id == GetClassId() || id == TAsset::TypeId(); }
    bool Process() override = 0;

    // The model this one stands for; only proxies stand for another.
    virtual std::shared_ptr<TModel> GetProxied() { return {}; }
    virtual const TMat4& GetTransform() = 0;
    // Draws the given parts (normally an instance's) at the world matrix.
    virtual void Draw(const TMeshDataList& parts, const TAnimationInstanceList& instances,
                      const TMat4& world) = 0;
    // Always the identity: bones are posed only while a model draws.
    virtual TMat4 GetBoneMatrix(int bone, const TAnimationInstanceList& instances);
    virtual const TMeshDataList& GetMeshDataList() = 0;
    // The first part whose mesh has the name; null when none has.
    virtual const TModelMeshData* FindMeshData(const TString& meshName) = 0;
    virtual void SaveToMessage(ZbProtoBuf::Model& message) = 0;

    const TString& GetName() const { return mName; }

protected:
    TString mName;
};

using TModelRef = std::shared_ptr<TModel>;

class TModelImpl : public TModel {
public:
    static TClassId GetClassId();

    const char* GetClassName() const override { return "TModelImpl"; }
    bool IsKindOf(TClassId id) const override { return id == GetClassId() || TModel::IsKindOf(id); }
    bool IsAsset(TClassId id) const override { return IsKindOf(id); }
    // Built loaded; there is nothing to read.
    bool Process() override { return GetLoadState() == kAssetLoaded; }

    const TMat4& GetTransform() override;
    void Draw(const TMeshDataList& parts, const TAnimationInstanceList& instances,
              const TMat4& world) override;
    const TMeshDataList& GetMeshDataList() override;
    const TModelMeshData* FindMeshData(const TString& meshName) override;
    void SaveToMessage(ZbProtoBuf::Model& message) override;

protected:
    // Copies the parts; loaded when made.
    TModelImpl(const TString& name, const TMeshDataList& parts, const TMat4& transform);
    void LoadIfNeeded();
    void SavePartsToMessage(ZbProtoBuf::Model& message);

    TMeshDataList mParts;
    TMat4 mTransform;
};

class TSkinnedModel : public TModelImpl {
public:
    // Keeps a copy of the skeleton of its own, which every draw poses.
    TSkinnedModel(const TString& name, const std::shared_ptr<TSkeleton>& skeleton, const TMeshDataList& parts,
                  const TMat4& transform);

    static TClassId GetClassId();

    const char* GetClassName() const override { return "TSkinnedModel"; }
    bool IsKindOf(TClassId id) const override { return id == GetClassId() || TModelImpl::IsKindOf(id); }
    bool IsAsset(TClassId id) const override { return IsKindOf(id); }

    // Poses the skeleton from the instances, then draws each part on its bone.
    void Draw(const TMeshDataList& parts, const TAnimationInstanceList& instances,
              const TMat4& world) override;
    TMat4 GetBoneMatrix(int bone, const TAnimationInstanceList& instances) override;
    void SaveToMessage(ZbProtoBuf::Model& message) override;

    const std::shared_ptr<TSkeleton>& GetSkeleton() const { return mSkeleton; }

private:
    std::shared_ptr<TSkeleton> mSkeleton;
};

// The mesh cached as baseName + "<" + name + ">"; empty when that is no live mesh.
std::shared_ptr<TMesh> FindMeshAsset(const TString& baseName, const TString& meshName);
// Appends the message's parts whose meshes are cached; the others are left out.
void BuildModelMeshData(const TString& baseName, const ZbProtoBuf::Model& message,
                        TModel::TMeshDataList& parts);
// The model of a message with a skeleton, entered in the asset cache as
// baseName + "<" + name + ">"; empty without a skeleton.
std::shared_ptr<TModel> BuildSkinnedModelFromMessage(const TString& baseName,
                                                     const ZbProtoBuf::Model& message);
// The model of a message without a skeleton: a TSkinnedModel with none,
// cached like the skinned one.
std::shared_ptr<TModel> BuildStaticModelFromMessage(const TString& baseName,
                                                    const ZbProtoBuf::Model& message);

} // namespace ZB50
