#pragma once

// The hosting portal's window on Linux: a connected Unix SOCK_SEQPACKET
// socket that the host hands down as an inherited descriptor. The game sends
// its commands as 8-byte datagrams and the host answers with 4-byte datagrams
// holding a notification kind (little-endian). The socket is connected, so
// its peer is the only sender the game can hear.

#include <cstddef>
#include <cstdint>
#include <string>

namespace port::net {

constexpr std::size_t kHostCommandBytes = 8;
constexpr std::size_t kHostNotificationBytes = 4;

enum class HostChannelError {
    kNone,
    kNoDescriptor, // 0, or too large to be a descriptor
    kNotSocket,
    kNotSeqPacket, // a socket, but not a Unix sequenced-packet one
    kNotConnected,
};

// Why the descriptor cannot be a host channel; kNone when it can.
HostChannelError CheckHostChannel(std::uint64_t descriptor);
const char* HostChannelErrorText(HostChannelError error);

class HostChannel {
public:
    enum class Receive { kNothing, kDatagram, kClosed, kError };

    // Takes over a descriptor that passed CheckHostChannel; the destructor
    // closes it. It is not handed on to programs the game starts.
    explicit HostChannel(int descriptor);
    ~HostChannel();
    HostChannel(const HostChannel&) = delete;
    HostChannel& operator=(const HostChannel&) = delete;

    // Sends one datagram without waiting for the host; false with the
    // reason in error when it did not go (host gone, its queue full).
    bool Send(const void* bytes, std::size_t size, std::string& error);
    // The next waiting datagram, without waiting: up to capacity bytes go to
    // buffer and size is the datagram's whole length (larger than capacity
    // when the rest was cut off). kClosed once the host has hung up.
    Receive Next(void* buffer, std::size_t capacity, std::size_t& size, std::string& error);

private:
    int mDescriptor = -1;
};

} // namespace port::net
