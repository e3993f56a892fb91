#pragma once

// A sound asset: a sound file with its group and decoding choice taken from
// the options of its name ("music?group=1,inmemory"), and, once loaded, the
// data source that every instance playing it reads. Always held by a shared
// pointer; the asset manager's cache holds it weakly under its whole name,
// and the loader thread runs its load step. Play makes the playing instances.

#include "engine/platform/asset.h"
#include "engine/platform/classid.h"
#include "engine/platform/tstring.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace ZB50 {

class TAssetManager;
class TSoundDataSource;
class TSoundInstance;

class TSound : public TAsset {
public:
    TSound(int32_t group, const TString& fileName, bool inMemory);
    ~TSound() override;

    const char* GetClassName() const override { return "TSound"; }
    bool IsKindOf(TClassId id) const override;
    bool IsAsset(TClassId id) const override { return IsKindOf(id); }
    // The load step: makes the data source. False (state failed, logged)
    // when the file gives none.
    bool Process() override;

    static TClassId GetClassId();

    // The sound of a name with its options, from the asset manager's cache or
    // made and cached; null for an empty name or one whose file cannot be
    // found. With loadNow it is loaded at once; otherwise its load is queued
    // for the loader thread.
    static std::shared_ptr<TSound> Get(const TString& name, bool loadNow);

    // Seconds; 0 for a sound that failed to load. Loads a sound not loaded yet.
    float GetLength();
    TString GetFileName() const { return mFileName; }
    int32_t GetGroup() const { return mGroup; }
    bool IsInMemory() const { return mInMemory; }
    // Empty unless loaded.
    std::shared_ptr<TSoundDataSource> GetSource() const;

    // A new playing instance registered with the sound manager; null for a
    // sound that failed to load. A sound not loaded yet is loaded at once.
    std::shared_ptr<TSoundInstance> Play(bool loop, float fadeIn);

private:
    // TAsset::Load; without an asset manager (no loader thread either) the
    // load step runs on the calling thread.
    void LoadAtOnce();

    int32_t mGroup;
    TString mFileName;
    bool mInMemory;
    // Written by the load step (loader thread), read by the players.
    mutable std::mutex mSourceMutex;
    std::shared_ptr<TSoundDataSource> mSource;
};

// Makes the asset manager build sounds for "ogg" and "spx" names (through
// TSound::Get) and tells the asset map which assets are sounds. Called once
// at start-up, after the manager is made.
void RegisterSoundAssets(TAssetManager& manager);

} // namespace ZB50
