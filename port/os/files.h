#pragma once

// Files and folders of the host: access checks, folder creation and search,
// absolute paths and the per-user folders the engine keeps its data in.
// Paths are UTF-8 with '/' between folders.

#include <string>

namespace port {

// access() for read (readWrite false) or read and write permission; a
// missing path is not accessible.
bool PathAccessible(const std::string& path, bool readWrite);

// True when the path names an existing entry of any kind.
bool PathExists(const std::string& path);
// True when the path names an existing folder (links followed).
bool IsFolder(const std::string& path);
// True when the path names an existing regular file (links followed).
bool IsRegularFile(const std::string& path);
// True when an existing entry (links followed) may be written by its group or
// by everyone; false for a missing path.
bool IsWritableByGroupOrOthers(const std::string& path);

// Creates one folder; true when it was made or already is a folder.
bool MakeFolder(const std::string& path);
// Creates the folder and every missing folder above it.
bool MakeFolders(const std::string& path);

// The absolute, lexically normalised form of a path (the file need not
// exist); "" for an empty path or when the working folder is unknown.
std::string FullPath(const std::string& path);
// The absolute path with every link, "." and ".." resolved; "" when the path
// does not exist.
std::string RealPath(const std::string& path);

// The user's home folder ($HOME, else the password database); "" when unknown.
std::string HomeFolder();
// $XDG_DATA_HOME when it is an absolute path, else <home>/.local/share; no
// trailing '/'; "" when there is no home.
std::string DataHomeFolder();
// The XDG desktop folder: $XDG_DESKTOP_DIR, else the XDG_DESKTOP_DIR line of
// user-dirs.dirs in $XDG_CONFIG_HOME (default ~/.config), else ~/Desktop; no
// trailing '/'; "" when there is no home.
std::string DesktopFolder();

// One folder search. Entries come in the host's order; "." and ".." never.
class FolderSearch {
public:
    FolderSearch() = default;
    ~FolderSearch();
    FolderSearch(const FolderSearch&) = delete;
    FolderSearch& operator=(const FolderSearch&) = delete;

    // Closes any open search and starts one on the folder; false when the
    // folder cannot be listed.
    bool Open(const std::string& folder);
    void Close();
    bool IsOpen() const { return mDir != nullptr; }
    // The next entry; a symbolic link counts as what it points to. False at
    // the end, after which the search is closed.
    bool Next(std::string& name, bool& isFolder);

private:
    void* mDir = nullptr;
    std::string mFolder;
};

} // namespace port
