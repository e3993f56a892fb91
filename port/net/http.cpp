#include "port/net/http.h"

#include "port/os/dynlib.h"

#include <condition_variable>
#include <curl/curl.h>
#include <dlfcn.h>
#include <mutex>
#include <system_error>
#include <thread>

namespace port::net {
namespace {

// The transfer library's functions this client calls. The library is opened
// on the first transfer, not at start-up: most runs never make one, and it
// maps a long chain of TLS, directory and name-service libraries with it.
#define ZB_CURL_FUNCTIONS(X)                                                                                 \
    X(global_init) X(global_cleanup) X(easy_init) X(easy_cleanup) X(easy_setopt) X(easy_getinfo)            \
    X(multi_init) X(multi_cleanup) X(multi_add_handle) X(multi_remove_handle) X(multi_perform)              \
    X(multi_poll) X(multi_info_read) X(slist_append) X(slist_free_all)

struct CurlApi {
#define ZB_CURL_MEMBER(name) decltype(&::curl_##name) name = nullptr;
    ZB_CURL_FUNCTIONS(ZB_CURL_MEMBER)
#undef ZB_CURL_MEMBER
};

// Loads every function; false with the loader's reason when the library or
// one of them is missing.
bool LoadCurl(CurlApi& api, std::string& why) {
    void* library = dlopen(ZB_CURL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        why = port::LoaderError(ZB_CURL_LIBRARY ": cannot be loaded");
        return false;
    }
#define ZB_CURL_LOAD(name)                                                                                   \
    api.name = reinterpret_cast<decltype(api.name)>(dlsym(library, "curl_" #name));                          \
    if (api.name == nullptr && why.empty()) why = port::LoaderError("curl_" #name ": missing");
    ZB_CURL_FUNCTIONS(ZB_CURL_LOAD)
#undef ZB_CURL_LOAD
    // Kept loaded: a worker may still run its code during process exit.
    return why.empty();
}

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
    bool loadTried = false; // a library that is missing stays missing: tried once
    bool loaded = false;
    std::string loadFailure;
    CURLcode initCode = CURLE_OK;
    CurlApi curl;
};

Library& Lib() {
    static Library* library = new Library();
    return *library;
}

// Set before the first transfer and never changed after it.
const CurlApi& Curl() {
    return Lib().curl;
}

// Counts one worker or transfer as busy, initialising the library first;
// false when it cannot be initialised (nothing is counted then).
bool Enter() {
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    if (!lib.initialised) {
        if (!lib.loadTried) {
            lib.loadTried = true;
            lib.loaded = LoadCurl(lib.curl, lib.loadFailure);
        }
        if (!lib.loaded) {
            lib.initCode = CURLE_FAILED_INIT;
            return false;
        }
        lib.initCode = lib.curl.global_init(CURL_GLOBAL_DEFAULT);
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
    CURLM* multi = Curl().multi_init();
    CURL* easy = Curl().easy_init();
    curl_slist* headers = nullptr;
    bool added = false;
    ~EasyHandles() {
        if (added) Curl().multi_remove_handle(multi, easy);
        if (easy) Curl().easy_cleanup(easy);
        if (multi) Curl().multi_cleanup(multi);
        Curl().slist_free_all(headers);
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
    Curl().easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    Curl().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    Curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    Curl().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    Curl().easy_setopt(easy, CURLOPT_USERAGENT, request.userAgent.c_str());
    Curl().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeouts.connectMs));
    Curl().easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeouts.totalMs));
    if (request.post) {
        Curl().easy_setopt(easy, CURLOPT_POST, 1L);
        Curl().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        Curl().easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
        // The body goes with the request at once, as plain clients send it.
        h.headers = Curl().slist_append(h.headers, "Expect:");
    } else {
        Curl().easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    for (const std::string& line : request.headers)
        h.headers = Curl().slist_append(h.headers, line.c_str());
    if (h.headers) Curl().easy_setopt(easy, CURLOPT_HTTPHEADER, h.headers);
    Curl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteBody);
    Curl().easy_setopt(easy, CURLOPT_WRITEDATA, &context);

    if (Curl().multi_add_handle(h.multi, easy) != CURLM_OK) {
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
        if (Curl().multi_perform(h.multi, &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        if (running > 0 && Curl().multi_poll(h.multi, nullptr, 0, kStopCheckIntervalMs, nullptr) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
    }
    int left = 0;
    while (CURLMsg* message = Curl().multi_info_read(h.multi, &left))
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) code = message->data.result;

    Curl().easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &result.status);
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
    if (lib.initialised) lib.curl.global_cleanup();
    lib.initialised = false;
    return true;
}

std::string LoadFailure() {
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    return lib.loadFailure;
}

int BusyCount() {
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    return lib.busy;
}

} // namespace port::net
