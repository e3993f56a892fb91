/*
 * Looks at, opens, renames and lists files and folders through POSIX calls, and finds the user's
 * home, data and desktop folders. OpenRegularStream and ReadRegularFile both open through
 * OpenRegularFile, so its checks and its OpenRefusal reasons hold for them too. The folder lookups
 * try an environment variable first and then fall back step by step. FolderSearch holds one open
 * directory from Open until Close, the end of the entries or its destruction.
 */
#include "port/os/files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace port {

namespace {

std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// An unset, empty or relative value counts as not set, so callers need to test for an empty string
// alone.
std::string AbsoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    return (value && value[0] == '/') ? WithoutTrailingSlash(value) : std::string();
}

// One line of user-dirs.dirs: XDG_DESKTOP_DIR="$HOME/Desktop" or an absolute
// path in quotes.
std::string DesktopFromUserDirs(const std::string& home) {
    std::string config = AbsoluteEnv("XDG_CONFIG_HOME");
    if (config.empty()) config = home + "/.config";
    // A settings file of a few lines; anything else there is not one.
    constexpr std::size_t kMostBytes = 64 * 1024;
    std::string text;
    if (!ReadRegularFile(config + "/user-dirs.dirs", text, kMostBytes)) return {};
    std::istringstream in(text);
    std::string line;
    const std::string key = "XDG_DESKTOP_DIR=\"";
    // The first line that starts with the key decides. With home /home/u, "$HOME/Desk" gives
    // /home/u/Desk; a missing end quote or a result that is not absolute gives an empty string,
    // and DesktopFolder then uses its default.
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) != 0) continue;
        size_t end = line.find('"', key.size());
        if (end == std::string::npos) return {};
        std::string value = line.substr(key.size(), end - key.size());
        if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
        return value.size() > 0 && value[0] == '/' ? WithoutTrailingSlash(value) : std::string();
    }
    return {};
}

} // namespace

bool PathExists(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsWritableByGroupOrOthers(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

namespace {

// Maps an fopen mode to open flags: "r+b" gives O_RDWR, "wx" gives O_WRONLY, O_CREAT, O_TRUNC and
// O_EXCL. The 'x' has an effect only with 'w' and 'a'.
int OpenFlags(const char* mode) {
    const bool plus = std::strchr(mode, '+') != nullptr;
    const int exclusive = std::strchr(mode, 'x') != nullptr ? O_EXCL : 0;
    switch (mode[0]) {
    case 'w':
        return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC | exclusive;
    case 'a':
        return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND | exclusive;
    default:
        return plus ? O_RDWR : O_RDONLY;
    }
}

OpenRefusal RefusalOf(int error, bool noLinks) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return OpenRefusal::kMissing;
    // O_NOFOLLOW makes open fail with ELOOP when the name is a link; without it the same error
    // means too many links to follow.
    case ELOOP:
        return noLinks ? OpenRefusal::kLink : OpenRefusal::kFailed;
    case EISDIR:
    case ENXIO:
    case ENODEV:
    case EOPNOTSUPP:
        return OpenRefusal::kNotRegular;
    default:
        return OpenRefusal::kFailed;
    }
}

} // namespace

