/*
 * Runs each started HTTP request on a worker thread and lets the client poll the outcome without
 * blocking. Open and BuildQuery only edit the client's own strings; Start copies them, with the
 * current time-outs, into a request object that client and worker then share through two atomics,
 * the abandon flag and the state. Exchange does the transfer and publishes the state as its last
 * step. The worker then sleeps until LetGo sets the flag, because the client may still be polling.
 */
#include "engine/telemetry/simplehttp.h"

#include "engine/platform/file.h"
#include "engine/platform/filesystem.h"
#include "engine/platform/format.h"
#include "engine/platform/log.h"

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <utility>

namespace ZB50 {
namespace {

// The handshake between clients and workers: a client sets a request's
// abandon flag under this lock and never touches the request again; a
// worker frees its request only after it has seen the flag under the lock.
// Never destroyed, so a worker ending at process exit still finds it.
struct THandshake {
    std::mutex mutex;
    std::condition_variable abandoned;
};

THandshake& Handshake() {
    static THandshake* handshake = new THandshake();
    return *handshake;
}

// Guards gTimeouts. Start copies the value into each request, so a worker needs no lock and a
// later SetTimeouts leaves running requests alone.
std::mutex gTimeoutsMutex;
port::net::Timeouts gTimeouts;

bool IsUnreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// Which of the three connection failures a request reports.
const char* ConnectionKind(const TSimpleHttpRequest& request) {
    if (StartsWith(request.address, "https:")) return "HTTPS";
    return request.post ? "POST" : "InternetOpenUrl";
}

std::string DiskPath(const std::string& name) {
    return ResolvePath(TString(name.c_str()), false).c_str();
}

} // namespace

// Goes by byte length, so a NUL inside the text becomes %00 instead of ending it. The hex digits
// are the byte's high and low four bits: a space, 0x20, gives %20.
TString UrlEncode(const TString& text) {
    static const char kHex[] = "0123456789ABCDEF";
    const char* bytes = text.c_str();
    const int32_t length = text.ByteLength();
    std::string out;
    out.reserve(static_cast<size_t>(length));
    for (int32_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (IsUnreserved(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return TString(out.data(), static_cast<int32_t>(out.size()));
}

TSimpleHttpRequest::TSimpleHttpRequest(std::string address, std::string replyFile, bool post, int options,
                                       std::string body, const port::net::Timeouts& timeouts)
    : address(std::move(address)), replyFile(std::move(replyFile)), post(post), options(options),
      body(std::move(body)), timeouts(timeouts) {}

TSimpleHttp::~TSimpleHttp() {
    LetGo();
}

void TSimpleHttp::Open(const TString& address, bool post, const TString& replyFile) {
    mAddress = address;
    mPost = post;
    mReplyFile = replyFile;
    mForm = TString();
    mFirstField = true;
    LetGo();
}

// Call it between Open, which resets mFirstField, and Start, which copies the strings. With name
// "game" and value "a b", a GET address gains "?game=a%20b" and a POST form "game=a%20b".
void TSimpleHttp::BuildQuery(const TString& name, const TString& value) {
    TString field = name + "=" + UrlEncode(value);
    if (mPost) {
        if (!mFirstField) mForm += "&";
        mForm += field;
    } else {
        mAddress += mFirstField ? "?" : "&";
        mAddress += field;
    }
    mFirstField = false;
}

void TSimpleHttp::Start(int options) {
    LetGo();
    auto* request = new TSimpleHttpRequest(
        mAddress.c_str(), mReplyFile.c_str(), mPost, options,
        std::string(mForm.c_str(), static_cast<size_t>(mForm.ByteLength())), GetTimeouts());
    // The worker may finish before the pointer is stored, yet the pointer stays valid: the request
    // is freed only after LetGo has set its flag.
    if (StartThread(request)) {
        mRequest = request;
    } else {
        const std::string why = port::net::LoadFailure();
        if (why.empty()) {
            LogLine("Error creating connection: no thread for the request");
        } else {
            // Every later request fails the same way: the reason is told once.
            static std::once_flag told;
            std::call_once(told,
                           [&why] { LogLine(FormatTyped("ERROR: libcurl did not load: %s", why.c_str())); });
        }
        // No worker took the request, so it is freed here. mRequest is still null from LetGo,
        // which makes IsDone answer kHttpFailed.
        delete request;
    }
}

int32_t TSimpleHttp::IsDone() const {
    return mRequest != nullptr ? mRequest->state.load() : kHttpFailed;
}

void TSimpleHttp::LetGo() {
    if (mRequest == nullptr) return;
    THandshake& handshake = Handshake();
    {
        // Setting the flag under the lock keeps a worker from testing it, finding it unset and
        // then missing the wake-up. Once the lock is released the worker may free the request, so
        // it is not touched again.
        std::lock_guard<std::mutex> lock(handshake.mutex);
        mRequest->abandon.store(true);
    }
    // All workers share this condition variable and each tests its own request's flag, so waking
    // just one could wake the wrong one.
    handshake.abandoned.notify_all();
    mRequest = nullptr;
}

void TSimpleHttp::SetTimeouts(const port::net::Timeouts& timeouts) {
    std::lock_guard<std::mutex> lock(gTimeoutsMutex);
    gTimeouts = timeouts;
}

port::net::Timeouts TSimpleHttp::GetTimeouts() {
    std::lock_guard<std::mutex> lock(gTimeoutsMutex);
    return gTimeouts;
}

bool TSimpleHttp::Shutdown() {
    return port::net::Shutdown();
}

bool TSimpleHttp::StartThread(TSimpleHttpRequest* request) {
    return port::net::StartWorker([request] { Request(request); });
}

// A finished request keeps its thread until the client lets go through Open, Start or the
// destructor. Clients should therefore be done before Shutdown waits for the workers.
void TSimpleHttp::Request(TSimpleHttpRequest* request) {
    Exchange(*request);
    THandshake& handshake = Handshake();
    {
        std::unique_lock<std::mutex> lock(handshake.mutex);
        handshake.abandoned.wait(lock, [request] { return request->abandon.load(); });
    }
    delete request;
}

// Each path sets the state only after its file work, so a client that sees kHttpFinished can open
// the reply file at once.
void TSimpleHttp::Exchange(TSimpleHttpRequest& request) {
    port::net::HttpRequest http;
    http.url = request.address;
    http.post = request.post;
    http.body = request.body;
    http.userAgent = kHttpUserAgent;
    http.timeouts = request.timeouts;
    const bool secure = StartsWith(request.address, "https:");
    if (request.post) http.headers.push_back("Content-Type: application/x-www-form-urlencoded");
    if (request.post || secure) http.headers.push_back("Pragma: no-cache");

    TFile file;
    const std::string partName =
        request.replyFile.empty() ? std::string() : request.replyFile + kHttpPartialSuffix;
    // Fails before anything is sent when the reply could not be stored.
    if (!partName.empty() && !file.Open(partName.c_str(), kFileWrite)) {
        request.state = kHttpFileFailed;
        return;
    }
    // Without a reply file the bytes are dropped and count as taken; a short write answers false.
    auto sink = [&file](const char* bytes, size_t count) {
        if (!file.IsOpen()) return true;
        return file.Write(bytes, static_cast<int32_t>(count)) == static_cast<int32_t>(count);
    };
    auto stop = [&request] { return request.abandon.load(); };
    const port::net::HttpResult result = port::net::PerformHttp(http, sink, stop);
    request.received = result.received;
    // Closed before the size check and the rename, which work on the disk path and not through
    // this handle.
    file.Close();

    // Failure is the default, and only a complete reply with status 200 to 299 lifts it. A
    // complete 404 page stays kHttpFailed and its partial file is removed below.
    int32_t state = kHttpFailed;
    switch (result.outcome) {
    case port::net::HttpOutcome::kNoReply:
        LogLine(
            TString::Format("Error creating connection (%s) %d", ConnectionKind(request), result.errorCode));
        break;
    case port::net::HttpOutcome::kComplete:
        if (result.status >= 200 && result.status < 300) state = kHttpFinished;
        break;
    case port::net::HttpOutcome::kSinkFailed:
        state = kHttpFileFailed;
        break;
    case port::net::HttpOutcome::kCutOff:
    case port::net::HttpOutcome::kStopped:
        break;
    }

    if (!partName.empty()) {
        const std::string partPath = DiskPath(partName);
        if (state == kHttpFinished) {
            // The bytes must all have reached the disk before the old reply goes.
            std::error_code error;
            const std::string finalPath = DiskPath(request.replyFile);
            // The tests run left to right, so the rename happens only when both paths exist and
            // the size on disk equals the bytes received. A failed size query also ends here.
            if (partPath.empty() || finalPath.empty() ||
                std::filesystem::file_size(partPath, error) != request.received || error ||
                std::rename(partPath.c_str(), finalPath.c_str()) != 0)
                state = kHttpFileFailed;
        }
        // Covers a failed rename too, so no failure branch has to clean up the partial file
        // itself.
        if (state != kHttpFinished && !partPath.empty()) std::remove(partPath.c_str());
    }
    request.state = state;
}

} // namespace ZB50
