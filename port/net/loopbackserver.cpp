/*
 * Runs a small HTTP server on one background thread, which takes connections one at a time. Serve
 * accepts a connection, and Handle reads the request, records it and plays out the reply mode set
 * by SetReply. The thread sleeps in poll on a socket and the wake pipe together, so Release and
 * the destructor can interrupt it by setting a flag under mMutex and then writing a byte. The same
 * mutex guards the recorded requests, the reply and the state flags, and mChanged tells waiting
 * callers when those flags move. RefusingPort is separate: it offers a port where connections
 * fail.
 */
#include "port/net/loopbackserver.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace port::net {
namespace {

// Limits the data gathered while the blank line ending the head has not been found; the body is
// not measured against it.
constexpr std::size_t kMaxHeadBytes = 64 * 1024;

// A socket bound to 127.0.0.1 on a port the system picks; -1 on failure.
int BindLoopback(std::uint16_t& port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // Binding to port 0 lets the system choose, so getsockname is needed to learn which port it
    // was.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

bool SendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take only part of the data, so each round goes on from the first unsent byte.
        ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

const char* Reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    // For " a b " first is 1 and the last kept index is 3, so 3 characters, "a b", remain.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

void Drain(int fd) {
    char bytes[64];
    // A short read means the pipe is empty: 130 bytes come as 64, 64 and 2. After an exact
    // multiple of 64 the next read must fail rather than block, which is why the pipe is made
    // O_NONBLOCK.
    while (read(fd, bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes)) {
    }
}

} // namespace

std::string LoopbackServer::Request::Header(const std::string& lowerName) const {
    // Names are stored in lower case by ReadRequest, so the lookup needs a lower-case name; an
    // absent header reads as empty text.
    auto found = headers.find(lowerName);
    return found == headers.end() ? std::string() : found->second;
}

LoopbackServer::LoopbackServer() {
    if (pipe2(mWake, O_CLOEXEC | O_NONBLOCK) != 0) {
        mWake[0] = mWake[1] = -1;
        return;
    }
    std::uint16_t port = 0;
    mListen = BindLoopback(port);
    // Listening starts before the constructor returns, so a client may connect at once and is
    // queued until the thread accepts it. On failure no thread is started.
    if (mListen < 0 || listen(mListen, 8) != 0) return;
    mPort = port;
    mThread = std::thread([this] { Serve(); });
}

LoopbackServer::~LoopbackServer() {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Set before the wake byte is written, so the thread finds the flag when it wakes.
        mStopping = true;
    }
    if (mWake[1] >= 0) {
        const char byte = 1;
        (void)!write(mWake[1], &byte, 1);
    }
    // The thread polls the descriptors closed below, so it has to end first.
    if (mThread.joinable()) mThread.join();
    if (mListen >= 0) close(mListen);
    for (int fd : mWake)
        if (fd >= 0) close(fd);
}

std::string LoopbackServer::HostAndPort() const {
    return "127.0.0.1:" + std::to_string(mPort);
}

std::string LoopbackServer::Url(const std::string& path) const {
    return "http://" + HostAndPort() + path;
}

void LoopbackServer::SetReply(const Reply& reply) {
    std::lock_guard<std::mutex> lock(mMutex);
    mReply = reply;
}

std::vector<LoopbackServer::Request> LoopbackServer::Requests() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mRequests;
}

bool LoopbackServer::WaitUntilHolding(std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lock(mMutex);
    // The predicate is tested before waiting, so a hold that has already begun returns true at
    // once.
    return mChanged.wait_for(lock, bound, [this] { return mHolding; });
}

void LoopbackServer::Release() {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mReleased = true;
    }
    const char byte = 1;
    (void)!write(mWake[1], &byte, 1);
}

bool LoopbackServer::WaitUntilIdle(std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lock(mMutex);
    // mBusy is set only after accept, so a connection still in the listen queue counts as idle.
    return mChanged.wait_for(lock, bound, [this] { return !mBusy; });
}

