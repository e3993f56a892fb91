/*
 * Tests the HTTP client, from building the address and form to storing the reply, mostly against a
 * loopback server that can answer, cut, hold or withhold its reply. A request is opened, given its
 * fields and started; a worker then carries it out while the test polls IsDone until it leaves
 * kHttpRunning. The reply goes to its file only when the whole transfer succeeded, so the failure
 * tests look for an untouched old file and no leftover .part file. Shutdown must report that all
 * workers have ended before the file layer is torn down.
 */
#include "engine/platform/settings.h"
#include "engine/telemetry/simplehttp.h"
#include "port/net/loopbackserver.h"
#include "tests/support/vfstestutil.h"
#include "tests/port/net/nettestutil.h"

#include <gtest/gtest.h>
#include <string>

using namespace ZB50;
using port::net::LoopbackServer;
namespace fs = std::filesystem;

namespace {

// Bytes are escaped one at a time without regard to UTF-8, so é (c3 a9) becomes %C3%A9 and an
// incomplete sequence needs no special case. The percent sign is escaped too, so encoding a text
// twice changes it again.
TEST(UrlEncodeTest, OnlyUnreservedBytesStayAsTheyAre) {
    struct Case {
        const char* text;
        const char* encoded;
    } const cases[] = {
        {"", ""},
        {"azAZ09-._~", "azAZ09-._~"},
        {" \"#$%&+,/:;<=>?@[\\]^`{|}",
         "%20%22%23%24%25%26%2B%2C%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D"},
        {"!*'()", "%21%2A%27%28%29"},
        {"a,\"b\r\nc\t", "a%2C%22b%0D%0Ac%09"}, // a line break never reaches the request raw
        {"\x7f", "%7F"},
        {"caf\xc3\xa9", "caf%C3%A9"},
        {"\xe2\x82", "%E2%82"}, // a cut sequence, byte by byte
    };
    for (const Case& c : cases)
        EXPECT_STREQ(UrlEncode(c.text).c_str(), c.encoded) << c.text;
}

TEST(SimpleHttpTest, FieldsGoToTheAddressForAGetAndToTheFormForAPost) {
    TSimpleHttp http;
    EXPECT_EQ(http.IsDone(), kHttpFailed); // nothing started counts as finished

    // Nothing is started in this test, so the host need not exist.
    http.Open("http://host/p", false, "");
    // The first field is joined with ? and later ones with &, and each value is encoded as it is
    // added, so the & inside "x&y" cannot split the field.
    http.BuildQuery("a", "1 2");
    http.BuildQuery("b", "x&y");
    EXPECT_STREQ(http.GetAddress().c_str(), "http://host/p?a=1%202&b=x%26y");
    EXPECT_STREQ(http.GetFormText().c_str(), "");

    // The same object is reused, so Open has to drop the address fields of the GET before it.
    http.Open("http://host/p", true, "");
    http.BuildQuery("a", "1 2");
    http.BuildQuery("b", "x&y");
    EXPECT_STREQ(http.GetAddress().c_str(), "http://host/p");
    EXPECT_STREQ(http.GetFormText().c_str(), "a=1%202&b=x%26y");

    http.Open("http://host/q", true, "");
    http.BuildQuery("c", "");
    EXPECT_STREQ(http.GetFormText().c_str(), "c="); // a new request starts a new form
}

class SimpleHttpServerTest : public vfstest::FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        UseDataFolders();
        nettest::BypassProxies();
        ASSERT_TRUE(server.IsListening());
        TSimpleHttp::SetTimeouts({5000, 10000});
    }
    // Shutdown runs while the server and the user folder still exist, and its result catches a
    // worker left over by the test.
    void TearDown() override {
        EXPECT_TRUE(TSimpleHttp::Shutdown());
        TSimpleHttp::SetTimeouts({});
        FileLayerTest::TearDown();
    }

    // Uses EXPECT because gtest's fatal checks need a function that returns void. If the wait runs
    // out, the state is still returned and the caller's comparison normally fails too.
    static int32_t Finish(const TSimpleHttp& http) {
        EXPECT_TRUE(nettest::WaitUntil([&] { return http.IsDone() != kHttpRunning; }));
        return http.IsDone();
    }

    // The scheme is inserted unchanged, so a test can pass "HTTPS" to check that its case matters.
    std::string Refused(const char* scheme) const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(refusing.Port()) + "/x";
    }

    LoopbackServer server;
    port::net::RefusingPort refusing;
};

