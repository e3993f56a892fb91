/*
 * Maps file extensions to source builders, finds the file a name stands for, and holds sounds
 * decoded whole into memory. ResolveFileName and CreateForFile walk the same sorted map, so both
 * settle on the same extension. DecodeToMemory checks the length before TMemDataSource narrows it
 * to 32 bits.
 */
#include "engine/sound/sounddatasource.h"

#include "engine/sound/soundstream.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>

namespace ZB50 {

namespace {

using TBuilderMap = std::map<TString, TSoundDataSourceBuilder*>;

// Built on first use, so registering works even during static initialization. No lock guards the
// map.
TBuilderMap& Registry() {
    static TBuilderMap registry;
    return registry;
}

} // namespace

TSoundDataSource::~TSoundDataSource() = default;

TSoundDataSourceBuilder::~TSoundDataSourceBuilder() = default;

void TSoundDataSourceBuilder::Register(const TString& extension, TSoundDataSourceBuilder* builder) {
    Registry()[extension] = builder;
}

void TSoundDataSourceBuilder::DestroyRegistry() {
    Registry().clear();
}

TString TSoundDataSourceBuilder::ResolveFileName(const TString& name) {
    if (SoundFileExists(name)) return name;
    for (const auto& entry : Registry()) {
        TString candidate = name + "." + entry.first;
        if (SoundFileExists(candidate)) return candidate;
    }
    return TString();
}

std::shared_ptr<TSoundDataSource> TSoundDataSourceBuilder::CreateForFile(const TString& name, bool stream) {
    const int32_t dot = name.FindChar('.', kFindReverse);
    if (dot >= 0) {
        auto it = Registry().find(name.Mid(dot + 1, name.Length()));
        // A known extension decides alone: a null from its builder is final. "steps.v2", with no
        // builder for "v2", goes on to the loop and tries names such as "steps.v2.ogg".
        if (it != Registry().end()) return it->second->Create(name, stream);
    }
    for (const auto& entry : Registry()) {
        TString candidate = name + "." + entry.first;
        // The completed name, so every builder finds its file.
        if (SoundFileExists(candidate)) return entry.second->Create(candidate, stream);
    }
    return nullptr;
}

TMemDataSource::TMemDataSource(const std::shared_ptr<TSoundDataSource>& source) {
    mChannels = source->GetChannels();
    mRate = source->GetRate();
    mDuration = source->GetDuration();
    const uint32_t length = static_cast<uint32_t>(source->GetLength());
    // Zeroed, so whatever a short read leaves out plays as silence.
    mBytes = new (std::nothrow) uint8_t[length == 0 ? 1 : length]();
    // The length stays 0 here, which makes Read deliver nothing and lets DecodeToMemory notice the
    // failure.
    if (!mBytes) return;
    mLength = length;
    source->Read(mBytes, 0, mLength);
}

TMemDataSource::~TMemDataSource() {
    delete[] mBytes;
}

uint32_t TMemDataSource::Read(uint8_t* destination, uint32_t offset, uint32_t size) {
    if (offset >= mLength) return 0;
    // The check above keeps the subtraction from wrapping. With 1000 bytes held, 400 asked for at
    // 900 give 100.
    const uint32_t n = std::min(size, mLength - offset);
    std::memcpy(destination, mBytes + offset, n);
    return n;
}

std::shared_ptr<TSoundDataSource> DecodeToMemory(const std::shared_ptr<TSoundDataSource>& source) {
    const uint64_t length = source->GetLength();
    // Also refuses kUnknownSoundLength, the largest 64-bit value.
    if (length > kMaxMemorySourceBytes) return nullptr;
    auto memory = std::make_shared<TMemDataSource>(source);
    if (memory->GetLength() != length) return nullptr;
    return memory;
}

} // namespace ZB50
