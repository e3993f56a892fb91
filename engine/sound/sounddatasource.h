#pragma once

// PCM sources and the registry of their builders. A source delivers signed
// 16-bit little-endian samples, interleaved when there are two channels.
// Builders are registered per file extension during start-up, before the
// loader and sound threads look them up.

#include "engine/platform/tstring.h"

#include <cstdint>
#include <memory>

namespace ZB50 {

// Sample rates a source may announce. Anything outside comes from a damaged
// header and is refused before it sizes a buffer or divides a length.
constexpr int32_t kMinSourceRate = 1000;
constexpr int32_t kMaxSourceRate = 192000;

// Sounds shorter than this are decoded whole into memory when they need not
// stream.
constexpr double kDecodeInMemoryBelowSeconds = 2.0;
// The most PCM decoded whole into memory (over 25 minutes of 44100 Hz
// stereo). A length beyond it comes from a damaged file or a sound that
// should stream; such a source stays compressed.
constexpr uint64_t kMaxMemorySourceBytes = 256u << 20;
// The length of a source whose file does not tell it: such a source is read
// until a read delivers less than asked, and its duration reads 0 (never a
// made-up figure).
constexpr uint64_t kUnknownSoundLength = UINT64_MAX;

// Seconds as whole milliseconds, held to what 32 bits count (49 days):
// nothing, a negative or a NaN duration is 0.
inline uint32_t SecondsToMs(float seconds) {
    const float ms = seconds * 1000.0f;
    if (!(ms > 0.0f)) return 0;
    return ms >= 4294967296.0f ? UINT32_MAX : static_cast<uint32_t>(ms);
}

class TSoundDataSource {
public:
    virtual ~TSoundDataSource();
    // Copies up to size bytes of PCM from the byte offset; the bytes written.
    virtual uint32_t Read(uint8_t* destination, uint32_t offset, uint32_t size) = 0;
    // Length of the PCM data in bytes, or kUnknownSoundLength.
    virtual uint64_t GetLength() = 0;
    virtual int32_t GetRate() = 0;
    // 1 or 2.
    virtual int32_t GetChannels() = 0;
    virtual double GetDuration() = 0;
};

class TSoundDataSourceBuilder {
public:
    // Null when the file cannot be opened or decoded. With stream set the
    // source decodes as it is read; clear, the builder may decode the whole
    // sound into memory.
    virtual std::shared_ptr<TSoundDataSource> Create(const TString& name, bool stream) = 0;
    virtual ~TSoundDataSourceBuilder();

    // Enters or replaces the builder of an extension (without the dot). The
    // builder is not owned and must live until DestroyRegistry.
    static void Register(const TString& extension, TSoundDataSourceBuilder* builder);
    // The name itself when that file exists, else the first name + "." +
    // extension that exists, in ascending order of extension; else empty.
    static TString ResolveFileName(const TString& name);
    // The builder of the name's extension, or else of the first registered
    // extension whose completed name exists (called with that name).
    static std::shared_ptr<TSoundDataSource> CreateForFile(const TString& name, bool stream);
    static void DestroyRegistry();
};

// A whole sound decoded into memory.
class TMemDataSource : public TSoundDataSource {
public:
    // Takes the source's format and reads all of it with one read; bytes the
    // read does not deliver stay silent.
    explicit TMemDataSource(const std::shared_ptr<TSoundDataSource>& source);
    ~TMemDataSource() override;

    uint32_t Read(uint8_t* destination, uint32_t offset, uint32_t size) override;
    uint64_t GetLength() override { return mLength; }
    int32_t GetRate() override { return mRate; }
    int32_t GetChannels() override { return mChannels; }
    double GetDuration() override { return mDuration; }

private:
    uint8_t* mBytes = nullptr;
    uint32_t mLength = 0;
    int32_t mChannels = 0;
    int32_t mRate = 0;
    double mDuration = 0.0;
};

// The source decoded into memory, or null when its length is over
// kMaxMemorySourceBytes or the allocation fails.
std::shared_ptr<TSoundDataSource> DecodeToMemory(const std::shared_ptr<TSoundDataSource>& source);

} // namespace ZB50
