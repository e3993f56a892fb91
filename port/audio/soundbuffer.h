#pragma once

#include "port/audio/audioresult.h"
#include "port/audio/audiotypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace port {

class AudioMixer;

// Linear gain of a level in hundredths of a decibel: 10^(mB / 2000); levels
// at or below DSBVOLUME_MIN are silence.
float MillibelsToGain(std::int32_t millibels);

// Zeroed memory mapped on its own: a page costs nothing until it is written,
// and every page goes back to the system with the block (or at Clear). A
// buffer's ring is large and lives only while its sound plays: from the
// heap, a burst of one-shots left the heap at its high-water mark.
class MappedBytes {
public:
    explicit MappedBytes(std::size_t size); // throws std::bad_alloc
    ~MappedBytes();
    MappedBytes(const MappedBytes&) = delete;
    MappedBytes& operator=(const MappedBytes&) = delete;

    std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    // Back to zeros; the pages go back to the system.
    void Clear();

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// A secondary buffer: a ring of 16-bit PCM frames that the mixer plays from
// its play cursor, resampled from the buffer's frequency to the output rate
// (linear interpolation). Made by AudioMixer::CreateSoundBuffer; also the
// primary buffer, which only carries a format.
//
// Lock hands out a private copy of the requested bytes, made for that lock
// alone; Unlock publishes them to the ring under the mixer's mutex, so
// writing never races the mixer, and gives the copy back. A page of the ring
// is first written when something other than silence goes into it; until
// then neither Lock, Unlock nor the mixer touches it, so a one-shot shorter
// than the ring keeps in memory no more than its own sound.
class SoundBuffer {
public:
    ~SoundBuffer();
    SoundBuffer(const SoundBuffer&) = delete;
    SoundBuffer& operator=(const SoundBuffer&) = delete;

    // Byte offsets. The write cursor leads the play cursor by about 10 ms
    // while playing and equals it while stopped. Either pointer may be null.
    AudioResult GetCurrentPosition(std::uint32_t* play, std::uint32_t* write);
    // Moves the play cursor (rounded down to a whole frame).
    AudioResult SetCurrentPosition(std::uint32_t offset);

    // Up to two regions: [offset, end) and, when the range wraps, [0, rest).
    // DSBLOCK_FROMWRITECURSOR ignores offset, DSBLOCK_ENTIREBUFFER ignores bytes.
    // Without ptr2/bytes2 only the first region is handed out.
    AudioResult Lock(std::uint32_t offset, std::uint32_t bytes, void** ptr1, std::uint32_t* bytes1,
                     void** ptr2, std::uint32_t* bytes2, std::uint32_t flags);
    // Publishes the bytes written into the regions Lock gave.
    AudioResult Unlock(void* ptr1, std::uint32_t bytes1, void* ptr2, std::uint32_t bytes2);

    // Starts from the play cursor; DSBPLAY_LOOPING repeats the ring, otherwise
    // playback stops after the last frame with the cursor back at 0.
    AudioResult Play(std::uint32_t flags);
    // Stops and keeps the play cursor where it is.
    AudioResult Stop();
    // DSBSTATUS_* bits.
    AudioResult GetStatus(std::uint32_t* status);
    AudioResult Restore();

    // Hundredths of a decibel, clamped to [DSBVOLUME_MIN, DSBVOLUME_MAX].
    AudioResult SetVolume(std::int32_t volume);
    AudioResult GetVolume(std::int32_t* volume);
    // Hundredths of a decibel, clamped to [DSBPAN_LEFT, DSBPAN_RIGHT]:
    // negative attenuates the right channel, positive the left.
    AudioResult SetPan(std::int32_t pan);
    AudioResult GetPan(std::int32_t* pan);
    // Hz in [DSBFREQUENCY_MIN, DSBFREQUENCY_MAX]; DSBFREQUENCY_ORIGINAL
    // returns to the format's rate.
    AudioResult SetFrequency(std::uint32_t hz);
    AudioResult GetFrequency(std::uint32_t* hz);

    // SetFormat is for the primary buffer only.
    AudioResult SetFormat(const WaveFormat& format);
    AudioResult GetFormat(WaveFormat* format);

    // Replaces the notification list; only while stopped. Offsets must lie
    // inside the buffer. Each event is set every time the play cursor passes
    // its offset, in cursor order.
    AudioResult SetNotificationPositions(std::uint32_t count, const PositionNotify* positions);

    std::uint32_t GetBufferBytes() const { return bytes_; }
    bool IsPrimary() const { return primary_; }
    // The bytes of the ring's pages written so far (tests, diagnostics).
    std::size_t GetWrittenBytes();

private:
    friend class AudioMixer;

    struct Note {
        std::uint32_t frame;
        AudioEvent* event;
    };
    // An open lock: its copy of the ring from a byte offset on (wrapping).
    // Copies are short-lived, one or two at a time: the heap reuses their room.
    struct OpenLock {
        std::unique_ptr<std::uint8_t[]> copy;
        std::uint32_t bytes;
        std::uint32_t offset;
        bool Holds(const void* p, std::uint32_t bytes) const;
    };

    SoundBuffer(std::shared_ptr<AudioMixer> mixer, std::uint32_t flags, const WaveFormat& format,
                std::uint32_t bytes, bool primary);

    // With the mixer's mutex held.
    void MixLocked(std::uint32_t frames, float* accum);
    void FireNotesLocked(std::uint32_t start, std::uint64_t consumed);
    void UpdateGainsLocked();
    std::uint32_t WriteCursorLocked() const;
    // Copies between the ring from a byte offset on (wrapping) and outside
    // bytes, page by page; pages never written read as silence.
    void PublishLocked(std::uint32_t offset, const std::uint8_t* bytes, std::uint32_t count);
    void CopyOutLocked(std::uint32_t offset, std::uint8_t* bytes, std::uint32_t count) const;
    float SampleLocked(std::uint32_t index) const;

    std::shared_ptr<AudioMixer> mixer_;
    const std::uint32_t flags_;
    const bool primary_;
    WaveFormat format_;
    const std::uint32_t bytes_;
    const std::uint32_t frames_;
    MappedBytes ring_;            // what the mixer plays
    std::vector<bool> written_;   // per page of the ring
    std::vector<OpenLock> locks_; // what Lock handed out and Unlock has not taken back

    std::uint32_t pos_ = 0;  // play cursor in frames
    std::uint32_t frac_ = 0; // fraction of a frame, 1/2^32 units
    std::uint64_t step_ = 0; // source frames per output frame, 32.32
    std::uint32_t frequency_ = 0;
    std::int32_t volume_ = DSBVOLUME_MAX;
    std::int32_t pan_ = DSBPAN_CENTER;
    float gainLeft_ = 1.0f;
    float gainRight_ = 1.0f;
    bool playing_ = false;
    bool looping_ = false;
    bool lost_ = false;
    std::vector<Note> notes_; // sorted by frame
};

} // namespace port
