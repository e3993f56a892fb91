/*
 * Decides at exit whether usage metrics may be sent, and uploads them if so. A small XML settings
 * file, refreshed from the metrics site at shutdown, can switch the upload off for good or until a
 * date. SendExitTelemetry runs the sequence: check the stored file, fetch a new one, check again,
 * post the collected data and shut HTTP down. Requests are waited for on the calling thread. The
 * site name comes from the settings and must pass IsMetricsSite before it is put into an address.
 */
#include "engine/telemetry/postsettings.h"

#include "engine/platform/clock.h"
#include "engine/platform/file.h"
#include "engine/platform/filesystem.h"
#include "engine/platform/log.h"
#include "engine/platform/settings.h"
#include "engine/platform/xmlfile.h"
#include "engine/telemetry/computerid.h"
#include "engine/telemetry/hostservices.h"
#include "engine/telemetry/simplehttp.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <tinyxml.h>
#include <utility>
#include <vector>

namespace ZB50 {
namespace {

constexpr int32_t kMaxPort = 65535;
constexpr int kMaxPortDigits = 5;

// Today's local date as yyyymmdd, the form of the reply's "until".
int32_t LocalDate() {
    // tm_year counts from 1900 and tm_mon from 0, so year 130, month 0, day 5 gives 20300105. In
    // this form a plain integer comparison orders dates correctly.
    const std::tm today = GetLocalTime();
    return (today.tm_year + 1900) * 10000 + (today.tm_mon + 1) * 100 + today.tm_mday;
}

bool IsAsciiLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// ":<1 to 65535>", or nothing.
bool IsPortPart(const std::string& text) {
    if (text.empty()) return true;
    // The length limit also bounds the sum below: five digits reach at most 99999, so port cannot
    // overflow. A lone ":" is refused.
    if (text[0] != ':' || text.size() < 2 || text.size() > 1 + kMaxPortDigits) return false;
    int32_t port = 0;
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        port = port * 10 + (text[i] - '0');
    }
    return port >= 1 && port <= kMaxPort;
}

// Bytes a query may hold as they are: the unreserved ones, the sub-delimiters
// and ":@/?" ("%" only as the start of an escape, checked by the caller).
bool IsQueryByte(char c) {
    // strchr also matches the terminating zero, so this returns true for '\0'; callers must rule
    // that byte out themselves.
    return IsAsciiLetterOrDigit(c) || std::strchr("-._~!$&'()*+,;=:@/?", c) != nullptr;
}

TString EncodeQueryPart(const TString& text) {
    static const char kHex[] = "0123456789ABCDEF";
    const std::string in(text.c_str(), static_cast<size_t>(text.ByteLength()));
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        // A "%" with two hex digits after it is kept, so text that is already encoded is not
        // encoded twice. "a b%20%zz" becomes "a%20b%20%25zz".
        const bool escape = c == '%' && i + 2 < in.size() && IsHexDigit(in[i + 1]) && IsHexDigit(in[i + 2]);
        if ((c != '\0' && IsQueryByte(c)) || escape) {
            out += c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return TString(out.data(), static_cast<int32_t>(out.size()));
}

// The site from the settings, when it is fit for an address; else a log line.
bool MetricsSite(TString& site) {
    site = GetSetting("site", kDefaultMetricsSite);
    if (IsMetricsSite(site)) return true;
    LogLine("PostMetrics: the setting \"site\" is not a host name with an optional port; nothing is sent");
    return false;
}

void WaitUntilDone(const TSimpleHttp& http) {
    // Blocks until the request leaves the running state, whether it succeeded or not; this loop
    // sets no time limit of its own.
    while (http.IsDone() == kHttpRunning)
        std::this_thread::sleep_for(std::chrono::milliseconds(kHttpPollIntervalMs));
}

TString InstallationId() {
    TString id;
    // The first setting found wins; an identifier is made only when neither exists.
    if (FindSetting("postmetricsid", &id)) return id;
    if (FindSetting("computerid", &id)) return id;
    return MakeComputerId();
}

} // namespace

bool IsMetricsSite(const TString& site) {
    const std::string text(site.c_str(), static_cast<size_t>(site.ByteLength()));
    if (text.empty()) return false;
    // A bracketed IPv6 address. "[::1]:8080" has its bracket at index 4 and leaves ":8080" for the
    // port check; "[]" is refused. Only the characters are checked, not the form of the address.
    if (text[0] == '[') {
        const size_t close = text.find(']');
        if (close == std::string::npos || close < 2) return false;
        for (size_t i = 1; i < close; ++i)
            if (!IsHexDigit(text[i]) && text[i] != ':' && text[i] != '.') return false;
        return IsPortPart(text.substr(close + 1));
    }
    // Splits at the first colon, so a second one lands in the port part and fails there. The
    // characters allowed in the host leave out "/", "?" and "@", so the setting cannot add a path,
    // query or user name to the address.
    const size_t colon = text.find(':');
    const std::string host = text.substr(0, colon);
    if (host.empty() || host[0] == '-' || host[0] == '.') return false;
    for (char c : host)
        if (!IsAsciiLetterOrDigit(c) && c != '-' && c != '.' && c != '_') return false;
    return colon == std::string::npos || IsPortPart(text.substr(colon));
}

TString BuildPostSettingsAddress(const TString& site) {
    TString query;
    // "postsettingsparam" replaces the whole query, its leading "?" included. The escapes
    // UrlEncode puts into the default query pass through EncodeQueryPart unchanged.
    if (!FindSetting("postsettingsparam", &query))
        query = TString("?game=") + UrlEncode(GetSetting("gamename"));
    return TString::Format(kPostSettingsAddress, site.c_str(), EncodeQueryPart(query).c_str());
}

// True means metrics are switched off. A file that is absent or does not parse, or that lacks the
// element or its "until", leaves them on.
bool ReadPostSettings() {
    std::string text;
    if (!ReadSettingsDocument(kPostSettingsFile, text)) return false;

    TiXmlDocument document;
    ParseXmlText(document, std::move(text), kPostSettingsFile);
    if (document.Error()) return false;
    const TiXmlElement* root = document.RootElement();
    const TiXmlNode* node = root != nullptr ? root->FirstChild("disablepostmetrics") : nullptr;
    const TiXmlElement* element = node != nullptr ? node->ToElement() : nullptr;
    const char* until = element != nullptr ? element->Attribute("until") : nullptr;
    if (until == nullptr) return false;
    const int date = TString(until).ToInt();
    // A negative date switches metrics off with no end, and 0 does not switch them off. A positive
    // date is exclusive: on that day itself they are on again.
    if (date < 0) return true;
    return date > 0 && LocalDate() < date;
}

bool PostSettingsRequest(bool atShutdown) {
    if (!GetSettingBool("postmetrics")) return false;
    if (ReadPostSettings()) return false;
    // While the game runs, the stored file alone decides and no request is made.
    if (!atShutdown) return true;
    TString site;
    if (MetricsSite(site)) {
        TSimpleHttp http;
        // The request names the same file that is read again below, so a new answer counts for
        // this very exit. With an unfit site nothing is fetched and the stored file decides once
        // more.
        http.Open(BuildPostSettingsAddress(site), false, kPostSettingsFile);
        http.Start(kHttpNoCacheWrite);
        WaitUntilDone(http);
    }
    return !ReadPostSettings();
}

void ExitStatsUpload() {
    if (!FileExists(kMetricsUploadFile)) return;
    // One byte beyond the read limit keeps room for the zero that ends the text.
    std::vector<char> data(static_cast<size_t>(kMetricsUploadMaxBytes) + 1, 0);
    int32_t total = 0;
    {
        TFile file;
        if (!file.Open(kMetricsUploadFile, kFileRead)) return;
        // Read may return less than asked, so it repeats until the limit, the end of the file or
        // an error. Of a longer file only the first kMetricsUploadMaxBytes are sent.
        for (int32_t n; total < kMetricsUploadMaxBytes &&
                        (n = file.Read(data.data() + total, kMetricsUploadMaxBytes - total)) > 0;)
            total += n;
    }
    if (total <= 0) return;
    data[static_cast<size_t>(total)] = 0;
    TString site;
    if (!MetricsSite(site)) return;

    // The log line below picks fields by index, so their order matters; game_data stays last and
    // is not logged.
    const TString fields[][2] = {
        {"game", GetSetting("qfgamehandle")}, {"game_version", GetSetting("version")},
        {"game_variant", kGameVariant},       {"portalname", GetSetting("portalname")},
        {"guid", InstallationId()},           {"game_data", TString(data.data())}};
    TSimpleHttp http;
    http.Open(TString::Format(kExitStatsAddress, site.c_str()), true, TString());
    for (const auto& field : fields)
        http.BuildQuery(field[0], field[1]);
    LogLine(TString::Format("PostMetrics{ game = '%s', game_version = '%s', game_variant = '%s', portalname "
                            "= '%s', guid = '%s' }",
                            fields[0][1].c_str(), fields[1][1].c_str(), fields[2][1].c_str(),
                            fields[3][1].c_str(), fields[4][1].c_str()));
    http.Start(kHttpNoCacheWrite);
    WaitUntilDone(http);
}

void SendExitTelemetry() {
    if (PostSettingsRequest(true)) ExitStatsUpload();
    // Runs whether or not anything was uploaded, and only after the requests above have finished.
    TSimpleHttp::Shutdown();
}

} // namespace ZB50
