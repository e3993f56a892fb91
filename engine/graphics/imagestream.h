#pragma once

// The byte stream the image codecs read and write through, and the size rules
// every codec applies to an image header before it allocates anything. The
// codecs never open files themselves: a stream over an engine file, a memory
// buffer or anything else that moves bytes will do.

#include "engine/platform/tstring.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ZB50 {

// No codec accepts an image wider or taller than kMaxImageDimension. What one
// image may cost while it is read, the decoder's own working memory and the
// decoded 4-byte pixels together, is kMaxImageMemory; a texture's image and
// its mask share it. Headers are data from outside: a few bytes must never be
// able to ask for more. The game's largest pictures (1024x768) need a
// fortieth of it.
constexpr uint32_t kMaxImageDimension = 16384;
constexpr uint64_t kMaxImageMemory = 128ull << 20;
constexpr uint32_t kImageBytesPerPixel = 4;

// Bytes of a width x height buffer of engine pixels, computed in 64 bits; 0
// when a side is 0 or past kMaxImageDimension, or the pixels alone would need
// more than limit.
uint64_t ImageBufferBytes(uint64_t width, uint64_t height, uint64_t limit = kMaxImageMemory);

// The reason a codec logs when an image would need more than its limit:
// "WxH needs N MB, above the limit of M MB".
TString ImageMemoryRefusal(uint64_t width, uint64_t height, uint64_t bytes, uint64_t limit);

class TImageStream {
public:
    // Seek origins, the same numbers as the engine's file layer.
    static constexpr int kFromCurrent = 0;
    static constexpr int kFromStart = 1;
    static constexpr int kFromEnd = 2;

    virtual ~TImageStream() = default;

    // Byte counts moved; a read answers 0 at the end, a short write is a failure.
    virtual size_t Read(void* buffer, size_t count) = 0;
    virtual size_t Write(const void* bytes, size_t count) = 0;
    // False when the position would fall outside the stream.
    virtual bool Seek(int64_t offset, int origin) = 0;
    virtual int64_t Tell() const = 0;
    virtual int64_t Size() const = 0;
    // What log lines call the image.
    virtual TString Name() const = 0;
};

// A stream over bytes held in memory; writes overwrite or extend them.
class TMemoryImageStream : public TImageStream {
public:
    explicit TMemoryImageStream(std::vector<uint8_t> bytes = {}, TString name = "memory image");

    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void* bytes, size_t count) override;
    bool Seek(int64_t offset, int origin) override;
    int64_t Tell() const override { return static_cast<int64_t>(mPosition); }
    int64_t Size() const override { return static_cast<int64_t>(mBytes.size()); }
    TString Name() const override { return mName; }

    const std::vector<uint8_t>& Bytes() const { return mBytes; }

private:
    std::vector<uint8_t> mBytes;
    size_t mPosition = 0;
    TString mName;
};

} // namespace ZB50
