#pragma once
// The single-instance lock, one per user and program. It lives in a folder
// that only the user can enter: $XDG_RUNTIME_DIR when that is a folder of the
// user's own with no access for anybody else (not a link), else a folder of
// the same kind made in the user's data home. There the first start holds an
// advisory lock on "<name>.lock" and listens on the socket "<name>.socket";
// a later start finds the lock taken, connects, asks the first one to raise
// its window and goes away. Nobody else can create, hold or reach anything in
// that folder, so another user never stops a start nor hears its requests.
// The kernel drops the lock with the process that held it, so a crashed
// instance never blocks the next start; the socket it left is replaced.

#include <cstddef>
#include <string>

namespace port::os {

// Longest lock name kept whole: the socket's path through the folder's open
// descriptor ("/proc/self/fd/<n>/<name>.socket") must fit sockaddr_un.
inline constexpr std::size_t kMaxInstanceNameBytes = 64;

// The folder made in the data home when $XDG_RUNTIME_DIR is unset or unsafe.
inline constexpr char kInstanceFolderName[] = "zestbox-instances";

// The real user id of this process.
unsigned CurrentUserId();

class SingleInstance {
public:
    SingleInstance() = default;
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the name for the user. False when another process (or object)
    // holds it already; the raise request is then sent to that holder. True
    // and not held when the user has no private folder for it: nothing can
    // be enforced then, and the start goes on.
    bool Acquire(const std::string& name, unsigned userId = CurrentUserId());
    bool IsHeld() const { return lockFd_ >= 0; }
    // Non-blocking: true when at least one later start asked to be raised since
    // the last call.
    bool TakeRaiseRequest();
    void Release();

private:
    int folderFd_ = -1;
    int lockFd_ = -1;
    int listenFd_ = -1;
    std::string socketFile_;
};

// The lock's name within the folder for an instance name and a user (exposed
// for tests): '/' and NUL become '_'; names longer than kMaxInstanceNameBytes
// are shortened with a hash of the whole name.
std::string InstanceSocketName(const std::string& name, unsigned userId);

// The private folder the lock lives in now (made in the data home when that
// is the place); "" when there is none (exposed for tests).
std::string InstanceFolder();

} // namespace port::os