TEST_F(SimpleHttpServerTest, AGetStoresItsReplyThroughTheFileLayer) {
    server.SetReply({200, "<settings/>"});
    {
        // The inner scope destroys the client before the file is examined, so the stored reply
        // must outlast the request object.
        TSimpleHttp http;
        http.Open(server.Url("/servlet/q").c_str(), false, "user:reply.xml");
        http.BuildQuery("game", "My Game\r\n");
        http.Start(kHttpNoCacheWrite);
        EXPECT_EQ(Finish(http), kHttpFinished);
    }
    EXPECT_EQ(vfstest::ReadBytes(user / "reply.xml"), "<settings/>");
    // The .part name must be gone after success as well as after failure.
    EXPECT_FALSE(fs::exists(user / "reply.xml.part"));

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/servlet/q?game=My%20Game%0D%0A");
    EXPECT_EQ(requests[0].Header("user-agent"), "zeror");
}

TEST_F(SimpleHttpServerTest, APostSendsItsFormWithTheFormContentType) {
    server.SetReply({200, "thanks"});
    {
        TSimpleHttp http;
        http.Open(server.Url("/servlet/exitStats").c_str(), true, "");
        http.BuildQuery("game", "a,b\"c");
        http.BuildQuery("game_data", "line 1\nline 2");
        http.Start(kHttpNoCacheWrite);
        EXPECT_EQ(Finish(http), kHttpFinished);
    }
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/servlet/exitStats");
    // The line break in the value arrives as %0A and the separators inside values are escaped, so
    // the only raw & is the one between the two fields.
    EXPECT_EQ(requests[0].body, "game=a%2Cb%22c&game_data=line%201%0Aline%202");
    EXPECT_EQ(requests[0].Header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].Header("pragma"), "no-cache");
    EXPECT_EQ(requests[0].Header("user-agent"), "zeror");
}

// An error page or a cut reply must not replace a good stored reply.
TEST_F(SimpleHttpServerTest, AFailedReplyKeepsTheOldFile) {
    // The cut connection carries status 200, so the status alone must not decide whether the reply
    // is kept.
    struct Case {
        const char* what;
        int status;
        LoopbackServer::Mode mode;
    } const cases[] = {
        {"error page", 500, LoopbackServer::Mode::kAnswer},
        {"not found", 404, LoopbackServer::Mode::kAnswer},
        {"cut connection", 200, LoopbackServer::Mode::kCloseMidReply},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written again for each case, so that damage done in one round cannot carry over into the
        // next.
        vfstest::WriteBytes(user / "reply.xml", "old reply");
        server.SetReply({c.status, "<html>broken</html>", c.mode});
        {
            TSimpleHttp http;
            http.Open(server.Url("/").c_str(), false, "user:reply.xml");
            http.Start(kHttpNoCacheWrite);
            EXPECT_EQ(Finish(http), kHttpFailed);
        }
        EXPECT_EQ(vfstest::ReadBytes(user / "reply.xml"), "old reply");
        EXPECT_FALSE(fs::exists(user / "reply.xml.part"));
        // The next round changes the server's reply, so the connection of this round has to be
        // finished first.
        EXPECT_TRUE(server.WaitUntilIdle(std::chrono::seconds(30)));
    }
}

// A reply that cannot be stored gets a state of its own, apart from kHttpFailed for a failed
// transfer.
TEST_F(SimpleHttpServerTest, AReplyFileThatCannotBeWrittenEndsInState3) {
    TSimpleHttp http;
    http.Open(server.Url("/").c_str(), false, "no/such/place.xml");
    http.Start(kHttpNoCacheWrite);
    EXPECT_EQ(Finish(http), kHttpFileFailed);
}