// The order matters: look at the name, open without cutting, check the open file, and only then
// empty it, so a file refused by these checks keeps its contents. The caller owns the descriptor
// returned; each failure after a successful open closes it.
int OpenRegularFile(const std::string& path, const char* mode, bool noLinks, OpenRefusal* why) {
    OpenRefusal ignored;
    OpenRefusal& reason = why ? *why : ignored;
    reason = OpenRefusal::kFailed;
    if (path.empty() || mode == nullptr) return -1;
    // Asked first so that a device is never opened at all (opening some has
    // effects of its own); asked again of the open file, which is what counts.
    struct stat st;
    if ((noLinks ? lstat(path.c_str(), &st) : stat(path.c_str(), &st)) == 0) {
        if (noLinks && S_ISLNK(st.st_mode)) {
            reason = OpenRefusal::kLink;
            return -1;
        }
        if (!S_ISREG(st.st_mode)) {
            reason = OpenRefusal::kNotRegular;
            return -1;
        }
    }
    // Not blocking: a pipe put in the file's place since is refused below
    // instead of waiting for a writer. O_TRUNC waits until the file is known
    // to be one that may be cut.
    const int flags = OpenFlags(mode) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (noLinks ? O_NOFOLLOW : 0);
    const int fd = open(path.c_str(), flags & ~O_TRUNC, 0666);
    if (fd < 0) {
        reason = RefusalOf(errno, noLinks);
        // With O_CREAT and O_EXCL a link at the name gives EEXIST, not ELOOP, so the name is
        // looked at again to tell a link from another entry already there.
        if (noLinks && errno == EEXIST && lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            reason = OpenRefusal::kLink;
        return -1;
    }
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        reason = OpenRefusal::kNotRegular;
        close(fd);
        return -1;
    }
    // A second name means that writing here would change the file under that name too.
    if (noLinks && st.st_nlink > 1) {
        reason = OpenRefusal::kHardLinked;
        close(fd);
        return -1;
    }
    // The flags are read first so that O_APPEND survives when O_NONBLOCK is taken off.
    const int status = fcntl(fd, F_GETFL);
    if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0 ||
        ((flags & O_TRUNC) != 0 && ftruncate(fd, 0) != 0)) {
        close(fd);
        return -1;
    }
    reason = OpenRefusal::kNone;
    return fd;
}

// fdopen does not cut the file for "w"; OpenRegularFile has done so already. On success the stream
// owns the descriptor, so fclose ends both; when fdopen fails it must still be closed here.
std::FILE* OpenRegularStream(const std::string& path, const char* mode, bool noLinks, OpenRefusal* why) {
    const int fd = OpenRegularFile(path, mode, noLinks, why);
    if (fd < 0) return nullptr;
    // stdio takes the mode without the creation flag.
    std::string streamMode;
    for (const char* c = mode; *c != '\0'; ++c)
        if (*c != 'x') streamMode += *c;
    std::FILE* stream = fdopen(fd, streamMode.c_str());
    if (stream == nullptr) {
        close(fd);
        if (why) *why = OpenRefusal::kFailed;
        return nullptr;
    }
    return stream;
}

// After a failure bytes is empty. When why holds kNone beside an answer of false, the file did
// open but is larger than most or could not be read.
bool ReadRegularFile(const std::string& path, std::string& bytes, std::size_t most, bool noLinks,
                     OpenRefusal* why) {
    bytes.clear();
    const int fd = OpenRegularFile(path, "rb", noLinks, why);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && st.st_size >= 0 && static_cast<std::uint64_t>(st.st_size) <= most;
    if (ok) {
        // Sized from the open file; a file that grows meanwhile is read to at most one byte past it.
        bytes.resize(static_cast<std::size_t>(st.st_size) + (static_cast<std::size_t>(st.st_size) < most));
        // For a 100-byte file and a larger limit the buffer holds 101 bytes: 100 are read, the
        // next read returns 0 and ends the loop, and the buffer is cut back to 100.
        std::size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        ok = ok && got <= most;
        bytes.resize(ok ? got : 0);
    }
    close(fd);
    if (!ok && why) *why = OpenRefusal::kNone;
    return ok;
}

