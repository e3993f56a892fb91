#pragma once

// The streaming state of one playing sound instance: the queue of sources it
// plays (the spooler part) and one device buffer of 524288 bytes used as a
// ring of two halves, which the sound thread keeps filled every 30 ms. Also
// the volume, fades, pause, stop, looping, end detection and the completion
// callbacks.
//
// Threads: the main thread plays, stops, pauses and re-volumes; the sound
// thread refills and re-volumes while it holds the sound manager's mutex.
// Every operation takes this object's mutex, after the manager's.

#include "engine/platform/clock.h"
#include "engine/platform/mutex.h"
#include "port/audio/audioevent.h"
#include "port/audio/soundbuffer.h"

#include <cstdint>
#include <deque>
#include <memory>

namespace ZB50 {

class TSound;
class TSoundCallBack;
class TSoundDataSource;
class TSoundInstance;

constexpr uint32_t kSoundBufferBytes = 524288;
constexpr uint32_t kSoundHalfBytes = kSoundBufferBytes / 2;
constexpr int32_t kFirstHalf = 1;
constexpr int32_t kSecondHalf = 2;

// Device volumes in hundredths of a decibel: silence, and the span of the
// linear scale from -50 dB to full volume.
constexpr int32_t kSilentMillibels = -10000;
constexpr int32_t kVolumeScaleMillibels = 5000;

// The device volume of a volume between 0 and 1 (clamped): -10000 for
// exactly 0, else -5000 x (1 - volume) truncated toward zero.
int32_t VolumeToMillibels(float volume);

// A volume ramp on its own clock, which starts running when the fade is made.
class TSoundFade {
public:
    TSoundFade(float duration, float from, float to, bool stopAtEnd, bool pauseAtEnd);

    // The value at the clock's time; false (and the end value) once the
    // duration has passed.
    bool GetValue(float* value) const;
    float GetEndValue() const { return mTo; }
    bool StopsAtEnd() const { return mStopAtEnd; }
    bool PausesAtEnd() const { return mPauseAtEnd; }

private:
    std::shared_ptr<TClock> mClock;
    float mDuration;
    float mFrom;
    float mTo;
    bool mStopAtEnd;
    bool mPauseAtEnd;
};

// The queue of sources an instance plays; the front one is playing.
class TSoundSpooler {
public:
    struct TEntry {
        std::shared_ptr<TSound> sound;
        std::shared_ptr<TSoundDataSource> source;
    };

    TSoundSpooler(std::shared_ptr<TSound> sound, std::shared_ptr<TSoundDataSource> source);
    virtual ~TSoundSpooler();

protected:
    std::deque<TEntry> mQueue;
    uint32_t mReadPosition = 0;
    TSoundCallBack* mCallback = nullptr; // not owned
    std::weak_ptr<TSoundInstance> mInstanceLink;
};

class TSoundInstanceData : public TSoundSpooler {
public:
    TSoundInstanceData(std::shared_ptr<TClock> clock, std::shared_ptr<TSoundDataSource> source,
                       std::shared_ptr<TSound> sound, bool loop);
    ~TSoundInstanceData() override;
    TSoundInstanceData(const TSoundInstanceData&) = delete;
    TSoundInstanceData& operator=(const TSoundInstanceData&) = delete;

    // Starts (or with restart, starts again from the beginning), fading in
    // over fadeIn seconds when it is positive. The next refill starts the
    // buffer.
    void Play(bool restart, float fadeIn);
    // Stops at once, or with a positive fadeOut fades out and then stops.
    void Stop(float fadeOut);
    // Pauses at once, or with a positive fade fades out and then pauses;
    // resuming ignores the fade.
    void SetPaused(bool paused, float fade);
    // Applies volume x the fade's factor to the buffer; ends a fade that has
    // run its time.
    void SetVolume(float volume);

    // One service step of the sound thread: refills the half of the ring the
    // play cursor has left. False once the instance has stopped or failed.
    bool RefillStreamBuffer();
    // Fills size bytes from the queue (silence past the data); false once the
    // queue is used up.
    bool ReadSource(uint32_t size, uint8_t* destination, uint32_t* bytesRead, bool loop);
    // Seconds of all queued sources.
    float TotalDuration();
    void Rewind();

    // Gives the device buffer back once the instance has finished: the sound
    // manager calls it when it stops servicing the instance, so one that is
    // still held (a play record, a queued callback) keeps no mixing memory.
    // Nothing while the instance plays.
    void ReleaseBuffer();

    void SetCallBack(TSoundCallBack* callback) { mCallback = callback; }
    TSoundCallBack* GetCallBack() const { return mCallback; }
    void LinkInstance(const std::weak_ptr<TSoundInstance>& instance) { mInstanceLink = instance; }

    bool IsDone();
    // The last refill found the queued sources used up.
    bool IsExhausted();
    TMutex& GetMutex() { return mMutex; }
    // The device buffer, null without a device or once released (tests, diagnostics).
    port::SoundBuffer* GetBuffer() const { return mBuffer.get(); }

private:
    // Removes the front source after its end, hands ownership of the
    // instance to the next sound and queues the callback.
    void DropFrontSource();
    void Restart();

    float mVolume = 1.0f;
    std::unique_ptr<TSoundFade> mFade;
    int32_t mLastHalf = kSecondHalf;
    int32_t mSilentHalf = 0;
    // The events outlive the buffer they are registered with.
    port::AudioEvent mEvents[2];
    port::PositionNotify mNotifyPositions[2];
    std::unique_ptr<port::SoundBuffer> mBuffer;
    uint32_t mBufferBytes = kSoundBufferBytes;
    bool mStartPending = false;
    bool mPlaying = false;
    bool mDone = false;
    bool mLooping = false;
    bool mExhausted = false;
    TMutex mMutex;
    std::shared_ptr<TClock> mClock;
};

} // namespace ZB50
