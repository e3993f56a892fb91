#pragma once

// Ogg Vorbis sources: decoded from the file as they are read, from the
// file's compressed bytes held in memory, or whole into a TMemDataSource for
// short sounds (and for all with the setting "keepogguncompressed").
//
// A chain plays its links while they keep the first link's channels and
// rate, and stops at the first that changes them, as the library's own
// decoder tool does. The length is what the links' last granule positions
// tell; where a last page's position disagrees with the page before it
// (past what its packets hold, or behind), the length is unknown until a
// read reaches the end, and is then what was read.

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
    // Seeks the decoder to the frame within the library's read budget; the
    // library's answer.
    int Seek(uint64_t frame);
    // Whether the granule position of the link's last page agrees with the
    // page before it and the packets between.
    bool LastGranuleAgrees(int link);

    TString mName;
    int32_t mRate = 0;
    int32_t mChannels = 0;
    // Set on the sound thread when a read finds the end; read on any.
    std::atomic<uint64_t> mLength = 0;
    // The links played: those before the first that changes the layout.
    int mLinks = 1;
    std::unique_ptr<TOggDecoder> mDecoder;
    uint32_t mPosition = 0;
    // False after a failed seek: the decoder stands nowhere known.
    bool mPositionKnown = false;
    // Set once the library failed to set its decoder up: it keeps what it
    // half built and would decode with it, so nothing is asked of it again.
    bool mDecoderBroken = false;
};

class TOggDataSourceBuilder : public TSoundDataSourceBuilder {
public:
    std::shared_ptr<TSoundDataSource> Create(const TString& name, bool stream) override;
};

// Registers the Ogg builder under "ogg".
void RegisterOggDataSource();

} // namespace ZB50
