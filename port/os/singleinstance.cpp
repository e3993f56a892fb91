#include "port/os/singleinstance.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace port::os {
namespace {

constexpr char kRaiseRequest = 'R';
constexpr int kBacklog = 8;
constexpr char kLockSuffix[] = ".lock";
constexpr char kSocketSuffix[] = ".socket";

// Opens the folder entry of `at` when nobody but this user can enter it:
// owned by the effective user, no group or other permission, not a link. The
// checks are made on the open descriptor and everything afterwards goes
// through it, so swapping the path afterwards changes nothing. -1 otherwise.
int OpenPrivateFolder(int at, const char* name) {
    const int fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The private folder inside the data folder, made when missing; one that
// exists is taken only as it is. The data folder itself is the user's choice
// and is reached as the store is, links and all.
int OpenInstanceFolder(const std::string& dataFolder) {
    if (dataFolder.empty() || dataFolder[0] != '/') return -1;
    const int data = open(dataFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (data < 0) return -1;
    mkdirat(data, kInstanceFolderName, 0700);
    const int fd = OpenPrivateFolder(data, kInstanceFolderName);
    close(data);
    return fd;
}

// A path to an entry of the open folder short enough for a socket address,
// however deep the data folder lies: the descriptor's entry in /proc names the
// folder that was opened and checked, not a path walked again. (Changing the
// working folder instead would move every thread's.) Without /proc no address
// is made: the lock still holds, and a later start says the game runs without
// raising it.
bool FillAddress(int folderFd, const std::string& entry, sockaddr_un& address, socklen_t& length) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const int written = std::snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d/%s",
                                      folderFd, entry.c_str());
    if (written < 0 || static_cast<std::size_t>(written) >= sizeof address.sun_path) return false;
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + static_cast<std::size_t>(written) + 1);
    return true;
}

// Asks the holder to come to the front; false when it could not be reached
// (no socket: the holder could not make one there, or stopped accepting).
// Non-blocking: a holder that stopped accepting never holds this start up.
bool AskToRaise(int folderFd, const std::string& socketFile) {
    sockaddr_un address;
    socklen_t length = 0;
    if (!FillAddress(folderFd, socketFile, address, length)) return false;
    const int peer = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (peer < 0) return false;
    // The connection itself is the request.
    const bool reached = connect(peer, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    if (reached) {
        const char request = kRaiseRequest;
        [[maybe_unused]] const ssize_t sent = send(peer, &request, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    close(peer);
    return reached;
}

// Listens on the socket of the lock just taken; -1 when it cannot (the lock
// still holds, later starts then end without raising this one).
int Listen(int folderFd, const std::string& socketFile) {
    // Whoever made a socket there before held the lock and has gone.
    unlinkat(folderFd, socketFile.c_str(), 0);
    sockaddr_un address;
    socklen_t length = 0;
    if (!FillAddress(folderFd, socketFile, address, length)) return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 && listen(fd, kBacklog) == 0)
        return fd;
    close(fd);
    return -1;
}

} // namespace

unsigned CurrentUserId() {
    return static_cast<unsigned>(getuid());
}

std::string InstanceSocketName(const std::string& name, unsigned userId) {
    // The user first, so a shortened name keeps it whole as well.
    std::string full;
    full.reserve(name.size() + 16);
    full.append("u").append(std::to_string(userId)).append("_").append(name);
    for (char& c : full)
        if (c == '/' || c == '\0') c = '_';
    if (full.size() <= kMaxInstanceNameBytes) return full;
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016zx", std::hash<std::string>{}(full));
    full.resize(kMaxInstanceNameBytes - 17);
    return full.append("~").append(hash);
}

SingleInstance::~SingleInstance() {
    Release();
}

bool SingleInstance::Acquire(const std::string& dataFolder, const std::string& name, unsigned userId) {
    Release();
    const int folder = OpenInstanceFolder(dataFolder);
    if (folder < 0) return true; // no private place: nothing can be enforced, run
    const std::string stem = InstanceSocketName(name, userId);
    const std::string lockFile = stem + kLockSuffix;
    const int lock = openat(folder, lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock < 0) {
        close(folder);
        return true;
    }
    if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
        const bool taken = errno == EWOULDBLOCK;
        close(lock);
        // Taken: ask the holder to come to the front. Locks unsupported
        // there: as without a place.
        if (taken) reachedHolder_ = AskToRaise(folder, stem + kSocketSuffix);
        close(folder);
        return !taken;
    }
    folderFd_ = folder;
    lockFd_ = lock;
    socketFile_ = stem + kSocketSuffix;
    listenFd_ = Listen(folder, socketFile_);
    return true;
}

bool SingleInstance::TakeRaiseRequest() {
    if (listenFd_ < 0) return false;
    bool asked = false;
    for (;;) {
        const int peer = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) break;
        // The connection itself is the request; its byte is not waited for.
        asked = true;
        close(peer);
    }
    return asked;
}

void SingleInstance::Release() {
    if (listenFd_ >= 0) {
        // Still under the lock, so the socket removed is this holder's own.
        unlinkat(folderFd_, socketFile_.c_str(), 0);
        close(listenFd_);
    }
    // Closing the lock's descriptor releases it.
    if (lockFd_ >= 0) close(lockFd_);
    if (folderFd_ >= 0) close(folderFd_);
    listenFd_ = lockFd_ = folderFd_ = -1;
    reachedHolder_ = false;
    socketFile_.clear();
}

} // namespace port::os
