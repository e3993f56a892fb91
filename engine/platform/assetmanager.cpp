/*
 * Turns asset names into shared objects: LoadAsset looks in the cache, then finds the file, picks
 * a creator by its extension and enters the result under the requested name. The cache holds weak
 * references guarded by one process-wide mutex, so it never keeps an asset alive. Loading itself
 * is passed to the loader, which ClearLoaded has to create on the main thread before other threads
 * use the manager. Device loss and restore walk the same cache and reach an asset once however
 * many names it has.
 */
#include "engine/platform/assetmanager.h"

#include "engine/platform/assetnames.h"
#include "engine/platform/loader.h"
#include "engine/platform/log.h"

#include <atomic>
#include <cstring>
#include <set>
#include <vector>

namespace ZB50 {

namespace {

std::atomic<TAssetManager*> gAssetManager{nullptr};

// The byte offset of the first (or last) occurrence of c, or -1.
int32_t FindByte(const TString& text, char c, bool last) {
    const char* s = text.c_str();
    const char* p = last ? std::strrchr(s, c) : std::strchr(s, c);
    return p ? static_cast<int32_t>(p - s) : -1;
}

TString Left(const TString& text, int32_t bytes) {
    return TString(text.c_str(), bytes);
}

TString From(const TString& text, int32_t byte) {
    return TString(text.c_str() + byte);
}

} // namespace

TAssetManager* GetAssetManager() {
    return gAssetManager.load();
}

TMutex& TAssetManager::GetCacheMutex() {
    static TMutex mutex;
    return mutex;
}

TAssetManager::TAssetManager() {
    // Builds the mutex before the manager is complete, so for a manager with static lifetime the
    // mutex is destroyed later and the destructor can still lock it.
    GetCacheMutex();
    TAssetManager* none = nullptr;
    gAssetManager.compare_exchange_strong(none, this);
}

TAssetManager::~TAssetManager() {
    // The loader stops first: an asset it is still making would otherwise lose
    // its device objects in the middle of its upload.
    mLoader.reset();
    PurgeExpired();
    TAssetManager* self = this;
    // Clears the global only if it points here, so destroying a second manager leaves the first in
    // place.
    gAssetManager.compare_exchange_strong(self, nullptr);
}

void TAssetManager::SetCreator(const TString& extension, TAssetCreator creator) {
    if (creator)
        mCreators[extension] = std::move(creator);
    else
        mCreators.erase(extension);
}

void TAssetManager::SetItemFinder(TAssetItemFinder finder) {
    mItemFinder = std::move(finder);
}

TLoader& TAssetManager::EnsureLoader() {
    // Only the main thread makes it (through ClearLoaded at start-up).
    if (!mLoader) mLoader = std::make_unique<TLoader>();
    return *mLoader;
}

void TAssetManager::ClearLoaded() {
    EnsureLoader().ClearCompleted();
}

void TAssetManager::QueueLoad(const TAssetPtr& asset, bool now) {
    EnsureLoader().Queue(asset, now);
}

void TAssetManager::Release(const TAssetPtr& asset) {
    if (asset && mLoader) mLoader->QueueRelease(asset);
}

TAssetPtr TAssetManager::Find(const TString& name) {
    TMutexLock lock(GetCacheMutex());
    auto it = mCache.find(name);
    // Locking the weak reference gives the caller ownership, so the asset can't die between the
    // lookup and its use.
    return it == mCache.end() ? TAssetPtr() : it->second.lock();
}

// With aliases "ui/a.png?x" is also entered as "ui/a.png" and "ui/a", and each takes the place of
// whatever asset held that name.
void TAssetManager::Add(const TString& name, const TAssetPtr& asset, bool aliases) {
    TMutexLock lock(GetCacheMutex());
    mCache[name] = asset;
    if (!aliases) return;
    TString cut = name;
    int32_t mark = FindByte(name, '?', false);
    if (mark >= 0) {
        cut = Left(name, mark);
        mCache[cut] = asset;
    }
    // Bracketed names carry no extension to drop.
    int32_t length = cut.ByteLength();
    if (length > 0 && cut.c_str()[length - 1] == ']') return;
    int32_t dot = FindByte(cut, '.', true);
    mCache[dot >= 0 ? Left(cut, dot) : cut] = asset;
}

void TAssetManager::Remove(const TString& name) {
    TMutexLock lock(GetCacheMutex());
    mCache.erase(name);
}

TAssetPtr TAssetManager::TakeItem(const TAssetPtr& container, const TString& itemPart) {
    if (!container || !mItemFinder) return TAssetPtr();
    return mItemFinder(container, itemPart);
}

TAssetPtr TAssetManager::LoadAsset(const TString& name, bool loadNow, bool quiet) {
    TString itemPart;
    {
        TString withoutOptions = StripAssetOptions(name);
        int32_t lt = FindByte(withoutOptions, '<', false);
        // For "car.y3d<wheel>" this is "<wheel>"; the cache entry made below for the full name is
        // the container, so a hit has to take the item out again.
        if (lt >= 0) itemPart = From(withoutOptions, lt);
    }

    if (TAssetPtr hit = Find(name)) {
        // A failed asset doesn't count as not loaded, so it is returned as it is and not tried
        // again.
        if (loadNow && hit->GetLoadState() == kAssetNotLoaded) hit->Load();
        return itemPart.IsEmpty() ? hit : TakeItem(hit, itemPart);
    }

    TString fileName = name;
    TString options;
    int32_t mark = FindByte(fileName, '?', false);
    if (mark >= 0) {
        options = From(fileName, mark);
        fileName = Left(fileName, mark);
    }
    int32_t lt = FindByte(fileName, '<', false);
    if (lt >= 0) fileName = Left(fileName, lt);

    fileName = FindAssetFile(fileName);
    if (fileName.IsEmpty()) {
        if (!quiet)
            LogLine(TString::Format("TAssetManager::LoadAsset: Failed to find assetName %s with any standard "
                                    "extension (jpg/jp2/png/anm/xml/ogg/mod/y3d/dae)",
                                    name.c_str()));
        return TAssetPtr();
    }

    int32_t dot = FindByte(fileName, '.', true);
    TString extension = dot >= 0 ? From(fileName, dot + 1) : TString();
    // Exact text: a file found under an upper-case extension makes no asset.
    auto creator = mCreators.find(extension);
    if (creator == mCreators.end()) return TAssetPtr();
    TAssetPtr asset = creator->second(fileName + options, loadNow);
    if (!asset) return TAssetPtr();

    if (loadNow && asset->GetLoadState() == kAssetNotLoaded) asset->Load();
    // The requested name may lack the extension that the lookup supplied, so it is entered here
    // for the next call to hit.
    Add(name, asset, true);
    return itemPart.IsEmpty() ? asset : TakeItem(asset, itemPart);
}

void TAssetManager::RestoreAll() {
    // Weak copies let the hooks run without the cache lock, so a hook may use the cache itself; an
    // asset that dies meanwhile is skipped.
    std::vector<std::weak_ptr<TAsset>> copy;
    {
        TMutexLock lock(GetCacheMutex());
        copy.reserve(mCache.size());
        for (const auto& entry : mCache)
            copy.push_back(entry.second);
    }
    // Once per object, however many names it has.
    std::set<const TAsset*> done;
    for (const auto& weak : copy) {
        if (TAssetPtr asset = weak.lock())
            if (done.insert(asset.get()).second) asset->OnDeviceRestore();
    }
}

void TAssetManager::PurgeExpired() {
    // Assets that die while we hold them die after the lock is let go.
    std::vector<TAssetPtr> live;
    // Declared after live, so it is destroyed first and the references in live are dropped with
    // the mutex free. Holding them also keeps a freed address from being reused and mistaken for
    // one in done.
    TMutexLock lock(GetCacheMutex());
    std::set<const TAsset*> done;
    for (auto it = mCache.begin(); it != mCache.end();) {
        TAssetPtr asset = it->second.lock();
        if (!asset) {
            it = mCache.erase(it);
            continue;
        }
        if (done.insert(asset.get()).second) asset->OnDeviceLost();
        live.push_back(std::move(asset));
        ++it;
    }
}

} // namespace ZB50
