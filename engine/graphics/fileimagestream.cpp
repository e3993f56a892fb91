/*
 * Adapts an engine file, whose calls take 32-bit signed counts, to the size_t and 64-bit stream
 * the image codecs use; the file is held by reference and must outlive the stream.
 */
#include "engine/graphics/fileimagestream.h"

#include "engine/platform/format.h"
#include "engine/platform/log.h"

#include <cstdint>
#include <limits>
#include <utility>

namespace ZB50 {

namespace {
constexpr size_t kMaxFileCall = static_cast<size_t>(std::numeric_limits<int32_t>::max());
}

TFileImageStream::TFileImageStream(TFile& file, TString name) : mFile(file), mName(std::move(name)) {}

size_t TFileImageStream::Read(void* buffer, size_t count) {
    const int32_t got = mFile.Read(buffer, static_cast<int32_t>(count < kMaxFileCall ? count : kMaxFileCall));
    // A negative result becomes 0, so the caller can't tell an error from the end of the file.
    return got > 0 ? static_cast<size_t>(got) : 0;
}

size_t TFileImageStream::Write(const void* bytes, size_t count) {
    // A count the file cannot take in one call comes back short, which the codecs treat as a failure.
    const int32_t put = mFile.Write(bytes, static_cast<int32_t>(count < kMaxFileCall ? count : kMaxFileCall));
    return put > 0 ? static_cast<size_t>(put) : 0;
}

bool TFileImageStream::Seek(int64_t offset, int origin) {
    if (!mFile.IsOpen()) return false;
    const int64_t size = mFile.GetSize();
    int64_t base = 0;
    if (origin == kFromCurrent)
        base = mFile.Tell();
    else if (origin == kFromEnd)
        base = size;
    else if (origin != kFromStart)
        return false;
    // Bounding the offset first keeps the addition below from overflowing. With size 100 and
    // position 40, offset 60 reaches 100, the end, and is allowed; offset -50 gives -10 and is
    // refused.
    if (offset > size || offset < -size) return false;
    const int64_t target = base + offset;
    if (target < 0 || target > size) return false;
    mFile.Seek(static_cast<int32_t>(target), kSeekStart);
    return mFile.Tell() == target;
}

bool OpenImageFile(TFile& file, const TString& name, int mode) {
    if (file.Open(name, mode)) return true;
    LogLine(FormatTyped(
        mode == kFileRead ? "Could not open image file '%s'" : "Could not create image file '%s'", name));
    return false;
}

} // namespace ZB50
