#pragma once

// A sound asset: a sound file with its group and decoding choice taken from
// the options of its name ("music?group=1,inmemory"), and, once loaded, the
// data source that every instance playing it reads. Always held by a shared
// pointer; Play makes the playing instances.
//
// Until the engine's asset base arrives this class carries its own load
// state, its load step and a cache of weak references by full name.

#include "engine/platform/asset.h"
#include "engine/platform/classid.h"
#include "engine/platform/tstring.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace ZB50 {

class TSoundDataSource;
class TSoundInstance;

class TSound : public std::enable_shared_from_this<TSound> {
public:
    TSound(int32_t group, const TString& fileName, bool inMemory);

    virtual const char* GetClassName() const { return "TSound"; }
    virtual bool IsKindOf(TClassId id) const;
    virtual bool IsAsset(TClassId id) const { return IsKindOf(id); }
    virtual ~TSound();
    virtual void OnDeviceLost() {}
    virtual void OnDeviceRestore() {}
    // The load step: makes the data source. False (state failed, logged)
    // when the file gives none.
    virtual bool Process();

    static TClassId GetClassId();

    // The sound of a name with its options, from the cache or made and
    // cached; null for an empty name or one whose file cannot be found.
    // With loadNow it is loaded at once; otherwise it loads when first used.
    static std::shared_ptr<TSound> Get(const TString& name, bool loadNow);

    // Runs the load step on the calling thread unless it has run.
    void Load();
    int32_t GetState() const { return mState.load(); }

    // Seconds; 0 for a sound that failed to load.
    float GetLength();
    TString GetFileName() const { return mFileName; }
    int32_t GetGroup() const { return mGroup; }
    bool IsInMemory() const { return mInMemory; }
    std::shared_ptr<TSoundDataSource> GetSource() const;

    // A new playing instance registered with the sound manager; null for a
    // sound that failed to load.
    std::shared_ptr<TSoundInstance> Play(bool loop, float fadeIn);

private:
    int32_t mGroup;
    TString mFileName;
    bool mInMemory;
    std::shared_ptr<TSoundDataSource> mSource;
    std::atomic<int32_t> mState{kAssetNotLoaded};
    std::mutex mLoadMutex;
};

} // namespace ZB50
