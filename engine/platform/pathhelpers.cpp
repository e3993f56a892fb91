/*
 * Turns engine strings into port layer path calls and builds the user data and desktop folders as
 * text in a caller's buffer. The two folder builders ask the port layer for a base, create it,
 * ensure a trailing slash and hand the result to CopyOut. Both return 0 on success and -1 when the
 * base is missing or cannot be made.
 */
#include "engine/platform/pathhelpers.h"

#include "engine/platform/filesystem.h"
#include "port/os/files.h"

#include <cstring>
#include <string>

namespace ZB50 {

namespace {

// All or nothing: a text of 5 bytes needs a size of 6 for its terminator, and a smaller buffer is
// left untouched.
bool CopyOut(const std::string& text, char* buffer, int size) {
    if (!buffer || size <= 0 || text.size() + 1 > static_cast<size_t>(size)) return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

} // namespace

bool FileAccessible(const TString& path, int mode) {
    return FileAccessibleByName(path.c_str(), mode);
}

bool FileAccessibleByName(const char* path, int mode) {
    if (!path) return false;
    return port::PathAccessible(path, mode == kAccessReadWrite);
}

bool PathExists(const TString& path) {
    return port::PathExists(path.c_str());
}

bool PathIsFolder(const TString& path) {
    return port::IsFolder(path.c_str());
}

bool CreateFolder(const TString& path) {
    return port::MakeFolder(path.c_str());
}

TString FullPathOfString(const TString& path) {
    return FullPathOf(path.c_str());
}

TString FullPathOf(const char* path) {
    if (!path) return TString();
    std::string full = port::FullPath(path);
    return TString(full.c_str(), static_cast<int32_t>(full.size()));
}

int GetUserDataFolder(bool, const TString& folderName, char* buffer, int size) {
    TString publisher;
    std::string publisherPart;
    // An absent setting selects the default publisher, while one that is present but empty drops
    // that path level.
    if (!ReadFileLayerSetting("publisher", &publisher))
        publisherPart = std::string(kDefaultPublisher) + "/";
    else if (!publisher.IsEmpty())
        publisherPart = std::string(publisher.c_str()) + "/";

    std::string base = port::DataHomeFolder();
    if (base.empty() || !port::MakeFolders(base)) return -1;
    if (base.back() != '/') base += '/';

    // Measured before anything is copied or created.
    std::string folder = base + publisherPart + folderName.c_str();
    if (!folderName.IsEmpty()) folder += '/';
    // With base /d/, publisher Quintfold and folder Game the path has 18 bytes, so a size below 19
    // returns 19.
    if (!buffer || size <= 0 || folder.size() + 1 > static_cast<size_t>(size))
        return static_cast<int>(folder.size() + 1);

    // MakeFolder creates a single level, so the publisher folder has to exist before the folder
    // inside it.
    if (!publisherPart.empty()) port::MakeFolder(base + publisherPart);
    if (!folderName.IsEmpty()) port::MakeFolder(folder);
    CopyOut(folder, buffer, size);
    return 0;
}

int GetSpecialFolder(char* buffer, int size) {
    std::string desktop = port::DesktopFolder();
    if (desktop.empty() || !port::MakeFolders(desktop)) return -1;
    if (desktop.back() != '/') desktop += '/';
    return CopyOut(desktop, buffer, size) ? 0 : -1;
}

} // namespace ZB50
