/*
 * Hands out models by names of the form "file<item>" and stands in for those whose container is
 * not loaded yet. TModel::Get splits the name and asks the container for the item if it is loaded;
 * otherwise a caller that does not insist on loading gets a TProxyModel holding the container and
 * the full name. The drawing, query and save methods of the proxy go through Resolve, which
 * settles the outcome once and keeps it in the load state and mModel.
 */
#include "engine/core/proxymodel.h"

#include "engine/platform/log.h"

#include <string>

namespace ZB50 {
namespace {

// The byte positions of the last "<" and the last ">"; false when either is
// missing or the ">" comes first.
bool SplitItemName(const TString& name, std::size_t& lt, std::size_t& gt) {
    const std::string text = name.c_str();
    // Searching from the end lets the file part contain brackets itself. "car<body>" gives lt 3
    // and gt 8, so the item starts at 4 and is 8 - 3 - 1 = 4 bytes long.
    lt = text.rfind('<');
    gt = text.rfind('>');
    return lt != std::string::npos && gt != std::string::npos && gt > lt;
}

TString ItemNameOf(const TString& name) {
    std::size_t lt = 0, gt = 0;
    if (!SplitItemName(name, lt, gt)) return {};
    return TString(name.c_str() + lt + 1, static_cast<std::int32_t>(gt - lt - 1));
}

const TModel::TMeshDataList& EmptyMeshDataList() {
    static const TModel::TMeshDataList empty;
    return empty;
}

} // namespace

TModelRef TModel::Get(const TString& name, bool loadNow) {
    std::size_t lt = 0, gt = 0;
    if (!SplitItemName(name, lt, gt)) return {};
    const TString fileName(name.c_str(), static_cast<std::int32_t>(lt));
    const TString itemName(name.c_str() + lt + 1, static_cast<std::int32_t>(gt - lt - 1));

    const TContainerFileRef container = TContainerFile::Get(fileName, loadNow);
    if (!container) return {};
    // A loaded container answers with the model itself, so a proxy is made only while there is
    // something left to wait for.
    if (container->GetLoadState() == kAssetLoaded) return container->FindModel(itemName);
    // Not cached: every call makes a proxy of its own.
    if (!loadNow) return std::make_shared<TProxyModel>(container, name);
    return {};
}

TClassId TProxyModel::GetClassId() {
    return MakeClassId(&TProxyModel::GetClassId);
}

TProxyModel::TProxyModel(const TContainerFileRef& container, const TString& name)
    : TProxy<TModel>(name, container) {}

bool TProxyModel::Process() {
    LogLine("TProxyModel::Process : TProxyModels should never try to load.");
    return false;
}

TModelRef TProxyModel::Resolve() {
    // The two settled states return at once; any other state goes on to try the container.
    switch (GetLoadState()) {
    case kAssetFailed:
        return {};
    case kAssetLoaded:
        return mModel;
    default:
        break;
    }
    // The container's state is read again after Load, since that state and not the call tells
    // whether its models can be searched.
    if (mContainer && mContainer->GetLoadState() == kAssetNotLoaded) mContainer->Load();
    if (mContainer && mContainer->GetLoadState() == kAssetLoaded) {
        mModel = mContainer->FindModel(ItemNameOf(mName));
        // A missing item is recorded as a failure too, so later calls do not search again.
        SetLoadState(mModel ? kAssetLoaded : kAssetFailed);
        return mModel;
    }
    SetLoadState(kAssetFailed);
    return {};
}

TModelRef TProxyModel::GetProxied() {
    // Held while resolving, in case the caller's hold is the last.
    const auto self = std::static_pointer_cast<TProxyModel>(weak_from_this().lock());
    return self ? self->Resolve() : Resolve();
}

const TMat4& TProxyModel::GetTransform() {
    static const TMat4 identity;
    const TModelRef model = Resolve();
    return model ? model->GetTransform() : identity;
}

void TProxyModel::Draw(const TMeshDataList& parts, const TAnimationInstanceList& instances,
                       const TMat4& world) {
    if (const TModelRef model = Resolve()) model->Draw(parts, instances, world);
}

const TModel::TMeshDataList& TProxyModel::GetMeshDataList() {
    // The local hold ends on return, but mModel still keeps the model alive for the reference
    // handed out.
    const TModelRef model = Resolve();
    return model ? model->GetMeshDataList() : EmptyMeshDataList();
}

const TModel::TModelMeshData* TProxyModel::FindMeshData(const TString& meshName) {
    const TModelRef model = Resolve();
    return model ? model->FindMeshData(meshName) : nullptr;
}

void TProxyModel::SaveToMessage(ZbProtoBuf::Model& message) {
    if (const TModelRef model = Resolve()) model->SaveToMessage(message);
}

} // namespace ZB50
