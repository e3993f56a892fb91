/*
 * Supplies a millisecond timer with a replaceable source, pausable clocks that read it, a string
 * settings map, a restartable worker thread and text for sound result codes. Clocks keep no
 * running count but derive their time from the timer at each read, so replacing the source moves
 * running clocks too. The timer source and the settings are shared by the whole process, each
 * behind its own mutex.
 */
#include "engine/sound/foundationstub.h"

#include "engine/platform/log.h"
#include "port/audio/audioresult.h"

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace ZB50 {

namespace {

std::mutex gSourceMutex;
TMillisecondSource gEngineTimerSource;

uint32_t SteadyMilliseconds() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

int32_t Wrap(uint32_t v) {
    return static_cast<int32_t>(v);
}

std::mutex gSettingsMutex;
std::map<std::string, std::string> gSettings;

} // namespace

void SetEngineTimerSource(TMillisecondSource source) {
    std::lock_guard lock(gSourceMutex);
    gEngineTimerSource = std::move(source);
}

uint32_t GetEngineTimer() {
    // The source is called on a copy after the lock is released, so it may itself call
    // SetEngineTimerSource without deadlock.
    TMillisecondSource copy;
    {
        std::lock_guard lock(gSourceMutex);
        copy = gEngineTimerSource;
    }
    return copy ? copy() : SteadyMilliseconds();
}

int32_t TClock::RunningTime() const {
    uint32_t now = GetEngineTimer();
    // Unsigned arithmetic wraps modulo 2^32, so a timer that passes its top still gives the right
    // difference: start mark 0xFFFFFFF0 and now 0x10 make 32 ms.
    return Wrap(uint32_t(mBase) + now - uint32_t(mPausedTotal) - uint32_t(mStartMark));
}

int32_t TClock::GetTime() const {
    return mPaused ? mFrozen : RunningTime();
}

void TClock::SetTime(int32_t ms) {
    mStartMark = Wrap(GetEngineTimer());
    mBase = ms;
    mFrozen = ms;
    mPausedTotal = 0;
}

bool TClock::Pause() {
    if (mPaused) return true;
    mFrozen = RunningTime();
    mPaused = true;
    return false;
}

void TClock::Resume() {
    if (!mPaused) return;
    mPaused = false;
    if (mStarted) {
        // Adds the time spent paused, so the clock goes on from where it froze: frozen at 500 with
        // RunningTime at 800, the total grows by 300 and RunningTime gives 500 again.
        mPausedTotal = Wrap(uint32_t(mPausedTotal) + uint32_t(RunningTime()) - uint32_t(mFrozen));
    } else {
        mStarted = true;
        // The first Resume starts from zero, whatever an earlier SetTime put there.
        SetTime(0);
    }
}

void TClock::Reset() {
    SetTime(0);
    mPaused = true;
}

std::shared_ptr<TClock> CreateClock() {
    return std::make_shared<TClock>();
}

TString GetSetting(const TString& key, const TString& defaultValue) {
    std::lock_guard lock(gSettingsMutex);
    auto it = gSettings.find(key.c_str());
    return it == gSettings.end() ? defaultValue : TString(it->second.c_str());
}

bool GetSettingBool(const TString& key) {
    return GetSetting(key, "").ToInt() != 0;
}

void SetSetting(const TString& key, const TString& value) {
    std::lock_guard lock(gSettingsMutex);
    gSettings[key.c_str()] = value.c_str();
}

void ClearSettings() {
    std::lock_guard lock(gSettingsMutex);
    gSettings.clear();
}

struct TThreadData {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
};

TThread::TThread() : mData(std::make_unique<TThreadData>()) {}

TThread::~TThread() {
    Join();
}

bool TThread::Start(int) {
    if (mData->thread.joinable()) Join();
    // The thread holds its own reference to the flag, so the pointer given to Run stays valid
    // while it runs.
    auto stop = mData->stop;
    mData->thread = std::thread([this, stop] { Run(stop.get()); });
    return true;
}

void TThread::RequestStop() {
    mData->stop->store(true);
}

bool TThread::IsStopRequested() const {
    return mData->stop->load();
}

void TThread::Join() {
    if (mData->thread.joinable()) {
        RequestStop();
        mData->thread.join();
    }
    // Lowered only once the thread has ended: Run cannot miss the request, and the next Start
    // begins with the flag clear.
    mData->stop->store(false);
}

const char* GetDxErrorText(TDxResult code) {
    thread_local std::string text;
    const auto result = static_cast<port::AudioResult>(code);
    const char* name = port::AudioResultName(result);
    const char* description = port::AudioResultDescription(result);
    text = name ? name : "Unknown error";
    if (description) text = text + ": " + description;
    return text.c_str();
}

TString FormatDxError(const char* text, TDxResult code, const char* file, int line) {
    return TString::Format("DX Error: %s (0x%x), File %s, Line %d", text, static_cast<unsigned>(code), file,
                           line);
}

} // namespace ZB50
