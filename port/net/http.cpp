#include "port/net/http.h"

#include <condition_variable>
#include <curl/curl.h>
#include <mutex>
#include <system_error>
#include <thread>

namespace port::net {
namespace {

// How often a running transfer looks at its stop check while it waits on
// the network.
constexpr int kStopCheckIntervalMs = 20;

// The library's life: initialised on first use, released by Shutdown once
// nothing uses it. Never destroyed, so a worker ending during process exit
// finds it intact.
struct Library {
    std::mutex mutex;
    std::condition_variable idle;
    int busy = 0;
    bool initialised = false;
    CURLcode initCode = CURLE_OK;
};

Library& Lib() {
    static Library* library = new Library();
    return *library;
}

// Counts one worker or transfer as busy, initialising the library first;
// false when it cannot be initialised (nothing is counted then).
bool Enter() {
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    if (!lib.initialised) {
        lib.initCode = curl_global_init(CURL_GLOBAL_DEFAULT);
        if (lib.initCode != CURLE_OK) return false;
        lib.initialised = true;
    }
    ++lib.busy;
    return true;
}

void Leave() {
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    --lib.busy;
    lib.idle.notify_all();
}

struct Busy {
    bool entered = Enter();
    ~Busy() {
        if (entered) Leave();
    }
};

struct Context {
    const HttpSink* sink = nullptr;
    std::uint64_t received = 0;
    bool sinkFailed = false;
};

size_t WriteBody(char* bytes, size_t size, size_t count, void* data) {
    auto* context = static_cast<Context*>(data);
    const size_t n = size * count;
    if (*context->sink && !(*context->sink)(bytes, n)) {
        context->sinkFailed = true;
        return n == 0 ? 1 : 0; // any other count fails the transfer
    }
    context->received += n;
    return n;
}

struct EasyHandles {
    CURLM* multi = curl_multi_init();
    CURL* easy = curl_easy_init();
    curl_slist* headers = nullptr;
    bool added = false;
    ~EasyHandles() {
        if (added) curl_multi_remove_handle(multi, easy);
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
        curl_slist_free_all(headers);
    }
};

HttpOutcome Classify(CURLcode code, long status, const Context& context) {
    if (code == CURLE_OK) return HttpOutcome::kComplete;
    if (context.sinkFailed) return HttpOutcome::kSinkFailed;
    return status == 0 ? HttpOutcome::kNoReply : HttpOutcome::kCutOff;
}

} // namespace

HttpResult PerformHttp(const HttpRequest& request, const HttpSink& sink, const HttpStopCheck& stop) {
    HttpResult result;
    Busy busy;
    if (!busy.entered) {
        result.errorCode = Lib().initCode;
        return result;
    }
    EasyHandles h;
    if (!h.multi || !h.easy) {
        result.errorCode = CURLE_FAILED_INIT;
        return result;
    }

    Context context;
    context.sink = &sink;
    CURL* easy = h.easy;
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, request.userAgent.c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeouts.connectMs));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeouts.totalMs));
    if (request.post) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
        // The body goes with the request at once, as plain clients send it.
        h.headers = curl_slist_append(h.headers, "Expect:");
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    for (const std::string& line : request.headers)
        h.headers = curl_slist_append(h.headers, line.c_str());
    if (h.headers) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, h.headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &context);

    if (curl_multi_add_handle(h.multi, easy) != CURLM_OK) {
        result.errorCode = CURLE_FAILED_INIT;
        return result;
    }
    h.added = true;

    CURLcode code = CURLE_OK;
    bool stopped = false;
    for (int running = 1; running > 0;) {
        if (stop && stop()) {
            stopped = true;
            break;
        }
        if (curl_multi_perform(h.multi, &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        if (running > 0 && curl_multi_poll(h.multi, nullptr, 0, kStopCheckIntervalMs, nullptr) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(h.multi, &left))
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) code = message->data.result;

    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &result.status);
    result.received = context.received;
    if (stopped) {
        result.outcome = HttpOutcome::kStopped;
        result.errorCode = CURLE_ABORTED_BY_CALLBACK;
    } else {
        result.outcome = Classify(code, result.status, context);
        result.errorCode = code;
    }
    return result;
}

bool StartWorker(std::function<void()> work) {
    if (!Enter()) return false;
    try {
        std::thread([work = std::move(work)] {
            work();
            Leave();
        }).detach();
    } catch (const std::system_error&) {
        Leave();
        return false;
    }
    return true;
}

bool Shutdown(std::chrono::milliseconds bound) {
    Library& lib = Lib();
    std::unique_lock<std::mutex> lock(lib.mutex);
    if (!lib.idle.wait_for(lock, bound, [&] { return lib.busy == 0; })) return false;
    if (lib.initialised) curl_global_cleanup();
    lib.initialised = false;
    return true;
}

int BusyCount() {
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    return lib.busy;
}

} // namespace port::net
