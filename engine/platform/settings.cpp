#include "engine/platform/settings.h"

#include "engine/platform/xmlfile.h"

#include "engine/platform/crypt.h"
#include "engine/platform/file.h"
#include "engine/platform/filesystem.h"
#include "engine/platform/log.h"
#include "engine/platform/threadnumber.h"
#include "port/os/dynlib.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <tinyxml.h>

namespace ZB50 {

namespace {

using TSettingsMap = std::map<TString, TString>;

// Written on the main thread, read also by the loader and sound threads.
std::shared_mutex gSettingsMutex;

TSettingsMap& Settings() {
    static TSettingsMap map;
    return map;
}

std::mutex gReactionMutex;
std::atomic<bool> gPlatformActive{false};

void ApplyMemoryMax(const TString& value) {
    SetLogDirectory(TString::Format("__MEMORYMAX__=%d", value.ToInt()).c_str());
}

// Reaction keys compare exactly (bytes), never through a collation library.
std::map<std::string, TSettingReaction>& Reactions() {
    static std::map<std::string, TSettingReaction> reactions{{"memorymax", &ApplyMemoryMax}};
    return reactions;
}

bool IsCheatInput(const TString& key) {
    return key == "encryptionkey" || key == "cheatcode" || key == "computerid";
}

// Whether the key names the same entry of the settings map as name (the map
// compares by collation, which may call other texts equal).
bool IsSameEntry(const TString& key, const TString& name) {
    return !(key < name) && !(name < key);
}

// Stores the value and runs the key's platform reaction, without the cheat check.
void StoreSetting(const TString& key, const TString& value) {
    {
        std::unique_lock lock(gSettingsMutex);
        StringMapAt(Settings(), key) = value;
    }
    if (gPlatformActive.load()) ApplyPlatformSetting(key, value);
}

} // namespace

TString GetSetting(const TString& key, const TString& defaultValue) {
    std::shared_lock lock(gSettingsMutex);
    auto it = StringMapFind(Settings(), key);
    return it != Settings().end() ? it->second : defaultValue;
}

bool GetSettingBool(const TString& key) {
    return GetSetting(key, "").ToInt() != 0;
}

void SetSetting(const TString& key, const TString& value) {
    {
        std::unique_lock lock(gSettingsMutex);
        StringMapAt(Settings(), key) = value;
    }
    // Outside the lock: both may read and write settings themselves.
    if (IsCheatInput(key)) UpdateCheatMode();
    if (gPlatformActive.load()) ApplyPlatformSetting(key, value);
}

void ClearSettings() {
    std::unique_lock lock(gSettingsMutex);
    Settings().clear();
}

void UpdateCheatMode() {
    TString code;
    TString key;
    TString computerId;
    {
        std::unique_lock lock(gSettingsMutex);
        code = StringMapAt(Settings(), "cheatcode");
        key = StringMapAt(Settings(), "encryptionkey");
        auto it = StringMapFind(Settings(), "computerid");
        if (it != Settings().end()) computerId = it->second;
    }
    bool on = false;
    if (!code.IsEmpty() && !key.IsEmpty()) {
        TCrypt crypt(key);
        on = crypt.DecryptString(code) == computerId;
    }
    std::unique_lock lock(gSettingsMutex);
    StringMapAt(Settings(), "cheatmode") = on ? "1" : "0";
}

void SetPlatformSettingReaction(const TString& key, TSettingReaction reaction) {
    std::lock_guard lock(gReactionMutex);
    if (reaction) {
        Reactions()[key.c_str()] = std::move(reaction);
    } else {
        Reactions().erase(key.c_str());
    }
}

void SetPlatformSettingsActive(bool active) {
    gPlatformActive.store(active);
}

bool ArePlatformSettingsActive() {
    return gPlatformActive.load();
}

void ApplyPlatformSetting(const TString& key, const TString& value) {
    TSettingReaction reaction;
    {
        std::lock_guard lock(gReactionMutex);
        auto it = Reactions().find(key.c_str());
        if (it == Reactions().end()) return;
        reaction = it->second;
    }
    reaction(value);
}

void SetStartupPathSettings() {
    std::string exe = port::ProgramPath();
    std::string dir = exe.substr(0, exe.rfind('/') + 1);
    SetSetting("exepath", exe.c_str());
    SetSetting("programdir", dir.c_str());
    std::error_code ec;
    SetSetting("startupdir", std::filesystem::current_path(ec).string().c_str());
    if (!dir.empty()) std::filesystem::current_path(dir, ec);
}

bool LoadSettingsText(const char* text, const char* sourceName) {
    TiXmlDocument doc;
    if (!ParseXmlText(doc, text ? text : "", sourceName)) return false;
    const TiXmlElement* root = doc.RootElement();
    if (doc.Error() || !root) {
        LogLine(TString::Format("ERROR: settings \"%s\" not loaded: %s (line %d)",
                                sourceName ? sourceName : "",
                                doc.ErrorDesc() ? doc.ErrorDesc() : "no root element", doc.ErrorRow()));
        return false;
    }
    // One cheat check per document, with the result a check after every
    // cheat input would leave: each deciphers the whole code, so a document
    // repeating an input would otherwise cost inputs times code. The check
    // waits while nothing changes what it reads or writes: a "cheatmode" of
    // the document overwrites it, another write to one of its inputs (a
    // name a collation calls equal) makes it run first.
    const TString cheatMode("cheatmode");
    const TString inputs[] = {"encryptionkey", "cheatcode", "computerid"};
    bool checkDue = true;
    for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        const TString key(e->Value());
        const char* value = e->GetText();
        const bool input = IsCheatInput(key);
        if (checkDue && !input) {
            if (IsSameEntry(key, cheatMode)) {
                checkDue = false;
            } else {
                for (const TString& name : inputs)
                    if (IsSameEntry(key, name)) {
                        UpdateCheatMode();
                        checkDue = false;
                        break;
                    }
            }
        }
        StoreSetting(key, value ? value : "");
        if (input) checkDue = true;
    }
    if (checkDue) UpdateCheatMode();
    return true;
}

bool ReadSettingsDocument(const char* name, std::string& text) {
    text.clear();
    TFile file;
    if (!name || !file.Open(name, kFileRead)) return false;
    char chunk[4096];
    for (int32_t n; (n = file.Read(chunk, sizeof chunk)) > 0;) {
        if (text.size() + static_cast<size_t>(n) > static_cast<size_t>(kSettingsDocumentMaxBytes)) {
            LogLine(TString::Format("ERROR: settings \"%s\" not loaded: larger than %d bytes", name,
                                    static_cast<int>(kSettingsDocumentMaxBytes)));
            text.clear();
            return false;
        }
        text.append(chunk, static_cast<size_t>(n));
    }
    return true;
}

bool LoadSettingsDocument(const char* name) {
    std::string text;
    return ReadSettingsDocument(name, text) && LoadSettingsText(text.c_str(), name);
}

bool FindSetting(const TString& key, TString* value) {
    std::shared_lock lock(gSettingsMutex);
    auto it = StringMapFind(Settings(), key);
    if (it == Settings().end()) return false;
    if (value) *value = it->second;
    return true;
}

bool LoadSettingsFile() {
    RegisterCurrentThread();
    SetFileLayerSettingReader(&FindSetting);
    SetStartupPathSettings();
    return LoadSettingsDocument(kSettingsFileName);
}

} // namespace ZB50
