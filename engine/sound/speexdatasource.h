#pragma once

// Speex sources: Speex packets in an Ogg container, decoded a packet at a
// time as they are read. The decoded length comes from an extra header packet
// "WAVESIZE:<bytes>", the engine's own extension; other encoders' files give
// it as the granule position of their last page, the samples an Ogg Speex
// decoder puts out (the encoder has taken its lookahead off). Either may end
// the stream inside its last packet or the frame before it, no earlier and no
// later. Where neither tells it, or the stream contradicts it, the length is
// unknown until a read reaches the end: the sound streams and plays to its
// end. After a read has reached the end, the length is what was read.

#include "engine/sound/sounddatasource.h"
#include "engine/sound/soundstream.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <ogg/ogg.h>

namespace ZB50 {

// The most frames per packet a header may announce; larger values come from
// damaged headers and would size an outsized packet buffer.
constexpr int32_t kMaxSpeexFramesPerPacket = 64;

struct TSpeexState;

class TSpeexDataSource : public TSoundDataSource {
public:
    TSpeexDataSource();
    ~TSpeexDataSource() override;

    // Opens the file and reads the Speex header, the comment and, when the
    // header announces them, the extra headers until the length is known;
    // without one, the last page's granule position gives it.
    bool Open(const TString& name);

    // Offset 0 after earlier reads starts again from the file's first
    // packet; any other offset continues where the last read stopped. An
    // unknown length becomes known when a read reaches the end.
    uint32_t Read(uint8_t* destination, uint32_t offset, uint32_t size) override;
    uint64_t GetLength() override { return mLength; }
    int32_t GetRate() override { return mRate; }
    int32_t GetChannels() override { return mChannels; }
    double GetDuration() override;

private:
    bool ReadPages();
    bool NextPacket(ogg_packet* packet);
    bool Decode();
    void InitDecoder(const ogg_packet& packet);
    bool DecodeAudio(const ogg_packet& packet);
    bool Reset();
    // Whether the file's bytes could decode to this much PCM: a length
    // past that comes from a damaged file and stays unknown.
    bool CouldHold(uint64_t bytes) const;
    // The length the granule position of the stream's last page gives when
    // the packets since the page before agree with it, or
    // kUnknownSoundLength; the file is left where it was.
    uint64_t LengthFromLastPage();
    // How many of the stream's packets follow the one last decoded, counted
    // up to most (1 or 2): none when it says it ends the stream. The next
    // one is taken out and kept for Decode.
    int PacketsFollow(int most);

    uint32_t mPosition = 0;
    int32_t mPacketCount = 0;
    int32_t mExtraHeaders = 0;
    bool mEndOfStream = false;
    bool mPagesReady = false;
    int32_t mSpeexSerial = -1;
    int32_t mFramesPerPacket = 2;
    bool mStreamReady = false;
    std::unique_ptr<TSpeexState> mState; // bit reader, Ogg sync and stream states, stereo state
    void* mDecoder = nullptr;
    int32_t mRate = 0;
    int32_t mChannels = 1;
    int32_t mFrameSize = 0;
    std::unique_ptr<TSoundStream> mFile;
    std::unique_ptr<int16_t[]> mBuffer;
    int32_t mBufferSize = 0;
    int32_t mBufferOffset = 0;
    bool mBufferFull = false;
    // Bytes the reads delivered since the last rewind.
    uint64_t mDelivered = 0;
    // The packet in the buffer was checked against the length.
    bool mPacketChecked = false;
    // A packet was taken out ahead (see PacketsFollow).
    bool mHaveStash = false;
    // Set on the sound thread when a read finds the end; read on any.
    std::atomic<uint64_t> mLength = kUnknownSoundLength;
};

class TSpeexDataSourceBuilder : public TSoundDataSourceBuilder {
public:
    std::shared_ptr<TSoundDataSource> Create(const TString& name, bool stream) override;
};

// Registers the Speex builder under "spx"; the game calls it at start-up.
void RegisterSpeexDataSource();

} // namespace ZB50
