#pragma once

// A small named set of assets a window keeps loaded for its own use (the
// text edit's typing sounds, for one). It holds strong references, so the
// assets live as long as the map. Main thread only; no lock.

#include "engine/platform/asset.h"
#include "engine/platform/tstring.h"

#include <map>

namespace ZB50 {

// The sound kind's type id; the sound code registers it. Until then no asset
// counts as a sound.
void SetSoundAssetTypeId(TClassId id);
TClassId GetSoundAssetTypeId();

class TAssetMap {
public:
    TAssetMap() = default;
    virtual ~TAssetMap() = default;
    TAssetMap(const TAssetMap&) = delete;
    TAssetMap& operator=(const TAssetMap&) = delete;

    // Enters the asset under the name with every "/" made "\". Without an
    // asset the name is loaded through the asset manager (not at once);
    // a failure is logged unless quiet.
    void AddAsset(const TString& name, const TAssetPtr& asset = TAssetPtr(), bool quiet = false);
    // Each name of a list ended by a null pointer, loaded and not quiet.
    void AddAssets(const char* const* names);
    // The sound under the name (either slash); loaded on demand when the
    // flag is set; empty and logged when there is none.
    TAssetPtr GetSound(const TString& name);

    void SetLoadOnDemand(bool on) { mLoadOnDemand = on; }
    bool GetLoadOnDemand() const { return mLoadOnDemand; }
    // The entry under the name (either slash), whatever its kind.
    TAssetPtr Get(const TString& name) const;
    size_t GetCount() const { return mAssets.size(); }

    // The key form: every "/" replaced by "\".
    static TString KeyOf(const TString& name);

private:
    std::map<TString, TAssetPtr> mAssets;
    bool mLoadOnDemand = false;
};

} // namespace ZB50
