#pragma once

// Where the Ogg page sync meets bytes that begin like a page ("OggS") but fail
// its checksum, it has checksummed all that page would hold, up to 64 KB,
// before it moves on one byte: a megabyte of such bytes costs a reader that
// walks a file with the sync gigabytes of checksums. The readers that walk
// files this way count that work here and stop where it passes what the
// bytes handed to the sync allow.

#include <cstdint>
#include <ogg/ogg.h>

namespace ZB50 {

// The bytes the sync checksummed for the `skipped` bytes ogg_sync_pageseek
// just answered it skipped (negative): all that the page-like run at their
// start would hold, or 0 where they did not begin like a page.
uint64_t OggSkippedChecksumBytes(const ogg_sync_state& sync, long skipped);

// Pages out of a sync, as ogg_sync_pageout gives them, with the checksums of
// what it skips counted: they may come to four times the bytes the reader
// handed the sync, and 1 MiB.
class TOggPageWalk {
public:
    // As ogg_sync_wrote, and counted.
    void Wrote(ogg_sync_state& sync, long bytes);
    // 1 with a page; 0 when the sync needs more bytes, or for good once the
    // checks cost too much (Stopped()).
    int PageOut(ogg_sync_state& sync, ogg_page& page);
    bool Stopped() const { return mStopped; }

private:
    uint64_t mHanded = 0;
    uint64_t mChecked = 0;
    bool mStopped = false;
};

} // namespace ZB50
