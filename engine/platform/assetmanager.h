#pragma once

// The asset manager: a cache from asset names to weak references, so one
// name gives one live object while anybody holds it and the cache holds
// nothing alive; the file lookup behind a name; the asset kinds' creators by
// extension; the loader it owns; and the relay of device loss and restore to
// every live asset.

#include "engine/platform/asset.h"
#include "engine/platform/mutex.h"
#include "engine/platform/tstring.h"

#include <functional>
#include <map>
#include <memory>

namespace ZB50 {

class TLoader;

class TAssetManagerBase {
public:
    virtual ~TAssetManagerBase() = default;
    virtual void RestoreAll() = 0;
    virtual void PurgeExpired() = 0;
    virtual void QueueLoad(const TAssetPtr& asset, bool now) = 0;
    virtual void Release(const TAssetPtr& asset) = 0;
};

// Makes the asset of one kind for a file name with its options appended
// (TTexture::Get and the like); the kind registers (TAssetManager::Add) and
// queues it itself. Empty when the kind cannot make it.
using TAssetCreator = std::function<TAssetPtr(const TString& name, bool loadNow)>;
// The item of a container asset named by an item part ("<" and the rest).
using TAssetItemFinder = std::function<TAssetPtr(const TAssetPtr& container, const TString& itemPart)>;

class TAssetManager : public TAssetManagerBase {
public:
    // The first manager made becomes the process-wide one.
    TAssetManager();
    // Device-lost hooks of the live assets, then the loader goes.
    ~TAssetManager() override;
    TAssetManager(const TAssetManager&) = delete;
    TAssetManager& operator=(const TAssetManager&) = delete;

    // Restores every live asset once, outside the cache lock.
    void RestoreAll() override;
    // Device-lost hook of every live asset once, under the cache lock; dead
    // entries are dropped.
    void PurgeExpired() override;
    void QueueLoad(const TAssetPtr& asset, bool now) override;
    // Hands the reference to the loader's release list, so the last release
    // of a processed asset happens on the main thread.
    void Release(const TAssetPtr& asset) override;

    // The cached asset; empty when absent or dead.
    TAssetPtr Find(const TString& name);
    // Enters (or replaces) the name. With aliases, also under the name
    // without options and, unless that ends with "]", without extension.
    void Add(const TString& name, const TAssetPtr& asset, bool aliases);
    void Remove(const TString& name);

    // The asset for a name: the cached one, else the file behind the name
    // (standard extensions tried) made by its kind. Empty, with a log line
    // unless quiet, when no file is found; empty and silent for a file of no
    // known kind.
    TAssetPtr LoadAsset(const TString& name, bool loadNow, bool quiet);

    // Creates the loader on first use, then empties its release list.
    void ClearLoaded();
    TLoader* GetLoader() const { return mLoader.get(); }

    // Kinds register their creator under their lower-case extension
    // ("png", "ogg"...); a null creator removes it.
    void SetCreator(const TString& extension, TAssetCreator creator);
    // The container kind registers how to take an item out of a container.
    void SetItemFinder(TAssetItemFinder finder);

    // The cache lock: process-wide and kept for the whole run.
    static TMutex& GetCacheMutex();

private:
    TLoader& EnsureLoader();
    TAssetPtr TakeItem(const TAssetPtr& container, const TString& itemPart);

    std::map<TString, std::weak_ptr<TAsset>> mCache;
    std::unique_ptr<TLoader> mLoader;
    // Filled before the loading starts; read without a lock after that.
    std::map<TString, TAssetCreator> mCreators;
    TAssetItemFinder mItemFinder;
};

// The process-wide asset manager; null before one is made.
TAssetManager* GetAssetManager();

} // namespace ZB50
