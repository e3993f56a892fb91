#include "port/os/singleinstance.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace port::os {
namespace {

constexpr char kRaiseRequest = 'R';
constexpr int kBacklog = 8;

socklen_t FillAddress(const std::string& socketName, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // Abstract namespace: a leading zero byte, then the name (no terminator).
    std::memcpy(address.sun_path + 1, socketName.data(), socketName.size());
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + socketName.size());
}

} // namespace

unsigned CurrentUserId() {
    return static_cast<unsigned>(getuid());
}

std::string InstanceSocketName(const std::string& name, unsigned userId) {
    // The user first, so a shortened name keeps it whole as well.
    std::string full;
    full.reserve(16 + name.size());
    full.append("u").append(std::to_string(userId)).append("_").append(name);
    if (full.size() <= kMaxInstanceNameBytes) return full;
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016zx", std::hash<std::string>{}(full));
    return full.substr(0, kMaxInstanceNameBytes - 17) + "~" + hash;
}

SingleInstance::~SingleInstance() {
    Release();
}

bool SingleInstance::Acquire(const std::string& name, unsigned userId) {
    Release();
    sockaddr_un address;
    const socklen_t length = FillAddress(InstanceSocketName(name, userId), address);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return true; // no sockets at all: nothing can be enforced, run
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 && listen(fd, kBacklog) == 0) {
        fd_ = fd;
        return true;
    }
    close(fd);
    // Taken: ask the holder to come to the front.
    const int peer = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (peer >= 0) {
        if (connect(peer, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
            const char request = kRaiseRequest;
            [[maybe_unused]] const ssize_t sent = send(peer, &request, 1, MSG_NOSIGNAL);
        }
        close(peer);
    }
    return false;
}

bool SingleInstance::TakeRaiseRequest() {
    if (fd_ < 0) return false;
    bool asked = false;
    for (;;) {
        const int peer = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) break;
        // The connection itself is the request; its byte is not waited for.
        asked = true;
        close(peer);
    }
    return asked;
}

void SingleInstance::Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

} // namespace port::os
