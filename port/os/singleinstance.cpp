#include "port/os/singleinstance.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>

namespace port::os {
namespace {

// The holder's answer to a raise request (the connection itself is the request).
constexpr char kRaiseAnswer = 'A';
constexpr int kBacklog = 8;
// Between two looks at a held lock while waiting for it.
constexpr int kWaitStepMilliseconds = 10;
constexpr char kLockSuffix[] = ".lock";
constexpr char kSocketSuffix[] = ".socket";

// Opens the entry `name` of `at` when it is, or can be made, a folder only
// this user can enter: a folder of the effective user's own, not a link,
// whose mode is set to 0700 when it is anything else (a restore that kept no
// modes, a default ACL, a umask). The checks and the change go through one
// descriptor, so swapping the path meanwhile changes nothing. -1 otherwise,
// with what stands in the way in `problem`.
int OpenPrivateFolder(int at, const char* name, std::string& problem) {
    const int entry = openat(at, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (entry < 0) {
        problem = std::string("cannot be opened (") + std::strerror(errno) + ")";
        return -1;
    }
    struct stat st;
    if (fstat(entry, &st) != 0)
        problem = "cannot be examined";
    else if (S_ISLNK(st.st_mode))
        problem = "is a link";
    else if (!S_ISDIR(st.st_mode))
        problem = "is not a folder";
    else if (st.st_uid != geteuid())
        problem = st.st_uid == 0 ? "is a folder of root's" : "is a folder of another user's";
    if (!problem.empty()) {
        close(entry);
        return -1;
    }
    if ((st.st_mode & 07777) != S_IRWXU) {
        // The descriptor's entry in /proc names the inode examined above and
        // no other (fchmod takes no O_PATH descriptor).
        char self[32];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", entry);
        if (chmod(self, S_IRWXU) != 0) {
            problem =
                std::string("is open to others and cannot be made private (") + std::strerror(errno) + ")";
            close(entry);
            return -1;
        }
    }
    const int fd = openat(entry, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(entry);
    struct stat now;
    if (fd < 0 || fstat(fd, &now) != 0 || now.st_ino != st.st_ino || now.st_dev != st.st_dev ||
        (now.st_mode & 07777) != S_IRWXU) {
        if (fd >= 0) close(fd);
        problem = "cannot be made private";
        return -1;
    }
    return fd;
}

// Opens the entry `name` of `folder` as a lock file nobody else can open: a
// regular file of this user's own, with one name and no permission for
// anyone else. Anything else found there (a link, another user's file, one
// others could have opened while a restore left it open) is removed and the
// file made anew. -1 when that cannot be done.
int OpenPrivateFile(int folder, const std::string& name) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = openat(folder, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            struct stat st;
            if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1 &&
                (st.st_mode & (S_IRWXG | S_IRWXO)) == 0)
                return fd;
            close(fd);
        }
        if (unlinkat(folder, name.c_str(), 0) != 0) return -1;
    }
    return -1;
}

// Takes the lock of an open lock file: 1 taken, 0 held by another, -1 when
// the file system has no locks.
int TryLock(int fd) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 1;
    return errno == EWOULDBLOCK ? 0 : -1;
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

// Asks the holder to come to the front: a connection to its socket, or -1
// when there is none to be had (no socket: the holder could not make one
// there, or it has gone). Non-blocking: a holder that stopped accepting never
// holds this start up.
int AskToRaise(int folderFd, const std::string& socketFile) {
    sockaddr_un address;
    socklen_t length = 0;
    if (!FillAddress(folderFd, socketFile, address, length)) return -1;
    const int peer = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (peer < 0) return -1;
    if (connect(peer, reinterpret_cast<const sockaddr*>(&address), length) == 0) return peer;
    close(peer);
    return -1;
}

// The lock file's record of its holder: the process id in decimal.
void RecordHolder(int lockFd) {
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(lockFd, 0) != 0) return;
    [[maybe_unused]] const ssize_t written = pwrite(lockFd, pid.data(), pid.size(), 0);
}

