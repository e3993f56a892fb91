#include "port/os/files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace port {

namespace {

std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string AbsoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    return (value && value[0] == '/') ? WithoutTrailingSlash(value) : std::string();
}

// One line of user-dirs.dirs: XDG_DESKTOP_DIR="$HOME/Desktop" or an absolute
// path in quotes.
std::string DesktopFromUserDirs(const std::string& home) {
    std::string config = AbsoluteEnv("XDG_CONFIG_HOME");
    if (config.empty()) config = home + "/.config";
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DESKTOP_DIR=\"";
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

int OpenFlags(const char* mode) {
    const bool plus = std::strchr(mode, '+') != nullptr;
    switch (mode[0]) {
    case 'w':
        return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    case 'a':
        return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    default:
        return plus ? O_RDWR : O_RDONLY;
    }
}

OpenRefusal RefusalOf(int error, bool noLinks) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return OpenRefusal::kMissing;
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

std::FILE* OpenRegularStream(const std::string& path, const char* mode, bool noLinks, OpenRefusal* why) {
    OpenRefusal ignored;
    OpenRefusal& reason = why ? *why : ignored;
    reason = OpenRefusal::kFailed;
    if (path.empty() || mode == nullptr) return nullptr;
    // Asked first so that a device is never opened at all (opening some has
    // effects of its own); asked again of the open file, which is what counts.
    struct stat st;
    if ((noLinks ? lstat(path.c_str(), &st) : stat(path.c_str(), &st)) == 0) {
        if (noLinks && S_ISLNK(st.st_mode)) {
            reason = OpenRefusal::kLink;
            return nullptr;
        }
        if (!S_ISREG(st.st_mode)) {
            reason = OpenRefusal::kNotRegular;
            return nullptr;
        }
    }
    // Not blocking: a pipe put in the file's place since is refused below
    // instead of waiting for a writer.
    const int flags = OpenFlags(mode) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (noLinks ? O_NOFOLLOW : 0);
    const int fd = open(path.c_str(), flags, 0666);
    if (fd < 0) {
        reason = RefusalOf(errno, noLinks);
        return nullptr;
    }
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        reason = OpenRefusal::kNotRegular;
        close(fd);
        return nullptr;
    }
    const int status = fcntl(fd, F_GETFL);
    if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        close(fd);
        return nullptr;
    }
    std::FILE* stream = fdopen(fd, mode);
    if (stream == nullptr) {
        close(fd);
        return nullptr;
    }
    reason = OpenRefusal::kNone;
    return stream;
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
    return errno == EEXIST && IsFolder(path);
}

bool MakeFolders(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return IsFolder(path);
}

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
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    mDir = dir;
    mFolder = folder;
    if (mFolder.back() != '/') mFolder += '/';
    return true;
}

void FolderSearch::Close() {
    if (mDir) closedir(static_cast<DIR*>(mDir));
    mDir = nullptr;
}

bool FolderSearch::Next(std::string& name, bool& isFolder) {
    while (mDir) {
        errno = 0;
        struct dirent* entry = readdir(static_cast<DIR*>(mDir));
        if (!entry) {
            Close();
            return false;
        }
        std::string entryName = entry->d_name;
        if (entryName == "." || entryName == "..") continue;
        if (entry->d_type == DT_DIR) {
            isFolder = true;
        } else if (entry->d_type == DT_REG) {
            isFolder = false;
        } else {
            isFolder = IsFolder(mFolder + entryName);
        }
        name = std::move(entryName);
        return true;
    }
    return false;
}

} // namespace port
