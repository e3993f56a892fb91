#pragma once
// The single-instance lock: an abstract Unix socket named after the program.
// The first start listens on it; a later start connects, asks the first one
// to raise its window and goes away. The socket disappears with the process
// that holds it, so a crashed instance never blocks the next start.

#include <string>

namespace port::os {

// Longest socket name the kernel keeps (sockaddr_un's path less the leading zero).
inline constexpr std::size_t kMaxInstanceNameBytes = 107;

class SingleInstance {
public:
    SingleInstance() = default;
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the name. False when another process (or object) holds it already;
    // the raise request is then sent to that holder. Names longer than
    // kMaxInstanceNameBytes are shortened with a hash of the whole name.
    bool Acquire(const std::string& name);
    bool IsHeld() const { return fd_ >= 0; }
    // Non-blocking: true when at least one later start asked to be raised since
    // the last call.
    bool TakeRaiseRequest();
    void Release();

private:
    int fd_ = -1;
};

// The socket name used for a given instance name (exposed for tests).
std::string InstanceSocketName(const std::string& name);

} // namespace port::os