// The holder a lock file names; 0 for none (a holder that has not written
// its record yet, or an older game's lock).
int RecordedHolder(int lockFd) {
    char text[24] = {};
    const ssize_t got = pread(lockFd, text, sizeof text - 1, 0);
    if (got <= 0) return 0;
    char* end = nullptr;
    errno = 0;
    const long pid = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || (*end != '\n' && *end != '\0') || pid <= 0 || pid > INT32_MAX) return 0;
    return static_cast<int>(pid);
}

// A small file of /proc, whole; false with errno set when it cannot be read.
bool ReadProcFile(const char* path, std::string& text) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    text.clear();
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(fd, buffer, sizeof buffer)) > 0 && text.size() < 65536)
        text.append(buffer, static_cast<std::size_t>(got));
    const int error = errno;
    close(fd);
    errno = error;
    return got == 0 || !text.empty();
}

// The kernel's flag of a process that has begun to exit.
constexpr unsigned long kProcessExiting = 0x4;

} // namespace

WaitClock SteadyWaitClock() {
    return WaitClock{[] {
                         return static_cast<long long>(
                             std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count());
                     },
                     [](int fd, int milliseconds) {
                         // With no descriptor only the time passes.
                         pollfd watched = {fd, POLLIN, 0};
                         poll(&watched, fd >= 0 ? 1 : 0, milliseconds);
                     }};
}

HolderState HolderStateOf(int pid) {
    if (pid <= 0) return HolderState::kUnknown;
    char path[48];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    std::string text;
    if (!ReadProcFile(path, text))
        return errno == ENOENT || errno == ESRCH ? HolderState::kGone : HolderState::kUnknown;
    // The state follows the program's name, which may hold anything, ")" too.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size()) return HolderState::kUnknown;
    const char state = text[close + 2];
    if (state == 'Z' || state == 'X' || state == 'x') return HolderState::kEnding;
    // After the state: parent, group, session, terminal, its group, flags.
    unsigned long flags = 0;
    if (std::sscanf(text.c_str() + close + 3, "%*d %*d %*d %*d %*d %lu", &flags) == 1 &&
        (flags & kProcessExiting) != 0)
        return HolderState::kEnding;
    // A kill the process has not acted on yet, sent to it or to its thread.
    std::snprintf(path, sizeof path, "/proc/%d/status", pid);
    if (!ReadProcFile(path, text))
        return errno == ENOENT || errno == ESRCH ? HolderState::kGone : HolderState::kRunning;
    for (const char* key : {"\nSigPnd:", "\nShdPnd:"}) {
        const std::size_t at = text.find(key);
        if (at == std::string::npos) continue;
        const unsigned long long pending = std::strtoull(text.c_str() + at + std::strlen(key), nullptr, 16);
        if ((pending & (1ull << (SIGKILL - 1))) != 0) return HolderState::kEnding;
    }
    return HolderState::kRunning;
}

// Waits for a lock another holds, until its holder answers a raise request on
// the folder's socket (reached; folderFd -1: there is no socket) or lets go,
// or the wait is over: 1 once this start holds the lock, 0 when it is refused,
// -1 when the lock cannot be taken at all. A running game answers at once; a
// killed one may still take the connection, but never answers, and its lock
// goes when the system has taken it down: from the moment its holder is
// seen being taken down, or gone, the wait is the long one.
int SingleInstance::AwaitHolder(int lockFd, int folderFd, const std::string& socketFile) {
    const long long start = clock_.now();
    reachedHolder_ = false;
    holderEnding_ = false;
    int peer = -1;
    int taken = 0;
    for (;;) {
        if (peer < 0 && folderFd >= 0) peer = AskToRaise(folderFd, socketFile);
        const HolderState holder = HolderStateOf(RecordedHolder(lockFd));
        if (holder == HolderState::kEnding || holder == HolderState::kGone) holderEnding_ = true;
        const long long limit = holderEnding_ ? kEndingHolderWaitMilliseconds : kHolderWaitMilliseconds;
        const long long left = start + limit - clock_.now();
        clock_.pause(peer, static_cast<int>(std::clamp<long long>(left, 0, kWaitStepMilliseconds)));
        if (peer >= 0) {
            char byte = 0;
            const ssize_t got = recv(peer, &byte, 1, MSG_DONTWAIT);
            if (got == 1) {
                reachedHolder_ = true;
                break;
            }
            // The holder closed the socket, or went: look for another.
            if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                close(peer);
                peer = -1;
            }
        }
        taken = TryLock(lockFd);
        if (taken != 0 || clock_.now() - start >= limit) break;
    }
    if (peer >= 0) close(peer);
    if (taken != 0 || reachedHolder_) holderEnding_ = false;
    return taken;
}