std::int64_t StreamFileSize(std::FILE* stream) {
    struct stat st;
    if (stream == nullptr || fstat(fileno(stream), &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

bool StreamIdentity(std::FILE* stream, FileIdentity& identity) {
    struct stat st;
    if (stream == nullptr || fstat(fileno(stream), &st) != 0) return false;
    identity.device = static_cast<std::uint64_t>(st.st_dev);
    identity.inode = static_cast<std::uint64_t>(st.st_ino);
    return true;
}

// 0 stands for a failure and also for an open file whose last name was removed.
std::uint64_t StreamLinkCount(std::FILE* stream) {
    struct stat st;
    if (stream == nullptr || fstat(fileno(stream), &st) != 0) return 0;
    return static_cast<std::uint64_t>(st.st_nlink);
}

EntryInfo LookAt(const std::string& path) {
    EntryInfo info;
    struct stat st;
    if (path.empty() || lstat(path.c_str(), &st) != 0) {
        info.kind =
            (path.empty() || errno == ENOENT || errno == ENOTDIR) ? EntryKind::kMissing : EntryKind::kUnknown;
        return info;
    }
    if (S_ISLNK(st.st_mode))
        info.kind = EntryKind::kLink;
    else if (S_ISDIR(st.st_mode))
        info.kind = EntryKind::kFolder;
    else if (S_ISREG(st.st_mode))
        info.kind = EntryKind::kRegular;
    else
        info.kind = EntryKind::kOther;
    if (info.kind == EntryKind::kRegular) {
        info.size = static_cast<std::uint64_t>(st.st_size);
        info.links = static_cast<std::uint64_t>(st.st_nlink);
    }
    return info;
}

bool RenameEntry(const std::string& from, const std::string& to) {
    if (from.empty() || to.empty()) return false;
    // rename() would replace what stands at a taken name: it is looked for first.
    struct stat st;
    // lstat also finds a link that leads nowhere, which stat would call missing. An error other
    // than ENOENT leaves open what stands there, so nothing is renamed.
    if (lstat(to.c_str(), &st) == 0 || errno != ENOENT) return false;
    return rename(from.c_str(), to.c_str()) == 0;
}

// Compares text only, so both paths must be resolved already, and folder must not end in a slash
// unless it is the root. The character after the prefix decides: /data/saves2 is not within
// /data/saves, while /data/saves/a is.
bool IsRealPathWithin(const std::string& path, const std::string& folder) {
    if (folder.empty() || path.empty()) return false;
    if (folder == "/") return path[0] == '/';
    return path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

bool StaysInsideFolder(const std::string& folder, const std::string& relative) {
    const std::string root = RealPath(folder);
    // Nothing below a folder not made yet can lead anywhere.
    if (root.empty()) return !folder.empty() && LookAt(folder).kind == EntryKind::kMissing;
    std::string current = root;
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        const std::string step = relative.substr(start, end - start);
        start = end + 1;
        if (step.empty() || step == ".") continue;
        if (step == "..") return false;
        const std::string next = current == "/" ? "/" + step : current + "/" + step;
        struct stat st;
        if (lstat(next.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR;
        if (!S_ISLNK(st.st_mode)) {
            current = next;
            continue;
        }
        // A link that leads nowhere would make what is written through it outside.
        current = RealPath(next);
        // The walk goes on from the link's target, so later steps are looked up where they really
        // are: with /data/a leading to /data/b, the path a/c is examined as /data/b/c.
        if (current.empty() || !IsRealPathWithin(current, root)) return false;
    }
    return true;
}

// Device and inode together identify a file. A link count of 0 means the open file was deleted,
// and lstat makes a link at path count as itself, not as its target.
bool StreamIsAt(std::FILE* stream, const std::string& path) {
    struct stat open;
    struct stat named;
    if (stream == nullptr || path.empty() || fstat(fileno(stream), &open) != 0 || open.st_nlink == 0 ||
        lstat(path.c_str(), &named) != 0)
        return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

std::string RealPath(const std::string& path) {
    if (path.empty()) return {};
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return {};
    std::string result(resolved);
    std::free(resolved);
    return result;
}

bool PathAccessible(const std::string& path, bool readWrite) {
    if (path.empty()) return false;
    return access(path.c_str(), readWrite ? (R_OK | W_OK) : R_OK) == 0;
}

bool MakeFolder(const std::string& path) {
    if (path.empty()) return false;
    if (mkdir(path.c_str(), 0777) == 0) return true;
    // EEXIST is also given when a file has that name, so it still has to be asked whether a folder
    // stands there.
    return errno == EEXIST && IsFolder(path);
}

bool MakeFolders(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return IsFolder(path);
}

// Works on the text and the current folder alone: nothing has to exist and links are not resolved.
// In /w, a/../b becomes /w/b.
std::string FullPath(const std::string& path) {
    if (path.empty()) return {};
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(path, ec);
    if (ec) return {};
    return full.lexically_normal().string();
}

std::string HomeFolder() {
    std::string home = AbsoluteEnv("HOME");
    if (!home.empty()) return home;
    struct passwd entry;
    struct passwd* found = nullptr;
    char buf[4096];
    // getpwuid_r also returns 0 when the user has no entry, leaving found null. pw_dir points into
    // buf, so it is copied into a string before buf goes.
    if (getpwuid_r(getuid(), &entry, buf, sizeof buf, &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return WithoutTrailingSlash(found->pw_dir);
    return {};
}

std::string DataHomeFolder() {
    std::string data = AbsoluteEnv("XDG_DATA_HOME");
    if (!data.empty()) return data;
    std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/.local/share";
}

std::string DesktopFolder() {
    std::string desktop = AbsoluteEnv("XDG_DESKTOP_DIR");
    if (!desktop.empty()) return desktop;
    std::string home = HomeFolder();
    if (home.empty()) return {};
    desktop = DesktopFromUserDirs(home);
    return desktop.empty() ? home + "/Desktop" : desktop;
}

FolderSearch::~FolderSearch() {
    Close();
}

bool FolderSearch::Open(const std::string& folder) {
    Close();
    if (folder.empty()) return false;
    // Not blocking, and never a pipe or device: O_DIRECTORY opens folders only.
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    // Once fdopendir succeeds the descriptor belongs to dir and closedir ends it; until then it is
    // closed by hand. The identity comes from the open folder, not from a second look at its name.
    DIR* dir = fstat(fd, &st) == 0 ? fdopendir(fd) : nullptr;
    if (!dir) {
        close(fd);
        return false;
    }
    mDir = dir;
    mIdentity.device = static_cast<std::uint64_t>(st.st_dev);
    mIdentity.inode = static_cast<std::uint64_t>(st.st_ino);
    mFolder = folder;
    if (mFolder.back() != '/') mFolder += '/';
    return true;
}

void FolderSearch::Close() {
    if (mDir) closedir(static_cast<DIR*>(mDir));
    // Makes a second Close, or a Next after it, do nothing.
    mDir = nullptr;
}

// Running out of entries closes the search by itself. The output arguments are left alone when the
// answer is false.
bool FolderSearch::Next(std::string& name, bool& isFolder, bool* isLink) {
    while (mDir) {
        errno = 0;
        struct dirent* entry = readdir(static_cast<DIR*>(mDir));
        if (!entry) {
            Close();
            return false;
        }
        std::string entryName = entry->d_name;
        if (entryName == "." || entryName == "..") continue;
        // The type from readdir spares a stat for plain folders and files. Other entries, among
        // them links and types the file system does not give, are looked up by path: isFolder then
        // tells about a link's target, while isLink tells about the entry itself.
        bool link = entry->d_type == DT_LNK;
        if (entry->d_type == DT_DIR) {
            isFolder = true;
        } else if (entry->d_type == DT_REG) {
            isFolder = false;
        } else {
            const std::string path = mFolder + entryName;
            struct stat st;
            if (!link && entry->d_type == DT_UNKNOWN && lstat(path.c_str(), &st) == 0)
                link = S_ISLNK(st.st_mode);
            isFolder = IsFolder(path);
        }
        if (isLink) *isLink = link;
        name = std::move(entryName);
        return true;
    }
    return false;
}

} // namespace port
