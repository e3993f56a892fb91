/*
 * Walks one real folder at a time by passing each call to a port::FolderSearch, filtering its
 * entries for the caller and turning their names into TString.
 */
#include "engine/platform/folderiterator.h"

#include "port/os/files.h"

#include <string>

namespace ZB50 {

FolderIterator::FolderIterator() : mSearch(std::make_unique<port::FolderSearch>()) {}

FolderIterator::~FolderIterator() = default;

bool FolderIterator::Open(const TString& folder) {
    // Closed before the empty test, so a failed Open leaves no earlier search running.
    mSearch->Close();
    if (folder.IsEmpty()) return false;
    return mSearch->Open(folder.c_str());
}

bool FolderIterator::Next(TString& name, bool* isFolder, bool* isLink) {
    std::string entry;
    bool folder = false;
    bool link = false;
    while (mSearch->Next(entry, folder, &link)) {
        if (folder && !isFolder) continue;
        if (isFolder) *isFolder = folder;
        if (isLink) *isLink = link;
        // Outputs are written just for an entry that is returned; at the end the caller's
        // variables keep their values.
        name = TString(entry.c_str(), static_cast<int32_t>(entry.size()));
        return true;
    }
    return false;
}

std::pair<uint64_t, uint64_t> FolderIterator::FolderKey() const {
    const port::FileIdentity& identity = mSearch->Identity();
    return {identity.device, identity.inode};
}

} // namespace ZB50
