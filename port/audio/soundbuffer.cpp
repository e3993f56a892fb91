/*
 * Plays rings of 16-bit PCM into a float accumulator and lets callers rewrite those rings while
 * they sound. Data enters through Lock, which fills a private copy, and Unlock, which publishes it
 * page by page; MixLocked then reads it sample by sample, resamples it, scales it by the channel
 * gains and signals the position notes it passed. Cursor, gains and page marks are guarded by the
 * mixer's mutex, so a method whose name ends in Locked needs that mutex held. Public methods that
 * read or move the cursor call the mixer's CatchUpLocked first.
 */
#include "port/audio/soundbuffer.h"

#include "port/audio/audioevent.h"
#include "port/audio/audiomixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <sys/mman.h>

namespace port {

namespace {

// How far the write cursor runs ahead of the play cursor while playing.
constexpr std::uint32_t kWriteLeadMs = 10;
// A cursor step larger than the whole ring signals each position at most this
// many times; the events are auto-reset, so more would not be seen anyway.
constexpr std::uint64_t kMaxNotifyPasses = 2;

// Turns the 32-bit fraction of a frame into a float weight: 0x40000000 becomes 0.25.
constexpr float kFractionScale = 1.0f / 4294967296.0f;

// Source frames per output frame in 32.32 fixed point: 44100 Hz gives exactly 1 << 32, 22050 Hz
// gives 0x80000000, half a frame. The value is widened before the shift, as 32 bits would lose it.
std::uint64_t StepFor(std::uint32_t hz) {
    return (static_cast<std::uint64_t>(hz) << 32) / kOutputRate;
}

// The ring is kept track of in pieces of the usual memory page.
constexpr std::size_t kPageBytes = 4096;

// Compares the block with itself shifted by one byte: if the first byte is zero and each byte
// equals its neighbour, all are zero. No second buffer of zeros is needed.
bool AllZero(const std::uint8_t* bytes, std::size_t count) {
    return count == 0 || (bytes[0] == 0 && std::memcmp(bytes, bytes + 1, count - 1) == 0);
}

// Calls visit(page, ring offset, bytes done, bytes) for the pieces of
// [offset, offset + count) of a ring of ringBytes (wrapping), cut at pages.
template <class Visit>
void ForEachRingPiece(std::uint32_t ringBytes, std::uint32_t offset, std::uint32_t count, Visit visit) {
    std::uint32_t done = 0;
    while (done < count) {
        const std::size_t pageEnd = (offset / kPageBytes + 1) * kPageBytes;
        const auto n = static_cast<std::uint32_t>(
            std::min<std::size_t>({count - done, pageEnd - offset, std::size_t(ringBytes - offset)}));
        visit(offset / kPageBytes, offset, done, n);
        done += n;
        offset = (offset + n) % ringBytes;
    }
}

} // namespace

// Levels of 0 and above give 1, so a buffer is never amplified. -2000 gives 0.1 and -600 about
// 0.5.
float MillibelsToGain(std::int32_t millibels) {
    if (millibels <= DSBVOLUME_MIN) return 0.0f;
    if (millibels >= 0) return 1.0f;
    return static_cast<float>(std::pow(10.0, millibels / 2000.0));
}

MappedBytes::MappedBytes(std::size_t size) : size_(size) {
    // mmap refuses a length of zero, so an empty block keeps a null data_, which the destructor
    // and Clear test for.
    if (size == 0) return;
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<std::uint8_t*>(block);
}

MappedBytes::~MappedBytes() {
    if (data_) munmap(data_, size_);
}

// The address range stays mapped, so pointers from data() remain valid.
void MappedBytes::Clear() {
    // A private anonymous mapping reads as zeros again once its pages are dropped.
    if (data_) madvise(data_, size_, MADV_DONTNEED);
}

// Members are initialised in the order the class declares them, so ring_ must stay declared before
// written_, which takes its page count from it; 10000 bytes need 3 pages. A primary buffer gets no
// frames and no ring, which makes MixLocked return at once. Trailing bytes that don't fill a frame
// are not counted in frames_ and never play.
SoundBuffer::SoundBuffer(std::shared_ptr<AudioMixer> mixer, std::uint32_t flags, const WaveFormat& format,
                         std::uint32_t bytes, bool primary)
    : mixer_(std::move(mixer)), flags_(flags), primary_(primary), format_(format), bytes_(bytes),
      frames_(primary ? 0 : bytes / format.blockAlign), ring_(primary ? 0 : bytes),
      written_((ring_.size() + kPageBytes - 1) / kPageBytes, false), step_(StepFor(format.samplesPerSec)),
      frequency_(format.samplesPerSec) {}

SoundBuffer::~SoundBuffer() {
    if (!primary_) mixer_->Unregister(this);
}

// Pan only attenuates the far side, reusing the volume curve with a negated or plain pan value.
// Volume -600 with pan 2000 gives about 0.05 on the left and 0.5 on the right. Must run after each
// change of volume_ or pan_, since MixLocked reads only the two gains.
void SoundBuffer::UpdateGainsLocked() {
    const float gain = MillibelsToGain(volume_);
    gainLeft_ = gain * (pan_ > 0 ? MillibelsToGain(-pan_) : 1.0f);
    gainRight_ = gain * (pan_ < 0 ? MillibelsToGain(pan_) : 1.0f);
}

std::uint32_t SoundBuffer::WriteCursorLocked() const {
    if (!playing_ || frames_ == 0) return pos_ * format_.blockAlign;
    // At 22050 Hz the lead is 220 frames. The cap at frames_ - 1 keeps the write cursor from
    // lapping the play cursor in a very short ring.
    const std::uint32_t lead = std::min(frequency_ * kWriteLeadMs / 1000, frames_ - 1);
    return (pos_ + lead) % frames_ * format_.blockAlign;
}

// Advances the cursor by `frames` output frames and, if accum is given, adds the sound to its
// interleaved stereo pairs. Samples keep their 16-bit scale as floats and are added, not stored,
// so several buffers can share one accumulator. A stopped or lost buffer adds nothing and its
// cursor stands still.
void SoundBuffer::MixLocked(std::uint32_t frames, float* accum) {
    if (!playing_ || lost_ || frames_ == 0) return;
    const std::uint32_t start = pos_;
    std::uint64_t pos = pos_;
    std::uint64_t consumed = 0;
    bool ended = false;
    // Without an accumulator the whole advance is one multiplication. The high word of the sum is
    // whole frames and the low word the new fraction, the same result the per-frame additions
    // below reach.
    if (!accum) {
        const std::uint64_t total = frac_ + step_ * frames;
        consumed = total >> 32;
        frac_ = static_cast<std::uint32_t>(total);
        pos += consumed;
    } else {
        const bool stereo = format_.channels == 2;
        for (std::uint32_t i = 0; i < frames; ++i) {
            // Interpolates between frame p and its successor q; with samples 100 and 300 and a
            // fraction of 0.25 the result is 150. A looping ring takes frame 0 as the successor of
            // the last frame, so the seam is smoothed too.
            const std::uint32_t p = static_cast<std::uint32_t>(pos);
            std::uint32_t q = p + 1;
            if (q == frames_) q = looping_ ? 0 : p; // a one-shot holds its last frame
            const float t = static_cast<float>(frac_) * kFractionScale;
            float left, right;
            if (stereo) {
                const float l0 = SampleLocked(2 * p), r0 = SampleLocked(2 * p + 1);
                left = l0 + (SampleLocked(2 * q) - l0) * t;
                right = r0 + (SampleLocked(2 * q + 1) - r0) * t;
            } else {
                const float s0 = SampleLocked(p);
                left = right = s0 + (SampleLocked(q) - s0) * t;
            }
            accum[2 * i] += left * gainLeft_;
            accum[2 * i + 1] += right * gainRight_;

            const std::uint64_t f = frac_ + step_;
            frac_ = static_cast<std::uint32_t>(f);
            pos += f >> 32;
            // Counts frames passed without wrapping, unlike pos, because FireNotesLocked needs the
            // true distance travelled.
            consumed += f >> 32;
            if (pos >= frames_) {
                if (!looping_) break;
                pos %= frames_;
            }
        }
    }
    // Cuts the advance at the ring's end: with 1000 frames, a start of 990 and 15 consumed, only
    // 10 count. Otherwise notes near the start of the ring would fire for a one-shot that never
    // wrapped.
    if (!looping_ && start + consumed >= frames_) {
        consumed = frames_ - start;
        ended = true;
    }
    if (ended) {
        playing_ = false;
        pos_ = 0;
        frac_ = 0;
    } else {
        pos_ = static_cast<std::uint32_t>(pos % frames_);
    }
    // Uses the saved start, since pos_ has already moved or gone back to 0.
    FireNotesLocked(start, consumed);
}

// Signals the notes in the half-open range from start over consumed frames, so a note on the frame
// where this step ends waits for the next step. With 100 frames, notes at 10 and 60, start 50 and
// 70 consumed, the distances are 10 for note 60 and 60 for note 10; both fire. Note 60 comes again
// at 110, which ends the walk.
void SoundBuffer::FireNotesLocked(std::uint32_t start, std::uint64_t consumed) {
    if (notes_.empty() || consumed == 0) return;
    // Walk the notes in cursor order from `start`: those at or after it first,
    // then the ones before it (a wrap later), then further passes.
    const std::size_t n = notes_.size();
    // If start lies past the last note, first equals n, and k / n below already counts one wrap.
    const std::size_t first = std::lower_bound(notes_.begin(), notes_.end(), start,
                                               [](const Note& a, std::uint32_t f) { return a.frame < f; }) -
                              notes_.begin();
    for (std::uint64_t j = 0; j < n * kMaxNotifyPasses; ++j) {
        const std::uint64_t k = first + j;
        const Note& note = notes_[k % n];
        const std::uint64_t distance = note.frame + (k / n) * frames_ - start;
        if (distance >= consumed) break;
        note.event->Set();
    }
}

AudioResult SoundBuffer::GetCurrentPosition(std::uint32_t* play, std::uint32_t* write) {
    std::lock_guard<std::mutex> lock(mixer_->mutex_);
    mixer_->CatchUpLocked();
    if (play) *play = pos_ * format_.blockAlign;
    if (write) *write = WriteCursorLocked();
    return DS_OK;
}

AudioResult SoundBuffer::SetCurrentPosition(std::uint32_t offset) {
    if (primary_) return DSERR_INVALIDCALL;
    if (offset >= bytes_) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(mixer_->mutex_);
    mixer_->CatchUpLocked();
    // The division drops a partial frame; clearing the fraction makes playback resume exactly on
    // that frame.
    pos_ = offset / format_.blockAlign;
    frac_ = 0;
    return DS_OK;
}

// Hands out one contiguous copy, split at the ring's end. For a ring of 1000 bytes, offset 900 and
// 300 bytes, the first region has 100 bytes and the second 200, placed right behind it. Bytes the
// caller leaves alone still hold the ring's contents as of this call, and Unlock writes them back.
AudioResult SoundBuffer::Lock(std::uint32_t offset, std::uint32_t bytes, void** ptr1, std::uint32_t* bytes1,
                              void** ptr2, std::uint32_t* bytes2, std::uint32_t flags) {
    if (primary_) return DSERR_PRIOLEVELNEEDED;
    if (!ptr1 || !bytes1) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(mixer_->mutex_);
    mixer_->CatchUpLocked();
    if (lost_) return DSERR_BUFFERLOST;
    if (flags & DSBLOCK_ENTIREBUFFER) bytes = bytes_;
    if (flags & DSBLOCK_FROMWRITECURSOR) offset = WriteCursorLocked();
    // Checked after the flags have replaced offset and bytes. A range longer than the ring would
    // cover some bytes twice.
    if (offset >= bytes_ || bytes == 0 || bytes > bytes_) return DSERR_INVALIDPARAM;
    const std::uint32_t head = std::min(bytes, bytes_ - offset);
    const std::uint32_t tail = ptr2 ? bytes - head : 0;
    OpenLock open{nullptr, head + tail, offset};
    try {
        // Left uninitialised, because CopyOutLocked fills every byte, with zeros for pages never
        // written.
        open.copy = std::make_unique_for_overwrite<std::uint8_t[]>(open.bytes);
    } catch (const std::bad_alloc&) {
        return DSERR_OUTOFMEMORY;
    }
    CopyOutLocked(offset, open.copy.get(), open.bytes);
    *ptr1 = open.copy.get();
    *bytes1 = head;
    if (ptr2) *ptr2 = tail ? open.copy.get() + head : nullptr;
    if (bytes2) *bytes2 = tail;
    // Moving the record moves only ownership of the copy, so the pointers just handed out stay
    // valid when locks_ grows.
    locks_.push_back(std::move(open));
    return DS_OK;
}

// Finds the lock by address, so several may be open and be returned in any order. The byte counts
// may be smaller than those handed out; only that many bytes are published, and the lock closes
// regardless.
AudioResult SoundBuffer::Unlock(void* ptr1, std::uint32_t bytes1, void* ptr2, std::uint32_t bytes2) {
    if (primary_) return DSERR_INVALIDCALL;
    if (!ptr1) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(mixer_->mutex_);
    const auto open = std::find_if(locks_.begin(), locks_.end(), [&](const OpenLock& l) {
        return l.Holds(ptr1, bytes1) && (!ptr2 || l.Holds(ptr2, bytes2));
    });
    if (open == locks_.end()) return DSERR_INVALIDPARAM;
    mixer_->CatchUpLocked();
    for (auto [p, n] : {std::pair{ptr1, bytes1}, std::pair{ptr2, bytes2}}) {
        if (!p || n == 0) continue;
        const auto* from = static_cast<const std::uint8_t*>(p);
        // The distance into the copy is the distance from the locked offset. In the example at
        // Lock, the second region starts 100 bytes in, and (900 + 100) % 1000 puts it at 0.
        const std::size_t at = (open->offset + std::size_t(from - open->copy.get())) % bytes_;
        PublishLocked(static_cast<std::uint32_t>(at), from, n);
    }
    locks_.erase(open);
    return DS_OK;
}

// Compares addresses as integers, since p may belong to another allocation. The start is checked
// first, so the remaining-room subtraction can't go below zero.
bool SoundBuffer::OpenLock::Holds(const void* p, std::uint32_t bytes) const {
    const auto base = reinterpret_cast<std::uintptr_t>(copy.get());
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    return at >= base && at - base <= this->bytes && bytes <= this->bytes - (at - base);
}

// Index counts samples, not frames: stereo frame p has samples 2p and 2p + 1. Samples start at
// even bytes, so none straddles a page.
float SoundBuffer::SampleLocked(std::uint32_t index) const {
    const std::size_t at = std::size_t(index) * sizeof(std::int16_t);
    if (!written_[at / kPageBytes]) return 0.0f;
    std::int16_t v;
    std::memcpy(&v, ring_.data() + at, sizeof v);
    return static_cast<float>(v);
}

void SoundBuffer::PublishLocked(std::uint32_t offset, const std::uint8_t* bytes, std::uint32_t count) {
    ForEachRingPiece(bytes_, offset, count,
                     [&](std::size_t page, std::uint32_t at, std::uint32_t done, std::uint32_t n) {
                         const std::uint8_t* from = bytes + done;
                         // Silence is skipped only for an untouched page. On a written page zeros
                         // must be copied, or the old sound would remain.
                         if (!written_[page] && AllZero(from, n)) return;
                         written_[page] = true;
                         std::memcpy(ring_.data() + at, from, n);
                     });
}

void SoundBuffer::CopyOutLocked(std::uint32_t offset, std::uint8_t* bytes, std::uint32_t count) const {
    ForEachRingPiece(bytes_, offset, count,
                     [&](std::size_t page, std::uint32_t at, std::uint32_t done, std::uint32_t n) {
                         if (written_[page])
                             std::memcpy(bytes + done, ring_.data() + at, n);
                         else
                             std::memset(bytes + done, 0, n);
                     });
}

// Counts whole pages, so a fully written ring of 10000 bytes reports 12288.
std::size_t SoundBuffer::GetWrittenBytes() {
    std::lock_guard<std::mutex> lock(mixer_->mutex_);
    return std::size_t(std::count(written_.begin(), written_.end(), true)) * kPageBytes;
}

// On a buffer already playing this only changes the looping mode; the cursor is not rewound.
AudioResult SoundBuffer::Play(std::uint32_t flags) {
    if (primary_) return DS_OK;
    std::lock_guard<std::mutex> lock(mixer_->mutex_);
    mixer_->CatchUpLocked();
    if (lost_) return DSERR_BUFFERLOST;
    playing_ = true;
    looping_ = (flags & DSBPLAY_LOOPING) != 0;
    return DS_OK;
}

// frac_ is kept as well, so a later Play resumes at the same point between frames.
AudioResult SoundBuffer::Stop() {
    std::lock_guard<std::mutex> lock(mixer_->mutex_);
    mixer_->CatchUpLocked();
    playing_ = false;
    return DS_OK;
}

AudioResult SoundBuffer::GetStatus(std::uint32_t* status) {
    if (!status) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(mixer_->mutex_);
    mixer_->CatchUpLocked();
    *status = 0;
    // looping_ keeps its value after a stop, so it is reported only together with playing.
    if (playing_) *status |= DSBSTATUS_PLAYING | (looping_ ? DSBSTATUS_LOOPING : 0);
    if (lost_) *status |= DSBSTATUS_BUFFERLOST;
    return DS_OK;
}

// Clears only the lost mark; ring contents, cursor and playing state stay as they were.
AudioResult SoundBuffer::Restore() {
    std::lock_guard<std::mutex> lock(mixer_->mutex_);
    lost_ = false;
    return DS_OK;
}

AudioResult SoundBuffer::SetVolume(std::int32_t volume) {
    if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    std::lock_guard<std::mutex> lock(mixer_->mutex_);
    mixer_->CatchUpLocked();
    volume_ = std::clamp(volume, DSBVOLUME_MIN, DSBVOLUME_MAX);
    UpdateGainsLocked();
    return DS_OK;
}

AudioResult SoundBuffer::GetVolume(std::int32_t* volume) {
    if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    if (!volume) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(mixer_->mutex_);
    *volume = volume_;
    return DS_OK;
}

AudioResult SoundBuffer::SetPan(std::int32_t pan) {
    if (!(flags_ & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    std::lock_guard<std::mutex> lock(mixer_->mutex_);
    mixer_->CatchUpLocked();
    pan_ = std::clamp(pan, DSBPAN_LEFT, DSBPAN_RIGHT);
    UpdateGainsLocked();
    return DS_OK;
}

AudioResult SoundBuffer::GetPan(std::int32_t* pan) {
    if (!(flags_ & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    if (!pan) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(mixer_->mutex_);
    *pan = pan_;
    return DS_OK;
}

AudioResult SoundBuffer::SetFrequency(std::uint32_t hz) {
    if (primary_ || !(flags_ & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    // Must precede the range check, which would reject 0.
    if (hz == DSBFREQUENCY_ORIGINAL) hz = format_.samplesPerSec;
    if (hz < DSBFREQUENCY_MIN || hz > DSBFREQUENCY_MAX) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(mixer_->mutex_);
    mixer_->CatchUpLocked();
    frequency_ = hz;
    // Position and fraction are untouched, so the pitch changes without a jump in the sound.
    step_ = StepFor(hz);
    return DS_OK;
}

AudioResult SoundBuffer::GetFrequency(std::uint32_t* hz) {
    if (primary_ || !(flags_ & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    if (!hz) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(mixer_->mutex_);
    *hz = frequency_;
    return DS_OK;
}

AudioResult SoundBuffer::SetFormat(const WaveFormat& format) {
    if (!primary_) return DSERR_INVALIDCALL;
    if (format.formatTag != WAVE_FORMAT_PCM || format.bitsPerSample != 16 ||
        (format.channels != 1 && format.channels != 2) || format.samplesPerSec < DSBFREQUENCY_MIN ||
        format.samplesPerSec > DSBFREQUENCY_MAX)
        return DSERR_BADFORMAT;
    // The derived fields must agree: 16-bit stereo at 22050 Hz needs a blockAlign of 4 and 88200
    // bytes per second.
    if (format.blockAlign != format.channels * 2 ||
        format.avgBytesPerSec != format.blockAlign * format.samplesPerSec)
        return DSERR_INVALIDPARAM;
    // The device keeps mixing to its own format; the primary only reports this one.
    std::lock_guard<std::mutex> lock(mixer_->mutex_);
    format_ = format;
    return DS_OK;
}

AudioResult SoundBuffer::GetFormat(WaveFormat* format) {
    if (!format) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(mixer_->mutex_);
    *format = format_;
    return DS_OK;
}

// Checks and builds the new list before taking the mutex, so a failure leaves the old list in
// place. A count of 0 clears it.
AudioResult SoundBuffer::SetNotificationPositions(std::uint32_t count, const PositionNotify* positions) {
    if (primary_) return DSERR_INVALIDCALL;
    if (!(flags_ & DSBCAPS_CTRLPOSITIONNOTIFY)) return DSERR_CONTROLUNAVAIL;
    if (count > 0 && !positions) return DSERR_INVALIDPARAM;
    for (std::uint32_t i = 0; i < count; ++i)
        if (positions[i].offset >= bytes_ || !positions[i].event) return DSERR_INVALIDPARAM;
    std::vector<Note> notes;
    try {
        notes.reserve(count);
    } catch (const std::bad_alloc&) {
        return DSERR_OUTOFMEMORY;
    }
    for (std::uint32_t i = 0; i < count; ++i)
        notes.push_back({positions[i].offset / format_.blockAlign, positions[i].event});
    // FireNotesLocked searches by frame and needs this order. Being stable, the sort keeps notes
    // on the same frame in the caller's order.
    std::stable_sort(notes.begin(), notes.end(),
                     [](const Note& a, const Note& b) { return a.frame < b.frame; });

    std::lock_guard<std::mutex> lock(mixer_->mutex_);
    mixer_->CatchUpLocked();
    if (playing_) return DSERR_INVALIDCALL;
    // The old list ends up in the local vector, which is destroyed after the lock guard, so its
    // memory is freed outside the mutex.
    notes_.swap(notes);
    return DS_OK;
}

} // namespace port
