#pragma once
// The single-instance lock: an abstract Unix socket named after the program
// and the user. The first start listens on it; a later start by the same user
// connects, asks the first one to raise its window and goes away. Abstract
// sockets are shared by the whole machine, so the user's id is part of the
// name: every user (another login, another display) runs a game of their own.
// The socket disappears with the process that holds it, so a crashed instance
// never blocks the next start.

#include <string>

namespace port::os {

// Longest socket name the kernel keeps (sockaddr_un's path less the leading zero).
inline constexpr std::size_t kMaxInstanceNameBytes = 107;

// The real user id of this process.
unsigned CurrentUserId();

class SingleInstance {
public:
    SingleInstance() = default;
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the name for the user. False when another process (or object)
    // holds it already; the raise request is then sent to that holder.
    bool Acquire(const std::string& name, unsigned userId = CurrentUserId());
    bool IsHeld() const { return fd_ >= 0; }
    // Non-blocking: true when at least one later start asked to be raised since
    // the last call.
    bool TakeRaiseRequest();
    void Release();

private:
    int fd_ = -1;
};

// The socket name of an instance name for a user (exposed for tests). Names
// longer than kMaxInstanceNameBytes are shortened with a hash of the whole name.
std::string InstanceSocketName(const std::string& name, unsigned userId);

} // namespace port::os
