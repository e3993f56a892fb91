#pragma once

// The two exchanges with the metrics server named by the setting "site":
// the settings request, a GET whose reply (stored as "user:postsettings.xml")
// can switch the reports off until a date, and the exit statistics, a form
// POST with identification fields and the start of "user:metrics.txt".
// PostSettingsRequest and ExitStatsUpload, which the platform calls, are
// declared in engine/telemetry/hostservices.h.
//
// Settings read: "postmetrics" (reports wanted at all), "site" (host and
// optional port), "postsettingsparam" (the whole query part of the settings
// request, default "?game=" and the setting "gamename"), "qfgamehandle",
// "version", "portalname", "postmetricsid" (default the setting
// "computerid").

#include "engine/platform/tstring.h"

#include <cstdint>

namespace ZB50 {

constexpr const char* kPostSettingsFile = "user:postsettings.xml";
constexpr const char* kMetricsUploadFile = "user:metrics.txt";
// A reserved name that never resolves: nothing leaves the machine unless a
// settings file names a server.
constexpr const char* kDefaultMetricsSite = "metrics.invalid";
constexpr const char* kPostSettingsAddress = "http://%s/servlet/postSettings%s";
constexpr const char* kExitStatsAddress = "http://%s/servlet/exitStats";
constexpr const char* kGameVariant = "windows";
// At most this many bytes of the metrics file are sent.
constexpr int32_t kMetricsUploadMaxBytes = 65536;
// The main thread waits this long between looks at a running request.
constexpr uint32_t kHttpPollIntervalMs = 50;

// True when "user:postsettings.xml" disables the reports today: its first
// element's first child node "disablepostmetrics" is an element whose
// attribute "until" is below 0 (for good) or a date yyyymmdd after today.
// A missing file, bad XML, a missing element or attribute: not disabled.
bool ReadPostSettings();

// True for a host name, an IPv4 address or a bracketed IPv6 address, with an
// optional ":port" (1 to 65535); nothing else goes into a request address.
bool IsMetricsSite(const TString& site);

// The settings request's address from the settings; the query part is kept
// as given except that bytes which have no place in a query are escaped.
TString BuildPostSettingsAddress(const TString& site);

} // namespace ZB50
