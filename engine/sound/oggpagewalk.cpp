#include "engine/sound/oggpagewalk.h"

#include <cstring>

namespace ZB50 {

namespace {

constexpr uint64_t kChecksumBytesPerHandedByte = 4;
constexpr uint64_t kFreeChecksumBytes = 1 << 20;
constexpr int kSegmentCountAt = 26;
constexpr int kHeaderBytes = 27;

} // namespace

uint64_t OggSkippedChecksumBytes(const ogg_sync_state& sync, long skipped) {
    // The sync leaves the skipped bytes in its buffer until it is next asked
    // for room; it checksums a run only once all of it is there.
    const unsigned char* at = sync.data + sync.returned + skipped;
    if (-skipped < 4 || std::memcmp(at, "OggS", 4) != 0) return 0;
    uint64_t bytes = kHeaderBytes + uint64_t{at[kSegmentCountAt]};
    for (int i = 0; i < at[kSegmentCountAt]; ++i)
        bytes += at[kHeaderBytes + i];
    return bytes;
}

void TOggPageWalk::Wrote(ogg_sync_state& sync, long bytes) {
    ogg_sync_wrote(&sync, bytes);
    mHanded += static_cast<uint64_t>(bytes);
}

int TOggPageWalk::PageOut(ogg_sync_state& sync, ogg_page& page) {
    while (!mStopped) {
        const long result = ogg_sync_pageseek(&sync, &page);
        if (result > 0) return 1;
        if (result == 0) return 0;
        mChecked += OggSkippedChecksumBytes(sync, result);
        mStopped = mChecked > kChecksumBytesPerHandedByte * mHanded + kFreeChecksumBytes;
    }
    return 0;
}

} // namespace ZB50
