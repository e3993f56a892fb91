#pragma once

// Ogg Vorbis sources: decoded from the file as they are read, from the
// file's compressed bytes held in memory, or whole into a TMemDataSource for
// short sounds (and for all with the setting "keepogguncompressed").
//
// The samples are the stream's as its positions give them. Opening walks
// the file's pages once: each link's first page that tells a granule
// position gives the samples before time zero (a stream cut without
// re-encoding keeps its first packets as pre-roll), which are dropped, and
// its last page cuts the end, as far as its packets reach. The walk counts
// every packet's samples, so a read from any frame lands on the sample a
// read from the start gives there, whatever a damaged position says, and
// costs one stretch between seek points of decoding, never a search.
//
// A chain plays its links while they keep the first link's channels and
// rate, and stops at the first that changes them, as the library's own
// decoder tool does, with a line.

#include "engine/sound/sounddatasource.h"

#include <atomic>
#include <memory>

namespace ZB50 {

struct TOggDecoder;

class TOggDataSource : public TSoundDataSource {
public:
    TOggDataSource();
    ~TOggDataSource() override;

    uint32_t Read(uint8_t* destination, uint32_t offset, uint32_t size) override;
    uint64_t GetLength() override { return mLength; }
    int32_t GetRate() override { return mRate; }
    int32_t GetChannels() override { return mChannels; }
    double GetDuration() override;

    // Opens the name, or else the name + ".ogg". With stream set the decoder
    // reads the file as it goes; clear, it reads the file's bytes from memory.
    virtual bool Open(const TString& name, bool stream);

private:
    TString mName;
    int32_t mRate = 0;
    int32_t mChannels = 0;
    // Lowered on the sound thread when a read finds the data ends early.
    std::atomic<uint64_t> mLength = 0;
    std::unique_ptr<TOggDecoder> mDecoder;
    uint32_t mPosition = 0;
    // False after a failed seek: the decoder stands nowhere known.
    bool mPositionKnown = false;
};

class TOggDataSourceBuilder : public TSoundDataSourceBuilder {
public:
    std::shared_ptr<TSoundDataSource> Create(const TString& name, bool stream) override;
};

// Registers the Ogg builder under "ogg".
void RegisterOggDataSource();

} // namespace ZB50
