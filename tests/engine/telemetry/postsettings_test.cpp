/*
 * Runs the postmetrics code against a loopback HTTP server and a temporary user folder, with the
 * settings and the local date fixed by the fixture. A settings request made at shutdown fetches a
 * reply, stores it as postsettings.xml and answers from it, while one made at start-up answers
 * from the stored file alone. ReadPostSettings gives true when collecting is disabled, and
 * PostSettingsRequest gives true when it is allowed, so the two results read in opposite senses.
 * The exit upload is checked by the body the server receives and by the log.
 */
#include "engine/platform/clock.h"
#include "engine/platform/settings.h"
#include "engine/telemetry/computerid.h"
#include "engine/telemetry/hostservices.h"
#include "engine/telemetry/postsettings.h"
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

// The "until" cases lie one day before, on and one day after this date, so they must move with it.
constexpr int32_t kToday = 20261214;

// A local time at noon of the date yyyymmdd.
std::tm DateOf(int32_t date) {
    // std::tm counts years from 1900 and months from 0, so 20261214 becomes year 126, month 11 and
    // day 14.
    std::tm parts{};
    parts.tm_year = date / 10000 - 1900;
    parts.tm_mon = date / 100 % 100 - 1;
    parts.tm_mday = date % 100;
    parts.tm_hour = 12;
    return parts;
}

class PostSettingsTest : public vfstest::FileLayerTest {
protected:
    // The settings are cleared before each test because an unset setting and an empty one can give
    // different requests. A fatal failure here makes gtest skip the test body but still run
    // TearDown.
    void SetUp() override {
        FileLayerTest::SetUp();
        UseDataFolders();
        ClearSettings();
        SetLocalTimeSource([] { return DateOf(kToday); });
        nettest::BypassProxies();
        ASSERT_TRUE(server.IsListening());
        TSimpleHttp::SetTimeouts({5000, 10000});
    }
    void TearDown() override {
        // Shutdown comes first so that no request worker is left when the settings and the file
        // layer are taken down. The default time-outs and clock are put back for the tests that
        // follow.
        EXPECT_TRUE(TSimpleHttp::Shutdown());
        TSimpleHttp::SetTimeouts({});
        SetLocalTimeSource({});
        ClearSettings();
        FileLayerTest::TearDown();
    }

    // Kept out of SetUp because one test needs a reachable site while postmetrics is off.
    void UseServer() {
        SetSetting("postmetrics", "1");
        SetSetting("site", server.HostAndPort().c_str());
    }
    void StoreReply(const std::string& text) { vfstest::WriteBytes(user / "postsettings.xml", text); }
    std::string StoredReply() const { return vfstest::ReadBytes(user / "postsettings.xml"); }

    LoopbackServer server;
};

TEST_F(PostSettingsTest, UntilIsReadAgainstTheLocalDate) {
    EXPECT_FALSE(ReadPostSettings()); // no reply stored yet
    struct Case {
        const char* reply;
        bool disabled;
    } const cases[] = {
        {"<r><disablepostmetrics until=\"20261215\"/></r>", true},  // the day before the date
        {"<r><disablepostmetrics until=\"20261214\"/></r>", false}, // on the date
        {"<r><disablepostmetrics until=\"20261213\"/></r>", false}, // after it
        {"<r><disablepostmetrics until=\"-1\"/></r>", true},
        {"<r><disablepostmetrics until=\"0\"/></r>", false},
        {"<r><disablepostmetrics until=\"soon\"/></r>", false},
        {"<r><disablepostmetrics/></r>", false},
        {"<r><disablepostmetrics until=\"-1\"></r>", false}, // not XML
        {"", false},
        {"<anyname><other/><disablepostmetrics until=\"-1\"/></anyname>", true},
        {"<r><x><disablepostmetrics until=\"-1\"/></x></r>", false}, // not a child of the first element
        {"<r><disablepostmetrics until=\"0\"/><disablepostmetrics until=\"-1\"/></r>",
         false}, // the first counts
    };
    // Each round overwrites the same file, so this also needs ReadPostSettings to read it afresh
    // on every call.
    for (const Case& c : cases) {
        StoreReply(c.reply);
        EXPECT_EQ(ReadPostSettings(), c.disabled) << c.reply;
    }
    // A reply past the settings documents' limit is not read.
    StoreReply("<r><disablepostmetrics until=\"-1\"/><!--" + std::string(kSettingsDocumentMaxBytes, '-') +
               "--></r>");
    EXPECT_FALSE(ReadPostSettings());
    // A reply that does not parse gives false as well, so the log line is what ties the result to
    // the size limit.
    EXPECT_NE(LogText().find("larger than 1048576 bytes"), std::string::npos);
    // So is one that would cost the parser too much.
    std::string deep = "<r><disablepostmetrics until=\"-1\"/>";
    // With the outer r element this opens 301 levels, past the limit of 256. The elements are
    // never closed, which would give false too, so again the log line shows which rule applied.
    for (int i = 0; i < 300; ++i)
        deep += "<x>";
    StoreReply(deep);
    EXPECT_FALSE(ReadPostSettings());
    EXPECT_NE(LogText().find(
                  "ERROR: XML file user:postsettings.xml refused: elements nested deeper than 256 levels"),
              std::string::npos);
}