namespace {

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

std::string InstanceNameForStore(const std::string& dataFolder) {
    // FNV-1a: the same name from every build of the game.
    std::string path = dataFolder;
    if (char* real = realpath(dataFolder.c_str(), nullptr)) {
        path = real;
        std::free(real);
    }
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : path) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char name[32];
    std::snprintf(name, sizeof name, "store-%016llx", static_cast<unsigned long long>(hash));
    return name;
}

SingleInstance::~SingleInstance() {
    Release();
}

bool SingleInstance::Acquire(const std::string& dataFolder, const std::string& name, unsigned userId) {
    Release();
    if (dataFolder.empty() || dataFolder[0] != '/') {
        warning_ = "Warning: the data folder \"" + dataFolder +
                   "\" is not an absolute path: nothing prevents a second start on it.";
        return true;
    }
    const int data = open(dataFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (data < 0) {
        warning_ = "Warning: the data folder " + dataFolder + " cannot be opened (" + std::strerror(errno) +
                   "): nothing prevents a second start on it.";
        return true;
    }
    const std::string stem = InstanceSocketName(name, userId);
    std::string folderPath = dataFolder;
    if (folderPath.back() != '/') folderPath += '/';
    folderPath += kInstanceFolderName;

    // The first guard: the lock in the private folder, whose socket lets a
    // later start raise this one.
    std::string problem;
    // A folder that may not be written cannot have it made: the line then
    // names the folder's mode, the cause, not a folder that is not there.
    std::string unwritable;
    if (mkdirat(data, kInstanceFolderName, S_IRWXU) != 0 && errno != EEXIST) {
        const int error = errno;
        struct stat info {};
        char mode[16] = "?";
        if (fstat(data, &info) == 0)
            std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        unwritable = "Warning: the data folder " + dataFolder + " (mode " + mode + ") does not let " +
                     kInstanceFolderName + " be made in it (" + std::strerror(error) +
                     "), so a second start cannot bring this game to the front: let this user write to "
                     "the folder. ";
    }
    const int folder = OpenPrivateFolder(data, kInstanceFolderName, problem);
    int lock = -1;
    if (folder >= 0) {
        lock = OpenPrivateFile(folder, stem + kLockSuffix);
        int taken = lock >= 0 ? TryLock(lock) : -1;
        // Held: ask the holder to come to the front, or wait for it to go.
        if (taken == 0) taken = AwaitHolder(lock, folder, stem + kSocketSuffix);
        if (taken == 0) {
            close(lock);
            close(folder);
            close(data);
            return false;
        }
        if (taken < 0) {
            if (lock >= 0) close(lock);
            lock = -1;
            close(folder);
            problem = "holds no lock file this user alone can open and lock";
        } else {
            folderFd_ = folder;
            lockFd_ = lock;
            RecordHolder(lockFd_);
        }
    }
    // The second guard, taken whatever became of the first so that starts
    // before and after the folder is mended meet as well: a private file
    // beside the store. Another user's file there is never taken, and
    // never refuses a start.
    const int beside =
        OpenPrivateFile(data, std::string(".") + kInstanceFolderName + "-" + stem + kLockSuffix);
    close(data);
    bool refused = false;
    if (beside >= 0) {
        // Its holder has no socket this start could reach: only its going is
        // waited for.
        int taken = TryLock(beside);
        if (taken == 0) taken = AwaitHolder(beside, -1, std::string());
        refused = taken == 0;
        if (taken > 0) {
            besideFd_ = beside;
            RecordHolder(besideFd_);
        } else
            close(beside);
    }
    std::string warning;
    if (lockFd_ < 0 && !unwritable.empty())
        warning = unwritable + (refused || besideFd_ >= 0
                                    ? "Until then a second start on this data folder is still refused."
                                    : "Until then nothing prevents a second start on this data folder.");
    else if (lockFd_ < 0)
        warning =
            "Warning: " + folderPath + " " + problem +
            ", so a second start cannot bring this game to the front: remove " + folderPath +
            " and the game makes it anew, private to this user. " +
            (refused || besideFd_ >= 0 ? "Until then a second start on this data folder is still refused."
                                       : "Until then nothing prevents a second start on this data folder.");
    const bool ending = holderEnding_;
    if (refused) Release();
    holderEnding_ = ending;
    warning_ = warning;
    if (refused) return false;
    if (lockFd_ >= 0) {
        socketFile_ = stem + kSocketSuffix;
        listenFd_ = Listen(folderFd_, socketFile_);
        if (listenFd_ >= 0) StartAnswering();
    }
    return true;
}

bool SingleInstance::TakeRaiseRequest() {
    return raiseAsked_.exchange(false);
}

void SingleInstance::StartAnswering() {
    if (pipe2(wakeFd_, O_CLOEXEC | O_NONBLOCK) == 0) {
        // The thread takes no signal: the game's handlers stay the main
        // thread's business.
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &old);
        try {
            answerer_ = std::thread(&SingleInstance::Answer, this);
        } catch (const std::system_error&) {
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    if (answerer_.joinable()) return;
    // Nobody would answer: later starts wait for the lock, then say so.
    StopAnswering();
    unlinkat(folderFd_, socketFile_.c_str(), 0);
    close(listenFd_);
    listenFd_ = -1;
}

void SingleInstance::Answer() {
    pollfd watched[2] = {{listenFd_, POLLIN, 0}, {wakeFd_[0], POLLIN, 0}};
    for (;;) {
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (watched[1].revents != 0 || (watched[0].revents & (POLLERR | POLLNVAL)) != 0) return;
        for (;;) {
            const int peer = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (peer < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK) break;
                if (errno == ECONNABORTED || errno == EINTR) continue;
                // Out of descriptors: the request waits in the queue a while.
                poll(&watched[1], 1, 100);
                break;
            }
            // Counted before the answer, so a start that has its answer finds
            // its request taken.
            raiseAsked_.store(true);
            const char answer = kRaiseAnswer;
            [[maybe_unused]] const ssize_t sent = send(peer, &answer, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            close(peer);
        }
    }
}

void SingleInstance::StopAnswering() {
    if (answerer_.joinable()) {
        const char stop = 0;
        [[maybe_unused]] const ssize_t written = write(wakeFd_[1], &stop, 1);
        answerer_.join();
    }
    for (int& fd : wakeFd_) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

void SingleInstance::Release() {
    StopAnswering();
    raiseAsked_.store(false);
    if (listenFd_ >= 0) {
        // Still under the lock, so the socket removed is this holder's own.
        unlinkat(folderFd_, socketFile_.c_str(), 0);
        close(listenFd_);
    }
    // Closing a lock's descriptor releases it.
    if (lockFd_ >= 0) close(lockFd_);
    if (besideFd_ >= 0) close(besideFd_);
    if (folderFd_ >= 0) close(folderFd_);
    listenFd_ = lockFd_ = besideFd_ = folderFd_ = -1;
    reachedHolder_ = false;
    holderEnding_ = false;
    socketFile_.clear();
    warning_.clear();
}

} // namespace port::os
