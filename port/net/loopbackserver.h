#pragma once

// The fake behind port/net/http.h for tests: a small HTTP/1.1 server on
// 127.0.0.1 (an ephemeral port) inside the test process. It serves one
// connection at a time, records every request it has read in full and
// answers each with the reply set last, which can also misbehave: never
// answer, stop half-way and wait, or hang up half-way.
//
// RefusingPort is a port on 127.0.0.1 that refuses every connection while
// the object lives (bound, never listening).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace port::net {

class LoopbackServer {
public:
    enum class Mode {
        kAnswer,        // the whole reply, then the connection is closed
        kSilent,        // reads the request, then answers nothing until the client goes
        kHoldMidReply,  // sends the head and the first half of the body, then waits for Release
        kCloseMidReply, // sends the head and the first half of the body, then hangs up
    };

    struct Reply {
        int status = 200;
        std::string body;
        Mode mode = Mode::kAnswer;
    };

    struct Request {
        std::string method;
        std::string target;                         // path and query as sent
        std::map<std::string, std::string> headers; // names in lower case
        std::string body;
        std::string Header(const std::string& lowerName) const;
    };

    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // False when the socket could not be set up (Port is then 0).
    bool IsListening() const { return mPort != 0; }
    std::uint16_t Port() const { return mPort; }
    // "127.0.0.1:<port>", and "http://127.0.0.1:<port>" followed by a path.
    std::string HostAndPort() const;
    std::string Url(const std::string& path) const;

    void SetReply(const Reply& reply);
    std::vector<Request> Requests() const;

    // Waits (up to bound) until a held reply has sent its first half.
    bool WaitUntilHolding(std::chrono::milliseconds bound);
    // Lets a held reply end (the connection is closed without the rest).
    void Release();
    // Waits (up to bound) until the server has finished with the connections
    // it accepted.
    bool WaitUntilIdle(std::chrono::milliseconds bound);

private:
    void Serve();
    void Handle(int connection);
    bool ReadRequest(int connection, Request& request);
    // Waits for the connection to close, the release or the server's stop.
    void WaitForPeer(int connection, bool untilRelease);

    int mListen = -1;
    int mWake[2] = {-1, -1};
    std::uint16_t mPort = 0;
    mutable std::mutex mMutex;
    std::condition_variable mChanged;
    Reply mReply;
    std::vector<Request> mRequests;
    bool mHolding = false;
    bool mReleased = false;
    bool mBusy = false;
    bool mStopping = false;
    std::thread mThread;
};

class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    std::uint16_t Port() const { return mPort; }

private:
    int mSocket = -1;
    std::uint16_t mPort = 0;
};

} // namespace port::net
