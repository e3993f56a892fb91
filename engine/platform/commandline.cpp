/*
 * Finds switches by plain text search and gathers their values in a TCommandLine or in an ordered
 * list of pairs. The parsers share ValueOf, whose result points into the caller's text, so that
 * text must stay in place while they run. EngineMain parses the switches first and applies the
 * option pairs later, after storing its own settings.
 */
#include "engine/platform/commandline.h"

#include "engine/platform/settings.h"

#include <cstdlib>
#include <cstring>

namespace ZB50 {

namespace {

// The text after a switch, or null when the switch is absent.
const char* ValueOf(const char* commandLine, const char* name) {
    if (!commandLine) return nullptr;
    const char* p = std::strstr(commandLine, name);
    return p ? p + std::strlen(name) : nullptr;
}

TString UpToBlank(const char* p) {
    const char* end = std::strchr(p, ' ');
    return end ? TString(p, static_cast<int32_t>(end - p)) : TString(p);
}

} // namespace

bool HasSwitch(const char* commandLine, const char* name) {
    return ValueOf(commandLine, name) != nullptr;
}

TCommandLine ParseCommandLine(const char* commandLine) {
    TCommandLine c;
    if (!commandLine) return c;
    if (const char* p = ValueOf(commandLine, kSwitchHostWindow)) {
        c.hostWindowGiven = true;
        // strtoull stops at the first character that is no hex digit: "-wnd=1A2B -msn" gives
        // 0x1A2B. With no digits the value is 0, though hostWindowGiven is still true.
        c.hostWindow = std::strtoull(p, nullptr, 16);
    }
    c.multiple = HasSwitch(commandLine, kSwitchMultiple);
    if (const char* p = ValueOf(commandLine, kSwitchCheat)) {
        c.cheatGiven = true;
        // The code starts after one separator; a line that ends at the switch
        // has no code, and nothing past its end is read.
        if (*p != 0) c.cheatCode = UpToBlank(p + 1);
    }
    c.axTest = HasSwitch(commandLine, kSwitchAxTest);
    c.msn = HasSwitch(commandLine, kSwitchMsn);
    c.zylom = HasSwitch(commandLine, kSwitchZylom);
    c.aol = HasSwitch(commandLine, kSwitchAol);
    c.pq = HasSwitch(commandLine, kSwitchPq);
    if (const char* p = ValueOf(commandLine, kSwitchWorkingDir)) {
        c.workingDirGiven = true;
        if (*p == '"') {
            const char* end = std::strchr(p + 1, '"');
            // Both quotes are left out: for "/my dir" in quotes, end - p is 8 and the length 7. An
            // unclosed quote takes the rest of the line.
            c.workingDir = end ? TString(p + 1, static_cast<int32_t>(end - p - 1)) : TString(p + 1);
        } else {
            c.workingDir = UpToBlank(p);
        }
    }
    if (const char* p = ValueOf(commandLine, kSwitchUrl)) {
        c.urlGiven = true;
        c.downloadUrl = UpToBlank(p);
    }
    c.stringTest = HasSwitch(commandLine, kSwitchStringTest);
    if (const char* p = ValueOf(commandLine, kSwitchHost)) {
        c.hostGiven = true;
        c.hostProgram = UpToBlank(p);
    }
    c.optionsGiven = HasSwitch(commandLine, kSwitchOptions);
    return c;
}

std::vector<std::pair<TString, TString>> ParseOptionPairs(const char* commandLine) {
    std::vector<std::pair<TString, TString>> pairs;
    const char* rest = ValueOf(commandLine, kSwitchOptions);
    // For "options=a=1&b=2" the first round stores a and 1 and moves past the "&"; the second
    // finds no separator, stores b and 2, and sets rest to null, which ends the loop.
    while (rest && *rest != 0 && *rest != ' ') {
        const char* eq = std::strchr(rest, '=');
        if (!eq) break;
        TString key(rest, static_cast<int32_t>(eq - rest));
        rest = eq + 1;
        const char* end = std::strchr(rest, '&');
        if (!end) end = std::strchr(rest, ' ');
        if (end) {
            pairs.emplace_back(key, TString(rest, static_cast<int32_t>(end - rest)));
            rest = end + 1;
        } else {
            pairs.emplace_back(key, TString(rest));
            rest = nullptr;
        }
    }
    return pairs;
}

void ApplyCommandLineOptions(const char* commandLine) {
    // A key given twice is set twice, in line order.
    for (const auto& [key, value] : ParseOptionPairs(commandLine))
        SetSetting(key, value);
}

} // namespace ZB50
