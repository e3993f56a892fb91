#pragma once

// Base of every loadable resource (textures, animated textures, sounds,
// compiled scripts, 3D container files and their items). Assets are shared;
// the asset manager's cache keeps only weak references, so an asset lives
// while somebody holds it.

#include "engine/platform/classid.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace ZB50 {

// Load states.
constexpr int32_t kAssetNotLoaded = 0;
constexpr int32_t kAssetLoaded = 1;
constexpr int32_t kAssetFailed = 2;

class TAsset : public std::enable_shared_from_this<TAsset> {
public:
    TAsset() = default;
    virtual ~TAsset() = default;
    TAsset(const TAsset&) = delete;
    TAsset& operator=(const TAsset&) = delete;

    static TClassId TypeId();

    virtual const char* GetClassName() const { return "TAsset"; }
    // Derived kinds answer their own id first, then ask their base.
    virtual bool IsKindOf(TClassId id) const { return id == TypeId(); }
    virtual bool IsAsset(TClassId id) const { return IsKindOf(id); }
    // The device hooks: called when the graphics device goes and after it is
    // reset. Lost runs under the asset cache's lock, so it must not wait for
    // a thread that needs the cache.
    virtual void OnDeviceLost() {}
    virtual void OnDeviceRestore() {}
    // The load step, run on the loader thread; true on success.
    virtual bool Process() { return false; }

    // Marks the asset not loaded and hands it to the loader; with now set
    // the calling thread waits until the loader has processed it.
    void RequestLoad(bool now);
    void Load() { RequestLoad(true); }

    int32_t GetLoadState() const { return mLoadState.load(); }
    // The loader (and nobody else) moves the state on.
    void SetLoadState(int32_t state) { mLoadState.store(state); }

private:
    // Written by the loader thread, read anywhere.
    std::atomic<int32_t> mLoadState{kAssetNotLoaded};
};

using TAssetPtr = std::shared_ptr<TAsset>;

// The asset when it is of the kind id, else empty.
TAssetPtr AssetCast(const TAssetPtr& asset, TClassId id);

} // namespace ZB50
