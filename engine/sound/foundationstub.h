/*
 * Declares the timer, clock, settings, worker thread and error text that sound code builds on. A
 * clock begins paused and moves only after Resume; a thread runs the Run of a derived class
 * between Start and Join.
 */
#pragma once

// Temporary: the foundation's clock, settings map, worker thread and
// DirectX-style error text, with the same names and signatures, until the
// real ones land on this branch. Deleted then.

#include "engine/platform/tstring.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace ZB50 {

using TMillisecondSource = std::function<uint32_t()>;
void SetEngineTimerSource(TMillisecondSource source);
uint32_t GetEngineTimer();

class TClock : public std::enable_shared_from_this<TClock> {
public:
    virtual ~TClock() = default;
    virtual void Resume();
    // Returns whether the clock was paused already, so a caller can tell if the pause is its own
    // to undo.
    virtual bool Pause();
    virtual void Reset();
    virtual int32_t GetTime() const;
    virtual void SetTime(int32_t ms);
    bool IsPaused() const { return mPaused; }

private:
    int32_t RunningTime() const;

    bool mPaused = true;
    bool mStarted = false;
    int32_t mStartMark = 0;
    int32_t mBase = 0;
    // What GetTime returns while paused, and the point Resume continues from.
    int32_t mFrozen = 0;
    int32_t mPausedTotal = 0;
};

std::shared_ptr<TClock> CreateClock();

TString GetSetting(const TString& key, const TString& defaultValue = TString());
bool GetSettingBool(const TString& key);
void SetSetting(const TString& key, const TString& value);
void ClearSettings();

struct TThreadData;

// A derived class must Join in its own destructor: when this one runs, the derived members that
// Run may use are already gone.
class TThread {
public:
    TThread();
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;
    // Stopping is cooperative: Join waits until Run returns, so Run has to poll the flag.
    virtual void Run(const std::atomic<bool>* stop) = 0;
    virtual void RequestStop();
    bool Start(int priority);
    bool IsStopRequested() const;
    void Join();

private:
    std::unique_ptr<TThreadData> mData;
};

using TDxResult = uint32_t;
// The text belongs to the calling thread and lasts until its next call here.
const char* GetDxErrorText(TDxResult code);
TString FormatDxError(const char* text, TDxResult code, const char* file, int line);

} // namespace ZB50
