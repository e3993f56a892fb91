#pragma once

// Files and folders of the host: access checks, folder creation and search,
// absolute paths and the per-user folders the engine keeps its data in.
// Paths are UTF-8 with '/' between folders.

#include <cstdint>
#include <cstdio>
#include <string>

namespace port {

// Why OpenRegularStream gave no stream.
enum class OpenRefusal {
    kNone,
    kMissing,    // no such file (reading), or no such folder above it
    kNotRegular, // a folder, device, pipe or socket
    kLink,       // a symbolic link where links are not followed
    kFailed,     // anything else: permissions, no descriptors left
};

// What one file is, whatever path led to it: the same device and inode.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Opens a regular file as a stdio stream with a stdio mode ("rb", "wb", "ab",
// "rb+"); the writing modes create a missing file. A folder, device, pipe or
// socket is refused, never opened for reading or writing and never waited on
// (a pipe without a writer would block an open). With noLinks a symbolic link
// in the file's place is refused rather than followed. why, when given,
// tells the reason for a null result.
std::FILE* OpenRegularStream(const std::string& path, const char* mode, bool noLinks = false,
                             OpenRefusal* why = nullptr);
// The size of an open stream's file, asked of the file itself (bytes stdio
// still buffers for writing are not in it yet); -1 when unknown.
std::int64_t StreamFileSize(std::FILE* stream);
// The file an open stream reads or writes; false when it cannot be asked.
bool StreamIdentity(std::FILE* stream, FileIdentity& identity);
// True when the path (its last step not followed) still names the open
// stream's file: false once the file was deleted, moved, or replaced.
bool StreamIsAt(std::FILE* stream, const std::string& path);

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
