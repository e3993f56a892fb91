#pragma once

// The process-wide settings map: text keys to text values, the engine's
// configuration. Filled by the settings file, the game, the start-up code and
// the "options=" pairs of the command line; read from any thread (the loader
// and sound threads read texture and sound keys).

#include "engine/platform/tstring.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace ZB50 {

// The settings file, relative to the working folder.
constexpr const char* kSettingsFileName = "::assets/settings.xml";

// The stored value (also when empty), else the default. Inserts nothing.
TString GetSetting(const TString& key, const TString& defaultValue = TString());
// The value (default "") read as a decimal integer is non-zero: "1", "2" and
// " 7" are true; "", "0", "true" and "yes" are false.
bool GetSettingBool(const TString& key);
// Stores the value, then re-evaluates the cheat mode for "encryptionkey",
// "cheatcode" and "computerid", and runs the key's platform reaction while
// the platform reactions are active.
void SetSetting(const TString& key, const TString& value);
// True (and the value) when the key is present.
bool FindSetting(const TString& key, TString* value);
// Empties the map (the platform's destructor does, at shutdown).
void ClearSettings();

// "cheatmode" becomes "1" when "cheatcode", deciphered with "encryptionkey",
// equals "computerid", else "0"; written straight into the map, so it
// triggers nothing.
void UpdateCheatMode();

// The settings pre-load, called once by the program entry on the main
// thread before anything else of the engine: registers the thread as engine
// thread 0, lets the file system read settings, records the program's paths,
// makes the program folder current and loads the settings file. False when
// the file is missing or malformed.
bool LoadSettingsFile();
// "exepath", "programdir" (with its trailing '/') and "startupdir"; then the
// program folder becomes the current directory.
void SetStartupPathSettings();
// Settings documents (the settings file, the metrics server's stored reply)
// are read up to this size: a document's tree takes tens of bytes for each
// byte of its text. A larger one is refused with a log line.
constexpr int32_t kSettingsDocumentMaxBytes = 1 << 20;
// The text of a settings document through the file system; false when it is
// missing (silent) or larger than kSettingsDocumentMaxBytes (logged).
bool ReadSettingsDocument(const char* name, std::string& text);
// Reads a settings document through the file system ("::" names a file
// relative to the working folder). A missing file is silent; a malformed one
// is logged. Nothing is stored unless the
// whole document parses.
bool LoadSettingsDocument(const char* name);
// Parses a settings document from text: each element under the root is a
// key, its text the value (none: empty). sourceName names it in log lines.
bool LoadSettingsText(const char* text, const char* sourceName);

// Keys that make the platform react when written. The platform installs the
// reactions whose targets it owns and switches them on once its data exists
// (and off in its destructor); before that, writes only store. "memorymax"
// is built in: it records the memory limit with the log.
using TSettingReaction = std::function<void(const TString& value)>;
void SetPlatformSettingReaction(const TString& key, TSettingReaction reaction);
void SetPlatformSettingsActive(bool active);
bool ArePlatformSettingsActive();
// Runs the key's reaction, if it has one; at most one per write.
void ApplyPlatformSetting(const TString& key, const TString& value);

// The map's find (end when absent) and subscript (inserts an empty value)
// operations, shared with the file system's path map.
template <typename Map> auto StringMapFind(Map& map, const TString& key) {
    return map.find(key);
}
template <typename Map> auto& StringMapAt(Map& map, const TString& key) {
    return map[key];
}

} // namespace ZB50