// Ports run from 1 to 65535, and an IPv6 address needs its brackets closed. Characters that would
// end or shift the host part of an address, such as / ? # and @, make the whole setting invalid,
// as do blanks and line breaks.
TEST(MetricsSiteTest, OnlyAHostWithAnOptionalPort) {
    struct Case {
        const char* site;
        bool valid;
    } const cases[] = {
        {"metrics.invalid", true},
        {"stats.example.com", true},
        {"127.0.0.1:8080", true},
        {"host:65535", true},
        {"[::1]:80", true},
        {"[::1]", true},
        {"", false},
        {"host:0", false},
        {"host:65536", false},
        {"host:", false},
        {"host:80:81", false},
        {"host/path", false},
        {"host?x=1", false},
        {"host#x", false},
        {"user@host", false},
        {"http://host", false},
        {"a b", false},
        {"host\r\nX-Header: 1", false},
        {"-host", false},
        {"[::1", false},
        {"[zz]", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsMetricsSite(c.site), c.valid) << c.site;
}

TEST_F(PostSettingsTest, NothingHappensWithoutPostmetrics) {
    // The site is valid and listening, so the empty request list at the end can only be due to
    // postmetrics. Of the values used in these tests, "1" alone switches it on.
    SetSetting("site", server.HostAndPort().c_str());
    for (const char* value : {"", "0", "yes"}) {
        SetSetting("postmetrics", value);
        EXPECT_FALSE(PostSettingsRequest(false));
        EXPECT_FALSE(PostSettingsRequest(true));
    }
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(PostSettingsTest, AtStartUpOnlyTheStoredReplyDecides) {
    UseServer();
    // No reply is stored yet, and a missing file disables nothing, so collecting is allowed.
    EXPECT_TRUE(PostSettingsRequest(false));
    StoreReply("<r><disablepostmetrics until=\"-1\"/></r>");
    EXPECT_FALSE(PostSettingsRequest(false));
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(PostSettingsTest, AtShutdownTheNewReplyIsStoredAndDecides) {
    UseServer();
    SetSetting("gamename", "My Game&Co #1");
    server.SetReply({200, "<r><disablepostmetrics until=\"20261220\"/></r>"});
    // The reply disables until 20261220 and today is 20261214, so the answer changes within the
    // same call that fetched it.
    EXPECT_FALSE(PostSettingsRequest(true));
    EXPECT_EQ(StoredReply(), "<r><disablepostmetrics until=\"20261220\"/></r>");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/servlet/postSettings?game=My%20Game%26Co%20%231");
    // The stored reply now also keeps the next start-up from collecting.
    EXPECT_FALSE(PostSettingsRequest(false));

    // On the until date itself the stored reply stops disabling. The new reply disables nothing
    // either and must overwrite the old one.
    SetLocalTimeSource([] { return DateOf(20261220); });
    server.SetReply({200, "<r/>"});
    EXPECT_TRUE(PostSettingsRequest(true));
    EXPECT_EQ(StoredReply(), "<r/>");
}

TEST_F(PostSettingsTest, TheQuerySettingReplacesTheWholeQueryPart) {
    UseServer();
    SetSetting("gamename", "ignored");
    struct Case {
        const char* param;
        const char* target;
    } const cases[] = {
        {"?id=7&v=1.2", "/servlet/postSettings?id=7&v=1.2"},
        {"/other?x=%41", "/servlet/postSettings/other?x=%41"}, // valid escapes stay
        {"?x=a b\r\nHost: evil#frag%", "/servlet/postSettings?x=a%20b%0D%0AHost:%20evil%23frag%25"},
        {"", "/servlet/postSettings"},
    };
    // The setting is appended to the path as it stands apart from escaping, so it may also extend
    // the path. %41 is kept as a valid escape, while the lone % at the end of "frag%" becomes %25.
    // An empty value still counts as set and drops the game field.
    for (const Case& c : cases) {
        SetSetting("postsettingsparam", c.param);
        server.SetReply({200, "<r/>"});
        EXPECT_TRUE(PostSettingsRequest(true));
        // Must be fatal, because back() on an empty list is undefined.
        ASSERT_FALSE(server.Requests().empty());
        EXPECT_EQ(server.Requests().back().target, c.target);
    }
}

TEST_F(PostSettingsTest, AnErrorReplyLeavesTheOldSettingsToDecide) {
    UseServer();
    // This date has passed, so the old reply allows collecting, while the body of the error reply
    // would forbid it. The result true therefore shows which of the two was used.
    const std::string old = "<r><disablepostmetrics until=\"20261201\"/></r>";
    StoreReply(old);
    server.SetReply({500, "<r><disablepostmetrics until=\"-1\"/></r>"});
    EXPECT_TRUE(PostSettingsRequest(true));
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(StoredReply(), old);
}

TEST_F(PostSettingsTest, ASiteThatIsNotAHostIsRefused) {
    UseServer();
    // The text still begins with the address of the running server, so a request built from it
    // would arrive there and show up in the list.
    SetSetting("site", (server.HostAndPort() + "/evil?").c_str());
    EXPECT_TRUE(PostSettingsRequest(true)); // decided by the stored reply, which allows
    // Without a metrics file the upload would stay away for that reason alone.
    vfstest::WriteBytes(user / "metrics.txt", "x");
    ExitStatsUpload();
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_NE(LogText().find("the setting \"site\" is not a host name with an optional port"),
              std::string::npos);
    EXPECT_EQ(LogText().find("PostMetrics{"), std::string::npos);
}

TEST_F(PostSettingsTest, ExitStatisticsSendTheFieldsAndTheStartOfTheMetrics) {
    UseServer();
    SetSetting("qfgamehandle", "h&1");
    SetSetting("version", "1.0.0.0");
    std::string metrics;
    // The loop stops once the text is longer than the limit, so at least one byte has to be cut.
    for (int line = 0; metrics.size() <= kMetricsUploadMaxBytes; ++line)
        metrics += "Record " + std::to_string(line) + ",\"a b\"\r\n";
    vfstest::WriteBytes(user / "metrics.txt", metrics);
    server.SetReply({200, "ok"});
    ExitStatsUpload();

    const std::string guid = MakeComputerId().c_str();
    // The limit applies to the raw bytes before encoding, so the body itself is longer than
    // kMetricsUploadMaxBytes.
    const std::string sent = metrics.substr(0, kMetricsUploadMaxBytes);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/servlet/exitStats");
    EXPECT_EQ(requests[0].Header("content-type"), "application/x-www-form-urlencoded");
    // The game field comes from qfgamehandle here, not from gamename as in the settings query. The
    // unset portalname is still sent, as an empty field.
    EXPECT_EQ(requests[0].body, "game=h%261&game_version=1.0.0.0&game_variant=windows&portalname=&guid=" +
                                    std::string(UrlEncode(guid.c_str()).c_str()) +
                                    "&game_data=" + UrlEncode(sent.c_str()).c_str());
    // The log shows the values unencoded: 'h&1' here, h%261 in the body.
    EXPECT_NE(LogText().find("PostMetrics{ game = 'h&1', game_version = '1.0.0.0', game_variant = 'windows', "
                             "portalname = '', guid = '" +
                             guid + "' }"),
              std::string::npos);
    EXPECT_EQ(metrics, vfstest::ReadBytes(user / "metrics.txt")); // never shortened
}

TEST_F(PostSettingsTest, TheGuidIsTheInstallationIdThenTheComputerId) {
    UseServer();
    vfstest::WriteBytes(user / "metrics.txt", "m");
    SetSetting("computerid", "COMPUTER");
    ExitStatsUpload();
    // computerid stays set, so the second upload shows that postmetricsid wins over it.
    SetSetting("postmetricsid", "INSTALL");
    ExitStatsUpload();
    // Nothing waits here, so the test relies on each upload having reached the server when
    // ExitStatsUpload returns.
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].body.find("&guid=COMPUTER&"), std::string::npos);
    EXPECT_NE(requests[1].body.find("&guid=INSTALL&"), std::string::npos);
}

TEST_F(PostSettingsTest, NoMetricsFileMeansNoUpload) {
    UseServer();
    ExitStatsUpload();
    // An empty file must count like a missing one, with neither a request nor a PostMetrics log
    // line.
    vfstest::WriteBytes(user / "metrics.txt", "");
    ExitStatsUpload();
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(LogText().find("PostMetrics{"), std::string::npos);
}

} // namespace
