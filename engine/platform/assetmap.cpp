/*
 * Keeps a set of loaded or loading assets by name, with both slash forms sharing one key. AddAsset
 * stores a given asset or asks the asset manager for it, Get only looks, and GetSound can load a
 * missing name before it checks the kind. The sound kind has to register its id first, or GetSound
 * returns nothing.
 */
#include "engine/platform/assetmap.h"

#include "engine/platform/assetmanager.h"
#include "engine/platform/log.h"

#include <algorithm>
#include <atomic>
#include <string>

namespace ZB50 {

namespace {
std::atomic<TClassId> gSoundTypeId{nullptr};
} // namespace

void SetSoundAssetTypeId(TClassId id) {
    gSoundTypeId.store(id);
}

TClassId GetSoundAssetTypeId() {
    return gSoundTypeId.load();
}

TString TAssetMap::KeyOf(const TString& name) {
    std::string key(name.c_str());
    std::replace(key.begin(), key.end(), '/', '\\');
    return TString(key.c_str(), static_cast<int32_t>(key.size()));
}

void TAssetMap::AddAsset(const TString& name, const TAssetPtr& asset, bool quiet) {
    TString key = KeyOf(name);
    if (asset) {
        mAssets[key] = asset;
        return;
    }
    // The file system's names use "/": load by the name as written, so
    // assets in subfolders are found; only the key takes the "\" form.
    TAssetManager* manager = GetAssetManager();
    // The load isn't waited for, so the stored asset may still be loading; on failure an earlier
    // entry under the key stays.
    TAssetPtr loaded = manager ? manager->LoadAsset(name, false, false) : TAssetPtr();
    if (loaded)
        mAssets[key] = loaded;
    else if (!quiet)
        LogLine(TString::Format("TAssetMap::AddAsset: Error loading %s", key.c_str()));
}

void TAssetMap::AddAssets(const char* const* names) {
    if (names == nullptr) return;
    for (; *names != nullptr; ++names)
        AddAsset(TString(*names), TAssetPtr(), false);
}

TAssetPtr TAssetMap::Get(const TString& name) const {
    auto it = mAssets.find(KeyOf(name));
    return it == mAssets.end() ? TAssetPtr() : it->second;
}

TAssetPtr TAssetMap::GetSound(const TString& name) {
    TString key = KeyOf(name);
    auto it = mAssets.find(key);
    // A failed load stores nothing, so the next call tries again.
    if (it == mAssets.end() && mLoadOnDemand) {
        AddAsset(name, TAssetPtr(), false);
        it = mAssets.find(key);
    }
    if (it == mAssets.end()) {
        LogLine(TString::Format("Sound asset not found: %s", key.c_str()));
        return TAssetPtr();
    }
    TClassId sound = GetSoundAssetTypeId();
    // An asset of another kind gives an empty result without a log line.
    return sound ? AssetCast(it->second, sound) : TAssetPtr();
}

} // namespace ZB50
