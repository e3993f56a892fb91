#pragma once

// The framework's sound service: plays sound files by name, switches the
// music, stops sounds by name or all at once and tells whether one still
// plays. It keeps the engine sounds it loaded (keyed by the caller's file
// name, group and streaming, so a file played both as an effect and as music
// is two sounds) and one record per sound it started. Main thread only.

#include "engine/platform/tstring.h"
#include "engine/sound/soundcallback.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace ZB50 {
class TSound;
class TSoundInstance;
} // namespace ZB50

// Groups the game plays in.
constexpr int32_t kAudioGroupEffects = 0;
constexpr int32_t kAudioGroupMusic = 1;

class hxCAudioManagerQF {
public:
    // Removes its own play record once the sound has finished.
    class SCompleted : public ZB50::TSoundCallBack {
    public:
        explicit SCompleted(hxCAudioManagerQF* owner) : manager(owner) {}
        void OnSoundEvent(const std::shared_ptr<ZB50::TSoundInstance>& instance, int32_t code) override;

        hxCAudioManagerQF* manager;
    };

    // One sound this manager started. Deleting it detaches and deletes the
    // callback and lets go of the instance without stopping it.
    struct SSoundRecord {
        SSoundRecord() = default;
        SSoundRecord(const SSoundRecord&) = delete;
        SSoundRecord& operator=(const SSoundRecord&) = delete;
        ~SSoundRecord() { delete callback; }

        SCompleted* callback = nullptr; // null for a looping sound
        std::shared_ptr<ZB50::TSoundInstance> instance;
        ZB50::TString fileName;
    };

    hxCAudioManagerQF() = default;
    // Frees every sound and record; stops nothing.
    ~hxCAudioManagerQF();
    hxCAudioManagerQF(const hxCAudioManagerQF&) = delete;
    hxCAudioManagerQF& operator=(const hxCAudioManagerQF&) = delete;

    // Streamed sounds are read while they play; the others are decoded into
    // memory where the engine can.
    void soundPlay(const ZB50::TString& file, bool loop, bool stream, int32_t group);
    // Plays the file looping and streamed as music, stopping other music at
    // once; nothing when that file is the music already.
    void musicPlay(const ZB50::TString& file);
    // Stops the first sound whose file name contains the text.
    void soundStop(const ZB50::TString& file);
    // Whether the first sound whose file name contains the text still plays.
    bool soundPlayingGet(const ZB50::TString& file);
    // false: every engine sound stops and everything is forgotten; true: only
    // the manager's group-0 sounds stop, the music plays on.
    void soundsStop(bool onlyGroupZero);
    // Forgets every record and sound, stopping nothing.
    void release();

    size_t recordCountGet() const { return records.size(); }
    size_t cachedSoundCountGet() const { return soundCache.size(); }
    // The instance of a record, in the order the sounds were started.
    std::shared_ptr<ZB50::TSoundInstance> recordInstanceGet(size_t index) const {
        return index < records.size() ? records[index]->instance : nullptr;
    }

private:
    // The caller's file name byte for byte, the group and the streaming flag.
    using CacheKey = std::tuple<std::string, int32_t, bool>;

    void completed(SCompleted* callback);
    // Kills the record's sound at once, frees every cached sound of its file
    // and deletes it.
    void recordSilence(size_t index);
    void recordErase(size_t index);
    void cacheFileFree(const ZB50::TString& file);
    // The first record whose sound's file name contains the text, or -1.
    std::ptrdiff_t recordFind(const ZB50::TString& file) const;

    std::map<CacheKey, std::shared_ptr<ZB50::TSound>> soundCache;
    std::vector<std::unique_ptr<SSoundRecord>> records;
};

// Forgets the process-wide manager's records and sounds; the game's shutdown
// calls it before the sound manager goes.
void hxAudioManagerRelease();
