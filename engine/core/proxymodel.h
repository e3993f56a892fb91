#pragma once

// Proxy models: what TModel::Get hands out while a model's container is not
// loaded yet. A proxy loads its container on first use (on the calling
// thread, waiting for it), finds its model once and from then on forwards to
// it, or, when that failed, answers empty for ever. Proxies are made and used
// on the main thread.

#include "engine/core/containerfile.h"
#include "engine/core/model.h"

namespace ZB50 {

template <class T> class TProxy;

// Holds the container and, once resolved, the model found in it.
template <> class TProxy<TModel> : public TModel {
public:
    const char* GetClassName() const override { return "TModel"; }

protected:
    TProxy(const TString& name, const TContainerFileRef& container) : TModel(name), mContainer(container) {}

    TContainerFileRef mContainer;
    TModelRef mModel;
};

class TProxyModel : public TProxy<TModel> {
public:
    // Unresolved (status 0); name is the full "file<item>" name.
    TProxyModel(const TContainerFileRef& container, const TString& name);

    static TClassId GetClassId();

    const char* GetClassName() const override { return "TProxyModel"; }
    bool IsKindOf(TClassId id) const override { return id == GetClassId() || TModel::IsKindOf(id); }
    bool IsAsset(TClassId id) const override { return IsKindOf(id); }
    // A proxy is never queued: it resolves instead.
    bool Process() override;

    // The real model, loading the container at once while it is not loaded;
    // empty when the container fails or lacks the item. Decided once.
    TModelRef Resolve();

    TModelRef GetProxied() override;
    // The identity while unresolved.
    const TMat4& GetTransform() override;
    void Draw(const TMeshDataList& parts, const TAnimationInstanceList& instances,
              const TMat4& world) override;
    // One shared empty list while unresolved.
    const TMeshDataList& GetMeshDataList() override;
    const TModelMeshData* FindMeshData(const TString& meshName) override;
    void SaveToMessage(ZbProtoBuf::Model& message) override;
};

} // namespace ZB50
