#pragma once

// The process-wide owner of everything that plays: the output device, the
// playing instances, the master and group volumes, the pause state and the
// queue of completion callbacks that run on the main thread. Its sound thread
// services every instance every 30 ms.
//
// Lock order: this manager's mutex, then an instance's. Callbacks run only
// in DispatchCallbacks, on the main thread, with the mutex released.

#include "engine/platform/mutex.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>

namespace ZB50 {

class TSoundCallBack;
class TSoundInstance;
class TSoundThread;

// The group number that stands for the master volume and, in StopGroup, for
// every group.
constexpr int32_t kAllSoundGroups = -1;

// One queued callback. A due time of 0 means at once; otherwise the callback
// waits until the instance's clock reaches it (milliseconds).
struct TSoundCallbackRecord {
    std::shared_ptr<TSoundInstance> instance;
    TSoundCallBack* callback = nullptr;
    uint32_t dueTime = 0;
};

class TSoundManagerData;

// Where the mixed sound goes.
enum class TSoundOutput {
    kDevice, // the audio device; without one the mixer runs as kSilent
    kSilent, // no device: playback follows the clock, nothing is heard
    kManual, // no device and no clock: tests move playback themselves
    kNone,   // opening the device fails (the no-device path)
};

struct TSoundManagerOptions {
    TSoundOutput output = TSoundOutput::kDevice;
    // Tests drive ServiceInstances themselves.
    bool startThread = true;
};

class TSoundManager {
public:
    TSoundManager();
    explicit TSoundManager(const TSoundManagerOptions& options);
    virtual ~TSoundManager();
    TSoundManager(const TSoundManager&) = delete;
    TSoundManager& operator=(const TSoundManager&) = delete;

    // The manager, or null before it is made and after it is gone.
    static TSoundManager* GetInstance();

    void AddInstance(const std::shared_ptr<TSoundInstance>& instance);
    // Kills and drops every instance of the group (kAllSoundGroups: all).
    void StopGroup(int32_t group);
    void SetPaused(bool paused);
    bool IsPaused();
    // The master volume for kAllSoundGroups; else master x the group's own
    // volume when it has one.
    float GetVolume(int32_t group);
    float GetEffectiveVolume(int32_t group);
    void SetVolume(float volume);
    void SetGroupVolume(int32_t group, float volume);
    void UpdateVolumes();

    void QueueCallback(const TSoundCallbackRecord& record);
    // Main thread: runs the callbacks that are due, each queued record looked
    // at once.
    void DispatchCallbacks();
    // Clears the callback from every instance and queued record.
    void RemoveCallback(TSoundCallBack* callback);
    // One pass of the sound thread.
    void ServiceInstances();

    TMutex& GetMutex() { return *mMutex; }
    TSoundManagerData* GetData() { return mData.get(); }
    size_t GetInstanceCount();
    size_t GetQueuedCallbackCount();

private:
    void Init(const TSoundManagerOptions& options);

    std::deque<TSoundCallbackRecord> mCallbacks;
    std::unique_ptr<TSoundManagerData> mData;
    bool mPaused = false;
    std::unique_ptr<TSoundThread> mThread;
    float mMasterVolume = 1.0f;
    std::map<int32_t, float> mGroupVolumes;
    std::set<std::shared_ptr<TSoundInstance>> mInstances;
    std::unique_ptr<TMutex> mMutex;
};

} // namespace ZB50
