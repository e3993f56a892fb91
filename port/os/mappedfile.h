#pragma once

// A whole file mapped read-only into memory. The mapping stays valid until
// Close or destruction, whatever happens to the file's name afterwards.
//
// Another process may still cut the file short (an updater rewriting it, a
// copy over it truncates first): the pages past the new end then fault with
// SIGBUS. Copy bytes out through CopyOut, never straight from Data(): it
// catches that fault and answers false instead of dying of it. Data() is for
// a look right after Open only.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace port {

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Maps an existing regular file, opened once: what is mapped is the file
    // that open checked. False (and nothing held) when it cannot be opened,
    // is not a regular file, is empty or cannot be mapped.
    bool Open(const std::string& path);
    void Close();

    const uint8_t* Data() const { return mData; }
    size_t Size() const { return mSize; }

    // Copies count bytes from offset on into out. False when the range lies
    // outside the mapping, or when the file was cut short under it (then and
    // from then on: IsCutShort). Safe on any thread.
    bool CopyOut(size_t offset, void* out, size_t count) const;
    // True once a copy found the file shorter than when it was mapped.
    bool IsCutShort() const { return mCutShort.load(std::memory_order_relaxed); }

private:
    const uint8_t* mData = nullptr;
    size_t mSize = 0;
    mutable std::atomic<bool> mCutShort{false};
};

} // namespace port