TEST_F(SimpleHttpServerTest, ConnectionFailuresEndInState2WithTheirLogLine) {
    // The refused addresses are built from this port, and 0 would mean there is none to connect
    // to.
    ASSERT_NE(refusing.Port(), 0);
    // An address beginning with exactly "https" logs HTTPS for both GET and POST. Otherwise the
    // method picks the label, so "HTTPS" with a POST logs (POST). The unresolvable host is matched
    // by its text only, without a number.
    struct Case {
        std::string address;
        bool post;
        std::string line;
    } const cases[] = {
        {"http://metrics.invalid/servlet/x", false, "Error creating connection (InternetOpenUrl) "},
        {Refused("http"), false, "Error creating connection (InternetOpenUrl) 7"},
        {Refused("http"), true, "Error creating connection (POST) 7"},
        {Refused("https"), false, "Error creating connection (HTTPS) 7"},
        {Refused("https"), true, "Error creating connection (HTTPS) 7"},
        {Refused("HTTPS"), true, "Error creating connection (POST) 7"}, // the scheme is compared exactly
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        TSimpleHttp http;
        http.Open(c.address.c_str(), c.post, "");
        http.BuildQuery("a", "b");
        http.Start(kHttpNoCacheWrite);
        EXPECT_EQ(Finish(http), kHttpFailed);
        EXPECT_NE(LogText().find(c.line), std::string::npos) << LogText();
    }
}

TEST_F(SimpleHttpServerTest, AServerThatNeverAnswersEndsByTheTimeOut) {
    // Only the second time-out is shortened, so the wait for the reply ends after 200 instead of
    // the fixture's 10000. TearDown restores the defaults.
    TSimpleHttp::SetTimeouts({5000, 200});
    server.SetReply({200, "", LoopbackServer::Mode::kSilent});
    TSimpleHttp http;
    http.Open(server.Url("/").c_str(), false, "user:reply.xml");
    http.Start(kHttpNoCacheWrite);
    EXPECT_EQ(Finish(http), kHttpFailed);
    // The request did arrive, so it was the missing reply and not the connection that ran into the
    // limit.
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_FALSE(fs::exists(user / "reply.xml"));
    EXPECT_NE(LogText().find("Error creating connection (InternetOpenUrl) 28"), std::string::npos);
}

TEST_F(SimpleHttpServerTest, AbandoningMidReplyEndsTheWorkerAndKeepsTheOldFile) {
    vfstest::WriteBytes(user / "reply.xml", "old reply");
    server.SetReply({200, std::string(100000, 'n'), LoopbackServer::Mode::kHoldMidReply});
    {
        TSimpleHttp http;
        http.Open(server.Url("/").c_str(), false, "user:reply.xml");
        http.Start(kHttpNoCacheWrite);
        // Without this wait the client could be gone before its worker had received anything, and
        // the test would no longer cover a transfer in progress.
        ASSERT_TRUE(server.WaitUntilHolding(std::chrono::seconds(30)));
        EXPECT_EQ(http.IsDone(), kHttpRunning);
    }                                     // the client goes while its worker waits for the rest
    EXPECT_TRUE(TSimpleHttp::Shutdown()); // the worker noticed, ended and freed its request
    EXPECT_EQ(vfstest::ReadBytes(user / "reply.xml"), "old reply");
    EXPECT_FALSE(fs::exists(user / "reply.xml.part"));
    // Released only after Shutdown. If the server let go earlier, the worker could end because the
    // reply went on, not because its client had left.
    server.Release();
}

TEST_F(SimpleHttpServerTest, ANewOpenLetsGoOfTheRunningRequest) {
    server.SetReply({200, std::string(1000, 'n'), LoopbackServer::Mode::kHoldMidReply});
    TSimpleHttp http;
    http.Open(server.Url("/").c_str(), false, "");
    http.Start(kHttpNoCacheWrite);
    ASSERT_TRUE(server.WaitUntilHolding(std::chrono::seconds(30)));
    // Open alone detaches the running worker. The object then reports the state of a request not
    // yet started, while Shutdown shows that the old worker ended although the client is still
    // alive.
    http.Open(server.Url("/").c_str(), false, "");
    EXPECT_EQ(http.IsDone(), kHttpFailed); // no request of its own any more
    EXPECT_TRUE(TSimpleHttp::Shutdown());
    server.Release();
}

} // namespace
