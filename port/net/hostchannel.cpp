/*
 * Checks a descriptor inherited from the host, then exchanges datagrams over it without ever
 * waiting. CheckHostChannel goes from the cheapest test to the most specific and stops at the
 * first failure, and HostChannelErrorText puts its result into words. A HostChannel built on the
 * descriptor owns it until destruction. Send and Next retry only when a signal interrupts them,
 * and fill error only when they fail.
 */
#include "port/net/hostchannel.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace port::net {

HostChannelError CheckHostChannel(std::uint64_t descriptor) {
    // The upper bound comes before the narrowing to int: 4294967299 (2^32 + 3) would otherwise
    // typically wrap to descriptor 3.
    if (descriptor == 0 || descriptor > std::uint64_t(INT_MAX)) return HostChannelError::kNoDescriptor;
    const int fd = int(descriptor);
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) return HostChannelError::kNotSocket;
    int value = 0;
    socklen_t length = sizeof value;
    // Sockets of another family, such as TCP, share the kNotSeqPacket answer with Unix sockets of
    // the wrong type.
    if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &value, &length) != 0 || value != AF_UNIX)
        return HostChannelError::kNotSeqPacket;
    // getsockopt writes the length it used back into this variable, so it is set again before each
    // call.
    length = sizeof value;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &value, &length) != 0 || value != SOCK_SEQPACKET)
        return HostChannelError::kNotSeqPacket;
    sockaddr_un peer{};
    length = sizeof peer;
    // Only success matters here; the peer's address itself is not used.
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return HostChannelError::kNotConnected;
    return HostChannelError::kNone;
}

const char* HostChannelErrorText(HostChannelError error) {
    switch (error) {
    case HostChannelError::kNone:
        return "usable";
    case HostChannelError::kNoDescriptor:
        return "no descriptor";
    case HostChannelError::kNotSocket:
        return "not a socket";
    case HostChannelError::kNotSeqPacket:
        return "not a Unix sequenced-packet socket";
    case HostChannelError::kNotConnected:
        return "not connected";
    }
    return "unknown";
}

HostChannel::HostChannel(int descriptor) : mDescriptor(descriptor) {
    // Adds the flag to those already set instead of replacing them.
    if (mDescriptor >= 0) fcntl(mDescriptor, F_SETFD, fcntl(mDescriptor, F_GETFD) | FD_CLOEXEC);
}

HostChannel::~HostChannel() {
    if (mDescriptor >= 0) close(mDescriptor);
}

bool HostChannel::Send(const void* bytes, std::size_t size, std::string& error) {
    for (;;) {
        // No SIGPIPE when the host has gone: the caller hears of it here.
        const ssize_t sent = send(mDescriptor, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent == ssize_t(size)) return true;
        if (sent < 0 && errno == EINTR) continue;
        // A full queue also ends here, as EAGAIN, since MSG_DONTWAIT forbids waiting for room.
        error = sent < 0 ? std::strerror(errno) : "datagram cut short";
        return false;
    }
}

HostChannel::Receive HostChannel::Next(void* buffer, std::size_t capacity, std::size_t& size,
                                       std::string& error) {
    size = 0;
    for (;;) {
        iovec part{buffer, capacity};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        // MSG_TRUNC answers the datagram's whole length, so an oversized one is seen as such.
        const ssize_t got = recvmsg(mDescriptor, &message, MSG_DONTWAIT | MSG_TRUNC);
        if (got > 0) {
            size = std::size_t(got);
            // Keeps size > capacity true for a cut datagram even if only the copied length was
            // reported: with capacity 4 and 4 reported, size becomes 5.
            if ((message.msg_flags & MSG_TRUNC) != 0 && size <= capacity) size = capacity + 1;
            return Receive::kDatagram;
        }
        if (got == 0) {
            // An empty datagram and a hang-up both read as 0 bytes; only the
            // hang-up leaves the socket reporting it.
            pollfd state{mDescriptor, POLLRDHUP, 0};
            if (poll(&state, 1, 0) > 0 && (state.revents & (POLLHUP | POLLRDHUP)) != 0)
                return Receive::kClosed;
            return Receive::kDatagram;
        }
        if (errno == EINTR) continue;
        // Nothing is waiting; this is the ordinary answer when polling, so error stays untouched.
        if (errno == EAGAIN || errno == EWOULDBLOCK) return Receive::kNothing;
        error = std::strerror(errno);
        return Receive::kError;
    }
}

} // namespace port::net
