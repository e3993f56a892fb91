/*
 * Runs real HTTP transfers against a server on the loopback address and checks both sides: the
 * outcome, status and bytes the caller gets, and the request the server recorded. Each test sets
 * the reply first, then builds a request and performs it, with a sink collecting the body. Stop
 * checks, time limits and shutdown with a busy worker are covered too, and each test must end in a
 * successful shutdown.
 */
#include "port/net/http.h"
#include "port/net/loopbackserver.h"
#include "tests/port/net/nettestutil.h"

#include <future>
#include <gtest/gtest.h>
#include <string>

using namespace port::net;

namespace {

class HttpTransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before any transfer, so that a proxy set in the environment cannot answer in the
        // server's place.
        nettest::BypassProxies();
        ASSERT_TRUE(server.IsListening());
    }
    void TearDown() override { EXPECT_TRUE(Shutdown()); }

    HttpRequest Get(const std::string& path) {
        HttpRequest request;
        request.url = server.Url(path);
        request.userAgent = "agent";
        return request;
    }

    // The sink appends to the fixture's body, which is not cleared between runs; a test that runs
    // twice would see both replies joined.
    HttpResult Run(const HttpRequest& request, const HttpStopCheck& stop = {}) {
        return PerformHttp(
            request,
            [this](const char* bytes, size_t n) {
                body.append(bytes, n);
                return true;
            },
            stop);
    }

    LoopbackServer server;
    std::string body;
};

TEST_F(HttpTransferTest, GetDeliversTheBodyAndSendsTheAgentAndHeaders) {
    server.SetReply({200, "hello there"});
    HttpRequest request = Get("/path/x?a=1&b=%20");
    request.headers = {"Pragma: no-cache"};
    const HttpResult result = Run(request);
    EXPECT_EQ(result.outcome, HttpOutcome::kComplete);
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.received, 11u);
    EXPECT_EQ(body, "hello there");

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    // The query arrives exactly as written: %20 is neither decoded nor escaped a second time.
    EXPECT_EQ(requests[0].target, "/path/x?a=1&b=%20");
    EXPECT_EQ(requests[0].Header("user-agent"), "agent");
    EXPECT_EQ(requests[0].Header("pragma"), "no-cache");
    EXPECT_EQ(requests[0].body, "");
}

TEST_F(HttpTransferTest, PostSendsTheBodyAsIsWithoutWaitingForAContinue) {
    server.SetReply({200, ""});
    HttpRequest request = Get("/form");
    request.post = true;
    // 5009 bytes, with escapes that must reach the server unchanged.
    request.body = std::string(5000, 'x') + "&a=%0D%0A";
    request.headers = {"Content-Type: application/x-www-form-urlencoded"};
    const HttpResult result = Run(request);
    EXPECT_EQ(result.outcome, HttpOutcome::kComplete);

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, request.body);
    EXPECT_EQ(requests[0].Header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].Header("content-length"), std::to_string(request.body.size()));
    // A header that was not sent reads as an empty string.
    EXPECT_EQ(requests[0].Header("expect"), "");
}

TEST_F(HttpTransferTest, EachWayOfEndingHasItsOutcome) {
    // Lives until the end of the test, since the "refused" case needs its port while the loop
    // runs.
    RefusingPort refusing;
    ASSERT_NE(refusing.Port(), 0);
    struct Case {
        const char* what;
        LoopbackServer::Mode mode;
        int status;
        std::string url; // empty: the server's
        bool sinkRefuses;
        HttpOutcome outcome;
        // 0 where no reply came; a transfer broken off after the status line keeps the 200 it had
        // already received.
        long expectedStatus;
    } const cases[] = {
        {"error page", LoopbackServer::Mode::kAnswer, 500, "", false, HttpOutcome::kComplete, 500},
        {"refused", LoopbackServer::Mode::kAnswer, 200,
         "http://127.0.0.1:" + std::to_string(refusing.Port()) + "/", false, HttpOutcome::kNoReply, 0},
        {"not http", LoopbackServer::Mode::kAnswer, 200, "file:///etc/passwd", false, HttpOutcome::kNoReply,
         0},
        {"cut", LoopbackServer::Mode::kCloseMidReply, 200, "", false, HttpOutcome::kCutOff, 200},
        {"silent", LoopbackServer::Mode::kSilent, 200, "", false, HttpOutcome::kNoReply, 0},
        {"sink refuses", LoopbackServer::Mode::kAnswer, 200, "", true, HttpOutcome::kSinkFailed, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.SetReply({c.status, std::string(4000, 'r'), c.mode});
        HttpRequest request = Get("/");
        if (!c.url.empty()) request.url = c.url;
        request.timeouts.totalMs = 300; // only the silent server needs it
        // Called directly rather than through Run, whose sink accepts everything.
        const HttpResult result =
            PerformHttp(request, [&](const char*, size_t) { return !c.sinkRefuses; }, {});
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.status, c.expectedStatus);
        // A 500 page is a complete transfer, so the outcome alone does not tell success; the
        // status must be looked at too.
        if (c.outcome != HttpOutcome::kComplete) {
            EXPECT_NE(result.errorCode, 0);
        }
        // The server must be done with this connection before the next case changes its reply.
        EXPECT_TRUE(server.WaitUntilIdle(std::chrono::seconds(30)));
    }
}

TEST_F(HttpTransferTest, TheStopCheckEndsATransferThatWaitsOnTheServer) {
    server.SetReply({200, std::string(1000, 'h'), LoopbackServer::Mode::kHoldMidReply});
    // Turns true once the first bytes are in. The server sends half of the 1000 and then holds, so
    // without the check the transfer would go on waiting.
    const HttpResult result = Run(Get("/held"), [this] { return !body.empty(); });
    EXPECT_EQ(result.outcome, HttpOutcome::kStopped);
    EXPECT_EQ(body, std::string(500, 'h'));
    // Lets the server finish the reply it is still holding.
    server.Release();
}

TEST_F(HttpTransferTest, ShutdownWaitsForWorkersAndTheLibraryComesBackAfterIt) {
    std::promise<void> release;
    // A shared future can be copied, which keeps the worker's lambda copyable; a plain future
    // would make it move-only.
    std::shared_future<void> released = release.get_future().share();
    ASSERT_TRUE(StartWorker([released] { released.wait(); }));
    EXPECT_EQ(BusyCount(), 1);
    // With no time to wait, the call gives up and leaves the worker running, so a later call can
    // still succeed.
    EXPECT_FALSE(Shutdown(std::chrono::milliseconds(0))); // the worker still runs
    release.set_value();
    EXPECT_TRUE(Shutdown());
    EXPECT_EQ(BusyCount(), 0);

    server.SetReply({200, "again"});
    // A transfer after a completed shutdown must work without any explicit restart; TearDown then
    // shuts down once more.
    EXPECT_EQ(Run(Get("/")).outcome, HttpOutcome::kComplete);
    EXPECT_EQ(body, "again");
}

} // namespace
