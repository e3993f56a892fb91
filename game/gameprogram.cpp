/*
 * Gives the engine the game's callbacks and carries out its start, event handling and shutdown.
 * Starting up is a chain in which a failed step ends the start: the key texts are checked, the
 * settings object is made, the window classes are registered, and then the main script opens the
 * first screen. While the game runs, events get the game's own treatment first and then go to the
 * window manager, which also updates and draws. Shutdown releases things in the order of their
 * dependence: windows, settings object, audio manager.
 */
#include "game/gameprogram.h"

#include "engine/graphics/imagefile.h"
#include "engine/platform/crypt.h"
#include "engine/platform/enginemain.h"
#include "engine/platform/format.h"
#include "engine/platform/log.h"
#include "engine/platform/platform.h"
#include "engine/platform/settings.h"
#include "engine/platform/stringtable.h"
#include "engine/telemetry/gamestate.h"
#include "engine/ui/windowmanager.h"
#include "game/classregistry.h"
#include "game/gamesettings.h"
#include "game/settings.h"
#include "helix/hxcaudiomanagerqf.h"

#include <iterator>
#include <vector>

namespace game {
namespace {

using namespace ZB50;

struct TApplicationSetting {
    const char* key;
    const char* value;
};

constexpr TApplicationSetting kApplicationSettings[] = {
    {"gamename", "Orvella Jubiloom"},
    {"publisher", "brassKite"},
    {"qfgamehandle", "Zestbox Skeleton Application"},
};
constexpr char kNumberedKeyFormat[] = "%s%d";
constexpr char kGameModeStem[] = "qfgamemodename";
constexpr const char* kGameModeNames[] = {"high_and_dry_easy", "high_and_dry_medium",
                                          "high_and_dry_difficult"};
constexpr char kMedalStem[] = "qfgamemedalname";
constexpr const char* kMedalNames[] = {"zestbox_medal1", "zestbox_medal2"};

constexpr char kSessionBlock[] = "SessionData";
constexpr char kSessionTimer[] = "SessionTime";
constexpr char kVersionSetting[] = "version";
constexpr const char* kPlayedStates[] = {"PlayedEasyGame", "PlayedMediumGame", "PlayedDifficultGame"};

TWindowManager* Windows() {
    TPlatform* platform = TPlatform::GetInstance();
    return platform != nullptr ? platform->GetWindowManager() : nullptr;
}

TUiScript* Script() {
    TWindowManager* windows = TWindowManager::GetInstance();
    return windows != nullptr ? windows->GetScript() : nullptr;
}

// Numbers start at 1: the stem "qfgamemodename" gives "qfgamemodename1" for the first name and
// "qfgamemodename3" for the third.
template <size_t N> void SetNumberedSettings(const char* stem, const char* const (&values)[N]) {
    for (size_t i = 0; i < N; ++i)
        SetSetting(FormatTyped(kNumberedKeyFormat, stem, int(i + 1)), values[i]);
}

// The key text must fill the store's key exactly; changing one of the two lengths alone stops the
// build here.
static_assert(kEncryptionKeyLength == kKeyTextLength);

struct TKeyMaterial {
    const char* setting;
    int32_t length;
};

// Both always take part in the preferences store's key; the filler cannot,
// once the key text has its full length.
constexpr TKeyMaterial kKeyMaterial[] = {
    {kEncryptionKeySetting, kEncryptionKeyLength},
    {kKeySuffixSetting, kKeySuffixLength},
};

// Needs the settings object, since the name dialog's pictures are added just when no user exists
// yet.
void DecodeMenuPicturesAhead(CSettings& settings) {
    std::vector<TString> names(std::begin(kMenuPictures), std::end(kMenuPictures));
    if (settings.GetNumUsers() == 0)
        names.insert(names.end(), std::begin(kNameDialogPictures), std::end(kNameDialogPictures));
    DecodeImagesAhead(names);
}

} // namespace

// Profiles written under a key made without the settings file's texts could
// not be read back once they are there. The texts themselves are never logged.
bool HasUsableEncryptionKey() {
    for (const TKeyMaterial& material : kKeyMaterial) {
        TString text;
        // A missing and an empty text count the same: either would leave the key without that
        // part.
        if (!FindSetting(material.setting, &text) || text.IsEmpty()) {
            LogLine(
                FormatTyped("ERROR: the setting \"%s\" is missing from %s: the player profiles stay closed.",
                            material.setting, kSettingsFileName));
            return false;
        }
        // The length is counted in bytes, and a character of several bytes could make up the count
        // with too few characters, so plain ASCII is asked for too.
        if (text.ByteLength() != material.length || !text.IsAscii()) {
            LogLine(
                FormatTyped("ERROR: the setting \"%s\" must hold %d ASCII characters, not %d characters: the "
                            "player profiles stay closed.",
                            material.setting, material.length, text.Length()));
            return false;
        }
    }
    return true;
}

void SetApplicationSettings() {
    for (const TApplicationSetting& setting : kApplicationSettings)
        SetSetting(setting.key, setting.value);
    SetNumberedSettings(kGameModeStem, kGameModeNames);
    SetNumberedSettings(kMedalStem, kMedalNames);
    RegisterSpeexSource();
}

void DefineElapsedBlock(int minutes) {
    TGameState* hub = TGameState::Instance();
    if (hub == nullptr) return;
    const TString block = FormatTyped("Progress-%d", minutes);
    // For 5 minutes the block is "Progress-5" between "begin-elapsed(5)" and "end-elapsed(5)"; the
    // states are added between the two, so the order of these calls matters.
    hub->SetState(FormatTyped("begin-elapsed(%d)", minutes), block);
    for (const char* state : kPlayedStates)
        hub->SetState("add-state", state);
    hub->SetState(FormatTyped("end-elapsed(%d)", minutes), block);
}

void DefineMetricsSession() {
    TGameState* hub = TGameState::Instance();
    if (hub == nullptr) return;
    hub->SetStateInt(kSessionTimer, 1);
    // The value, timer and state are added between begin and end, and the elapsed blocks start
    // after the session block is closed.
    hub->SetState("begin-session", kSessionBlock);
    hub->SetState("add-value", GetSetting(kVersionSetting));
    hub->SetState("add-timer", kSessionTimer);
    hub->SetState("add-state", "LastGameHiScore");
    hub->SetState("end-session", kSessionBlock);
    for (int minutes : kElapsedBlockMinutes)
        DefineElapsedBlock(minutes);
}

bool qfInit() {
    // Comes before the settings object is made, so that no preferences store is opened with an
    // incomplete key.
    if (!HasUsableEncryptionKey()) return false;
    // The window title is looked up in the string table and stored under the same label; without a
    // table the setting stays as it was.
    if (TStringTable* strings = TPlatform::GetInstance()->GetStringTable())
        SetSetting(kWindowTitleLabel, strings->GetString(kWindowTitleLabel));
    DefineMetricsSession();
    CreateGameSettings();
    CSettings* settings = GetGameSettings();
    // Both are needed from here on: settings is dereferenced below without another test.
    if (settings == nullptr || settings->GetPrefsDB() == nullptr) {
        LogLine("ERROR: the game's settings object could not be made.");
        return false;
    }
    DecodeMenuPicturesAhead(*settings);
    settings->ApplyDisplaySettings();
    // The classes must be known before the main script runs, so that its layouts can create
    // windows of them.
    if (TWindowManager* windows = TWindowManager::GetInstance()) RegisterGameWindowClasses(*windows);
    // Without its main script the game would sit on an empty screen.
    TUiScript* script = Script();
    if (script == nullptr || !script->RunFile(kMainScript)) {
        LogLine(FormatTyped("ERROR: %s did not run.", kMainScript));
        return false;
    }
    return true;
}

void HandleGameEvent(const TPlatformEvent& event) {
    // A termination signal ends the game as the quit question's Yes does,
    // without asking: the screens above the main menu close first, so the
    // open scene keeps what was found; the engine then ends the loop.
    if (event.type == kEventTerminate) {
        // Returning here keeps the event from the windows; the other types, the close request
        // included, still reach them at the end.
        if (CSettings* settings = GetGameSettings()) settings->QuitToMainMenu();
        return;
    }
    // The close box only asks the quit script, which decides.
    if (event.type == kEventClose) {
        TUiScript* script = Script();
        if (script == nullptr || !script->RunFile(kQuitScript))
            LogLine(FormatTyped("ERROR: %s did not run: the close request is ignored.", kQuitScript));
    }
    if (event.type == kEventFullScreen)
        if (CSettings* settings = GetGameSettings()) settings->OnFullScreenToggled();
    // Stored before the windows get the move, so a handler that asks the settings object finds the
    // new position.
    if (event.type == kEventMove)
        if (CSettings* settings = GetGameSettings()) settings->PointerPosition() = hxPoint(event.x, event.y);
    if (TWindowManager* windows = Windows()) windows->HandleEvent(event);
}

bool OnGameEvent(const TPlatformEvent& event) {
    HandleGameEvent(event);
    // Reports the event as handled whatever the windows made of it.
    return true;
}

bool OnGameUpdate(float elapsedSeconds) {
    TWindowManager* windows = Windows();
    return windows != nullptr && windows->Update(elapsedSeconds);
}

bool OnGameDraw() {
    TWindowManager* windows = Windows();
    return windows != nullptr && windows->Draw();
}

void OnGameShutdown() {
    // Windows go first: some save preferences through the settings object.
    if (TWindowManager* windows = TWindowManager::GetInstance()) windows->DestroyAllWindows();
    DeleteGameSettings();
    // Its cached sounds and their completion callbacks would otherwise
    // outlive the sound manager, which the platform deletes next.
    hxAudioManagerRelease();
}

TPlayProgram MakeGameProgram() {
    TPlayProgram program;
    program.name = kProgramName;
    program.assetsBesideProgram = true;
    program.settings = &SetApplicationSettings;
    // The lambdas adapt the signatures: init ignores its text argument, and update and draw drop
    // their bool results, so a missing window manager does not show there, while a false from
    // qfInit is passed on.
    program.init = [](const char*) { return qfInit(); };
    program.event = &OnGameEvent;
    program.update = [](float elapsedSeconds) { OnGameUpdate(elapsedSeconds); };
    program.draw = [] { OnGameDraw(); };
    program.shutdown = &OnGameShutdown;
    return program;
}

} // namespace game
