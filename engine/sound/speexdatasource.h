#pragma once

// Speex sources: Speex packets in an Ogg container, decoded a packet at a
// time as they are read, the samples trimmed as the library's own decoder
// tool trims them: a page whose granule position falls short of its packets
// drops the encoder's and the decoder's lookahead from the start of its first
// packet, and the stream's last page cuts its last packet to its granule
// position. So the samples line up with the encoder's input and keep its
// last ones. Pages of other streams in the file are passed over.
//
// The decoded length comes from an extra header packet "WAVESIZE:<bytes>",
// the engine's own extension; other encoders' files give it by the granule
// positions of their first and last audio pages. Either may end the stream
// inside its last packet or the frame before it, no earlier and no later.
// Where neither tells it, or the stream contradicts it, the length is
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

// What the decoder knows of the Speex page whose packets it is taking out.
struct TSpeexPage {
    int64_t granule = 0;
    // Packets that end on the page, and the audio packets taken from it.
    int32_t packets = 0;
    int32_t headers = 0;
    int32_t audio = 0;
    // Positive: samples the granule position falls short of the page's
    // packets (cut from the start of its first packet with the decoder's
    // lookahead); negative on the last page: the samples its last packet
    // loses.
    int64_t skip = 0;
    bool last = false;
};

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
    // Takes the next page of the Speex stream into the stream state (any
    // page until the stream is known); false at the end of the file.
    bool ReadPages();
    bool NextPacket(ogg_packet* packet);
    bool Decode();
    void InitDecoder(const ogg_packet& packet);
    bool DecodeAudio(const ogg_packet& packet, TSpeexPage& page);
    // The samples a page's audio packets give, each of all its frames.
    int64_t PageSamples(int32_t audio, int32_t packets, int64_t skip) const;
    bool Reset();
    // Whether the file's bytes could decode to this much PCM: a length
    // past that comes from a damaged file and stays unknown.
    bool CouldHold(uint64_t bytes) const;
    // The length the granule positions of the stream's first audio page
    // (just decoded) and its last two pages give when the last page's
    // packets agree with them, or kUnknownSoundLength; the file is left
    // where it was.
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
    int32_t mLookahead = 0;
    TSpeexPage mPage;
    // The page of the packet taken out ahead, when a later page has come in
    // since.
    TSpeexPage mStashPage;
    bool mStashPageApart = false;
    int64_t mLastGranule = 0;
    // The first audio page: its granule position and the samples it gave.
    int64_t mFirstGranule = -1;
    int64_t mFirstSamples = 0;
    bool mFirstIsLast = false;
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
    // Where the packet's kept samples end in the buffer.
    int32_t mBufferEnd = 0;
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
