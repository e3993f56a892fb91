#include "engine/sound/sound.h"

#include "engine/platform/log.h"
#include "engine/sound/sounddatasource.h"
#include "engine/sound/soundinstance.h"
#include "engine/sound/soundmanager.h"

#include <map>

namespace ZB50 {

namespace {

constexpr const char* kGroupOption = "group=";
constexpr int32_t kGroupOptionLength = 6;
constexpr const char* kInMemoryOption = "inmemory";

// Sounds by full name, options included, held weakly: a sound lives while a
// user holds it.
std::mutex gCacheMutex;
std::map<TString, std::weak_ptr<TSound>> gCache;

std::shared_ptr<TSound> CacheFind(const TString& name) {
    std::lock_guard lock(gCacheMutex);
    auto it = gCache.find(name);
    if (it == gCache.end()) return nullptr;
    std::shared_ptr<TSound> sound = it->second.lock();
    if (!sound) gCache.erase(it);
    return sound;
}

void CacheAdd(const TString& name, const std::shared_ptr<TSound>& sound) {
    std::lock_guard lock(gCacheMutex);
    gCache[name] = sound;
}

} // namespace

TSound::TSound(int32_t group, const TString& fileName, bool inMemory)
    : mGroup(group), mFileName(fileName), mInMemory(inMemory) {}

TSound::~TSound() = default;

TClassId TSound::GetClassId() {
    return reinterpret_cast<TClassId>(&TSound::GetClassId);
}

bool TSound::IsKindOf(TClassId id) const {
    return id == GetClassId();
}

std::shared_ptr<TSound> TSound::Get(const TString& name, bool loadNow) {
    if (name.IsEmpty()) return nullptr;
    int32_t group = 0;
    bool inMemory = false;
    TString base = name;
    const int32_t query = name.FindChar('?');
    if (query >= 0) {
        const int32_t at = name.Find(kGroupOption, 0, query);
        if (at >= 0) group = name.ToInt(at + kGroupOptionLength);
        inMemory = name.Find(kInMemoryOption, 0, query) >= 0;
        base = name.Mid(0, query);
    }
    if (std::shared_ptr<TSound> cached = CacheFind(name)) return cached;

    const TString fileName = TSoundDataSourceBuilder::ResolveFileName(base);
    if (fileName.IsEmpty()) return nullptr;
    auto sound = std::make_shared<TSound>(group, fileName, inMemory);
    CacheAdd(name, sound);
    if (loadNow && sound->GetState() == kAssetNotLoaded) sound->Load();
    return sound;
}

void TSound::Load() {
    std::lock_guard lock(mLoadMutex);
    if (mState.load() != kAssetNotLoaded) return;
    Process();
}

bool TSound::Process() {
    std::shared_ptr<TSoundDataSource> source = TSoundDataSourceBuilder::CreateForFile(mFileName, !mInMemory);
    if (!source) {
        LogLine(TString::Format("TSound Loader: No valid sound file found: %s", mFileName.c_str()));
        mState.store(kAssetFailed);
        return false;
    }
    mSource = std::move(source);
    mState.store(kAssetLoaded);
    return true;
}

std::shared_ptr<TSoundDataSource> TSound::GetSource() const {
    return mState.load() == kAssetLoaded ? mSource : nullptr;
}

float TSound::GetLength() {
    if (mState.load() == kAssetNotLoaded) Load();
    std::shared_ptr<TSoundDataSource> source = GetSource();
    return source ? static_cast<float>(source->GetDuration()) : 0.0f;
}

std::shared_ptr<TSoundInstance> TSound::Play(bool loop, float fadeIn) {
    if (mState.load() == kAssetNotLoaded) Load();
    if (mState.load() != kAssetLoaded) return nullptr;
    auto instance = std::make_shared<TSoundInstance>(shared_from_this(), loop);
    instance->LinkData();
    TSoundManager* manager = TSoundManager::GetInstance();
    instance->SetVolume(manager ? manager->GetEffectiveVolume(mGroup) : 1.0f);
    instance->Play(fadeIn);
    if (manager) manager->AddInstance(instance);
    return instance;
}

} // namespace ZB50
