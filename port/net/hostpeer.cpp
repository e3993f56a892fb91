/*
 * Plays the host over a socket pair: mHost is the end used here, mGame the one given to the game.
 * NextDatagram reads single datagrams, NextCommand joins them into a command, and Commands repeats
 * that until nothing complete is waiting. A descriptor of -1 means closed or never opened.
 */
#include "port/net/hostpeer.h"

#include "port/net/hostchannel.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace port::net {

HostPeer::HostPeer() {
    int ends[2] = {-1, -1};
    // The host's end only is close-on-exec: a child started by the test inherits the game's.
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends) != 0) return;
    mHost = ends[0];
    mGame = ends[1];
    // A child holding a copy of this end would keep the connection up after CloseHostEnd.
    fcntl(mHost, F_SETFD, FD_CLOEXEC);
}

HostPeer::~HostPeer() {
    CloseGameEnd();
    CloseHostEnd();
}

std::string HostPeer::GameHandle() const {
    char text[32];
    // Descriptor 10 becomes "a".
    std::snprintf(text, sizeof text, "%x", unsigned(mGame));
    return text;
}

void HostPeer::CloseGameEnd() {
    if (mGame >= 0) close(mGame);
    mGame = -1;
}

void HostPeer::CloseHostEnd() {
    if (mHost >= 0) close(mHost);
    mHost = -1;
}

bool HostPeer::NextDatagram(std::string& bytes, int timeoutMs) {
    bytes.clear();
    if (mHost < 0) return false;
    pollfd state{mHost, POLLIN, 0};
    // A time-out, a poll error and a closed game end without data all give false.
    if (poll(&state, 1, timeoutMs) <= 0 || (state.revents & POLLIN) == 0) return false;
    char buffer[256];
    const ssize_t got = recv(mHost, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got <= 0) return false;
    bytes.assign(buffer, std::size_t(got));
    return true;
}

bool HostPeer::NextCommand(std::string& text, int timeoutMs, int* pieces) {
    text.clear();
    int count = 0;
    std::string piece;
    while (NextDatagram(piece, timeoutMs)) {
        if (pieces != nullptr) *pieces = ++count;
        // With 8-byte pieces, "hello world" arrives as "hello wo" and "rld" plus a zero byte, so
        // pieces is 2; whatever follows the zero is dropped. The time-out applies to each piece,
        // not to the whole command.
        const std::size_t zero = piece.find('\0');
        text += piece.substr(0, zero);
        if (zero != std::string::npos) return true;
    }
    return false;
}

std::vector<std::string> HostPeer::Commands() {
    std::vector<std::string> commands;
    std::string text;
    while (NextCommand(text))
        commands.push_back(text);
    return commands;
}

bool HostPeer::Notify(std::uint32_t kind) {
    // Shifting fixes the byte order on any machine: 0x01020304 goes out as 04 03 02 01.
    const unsigned char bytes[kHostNotificationBytes] = {
        static_cast<unsigned char>(kind), static_cast<unsigned char>(kind >> 8),
        static_cast<unsigned char>(kind >> 16), static_cast<unsigned char>(kind >> 24)};
    return SendDatagram(bytes, sizeof bytes);
}

bool HostPeer::SendDatagram(const void* bytes, std::size_t size) {
    // Without MSG_DONTWAIT this waits for room when the game's queue is full.
    return mHost >= 0 && send(mHost, bytes, size, MSG_NOSIGNAL) == ssize_t(size);
}

} // namespace port::net
