#pragma once

// Files and folders of the host: access checks, folder creation and search,
// absolute paths and the per-user folders the engine keeps its data in.
// Paths are UTF-8 with '/' between folders.

#include <cstddef>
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
    kHardLinked, // where links are not followed: a file with another name too
    kFailed,     // anything else: permissions, no descriptors left
};

// What one file is, whatever path led to it: the same device and inode.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The one open of a file by name: every file the engine reads or writes by
// its name comes through here. Opens a regular file as a descriptor with a
// stdio mode ("rb", "wb", "ab", "rb+"; an "x" after the letter creates the
// file only when nothing is at its name); the writing modes create a missing
// file. A folder, device, pipe or socket is refused, never opened for reading
// or writing and never waited on (a pipe without a writer would block an
// open). With noLinks a symbolic link in the file's place is refused rather
// than followed, and so is a file that has another name too (a hard link:
// writing would change that other file). why, when given, tells the reason
// for a result of -1. The descriptor is closed on exec and blocks as usual.
int OpenRegularFile(const std::string& path, const char* mode, bool noLinks = false,
                    OpenRefusal* why = nullptr);
// OpenRegularFile as a stdio stream.
std::FILE* OpenRegularStream(const std::string& path, const char* mode, bool noLinks = false,
                             OpenRefusal* why = nullptr);
// A whole regular file read through OpenRegularFile; false when it cannot be
// opened or holds more than most bytes (why then tells kNone).
bool ReadRegularFile(const std::string& path, std::string& bytes, std::size_t most, bool noLinks = false,
                     OpenRefusal* why = nullptr);
// The size of an open stream's file, asked of the file itself (bytes stdio
// still buffers for writing are not in it yet); -1 when unknown.
std::int64_t StreamFileSize(std::FILE* stream);
// The file an open stream reads or writes; false when it cannot be asked.
bool StreamIdentity(std::FILE* stream, FileIdentity& identity);
// True when the path (its last step not followed) still names the open
// stream's file: false once the file was deleted, moved, or replaced.
bool StreamIsAt(std::FILE* stream, const std::string& path);
// The number of names the open stream's file has; 0 when it cannot be asked.
std::uint64_t StreamLinkCount(std::FILE* stream);

// What is at a name, its last step not followed.
enum class EntryKind { kMissing, kRegular, kFolder, kLink, kOther, kUnknown };
struct EntryInfo {
    EntryKind kind = EntryKind::kMissing;
    std::uint64_t size = 0;  // a regular file's bytes
    std::uint64_t links = 0; // the names a regular file has
};
EntryInfo LookAt(const std::string& path);
// Renames an entry (a link itself, not what it points to); false when that
// fails or the new name is taken.
bool RenameEntry(const std::string& from, const std::string& to);

// True when relative (a relative path of '/'-separated steps, none of them
// "..") names a place inside folder: every step that exists, links followed,
// stays within the folder's real path, and a link on the way leads to
// something that exists. Steps past the first missing one are not asked:
// they would be made inside; so is everything below a folder not made yet.
bool StaysInsideFolder(const std::string& folder, const std::string& relative);
// True when path (already real) is folder (already real) or below it.
bool IsRealPathWithin(const std::string& path, const std::string& folder);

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
    // The next entry; a symbolic link counts as what it points to, and
    // isLink, when given, tells it was one. False at the end, after which the
    // search is closed.
    bool Next(std::string& name, bool& isFolder, bool* isLink = nullptr);
    // The folder being searched, as it was when opened: a walk that meets one
    // folder under two names (a link) knows it by this.
    const FileIdentity& Identity() const { return mIdentity; }

private:
    void* mDir = nullptr;
    std::string mFolder;
    FileIdentity mIdentity;
};

} // namespace port
