#include "engine/platform/asset.h"

#include "engine/platform/assetmanager.h"
#include "engine/platform/log.h"

namespace ZB50 {

TClassId TAsset::TypeId() {
    return MakeClassId(&TAsset::TypeId);
}

void TAsset::RequestLoad(bool now) {
    SetLoadState(kAssetNotLoaded);
    TAssetManager* manager = GetAssetManager();
    if (manager == nullptr) {
        LogLine("ERROR: TAsset::RequestLoad: no asset manager");
        return;
    }
    // Only a shared asset can be queued; one made on the stack has no owner.
    TAssetPtr self = weak_from_this().lock();
    if (!self) {
        LogLine("ERROR: TAsset::RequestLoad: the asset is not shared");
        return;
    }
    manager->QueueLoad(self, now);
}

TAssetPtr AssetCast(const TAssetPtr& asset, TClassId id) {
    return asset && asset->IsKindOf(id) ? asset : TAssetPtr();
}

} // namespace ZB50
