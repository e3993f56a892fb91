/*
 * Loads engine sounds on demand, starts them and tracks each started one in a record. A play
 * request goes through soundCache to an engine instance; the record holding that instance then
 * serves the searches, stops and group checks. A one-shot sound leaves the list through its
 * callback, while a looping one stays until it is stopped or everything is released. Names are
 * matched in two ways: exactly for the cache and the music, by substring for stopping and
 * querying.
 */
#include "helix/hxcaudiomanagerqf.h"

#include "engine/sound/sound.h"
#include "engine/sound/soundinstance.h"
#include "engine/sound/soundmanager.h"
#include "helix/hxgetters.h"

using namespace ZB50;

namespace {

std::string Bytes(const TString& text) {
    return std::string(text.c_str(), static_cast<size_t>(text.ByteLength()));
}

} // namespace

hxCAudioManagerQF* hxAudioManagerGet() {
    static hxCAudioManagerQF manager;
    return &manager;
}

void hxAudioManagerRelease() {
    hxAudioManagerGet()->release();
}

hxCAudioManagerQF::~hxCAudioManagerQF() {
    release();
}

void hxCAudioManagerQF::release() {
    records.clear();
    soundCache.clear();
}

void hxCAudioManagerQF::SCompleted::OnSoundEvent(const std::shared_ptr<TSoundInstance>&, int32_t) {
    // Deletes this object: nothing may follow.
    manager->completed(this);
}

// Matches by callback address; erasing the record deletes the very callback that made the call.
void hxCAudioManagerQF::completed(SCompleted* callback) {
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i]->callback == callback) {
            recordErase(i);
            return;
        }
    }
}

// A failed load is not cached, so the next request tries again. A sound that loads but does not
// start stays cached without a record.
void hxCAudioManagerQF::soundPlay(const TString& file, bool loop, bool stream, int32_t group) {
    const CacheKey key(Bytes(file), group, stream);
    std::shared_ptr<TSound> sound;
    auto cached = soundCache.find(key);
    if (cached != soundCache.end()) {
        sound = cached->second;
    } else {
        // File a.ogg in group 0 becomes a.ogg?group=0,inmemory when not streamed; streamed in
        // group 1 it becomes a.ogg?group=1.
        const TString name = stream ? TString::Format("%s?group=%d", file.c_str(), group)
                                    : TString::Format("%s?group=%d%s", file.c_str(), group, ",inmemory");
        sound = TSound::Get(name, false);
        if (!sound) return;
        soundCache.emplace(key, sound);
    }

    std::shared_ptr<TSoundInstance> instance = sound->Play(loop, 0.0f);
    if (!instance) return;

    auto record = std::make_unique<SSoundRecord>();
    record->instance = instance;
    record->fileName = file;
    if (!loop) {
        record->callback = new SCompleted(this);
        instance->SetCallBack(record->callback);
    }
    records.push_back(std::move(record));
}

void hxCAudioManagerQF::musicPlay(const TString& file) {
    for (size_t i = 0; i < records.size();) {
        if (records[i]->instance->GetGroup() != kAudioGroupMusic) {
            ++i;
            continue;
        }
        if (records[i]->fileName == file) return;
        // The index stays put, as the erase moves the next record into this slot.
        recordSilence(i);
    }
    soundPlay(file, true, true, kAudioGroupMusic);
}

// Looks in the engine sound's own file name, not in the record's fileName; a record without a
// sound is passed over.
std::ptrdiff_t hxCAudioManagerQF::recordFind(const TString& file) const {
    for (size_t i = 0; i < records.size(); ++i) {
        std::shared_ptr<TSound> sound = records[i]->instance->GetSound();
        if (sound && sound->GetFileName().Find(file) >= 0) return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

void hxCAudioManagerQF::soundStop(const TString& file) {
    const std::ptrdiff_t found = recordFind(file);
    if (found < 0) return;
    TSoundInstance& instance = *records[static_cast<size_t>(found)]->instance;
    if (!instance.IsDonePlaying()) instance.Kill(0.0f);
    recordErase(static_cast<size_t>(found));
}

bool hxCAudioManagerQF::soundPlayingGet(const TString& file) {
    const std::ptrdiff_t found = recordFind(file);
    return found >= 0 && !records[static_cast<size_t>(found)]->instance->IsDonePlaying();
}

void hxCAudioManagerQF::soundsStop(bool onlyGroupZero) {
    if (!onlyGroupZero) {
        if (TSoundManager* manager = TSoundManager::GetInstance()) manager->StopGroup(kAllSoundGroups);
        release();
        return;
    }
    for (size_t i = 0; i < records.size();) {
        if (records[i]->instance->GetGroup() == kAudioGroupEffects)
            recordSilence(i);
        else
            ++i;
    }
}

void hxCAudioManagerQF::recordSilence(size_t index) {
    records[index]->instance->Kill(0.0f);
    // The cache is freed before the record goes, because the file name passed by reference lives
    // in the record.
    cacheFileFree(records[index]->fileName);
    recordErase(index);
}

void hxCAudioManagerQF::recordErase(size_t index) {
    // Taken out first: deleting the record may run code that looks at the list.
    std::unique_ptr<SSoundRecord> record = std::move(records[index]);
    records.erase(records.begin() + static_cast<std::ptrdiff_t>(index));
}

void hxCAudioManagerQF::cacheFileFree(const TString& file) {
    const std::string bytes = Bytes(file);
    // Keys sort by name first, so all entries of a file are adjacent, and the smallest group with
    // false marks the earliest place they can start.
    for (auto it = soundCache.lower_bound(CacheKey(bytes, INT32_MIN, false));
         it != soundCache.end() && std::get<0>(it->first) == bytes;)
        it = soundCache.erase(it);
}