void LoopbackServer::Serve() {
    for (;;) {
        pollfd fds[2] = {{mListen, POLLIN, 0}, {mWake[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) {
            Drain(mWake[0]);
            std::lock_guard<std::mutex> lock(mMutex);
            // A byte left over from Release also wakes this loop; only mStopping ends it.
            if (mStopping) return;
        }
        if (!(fds[0].revents & POLLIN)) continue;
        int connection = accept4(mListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mBusy = true;
        }
        Handle(connection);
        close(connection);
        std::lock_guard<std::mutex> lock(mMutex);
        mBusy = false;
        mHolding = false;
        mChanged.notify_all();
        // WaitForPeer may already have drained the destructor's wake byte, and another poll would
        // then sleep for ever. The flag is therefore checked here too.
        if (mStopping) return;
    }
}

void LoopbackServer::Handle(int connection) {
    Request request;
    if (!ReadRequest(connection, request)) return;
    Reply reply;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mRequests.push_back(request);
        // Copied under the lock, so a later SetReply affects only requests not yet read.
        reply = mReply;
        // Forgets an earlier Release, which would otherwise end this request's hold at once.
        mReleased = false;
        mChanged.notify_all();
    }
    if (reply.mode == Mode::kSilent) {
        // Release has no effect on a silent connection; it lasts until the client leaves or the
        // server is destroyed.
        WaitForPeer(connection, false);
        return;
    }
    std::string head =
        "HTTP/1.1 " + std::to_string(reply.status) + " " + Reason(reply.status) +
        "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(reply.body.size()) +
        "\r\nConnection: close\r\n\r\n";
    if (reply.mode == Mode::kAnswer) {
        SendAll(connection, head + reply.body);
        // Ends the sending side but keeps reading until the client closes. Closing with unread
        // input could reset the connection and cost the client part of the reply.
        shutdown(connection, SHUT_WR);
        WaitForPeer(connection, false);
        return;
    }
    // Content-Length still states the full size: of a 5-byte body 2 bytes go out, so the client
    // knows that 3 are missing.
    SendAll(connection, head + reply.body.substr(0, reply.body.size() / 2));
    if (reply.mode == Mode::kCloseMidReply) return;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Set after the first half has been sent, so WaitUntilHolding returns true only once that
        // is done.
        mHolding = true;
        mChanged.notify_all();
    }
    WaitForPeer(connection, true);
}

bool LoopbackServer::ReadRequest(int connection, Request& request) {
    std::string data;
    std::size_t headEnd = std::string::npos;
    std::size_t bodyLength = 0;
    char bytes[4096];
    for (;;) {
        if (headEnd == std::string::npos) {
            headEnd = data.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                std::size_t lineEnd = data.find("\r\n");
                const std::string requestLine = data.substr(0, lineEnd);
                const std::size_t space1 = requestLine.find(' ');
                const std::size_t space2 = requestLine.find(' ', space1 + 1);
                if (space1 == std::string::npos || space2 == std::string::npos) return false;
                request.method = requestLine.substr(0, space1);
                request.target = requestLine.substr(space1 + 1, space2 - space1 - 1);
                // lineEnd stands at the line break before the next header. In "GET /a HTTP/1.1",
                // "Host: x" and a blank line it starts at 15, the header is the 7 characters from
                // 17, and lineEnd then equals headEnd at 24, which ends the loop.
                while (lineEnd < headEnd) {
                    const std::size_t next = data.find("\r\n", lineEnd + 2);
                    const std::string line = data.substr(lineEnd + 2, next - lineEnd - 2);
                    const std::size_t colon = line.find(':');
                    if (colon != std::string::npos)
                        request.headers[Lower(line.substr(0, colon))] = Trim(line.substr(colon + 1));
                    lineEnd = next;
                }
                // A missing Content-Length gives 0, so the request is complete as soon as its head
                // is.
                bodyLength = std::strtoul(request.Header("content-length").c_str(), nullptr, 10);
            } else if (data.size() > kMaxHeadBytes) {
                return false;
            }
        }
        // The 4 skips the blank line's "\r\n\r\n". Bytes beyond bodyLength are left out of the
        // body.
        if (headEnd != std::string::npos && data.size() - (headEnd + 4) >= bodyLength) {
            request.body = data.substr(headEnd + 4, bodyLength);
            return true;
        }
        pollfd fds[2] = {{connection, POLLIN, 0}, {mWake[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (fds[1].revents) {
            std::lock_guard<std::mutex> lock(mMutex);
            if (mStopping) return false;
            // The lock is still held, so the destructor cannot set mStopping between the check and
            // the drain and have its byte swallowed.
            Drain(mWake[0]);
        }
        if (!fds[0].revents) continue;
        ssize_t n = recv(connection, bytes, sizeof bytes, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.append(bytes, static_cast<std::size_t>(n));
    }
}

void LoopbackServer::WaitForPeer(int connection, bool untilRelease) {
    char bytes[4096];
    for (;;) {
        pollfd fds[2] = {{connection, POLLIN, 0}, {mWake[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) {
            // Drained before the flags are read: a flag set later brings a new byte, so its
            // wake-up is not lost.
            Drain(mWake[0]);
            std::lock_guard<std::mutex> lock(mMutex);
            if (mStopping || (untilRelease && mReleased)) return;
        }
        if (fds[0].revents) {
            // Input is thrown away; only the end of the stream or an error matters here.
            ssize_t n = recv(connection, bytes, sizeof bytes, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
        }
    }
}

RefusingPort::RefusingPort() {
    // The socket is bound but never listens, so connections are refused while the port stays
    // reserved.
    mSocket = BindLoopback(mPort);
}

RefusingPort::~RefusingPort() {
    if (mSocket >= 0) close(mSocket);
}

} // namespace port::net
