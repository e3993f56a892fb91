#pragma once

// The engine's small HTTP client. A caller sets up one request (address,
// method, optional reply file), adds form fields, starts it and polls IsDone;
// the exchange runs on a worker thread of its own (port/net/http.h), so the
// caller may give up waiting at any time.
//
// Ownership: each started request is a TSimpleHttpRequest that its worker
// owns and deletes. The client only reads the request's state and, to let it
// go, sets its abandon flag; the worker frees the request once it has ended
// and seen that flag, never before, so no client call meets a freed request.
//
// The reply file is written as "<name>.part" through the engine's file layer
// and renamed over the name only after a complete reply with a 2xx status:
// an error page, a cut connection or an abandoned request keep the old file.

#include "engine/platform/tstring.h"
#include "port/net/http.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace ZB50 {

constexpr const char* kHttpUserAgent = "zeror";
// Option bit 0 of Start: the reply is not written to a web cache (no cache
// exists here; both callers ask for it).
constexpr int kHttpNoCacheWrite = 1;
// The suffix of the temporary reply file.
constexpr const char* kHttpPartialSuffix = ".part";

// Request states, as IsDone reports them.
constexpr int32_t kHttpRunning = 0;
// The whole reply was read, its status was 2xx, and the reply file (if any)
// holds it.
constexpr int32_t kHttpFinished = 1;
// No connection, not sent, an error status, or the reply was cut.
constexpr int32_t kHttpFailed = 2;
// The reply file could not be written.
constexpr int32_t kHttpFileFailed = 3;

// The text with every byte outside letters, digits and "-._~" written as
// "%XX" (upper-case hex): control characters and bytes beyond ASCII included,
// so a value can never split a request or a form.
TString UrlEncode(const TString& text);

class TSimpleHttpRequest {
public:
    TSimpleHttpRequest(std::string address, std::string replyFile, bool post, int options, std::string body,
                       const port::net::Timeouts& timeouts);

    const std::string address;
    const std::string replyFile; // a virtual file name; empty: the reply is dropped
    const bool post;
    const int options;
    const std::string body;
    const port::net::Timeouts timeouts;

    std::atomic<bool> abandon{false};         // set by the client, read by the worker
    std::atomic<int32_t> state{kHttpRunning}; // written by the worker, polled by the client
    uint64_t received = 0;                    // body bytes read (worker only)
};

class TSimpleHttp {
public:
    TSimpleHttp() = default;
    // Lets go of the request; its worker finishes on its own.
    virtual ~TSimpleHttp();
    TSimpleHttp(const TSimpleHttp&) = delete;
    TSimpleHttp& operator=(const TSimpleHttp&) = delete;

    // Sets the address (a full http: or https: URL), the method and the reply
    // file; empties the form and lets go of any earlier request.
    void Open(const TString& address, bool post, const TString& replyFile);
    // Adds a form field: to the body for a POST ("&" between fields), to the
    // address for a GET ("?" before the first, "&" before the others). The
    // name is written as it is, the value through UrlEncode.
    void BuildQuery(const TString& name, const TString& value);
    // Lets go of any earlier request and starts a new one with the form as
    // its body.
    void Start(int options);
    // The request's state; kHttpFailed when none was started.
    int32_t IsDone() const;

    const TString& GetAddress() const { return mAddress; }
    const TString& GetFormText() const { return mForm; }

    // The time-outs of requests started from now on (tests shorten them).
    static void SetTimeouts(const port::net::Timeouts& timeouts);
    static port::net::Timeouts GetTimeouts();
    // At teardown: waits, bounded, for workers still running, then releases
    // the transfer library; false when some still run.
    static bool Shutdown();

private:
    // The worker's body: the exchange, then the wait for the abandon flag,
    // then the request is freed.
    static void Request(TSimpleHttpRequest* request);
    static void Exchange(TSimpleHttpRequest& request);
    static bool StartThread(TSimpleHttpRequest* request);
    void LetGo();

    TString mAddress;
    TString mReplyFile;
    bool mPost = false;
    TString mForm;
    bool mFirstField = true;
    TSimpleHttpRequest* mRequest = nullptr;
};

} // namespace ZB50
