/*
 * Keeps the set of playing instances, the master and group volumes, the pause state and the queue
 * of completion callbacks, and publishes itself through gManager. ServiceInstances removes ended
 * instances and gives the others their volume and a refill. Sources that end during a refill come
 * back through QueueCallback, and DispatchCallbacks later runs their handlers without holding the
 * lock. mMutex guards this state and is taken before an instance's own mutex. Methods lock it
 * again while already holding it, so it has to be recursive.
 */
#include "engine/sound/soundmanager.h"
#include "engine/sound/soundmanagerdata.h"

#include "engine/sound/soundcallback.h"
#include "engine/sound/soundinstance.h"
#include "engine/sound/soundinstancedata.h"
#include "engine/sound/soundthread.h"

#include <atomic>

namespace ZB50 {

namespace {

constexpr int kNormalPriority = 0;

std::atomic<TSoundManager*> gManager{nullptr};

} // namespace

TSoundManager::TSoundManager() {
    Init(TSoundManagerOptions());
}

TSoundManager::TSoundManager(const TSoundManagerOptions& options) {
    Init(options);
}

void TSoundManager::Init(const TSoundManagerOptions& options) {
    // A manager made later takes over the global pointer from an earlier one.
    gManager.store(this);
    mMutex = std::make_unique<TMutex>();
    port::AudioMixerOptions device;
    switch (options.output) {
    case TSoundOutput::kDevice: device.output = port::AudioOutput::kSdl; break;
    case TSoundOutput::kSilent: device.output = port::AudioOutput::kSilent; break;
    case TSoundOutput::kManual: device.output = port::AudioOutput::kManual; break;
    case TSoundOutput::kNone: device.output = port::AudioOutput::kNone; break;
    }
    mData = std::make_unique<TSoundManagerData>(device);
    // The thread comes last, when the mutex and the data already exist.
    if (options.startThread) {
        mThread = std::make_unique<TSoundThread>();
        mThread->Start(kNormalPriority);
    }
}

TSoundManager::~TSoundManager() {
    // No pass of the thread overlaps what follows.
    mThread.reset();
    StopGroup(kAllSoundGroups);
    std::deque<TSoundCallbackRecord> callbacks;
    std::set<std::shared_ptr<TSoundInstance>> instances;
    {
        TMutexLock lock(*mMutex);
        // Swapped out so that the references are dropped without the lock held; dropping the last
        // one destroys an instance, which takes its data's mutex.
        callbacks.swap(mCallbacks);
        instances.swap(mInstances);
    }
    // Released without being called.
    callbacks.clear();
    instances.clear();
    mData.reset();
    TSoundManager* self = this;
    // Clears the pointer only while it still names this manager, so destroying an older one does
    // not hide a newer one.
    gManager.compare_exchange_strong(self, nullptr);
    // The mutex goes after the steps that lock it, StopGroup and the swap among them.
    mMutex.reset();
}

TSoundManager* TSoundManager::GetInstance() {
    return gManager.load();
}

void TSoundManager::AddInstance(const std::shared_ptr<TSoundInstance>& instance) {
    TMutexLock lock(*mMutex);
    mInstances.insert(instance);
}

void TSoundManager::StopGroup(int32_t group) {
    TMutexLock lock(*mMutex);
    for (auto it = mInstances.begin(); it != mInstances.end();) {
        const std::shared_ptr<TSoundInstance>& instance = *it;
        if (instance && (group == kAllSoundGroups || instance->GetGroup() == group)) {
            instance->Kill(0.0f);
            instance->GetData().ReleaseBuffer();
            // Erasing ends the life of the set's element that the instance reference names, so the
            // kill and the release have to come first.
            it = mInstances.erase(it);
        } else {
            ++it;
        }
    }
}

void TSoundManager::SetPaused(bool paused) {
    TMutexLock lock(*mMutex);
    if (paused == mPaused) return;
    // An instance started later picks this state up in TSoundInstance::Play, which asks IsPaused.
    mPaused = paused;
    for (const auto& instance : mInstances)
        if (instance) instance->SetPaused(paused);
}

bool TSoundManager::IsPaused() {
    TMutexLock lock(*mMutex);
    return mPaused;
}

float TSoundManager::GetVolume(int32_t group) {
    return GetEffectiveVolume(group);
}

float TSoundManager::GetEffectiveVolume(int32_t group) {
    // The sound thread reads the volumes on every pass.
    TMutexLock lock(*mMutex);
    if (group == kAllSoundGroups) return mMasterVolume;
    auto it = mGroupVolumes.find(group);
    // A master volume of 0.5 and a group volume of 0.4 give 0.2; a group with no entry plays at
    // the master's 0.5.
    return it == mGroupVolumes.end() ? mMasterVolume : mMasterVolume * it->second;
}

void TSoundManager::SetVolume(float volume) {
    {
        TMutexLock lock(*mMutex);
        mMasterVolume = volume;
    }
    UpdateVolumes();
}

void TSoundManager::SetGroupVolume(int32_t group, float volume) {
    {
        TMutexLock lock(*mMutex);
        mGroupVolumes[group] = volume;
    }
    UpdateVolumes();
}

void TSoundManager::UpdateVolumes() {
    TMutexLock lock(*mMutex);
    for (const auto& instance : mInstances)
        if (instance) instance->SetVolume(GetEffectiveVolume(instance->GetGroup()));
}

void TSoundManager::QueueCallback(const TSoundCallbackRecord& record) {
    TMutexLock lock(*mMutex);
    mCallbacks.push_back(record);
}

void TSoundManager::DispatchCallbacks() {
    size_t count;
    {
        TMutexLock lock(*mMutex);
        // The count is fixed up front, so records put back below or queued by a handler wait for
        // the next call instead of keeping this loop running.
        count = mCallbacks.size();
    }
    for (size_t i = 0; i < count; ++i) {
        TSoundCallbackRecord record;
        {
            TMutexLock lock(*mMutex);
            if (mCallbacks.empty()) break;
            record = std::move(mCallbacks.front());
            mCallbacks.pop_front();
        }
        const std::shared_ptr<TSoundInstance>& instance = record.instance;
        // RemoveCallback blanks the pointer and leaves the record in the queue, so blanked records
        // are discarded here, as are those whose sound is gone.
        if (!instance || !record.callback || !instance->GetSound()) continue;
        if (record.dueTime == 0) {
            record.callback->OnSourceDone(instance);
            continue;
        }
        // A record due at 2500 ms with the clock at 2400 goes to the back of the queue and is
        // looked at again on the next call.
        if (static_cast<int64_t>(instance->GetTime()) >= static_cast<int64_t>(record.dueTime)) {
            record.callback->OnSoundDone(instance);
            continue;
        }
        // An instance that has ended with its clock stopped never reaches
        // the time; waiting would keep it alive for ever.
        if (instance->IsDone() && instance->IsClockPaused()) continue;
        TMutexLock lock(*mMutex);
        mCallbacks.push_back(std::move(record));
    }
}

void TSoundManager::RemoveCallback(TSoundCallBack* callback) {
    TMutexLock lock(*mMutex);
    for (const auto& instance : mInstances)
        if (instance && instance->GetCallBack() == callback) instance->SetCallBack(nullptr);
    // A record can outlast its instance's place in mInstances, so the queue is searched as well.
    for (TSoundCallbackRecord& record : mCallbacks)
        if (record.callback == callback) record.callback = nullptr;
}

void TSoundManager::ServiceInstances() {
    TMutexLock lock(*mMutex);
    for (auto it = mInstances.begin(); it != mInstances.end();) {
        const std::shared_ptr<TSoundInstance>& instance = *it;
        if (!instance) {
            ++it;
            continue;
        }
        if (instance->IsDonePlaying()) {
            instance->GetData().ReleaseBuffer();
            it = mInstances.erase(it);
            continue;
        }
        // The volume comes before the refill: it may finish a fade-out and stop the instance, and
        // Service then finds nothing to do.
        instance->SetVolume(GetEffectiveVolume(instance->GetGroup()));
        instance->Service();
        ++it;
    }
}

size_t TSoundManager::GetInstanceCount() {
    TMutexLock lock(*mMutex);
    return mInstances.size();
}

size_t TSoundManager::GetQueuedCallbackCount() {
    TMutexLock lock(*mMutex);
    return mCallbacks.size();
}

} // namespace ZB50
