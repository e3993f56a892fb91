/*
 * Holds the size rule for pixel buffers, the wording of a memory refusal, and a stream over a byte
 * vector. The stream's position stays between 0 and the vector's size, which its reads, writes and
 * seeks all rely on.
 */
#include "engine/graphics/imagestream.h"

#include <cstring>
#include <utility>

namespace ZB50 {

uint64_t ImageBufferBytes(uint64_t width, uint64_t height, uint64_t limit) {
    if (width == 0 || height == 0 || width > kMaxImageDimension || height > kMaxImageDimension) return 0;
    const uint64_t bytes = width * height * kImageBytesPerPixel; // both sides below 2^15: no overflow
    // The side limit alone is not enough: 16384x16384 pixels take 1024 MB, so the default limit of
    // 128 MB answers 0.
    return bytes <= limit ? bytes : 0;
}

TString ImageMemoryRefusal(uint64_t width, uint64_t height, uint64_t bytes, uint64_t limit) {
    constexpr double kMegabyte = 1 << 20;
    return TString::Format("%llux%llu needs %.1f MB, above the limit of %.1f MB",
                           static_cast<unsigned long long>(width), static_cast<unsigned long long>(height),
                           static_cast<double>(bytes) / kMegabyte, static_cast<double>(limit) / kMegabyte);
}

TMemoryImageStream::TMemoryImageStream(std::vector<uint8_t> bytes, TString name)
    : mBytes(std::move(bytes)), mName(std::move(name)) {}

size_t TMemoryImageStream::Read(void* buffer, size_t count) {
    // Cannot wrap, as the position never passes the size.
    const size_t left = mBytes.size() - mPosition;
    if (count > left) count = left;
    if (count) std::memcpy(buffer, mBytes.data() + mPosition, count);
    mPosition += count;
    return count;
}

size_t TMemoryImageStream::Write(const void* bytes, size_t count) {
    if (!count) return 0;
    // Writing 4 bytes at position 8 of 10 overwrites two and grows the vector to 12.
    if (mPosition + count > mBytes.size()) mBytes.resize(mPosition + count);
    std::memcpy(mBytes.data() + mPosition, bytes, count);
    mPosition += count;
    return count;
}

bool TMemoryImageStream::Seek(int64_t offset, int origin) {
    int64_t base = 0;
    if (origin == kFromCurrent)
        base = static_cast<int64_t>(mPosition);
    else if (origin == kFromEnd)
        base = static_cast<int64_t>(mBytes.size());
    else if (origin != kFromStart)
        return false;
    const int64_t size = static_cast<int64_t>(mBytes.size());
    // Offsets come from decoders of outside data: keep the sum from overflowing.
    if (offset > size || offset < -size) return false;
    const int64_t target = base + offset;
    // The size itself is a valid position: a read there answers 0 and a write appends. A refused
    // seek leaves the position unchanged.
    if (target < 0 || target > size) return false;
    mPosition = static_cast<size_t>(target);
    return true;
}

} // namespace ZB50
