/*
 * Streams queued sources into a looping device buffer, one half at a time, and works out when the
 * sound has ended. Play marks the stream as playing with a start pending; RefillStreamBuffer then
 * picks a half, fills it through ReadSource and starts the buffer. ReadSource drops a source that
 * ends without looping, which may queue a callback, and once the queue is empty the refills write
 * silence until the last data has been played. Fades advance only when SetVolume is called, so it
 * has to be called regularly. Methods call one another with mMutex held, which therefore has to be
 * recursive.
 */
#include "engine/sound/soundinstancedata.h"

#include "engine/platform/log.h"
#include "engine/sound/sound.h"
#include "engine/sound/sounddatasource.h"
#include "engine/sound/soundinstance.h"
#include "engine/sound/soundmanager.h"
#include "engine/sound/soundmanagerdata.h"

#include <algorithm>
#include <cstring>

namespace ZB50 {

namespace {

constexpr const char* kModule = "soundinstancedata";

constexpr uint32_t kBufferCaps = port::DSBCAPS_CTRLVOLUME | port::DSBCAPS_CTRLPAN |
                                 port::DSBCAPS_CTRLFREQUENCY | port::DSBCAPS_CTRLPOSITIONNOTIFY |
                                 port::DSBCAPS_GETCURRENTPOSITION2 | port::DSBCAPS_GLOBALFOCUS;

// Every refill decodes through this one block. Refills run only on the sound
// thread, one instance at a time, under the sound manager's mutex.
uint8_t gScratch[kSoundBufferBytes];

// For failures the caller can carry on from: the result is logged and otherwise ignored.
void Check(port::AudioResult r, int line) {
    if (port::AudioFailed(r)) LogSoundError(r, kModule, line);
}

uint32_t SoundLengthMs(const std::shared_ptr<TSoundInstance>& instance) {
    std::shared_ptr<TSound> sound = instance->GetSound();
    return sound ? SecondsToMs(sound->GetLength()) : 0u;
}

} // namespace

// A volume of 0.5 gives -2500 and 1 gives 0. Anything above 0 stays at -5000 or higher, so only
// zero, negative values and NaN reach -10000; the negated comparison is what catches NaN.
int32_t VolumeToMillibels(float volume) {
    if (!(volume > 0.0f)) return kSilentMillibels;
    volume = std::min(volume, 1.0f);
    return static_cast<int32_t>(-kVolumeScaleMillibels * (1.0f - volume));
}

TSoundFade::TSoundFade(float duration, float from, float to, bool stopAtEnd, bool pauseAtEnd)
    : mClock(CreateClock()), mDuration(duration), mFrom(from), mTo(to), mStopAtEnd(stopAtEnd),
      mPauseAtEnd(pauseAtEnd) {
    mClock->Resume();
}

bool TSoundFade::GetValue(float* value) const {
    const float t = static_cast<float>(mClock->GetTime()) / 1000.0f;
    if (t < mDuration) {
        // A 2 s fade from 1 to 0, read at 500 ms, has k = 0.25 and yields 0.75. A duration of 0
        // fails the test above, so the division never sees it.
        const float k = t / mDuration;
        *value = mFrom * (1.0f - k) + mTo * k;
        return true;
    }
    *value = mTo;
    return false;
}

TSoundSpooler::TSoundSpooler(std::shared_ptr<TSound> sound, std::shared_ptr<TSoundDataSource> source) {
    // Without a source the queue stays empty, and ReadSource reports it used up at once.
    if (source) mQueue.push_back({std::move(sound), std::move(source)});
}

TSoundSpooler::~TSoundSpooler() = default;

TSoundInstanceData::TSoundInstanceData(std::shared_ptr<TClock> clock,
                                       std::shared_ptr<TSoundDataSource> source,
                                       std::shared_ptr<TSound> sound, bool loop)
    : TSoundSpooler(std::move(sound), source), mLooping(loop), mClock(std::move(clock)) {
    std::shared_ptr<port::AudioMixer> device = GetDirectSound();
    // With mBuffer left null, RefillStreamBuffer times the instance by its clock instead of by a
    // play cursor.
    if (!device) {
        LogLine("Warning: No DirectSound handle found. No sound device on system?");
        return;
    }
    const int32_t channels = source ? source->GetChannels() : 0;
    const int32_t rate = source ? source->GetRate() : 0;
    // The clamps keep a negative or oversized channel count or rate from wrapping in the narrowing
    // casts.
    const port::WaveFormat format = port::MakePcm16Format(
        static_cast<uint16_t>(std::clamp(channels, 0, 0xFFFF)), static_cast<uint32_t>(std::max(rate, 0)));
    port::SoundBufferDesc desc;
    desc.flags = kBufferCaps;
    desc.bufferBytes = mBufferBytes;
    desc.format = &format;
    port::AudioResult r = device->CreateSoundBuffer(desc, &mBuffer);
    if (port::AudioFailed(r)) {
        LogSoundError(r, kModule, __LINE__);
        mBuffer.reset();
        return;
    }
    // One event at the start of each half, at byte offsets 0 and 262144.
    mNotifyPositions[0] = {0, &mEvents[0]};
    mNotifyPositions[1] = {kSoundHalfBytes, &mEvents[1]};
    r = mBuffer->SetNotificationPositions(2, mNotifyPositions);
    if (port::AudioFailed(r)) {
        LogSoundError(r, kModule, __LINE__);
        return;
    }
    mStartPending = true;
}

TSoundInstanceData::~TSoundInstanceData() {
    TMutexLock lock(mMutex);
    Stop(0.0f);
    mBuffer.reset();
}

void TSoundInstanceData::ReleaseBuffer() {
    TMutexLock lock(mMutex);
    if (mDone) mBuffer.reset();
}

void TSoundInstanceData::Play(bool restart, float fadeIn) {
    TMutexLock lock(mMutex);
    mFade.reset();
    if (fadeIn > 0.0f) mFade = std::make_unique<TSoundFade>(fadeIn, 0.0f, 1.0f, false, false);
    SetVolume(mVolume);
    if (restart) {
        if (mBuffer) Check(mBuffer->Stop(), __LINE__);
        Rewind();
    }
    if (mBuffer && !mPlaying) {
        mStartPending = true;
        mPlaying = true;
    }
}

void TSoundInstanceData::Stop(float fadeOut) {
    TMutexLock lock(mMutex);
    mFade.reset();
    // Only a playing buffer can fade out; a paused or unstarted instance is done at once, whatever
    // fadeOut says.
    if (mBuffer && mPlaying) {
        if (fadeOut > 0.0f) {
            // Keeps playing through the fade: the halves are refilled as
            // usual, so the next start is not requested now (it would refill
            // the half under the play cursor).
            mFade = std::make_unique<TSoundFade>(fadeOut, 1.0f, 0.0f, true, false);
            return;
        }
        Check(mBuffer->Stop(), __LINE__);
        mPlaying = false;
        mDone = true;
    } else {
        mDone = true;
    }
    mStartPending = true;
}

void TSoundInstanceData::SetPaused(bool paused, float fade) {
    TMutexLock lock(mMutex);
    mFade.reset();
    if (paused) {
        if (fade > 0.0f) {
            mFade = std::make_unique<TSoundFade>(fade, 1.0f, 0.0f, false, true);
        } else {
            // mLastHalf and the read position are left alone, so after a resume the refills carry
            // on from the same place. While mPlaying is false they do not touch the ring.
            if (mBuffer && mPlaying) Check(mBuffer->Stop(), __LINE__);
            mPlaying = false;
        }
        return;
    }
    // A finished instance stays silent; its ring still holds old data.
    if (mDone) return;
    // A buffer that was never filled is started by the refill that fills it.
    if (mBuffer && !mStartPending) Check(mBuffer->Play(port::DSBPLAY_LOOPING), __LINE__);
    mPlaying = true;
}

void TSoundInstanceData::SetVolume(float volume) {
    TMutexLock lock(mMutex);
    mVolume = volume;
    float factor = 1.0f;
    if (mFade && !mFade->GetValue(&factor)) {
        // Detached before its end action, which would otherwise delete it a
        // second time.
        std::unique_ptr<TSoundFade> ended = std::move(mFade);
        factor = ended->GetEndValue();
        if (ended->StopsAtEnd())
            Stop(0.0f);
        else if (ended->PausesAtEnd())
            SetPaused(true, 0.0f);
    }
    const int32_t millibels = VolumeToMillibels(mVolume * factor);
    if (!mBuffer) return;
    uint32_t status = 0;
    port::AudioResult r = mBuffer->GetStatus(&status);
    Check(r, __LINE__);
    if (port::AudioSucceeded(r) && (status & port::DSBSTATUS_BUFFERLOST)) {
        r = mBuffer->Restore();
        Check(r, __LINE__);
        if (port::AudioSucceeded(r)) Restart();
    }
    Check(mBuffer->SetVolume(millibels), __LINE__);
}

void TSoundInstanceData::Restart() {
    // A lost buffer comes back stopped and empty: start again from the first
    // half with the data that follows, or finish if there is none.
    if (!mPlaying) return;
    Check(mBuffer->SetCurrentPosition(0), __LINE__);
    // Naming the second half as the last one filled makes the next refill choose the first half
    // and really fill it. With kFirstHalf here it would pass for already filled, and the emptied
    // buffer would be started as it is.
    mLastHalf = kSecondHalf;
    mStartPending = true;
}

bool TSoundInstanceData::RefillStreamBuffer() {
    TMutexLock lock(mMutex);
    if (!mBuffer) {
        // No device: the instance lasts as long as its sound would play.
        const float total = TotalDuration();
        const bool running = mClock->GetTime() <= int64_t{SecondsToMs(total)};
        // A looping instance without a device goes on until it is killed, unless its sources have
        // no duration. Going through DropFrontSource still queues the callbacks that playback on a
        // device would have queued.
        if (!running && !mDone && (!mLooping || total <= 0.0f)) {
            while (!mQueue.empty())
                DropFrontSource();
            mExhausted = true;
            mPlaying = false;
            mDone = true;
        }
        return running;
    }
    if (!mPlaying) return false;

    uint32_t play = UINT32_MAX;
    uint32_t write = UINT32_MAX;
    port::AudioResult r = mBuffer->GetCurrentPosition(&play, &write);
    if (port::AudioFailed(r)) {
        LogSoundError(r, kModule, __LINE__);
        // The maximum values read as both cursors being in the second half, so the first half is
        // chosen below.
        play = write = UINT32_MAX;
    }

    int32_t half;
    // With play at 100000 and write at 110000 the first half is being played, so the second is
    // chosen. At 261000 and 263000 the cursors straddle the middle at 262144, and the refill
    // waits. At 263000 and 265000 the first half is chosen.
    if (mStartPending)
        half = kFirstHalf;
    else if (write < kSoundHalfBytes)
        half = kSecondHalf;
    else if (play > kSoundHalfBytes)
        half = kFirstHalf;
    else
        return true;

    // The same half is chosen on every pass until the cursors move on. Filling it again would use
    // up source data and overwrite what has not been heard yet.
    if (half == mLastHalf) {
        if (mStartPending) {
            mStartPending = false;
            Check(mBuffer->Play(port::DSBPLAY_LOOPING), __LINE__);
        }
        return true;
    }
    // Ending takes one wholly silent half after the data. For 300000 bytes, the first refill takes
    // 262144 and the second the last 37856, which empties the queue. The third reads nothing and
    // marks the first half silent. When the second half comes up for refill again, the cursor has
    // moved into that silence, and playback stops here.
    if (mExhausted && mSilentHalf != 0 && mSilentHalf != half) {
        // The play cursor has left the last half that held data.
        mDone = true;
        Check(mBuffer->Stop(), __LINE__);
        mPlaying = false;
        return false;
    }

    mLastHalf = half;
    uint32_t bytesRead = 0;
    mExhausted = !ReadSource(kSoundHalfBytes, gScratch, &bytesRead, mLooping);
    if (bytesRead == 0) mSilentHalf = half;

    void* region = nullptr;
    uint32_t regionBytes = 0;
    r = mBuffer->Lock(half == kFirstHalf ? 0 : kSoundHalfBytes, kSoundHalfBytes, &region, &regionBytes,
                      nullptr, nullptr, 0);
    if (port::AudioFailed(r)) {
        LogSoundError(r, kModule, __LINE__);
        return false;
    }
    // The copy is bounded by both sizes, and the rest is zeroed so that data from the previous lap
    // is not heard again.
    const uint32_t copy = std::min(bytesRead, regionBytes);
    std::memcpy(region, gScratch, copy);
    std::memset(static_cast<uint8_t*>(region) + copy, 0, regionBytes - copy);
    Check(mBuffer->Unlock(region, regionBytes, nullptr, 0), __LINE__);

    // Started only now that the first half is filled, so playback does not begin on old contents.
    if (mStartPending) {
        mStartPending = false;
        Check(mBuffer->Play(port::DSBPLAY_LOOPING), __LINE__);
    }
    return true;
}

bool TSoundInstanceData::ReadSource(uint32_t size, uint8_t* destination, uint32_t* bytesRead, bool loop) {
    std::memset(destination, 0, size);
    *bytesRead = 0;
    bool exhausted = mQueue.empty();
    while (*bytesRead < size && !exhausted) {
        // The reference lasts until DropFrontSource pops the entry; nothing after that call may
        // use it.
        TSoundDataSource& source = *mQueue.front().source;
        const uint64_t length = source.GetLength();
        const uint64_t start = mReadPosition;
        const uint32_t remaining = size - *bytesRead;
        uint32_t ask = remaining;
        bool ended = false;
        // The sum is 64-bit, so a position near the 32-bit limit cannot wrap. With a length of
        // 1500, a position of 1000 and 800 bytes still wanted, ask becomes 500 and ended is set; a
        // looping source then rewinds and the next round reads 300 from its start.
        if (start + remaining >= length) {
            ask = start < length ? static_cast<uint32_t>(length - start) : 0u;
            ended = true;
        }
        uint32_t got = ask ? source.Read(destination + *bytesRead, mReadPosition, ask) : 0u;
        // A short read ends the source even where its length promised more; otherwise a source
        // that stops delivering would keep this loop spinning.
        if (got < ask) ended = true;
        got = std::min(got, ask);
        // A read up to the length may find the source goes on past it.
        if (ended && got == ask && ask != 0 && source.GetLength() > start + got) ended = false;
        mReadPosition += got;
        *bytesRead += got;
        if (!ended) continue;
        // A looping source that gives nothing from its start would restart
        // for ever without progress; it ends instead.
        if (loop && !(start == 0 && got == 0)) {
            mReadPosition = 0;
            continue;
        }
        DropFrontSource();
        exhausted = mQueue.empty();
    }
    // False can come with a full block, since a source that ends exactly at size is dropped
    // straight away. The amount of data is in bytesRead, not in the result.
    return !exhausted;
}

void TSoundInstanceData::DropFrontSource() {
    mQueue.pop_front();
    mReadPosition = 0;
    std::shared_ptr<TSoundInstance> instance = mInstanceLink.lock();
    if (!instance) return;
    // After the last source the owner is left as it was, so a held sound can still be asked for
    // its length below.
    if (!mQueue.empty()) SetSoundInstanceOwner(instance, mQueue.front().sound);
    if (!mCallback) return;
    TSoundManager* manager = TSoundManager::GetInstance();
    if (!manager) return;
    // The last source's callback waits until the instance's clock reaches
    // the sound's length; one between sources runs at once.
    const uint32_t due = mQueue.empty() ? SoundLengthMs(instance) : 0u;
    manager->QueueCallback(TSoundCallbackRecord{instance, mCallback, due});
}

float TSoundInstanceData::TotalDuration() {
    TMutexLock lock(mMutex);
    double total = 0.0;
    for (const TEntry& entry : mQueue)
        total += entry.source->GetDuration();
    return static_cast<float>(total);
}

// An empty queue counts as exhausted, because all_of is true when there are no entries.
void TSoundInstanceData::Rewind() {
    TMutexLock lock(mMutex);
    mReadPosition = 0;
    // By length, not duration: a source of unknown length has no duration
    // yet but data to play.
    mExhausted = std::all_of(mQueue.begin(), mQueue.end(),
                             [](const TEntry& entry) { return entry.source->GetLength() == 0; });
}

bool TSoundInstanceData::IsDone() {
    TMutexLock lock(mMutex);
    return mDone;
}

bool TSoundInstanceData::IsExhausted() {
    TMutexLock lock(mMutex);
    return mExhausted;
}

} // namespace ZB50
