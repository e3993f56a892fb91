#pragma once

// Shared by the sound source targets: the input as a sound file of the
// virtual file system, opened by the builder registered for its extension
// (as the sound assets open theirs), streamed and in memory, read whole and
// then again from the middle. Both formats sit in Ogg pages.

#include "engine/sound/sounddatasource.h"
#include "tests/fuzz/allocmeter.h"
#include "tests/fuzz/fuzzinput.h"
#include "tests/support/oggpages.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace zbfuzz {

// Decoded bytes read from one source; enough to cross many packets without
// letting a long announced length slow the fuzzer down.
constexpr uint32_t kMaxDecodedBytes = 1u << 21;
constexpr uint32_t kReadBlock = 4096;

inline void ReadSource(ZB50::TSoundDataSource& source) {
    std::vector<uint8_t> block(kReadBlock);
    uint32_t offset = 0;
    while (offset < kMaxDecodedBytes) {
        const uint32_t got = source.Read(block.data(), offset, kReadBlock);
        if (got == 0) break;
        offset += got;
    }
    // A fresh position: the start again, then a frame in the middle.
    source.Read(block.data(), 0, kReadBlock);
    const uint64_t length = source.GetLength();
    const uint32_t frame = static_cast<uint32_t>(2 * source.GetChannels());
    if (length > 0 && frame > 0) {
        const uint32_t middle = static_cast<uint32_t>(std::min<uint64_t>(length / 2, kMaxDecodedBytes));
        source.Read(block.data(), middle - middle % frame, kReadBlock);
    }
    source.GetDuration();
}

// What a sound reader's pre-scan priced a file at: `reader` names it in a
// failed check; `accepted` is clear when the scan refused the file, which
// then has nothing to check.
struct TSoundPrice {
    const char* reader = nullptr;
    bool accepted = false;
    uint64_t bytes = 0;
};

// Opens and reads the file, streamed and from memory; with a price, each
// read's peak is checked against it. A short sound is decoded whole into
// memory by the engine, not by the library: those bytes are added to the
// price.
inline void FuzzSoundBytes(const char* name, const std::vector<uint8_t>& bytes,
                           const TSoundPrice& price = {}) {
    TFuzzFile file(name, bytes.data(), bytes.size());
    for (bool stream : {true, false}) {
        BeginMeasure();
        uint64_t decoded = 0;
        {
            std::shared_ptr<ZB50::TSoundDataSource> source =
                ZB50::TSoundDataSourceBuilder::CreateForFile(file.GetName(), stream);
            if (source) {
                if (dynamic_cast<ZB50::TMemDataSource*>(source.get())) decoded = source->GetLength();
                ReadSource(*source);
            }
        }
        if (price.reader && price.accepted) CheckPrice(price.reader, price.bytes + decoded);
    }
}

inline void FuzzSoundFile(const char* name, const uint8_t* data, size_t size) {
    for (const std::vector<uint8_t>& bytes : OggFuzzInputs(data, size))
        FuzzSoundBytes(name, bytes);
}

} // namespace zbfuzz
