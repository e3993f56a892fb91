#pragma once

// The command-line switches. Each is found by a plain, case-sensitive
// substring search in the whole command line, so order does not matter and a
// switch text inside another argument counts too.

#include "engine/platform/tstring.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace ZB50 {

constexpr const char* kSwitchHostWindow = "-wnd=";
constexpr const char* kSwitchMultiple = "--multiple";
constexpr const char* kSwitchCheat = "--cheat";
constexpr const char* kSwitchAxTest = "--axtest";
constexpr const char* kSwitchMsn = "-msn";
constexpr const char* kSwitchZylom = "-zylom";
constexpr const char* kSwitchAol = "-aol";
constexpr const char* kSwitchPq = "-pq=";
constexpr const char* kSwitchWorkingDir = "-wd=";
constexpr const char* kSwitchUrl = "-url=";
constexpr const char* kSwitchStringTest = "--stringtest";
constexpr const char* kSwitchHost = "-host=";
constexpr const char* kSwitchOptions = "options=";

struct TCommandLine {
    bool hostWindowGiven = false;
    uint64_t hostWindow = 0; // "-wnd=" in hexadecimal
    bool multiple = false;
    bool cheatGiven = false;
    TString cheatCode; // after "--cheat" and one separator, to the first blank
    bool axTest = false;
    bool msn = false;
    bool zylom = false;
    bool aol = false;
    bool pq = false;
    bool workingDirGiven = false;
    TString workingDir; // quoted to the next quote, else to the first blank
    bool urlGiven = false;
    TString downloadUrl;
    bool stringTest = false;
    bool hostGiven = false;
    TString hostProgram;
    bool optionsGiven = false;
};

bool HasSwitch(const char* commandLine, const char* name);
TCommandLine ParseCommandLine(const char* commandLine);

// The key=value pairs after the first "options=", in order. A value ends at
// the first "&" anywhere in the rest, else at the first blank; parsing stops
// at a rest that is empty, begins with a blank or holds no "=".
std::vector<std::pair<TString, TString>> ParseOptionPairs(const char* commandLine);
// SetSetting with each pair in turn.
void ApplyCommandLineOptions(const char* commandLine);

} // namespace ZB50
