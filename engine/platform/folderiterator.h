#pragma once

// One search of a real folder, in the order the host gives its entries.

#include "engine/platform/tstring.h"

#include <memory>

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
    // only. After the last entry the search closes and later calls are false.
    bool Next(TString& name, bool* isFolder = nullptr);

private:
    std::unique_ptr<port::FolderSearch> mSearch;
};

} // namespace ZB50
