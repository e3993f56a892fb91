/*
 * Turns a sound name with options into a shared asset, loads its data source and starts playing
 * instances on it. Get takes the options apart, asks the asset manager for a sound already held
 * under that name, and otherwise makes one and enters it. Process, the load step, stores the
 * source, and GetSource gives it out once the load state says loaded. Play and GetLength load a
 * sound that has not been loaded yet, so they can block on file work.
 */
#include "engine/sound/sound.h"

#include "engine/platform/assetmanager.h"
#include "engine/platform/assetmap.h"
#include "engine/platform/log.h"
#include "engine/sound/sounddatasource.h"
#include "engine/sound/soundinstance.h"
#include "engine/sound/soundmanager.h"

namespace ZB50 {

namespace {

constexpr const char* kGroupOption = "group=";
// Must stay the length of kGroupOption: Get steps over that many characters to reach the number.
constexpr int32_t kGroupOptionLength = 6;
constexpr const char* kInMemoryOption = "inmemory";
constexpr const char* kSoundExtensions[] = {"ogg", "spx"};

} // namespace

TSound::TSound(int32_t group, const TString& fileName, bool inMemory)
    : mGroup(group), mFileName(fileName), mInMemory(inMemory) {}

TSound::~TSound() = default;

TClassId TSound::GetClassId() {
    return MakeClassId(&TSound::GetClassId);
}

bool TSound::IsKindOf(TClassId id) const {
    return id == GetClassId() || TAsset::IsKindOf(id);
}

std::shared_ptr<TSound> TSound::Get(const TString& name, bool loadNow) {
    if (name.IsEmpty()) return nullptr;
    int32_t group = 0;
    bool inMemory = false;
    TString base = name;
    const int32_t query = name.FindChar('?');
    // For "music?group=1,inmemory" the query is at 5 and "group=" at 6, so the number is read from
    // 12 and gives group 1; the base is "music". Without options the group is 0 and the sound
    // streams.
    if (query >= 0) {
        const int32_t at = name.Find(kGroupOption, 0, query);
        if (at >= 0) group = name.ToInt(at + kGroupOptionLength);
        inMemory = name.Find(kInMemoryOption, 0, query) >= 0;
        base = name.Mid(0, query);
    }
    TAssetManager* manager = GetAssetManager();
    if (manager) {
        // The key is the full name, so one file asked for with different options gives separate
        // sounds.
        if (TAssetPtr cached = AssetCast(manager->Find(name), GetClassId()))
            return std::static_pointer_cast<TSound>(cached);
    }

    const TString fileName = TSoundDataSourceBuilder::ResolveFileName(base);
    if (fileName.IsEmpty()) return nullptr;
    auto sound = std::make_shared<TSound>(group, fileName, inMemory);
    if (manager) manager->Add(name, sound, false);
    // With neither loadNow nor a manager the sound stays unloaded until Play or GetLength needs
    // it.
    if (loadNow) {
        if (sound->GetLoadState() == kAssetNotLoaded) sound->LoadAtOnce();
    } else if (manager) {
        sound->RequestLoad(false);
    }
    return sound;
}

void TSound::LoadAtOnce() {
    if (GetAssetManager()) {
        Load();
        return;
    }
    // Nothing else can be loading it: only the loader thread runs the load
    // step of a managed asset.
    if (GetLoadState() == kAssetNotLoaded) SetLoadState(Process() ? kAssetLoaded : kAssetFailed);
}

// The state is the loader's to write, once, from the answer: a caller waiting
// for the load must not see a passing "loaded" when the loader puts the sound
// back for later.
bool TSound::Process() {
    std::shared_ptr<TSoundDataSource> source = TSoundDataSourceBuilder::CreateForFile(mFileName, !mInMemory);
    if (!source) {
        LogLine(TString::Format("TSound Loader: No valid sound file found: %s", mFileName.c_str()));
        return false;
    }
    {
        // The file is opened before the lock is taken, so the mutex covers just the pointer's
        // change.
        std::lock_guard lock(mSourceMutex);
        mSource = std::move(source);
    }
    return true;
}

std::shared_ptr<TSoundDataSource> TSound::GetSource() const {
    // Process stores the source before the state is written; until then callers get null.
    if (GetLoadState() != kAssetLoaded) return nullptr;
    std::lock_guard lock(mSourceMutex);
    return mSource;
}

float TSound::GetLength() {
    if (GetLoadState() == kAssetNotLoaded && !GetSource()) LoadAtOnce();
    std::shared_ptr<TSoundDataSource> source = GetSource();
    return source ? static_cast<float>(source->GetDuration()) : 0.0f;
}

std::shared_ptr<TSoundInstance> TSound::Play(bool loop, float fadeIn) {
    if (GetLoadState() == kAssetNotLoaded) LoadAtOnce();
    // A sound the loader could not reach yet (device gone) plays silently.
    if (GetLoadState() == kAssetFailed) return nullptr;
    // shared_from_this throws std::bad_weak_ptr unless a shared pointer already owns the sound, as
    // it does when Get made it.
    auto instance =
        std::make_shared<TSoundInstance>(std::static_pointer_cast<TSound>(shared_from_this()), loop);
    instance->LinkData();
    TSoundManager* manager = TSoundManager::GetInstance();
    // Set before Play, so the instance starts at its group's volume; without a manager that is
    // full volume.
    instance->SetVolume(manager ? manager->GetEffectiveVolume(mGroup) : 1.0f);
    instance->Play(fadeIn);
    if (manager) manager->AddInstance(instance);
    return instance;
}

void RegisterSoundAssets(TAssetManager& manager) {
    for (const char* extension : kSoundExtensions)
        manager.SetCreator(extension, [](const TString& name, bool loadNow) -> TAssetPtr {
            return TSound::Get(name, loadNow);
        });
    SetSoundAssetTypeId(TSound::GetClassId());
}

} // namespace ZB50
