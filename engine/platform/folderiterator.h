#pragma once

// One search of a real folder, in the order the host gives its entries.

#include "engine/platform/tstring.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace port {
class FolderSearch;
}

namespace ZB50 {

class FolderIterator {
public:
    FolderIterator();
    ~FolderIterator();
    FolderIterator(const FolderIterator&) = delete;
    FolderIterator& operator=(const FolderIterator&) = delete;

    // Starts a search (closing any open one); false for an empty folder or
    // one that cannot be listed. A trailing '/' makes no difference.
    bool Open(const TString& folder);
    bool Restart(const TString& folder) { return Open(folder); }

    // The next entry's name; "." and ".." never come. With isFolder the
    // caller gets folders too and learns which is which; without it, files
    // only. A symbolic link counts as what it points to; isLink, when given,
    // tells it was one. After the last entry the search closes and later
    // calls are false.
    bool Next(TString& name, bool* isFolder = nullptr, bool* isLink = nullptr);
    // The open folder's device and inode: a walk that meets one folder under
    // two names (a link) knows it by this.
    std::pair<uint64_t, uint64_t> FolderKey() const;

private:
    std::unique_ptr<port::FolderSearch> mSearch;
};

} // namespace ZB50
