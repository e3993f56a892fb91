#pragma once

// HTTP transfers for the engine's web client. One transfer is one blocking
// request/reply exchange on the calling thread; the engine runs each on a
// worker thread of its own (StartWorker) and polls for the end.
//
// Conventions:
// - Only http: and https: addresses are fetched; certificates are checked by
//   the system's usual rules; proxies come from the usual environment
//   variables (http_proxy, no_proxy, ...).
// - Every transfer has a connect and a total time-out, so no transfer can
//   block its thread for ever.
// - Redirects are not followed; the reply's body is handed to a sink as it
//   arrives, whatever its status.
// - The transfer library is initialised once before the first transfer and
//   released by Shutdown, which first waits (bounded) for every running
//   worker and transfer to end.
//
// The fake for tests is port/net/loopbackserver.h: a real server on
// 127.0.0.1, so tests exercise the real transfers.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace port::net {

constexpr std::int32_t kDefaultConnectTimeoutMs = 10000;
constexpr std::int32_t kDefaultTotalTimeoutMs = 60000;
// How long Shutdown waits for transfers still running before it gives up
// (and leaves the library initialised rather than pull it from under them).
constexpr std::int32_t kShutdownWaitMs = 5000;

struct Timeouts {
    std::int32_t connectMs = kDefaultConnectTimeoutMs;
    std::int32_t totalMs = kDefaultTotalTimeoutMs;
};

struct HttpRequest {
    std::string url;
    bool post = false;
    std::string body;                 // sent as is for a POST
    std::vector<std::string> headers; // "Name: value" lines added to the request
    std::string userAgent;
    Timeouts timeouts;
};

enum class HttpOutcome {
    kComplete,   // the whole reply was read (see status)
    kNoReply,    // no reply arrived: no connection, not sent, or nothing answered
    kCutOff,     // the reply began but did not end well (cut, timed out, unreadable)
    kStopped,    // the stop check asked to end it
    kSinkFailed, // the sink refused a piece of the body
};

struct HttpResult {
    HttpOutcome outcome = HttpOutcome::kNoReply;
    int errorCode = 0;          // the transfer library's code; 0 when complete
    long status = 0;            // the reply's HTTP status; 0 when none arrived
    std::uint64_t received = 0; // body bytes handed to the sink
};

// Receives the body piece by piece; false ends the transfer.
using HttpSink = std::function<bool(const char* bytes, std::size_t count)>;
// Asked often while the transfer runs (also while it waits on the network);
// true ends it.
using HttpStopCheck = std::function<bool()>;

// Runs one transfer on the calling thread until it ends. Either callback may
// be empty.
HttpResult PerformHttp(const HttpRequest& request, const HttpSink& sink, const HttpStopCheck& stop);

// Runs work on a new detached thread that Shutdown waits for. False when the
// thread could not be made (the work is then not run).
bool StartWorker(std::function<void()> work);

// Waits up to bound for running workers and transfers to end, then releases
// the transfer library; false (and nothing released) when some still run.
bool Shutdown(std::chrono::milliseconds bound = std::chrono::milliseconds(kShutdownWaitMs));

// Workers and transfers running now.
int BusyCount();

// Why the transfer library could not be loaded (the dynamic loader's message);
// empty when it loaded or no transfer has asked for it yet. Loading is tried
// once: StartWorker refuses every later transfer.
std::string LoadFailure();

} // namespace port::net
