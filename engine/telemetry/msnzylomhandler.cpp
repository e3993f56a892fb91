/*
 * Connects the game to the web portal that hosts it. Game-state keys become short text commands
 * posted to the host window, and numbered host notifications come back as changes to one
 * process-wide state, gPortal. Pauses, sound silence and the reported game time all follow from
 * that state, so a change to a flag that silence depends on is followed by UpdatePortalSilence, in
 * the function itself or in its caller. Menu and restart notifications only leave a request, which
 * the handler's queries take later. The mode must be installed before the "cmdline" key arrives,
 * because the restart interval is read only in Zylom mode.
 */
#include "engine/telemetry/msnzylomhandler.h"

#include "engine/platform/clock.h"
#include "engine/platform/hostwindow.h"
#include "engine/platform/platform.h"
#include "engine/platform/tstring.h"
#include "engine/sound/soundmanager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace ZB50 {
namespace {

constexpr char kComIntervalSwitch[] = "-com_interval";
// The switch's name and one separator character come before the number.
constexpr int kComIntervalValueOffset = 14;
constexpr int kPortalCommandPieceBytes = 8;

// hostPaused and gamePause are independent, and the clock is paused while at least one of them is
// set. pausedAtTick has meaning only while hostPaused is set, and savedVolume only while silenced
// is set. A commInterval of -1 means no interval was given, which rules out restarts.
struct TPortalState {
    bool msnMode = false;
    bool zylomMode = false;
    std::shared_ptr<TClock> clock;
    bool hold = false;
    bool hostPaused = false;
    uint32_t pausedAtTick = 0;
    uint32_t heldTotal = 0;
    bool gamePause = false;
    bool muteRequest = false;
    bool silenced = false;
    float savedVolume = 0.0f;
    bool gameInProgress = false;
    bool atMenu = true;
    bool menuRequest = false;
    bool restartRequest = false;
    bool sessionReadySent = false;
    // No broadcast since the last new game: the first one always goes.
    bool broadcastSent = false;
    uint32_t lastBroadcastTick = 0;
    int level = 0;
    int sublevel = 0;
    int breakCounter = 0;
    bool scoreSubmitted = false;
    int commInterval = -1;
};

TPortalState gPortal;

bool IsActive() {
    return gPortal.msnMode || gPortal.zylomMode;
}

uint32_t TickCount() {
    return GetSystemMilliseconds();
}

long PortalSeconds() {
    // Whole seconds, rounded down: 59999 ms gives 59.
    return gPortal.clock ? long(gPortal.clock->GetTime() / 1000) : 0L;
}

int ReadInt(const char* text) {
    return TString(text != nullptr ? text : "").ToInt();
}

void AppendPortalHandler() {
    TGameState::Instance();
    TGameState::AddHandler(new TMsnZylomHandler());
}

// Escapes the markup characters and keeps at most kPortalModeTextMax bytes,
// never cutting an escape or a UTF-8 character in two.
std::string EscapeModeText(const char* mode) {
    std::string out;
    for (const char* p = mode != nullptr ? mode : ""; *p != 0;) {
        unsigned char c = static_cast<unsigned char>(*p);
        // Stepped as every reader of the engine's text steps.
        const char* next = p;
        bool malformed = false;
        NextUtf8Char(next, &malformed);
        const auto length = static_cast<std::size_t>(next - p);
        std::string piece;
        // The loop ends at a zero byte, so 0 never reaches the switch as text and is free to mark
        // a malformed sequence.
        if (malformed) c = 0; // written as U+FFFD below
        switch (c) {
        case 0:
            piece = "\xEF\xBF\xBD";
            break;
        case '"':
            piece = "&quot;";
            break;
        case '<':
            piece = "&lt;";
            break;
        case '>':
            piece = "&gt;";
            break;
        case '&':
            piece = "&amp;";
            break;
        default:
            piece.assign(p, length);
            break;
        }
        // Stops at the first piece that does not fit and does not look for a shorter one further
        // on. With 214 bytes written, "&" would need five more and reach 219, over the limit of
        // 216, so the text ends there.
        if (out.size() + piece.size() > std::size_t(kPortalModeTextMax)) break;
        out += piece;
        p += length;
    }
    return out;
}

TSoundManager* Sound() {
    return TSoundManager::GetInstance();
}

} // namespace

// ---- installers and queries ----------------------------------------------------------

void InstallMsnHandler() {
    gPortal.msnMode = true;
    EnsurePortalClock();
    AppendPortalHandler();
}

void InstallZylomHandler() {
    gPortal.zylomMode = true;
    AppendPortalHandler();
}

void InstallAolHandler() {
    AppendPortalHandler();
}

bool IsMsnMode() {
    return gPortal.msnMode;
}

bool IsZylomMode() {
    return gPortal.zylomMode;
}

bool IsPortalSilenced() {
    return gPortal.silenced;
}

bool IsPortalPaused() {
    return IsActive() && gPortal.hostPaused;
}

uint32_t GetPortalHoldTime() {
    return IsActive() ? gPortal.heldTotal : 0u;
}

bool TakePortalMenuRequest() {
    if (!IsActive()) return false;
    // Read and clear, so one notification leads to one jump. The state moves to the menu only
    // here, when the game takes the request; a new-game notification after that counts as a start
    // from the menu and asks for no restart.
    const bool request = gPortal.menuRequest;
    gPortal.menuRequest = false;
    if (request) {
        gPortal.atMenu = true;
        gPortal.gameInProgress = false;
        UpdatePortalSilence();
    }
    return request;
}

bool TakePortalRestartRequest() {
    if (!IsActive()) return false;
    const bool request = gPortal.restartRequest;
    gPortal.restartRequest = false;
    // Taking the restart marks a game in progress, which outside Zylom mode is one of the
    // conditions for sound.
    if (request) {
        gPortal.gameInProgress = true;
        UpdatePortalSilence();
    }
    return request;
}

bool IsPortalRestartAllowed() {
    if (gPortal.commInterval < 0) return false;
    EnsurePortalClock();
    // Strictly less, in whole seconds: an interval of 60 allows a restart from second 61 on, and
    // an interval of 0 from second 1.
    return long(gPortal.commInterval) < PortalSeconds();
}

void EnsurePortalClock() {
    // Makes the clock once; later calls keep it and the time it has counted, so functions that use
    // the clock can call this freely.
    if (!gPortal.clock) gPortal.clock = CreateClock();
}

int32_t GetPortalClockTime() {
    return gPortal.clock ? gPortal.clock->GetTime() : 0;
}

void ResetPortalState() {
    gPortal = TPortalState();
}

// ---- commands --------------------------------------------------------------------------

void PostPortalCommand(const char* text, bool pauseAfter) {
    // This return also skips the pause below: no command went out, so the game must not wait for a
    // host to resume it.
    if (CommandLineHasPq()) {
        gPortal.gameInProgress = true;
        return;
    }
    // One window message per 8 bytes, the last one holding the zero byte.
    const std::size_t length = std::strlen(text) + 1;
    for (std::size_t at = 0; at < length; at += kPortalCommandPieceBytes) {
        unsigned char piece[kPortalCommandPieceBytes] = {};
        std::memcpy(piece, text + at, std::min<std::size_t>(kPortalCommandPieceBytes, length - at));
        // Packs the bytes lowest first. "Restart" with its zero byte fills exactly one message:
        // wParam 0x74736552 ("Rest") and lParam 0x00747261 ("art" and the zero). A text of exactly
        // 8 characters needs a second message, holding only zeros.
        const uint32_t wParam = uint32_t(piece[0]) | uint32_t(piece[1]) << 8 | uint32_t(piece[2]) << 16 |
                                uint32_t(piece[3]) << 24;
        const uint32_t lParam = uint32_t(piece[4]) | uint32_t(piece[5]) << 8 | uint32_t(piece[6]) << 16 |
                                uint32_t(piece[7]) << 24;
        // A host that is gone was logged once; the game goes on without it.
        if (!PostHostMessage(wParam, lParam)) break;
    }
    if (pauseAfter && !gPortal.zylomMode) PortalPause();
    UpdatePortalSilence();
}

void PortalScoreSubmit(int32_t score) {
    if (!IsActive()) return;
    char command[kPortalCommandSize];
    if (gPortal.zylomMode) {
        std::snprintf(command, sizeof command,
                      "ScoreSubmit(\"<game><score>%ld</score><time>%ld</time><level>%d</level>"
                      "<sublevel>%d</sublevel></game>\")",
                      long(score), PortalSeconds(), gPortal.level, gPortal.sublevel);
        PostPortalCommand(command, false);
        // PortalRestart refuses to ask for a restart until this is set.
        gPortal.scoreSubmitted = true;
    } else {
        std::snprintf(command, sizeof command,
                      "ScoreSubmit(\"<game><score>%ld</score><time>%ld</time></game>\")", long(score),
                      PortalSeconds());
        PostPortalCommand(command, false);
    }
}

void PortalGameEnd() {
    if (!IsActive()) return;
    // Cleared before the command is posted, so the silence update at the end of PostPortalCommand
    // already sees the game as over.
    gPortal.gameInProgress = false;
    PostPortalCommand("GameEnd(\"<gamedata></gamedata>\")", true);
}

void PortalScoreBroadcast(int32_t score) {
    if (!IsActive() || !gPortal.gameInProgress) return;
    const uint32_t now = TickCount();
    // Unsigned subtraction keeps the interval right when the tick counter wraps: from 4294966296
    // to 2000 is 3000 ms, still under 5000, so this score is dropped. A dropped score is not
    // queued; the next "score" key after the interval carries the newer value.
    if (gPortal.broadcastSent && now - gPortal.lastBroadcastTick < kPortalBroadcastIntervalMs) return;
    char command[kPortalCommandSize];
    std::snprintf(command, sizeof command,
                  "ScoreBroadcast(\"<game><score>%ld</score><time>%ld</time></game>\")", long(score),
                  PortalSeconds());
    PostPortalCommand(command, false);
    gPortal.broadcastSent = true;
    gPortal.lastBroadcastTick = now;
}

void PortalGameBreak() {
    if (!IsActive()) return;
    // Counted before formatting, so the first break after a new game is number 1.
    ++gPortal.breakCounter;
    char command[kPortalCommandSize];
    std::snprintf(command, sizeof command, "GameBreak(\"<data><breakpoint>%d</breakpoint></data>\")",
                  gPortal.breakCounter);
    PostPortalCommand(command, true);
}

void PortalGameReady(const char* mode) {
    if (!IsActive()) return;
    char command[kPortalCommandSize];
    // The fixed text takes 39 bytes, so 216 bytes of mode and the zero byte fill the 256-byte
    // buffer exactly. A longer template needs a smaller kPortalModeTextMax, or snprintf cuts off
    // the closing tags.
    std::snprintf(command, sizeof command, "GameReady(\"<data><mode>%s</mode></data>\")",
                  EscapeModeText(mode).c_str());
    PostPortalCommand(command, true);
}

void PortalLoadBroadcast(int percent) {
    // Loading progress is an MSN command only and ends once SessionReady has been sent.
    if (!gPortal.msnMode || gPortal.sessionReadySent) return;
    char command[kPortalCommandSize];
    std::snprintf(command, sizeof command,
                  "LoadBroadcast(\"<data><percentcomplete>%d</percentcomplete></data>\")",
                  std::clamp(percent, 0, 100));
    PostPortalCommand(command, true);
}

void PortalSessionReady() {
    // Goes out once per run; a repeated "sessionready" key does nothing until ResetPortalState.
    if (!IsActive() || gPortal.sessionReadySent) return;
    gPortal.sessionReadySent = true;
    PostPortalCommand("SessionReady(\"<data></data>\")", true);
}

void PortalGamePause(bool on) {
    if (!IsActive()) return;
    EnsurePortalClock();
    // A repeated value changes nothing, which keeps the clock's Pause and Resume calls paired.
    if (on == gPortal.gamePause) return;
    gPortal.gamePause = on;
    // During a host pause the clock is already stopped, so only the flag is recorded; PortalResume
    // reads it later to decide whether the clock may run.
    if (!gPortal.hostPaused) {
        if (on)
            gPortal.clock->Pause();
        else
            gPortal.clock->Resume();
        if (gPortal.zylomMode)
            PostPortalCommand(on ? "GamePause(\"<data>true</data>\")" : "GamePause(\"<data>false</data>\")",
                              true);
    }
    UpdatePortalSilence();
}

void PortalRestart() {
    // Needs Zylom mode, an elapsed restart interval and a score already submitted.
    if (!gPortal.zylomMode || !IsPortalRestartAllowed() || !gPortal.scoreSubmitted) return;
    PostPortalCommand("Restart", false);
}

// ---- host pauses, notifications and silence -------------------------------------------

void PortalPause() {
    EnsurePortalClock();
    // A second pause notification must not move pausedAtTick, or the time held so far would be
    // lost from heldTotal.
    if (gPortal.hostPaused) return;
    gPortal.hostPaused = true;
    gPortal.pausedAtTick = TickCount();
    // The game's own pause has stopped the clock already; pausing it again would leave a Pause
    // without its Resume.
    if (gPortal.gamePause) return;
    gPortal.clock->Pause();
    // The host's own arrow stands in for the game's cursor while it holds the game.
    if (TPlatform* platform = TPlatform::GetInstance()) {
        platform->ShowCursor(false);
        platform->ShowSystemCursor();
    }
}

void PortalResume() {
    EnsurePortalClock();
    if (!gPortal.hostPaused) return;
    gPortal.hostPaused = false;
    // Counted even when the game itself is paused: held from tick 1000 to 4500 adds 3500 ms.
    gPortal.heldTotal += TickCount() - gPortal.pausedAtTick;
    // The game's own pause outlasts the host's, so the clock stays stopped until
    // PortalGamePause(false).
    if (gPortal.gamePause) return;
    gPortal.clock->Resume();
    if (TPlatform* platform = TPlatform::GetInstance()) {
        const TPlatformData* data = platform->GetData();
        platform->SetCursorTexture(data->GetCursorTexture(), data->GetCursorHotX(), data->GetCursorHotY());
        platform->ShowCursor(true);
    }
}

void OnPortalNotification(int kind) {
    if (!IsActive()) return;
    switch (kind) {
    case kPortalNotifyMenu:
        gPortal.menuRequest = true;
        break;
    case kPortalNotifyHold:
        // A hold only silences the sound; the clock and the pause flags stay as they are.
        gPortal.hold = true;
        break;
    case kPortalNotifyRelease:
        gPortal.hold = false;
        break;
    case kPortalNotifyPause:
        if (CommandLineHasPq())
            if (TPlatform* platform = TPlatform::GetInstance()) platform->ReleaseMouseCapture();
        PortalPause();
        break;
    case kPortalNotifyResume:
    case kPortalNotifyResume2:
    case kPortalNotifyResume3:
    case kPortalNotifyResume4:
        PortalResume();
        break;
    case kPortalNotifyNewGame:
        gPortal.gameInProgress = true;
        gPortal.broadcastSent = false;
        gPortal.lastBroadcastTick = 0;
        // Cleared before PortalResume, which would otherwise return early and leave the clock
        // stopped. PortalResume also makes sure the clock exists for the calls below it.
        gPortal.gamePause = false;
        PortalResume();
        gPortal.clock->Reset();
        // PortalResume does nothing when the host had not paused the game, so a clock stopped by
        // the game's own pause is started here.
        gPortal.clock->Resume();
        gPortal.breakCounter = 0;
        // From the menu the game is starting anyway; a new game during play has to be requested as
        // a restart.
        if (gPortal.atMenu)
            gPortal.atMenu = false;
        else
            gPortal.restartRequest = true;
        break;
    case kPortalNotifyRestart:
        gPortal.restartRequest = true;
        break;
    default:
        break;
    }
    UpdatePortalSilence();
}

void SetPortalMute(bool on) {
    if (!IsActive()) return;
    gPortal.muteRequest = on;
    UpdatePortalSilence();
}

void UpdatePortalSilence() {
    // Without a portal mode there is no host to be silent for.
    if (!IsActive()) return;
    // Outside Zylom mode the sound is also off between games; in Zylom mode it may play at the
    // menu.
    const bool silent = gPortal.hold || gPortal.gamePause || gPortal.hostPaused || gPortal.muteRequest ||
                        (!gPortal.zylomMode && !gPortal.gameInProgress);
    // Acts only when the silence begins or ends. Saving the volume again while silent would store
    // the 0 set here and lose the player's level.
    if (silent && !gPortal.silenced) {
        gPortal.silenced = true;
        if (TSoundManager* sound = Sound()) {
            gPortal.savedVolume = sound->GetVolume(kAllSoundGroups);
            sound->SetVolume(0.0f);
        }
    } else if (!silent && gPortal.silenced) {
        gPortal.silenced = false;
        if (TSoundManager* sound = Sound()) sound->SetVolume(gPortal.savedVolume);
        gPortal.savedVolume = 0.0f;
    }
}

// ---- the handler -----------------------------------------------------------------------

bool TMsnZylomHandler::OnSetState(const char* key, const char* value) {
    // Returning true consumes a key meant for the bridge alone. The game's own keys return false
    // even when they cause a command, so they go on to be handled as usual.
    const std::string name = key != nullptr ? key : "";
    const char* text = value != nullptr ? value : "";
    if (name == "windowmessage") {
        OnPortalNotification(ReadInt(text));
        return true;
    }
    if (name == "loadbroadcast") {
        PortalLoadBroadcast(100);
        return true;
    }
    if (name == "sessionready") {
        PortalSessionReady();
        return true;
    }
    if (name == "mute") {
        SetPortalMute(ReadInt(text) != 0);
        return true;
    }
    if (name == "cmdline") {
        const std::string line = text;
        if (gPortal.zylomMode) {
            // For "-com_interval=90" the number is read from offset 14, giving 90. A switch that
            // ends the line without a number gives 0, and a missing switch gives -1.
            const std::size_t at = line.find(kComIntervalSwitch);
            if (at == std::string::npos)
                gPortal.commInterval = -1;
            else if (at + kComIntervalValueOffset < line.size())
                gPortal.commInterval = ReadInt(line.c_str() + at + kComIntervalValueOffset);
            else
                gPortal.commInterval = 0;
        } else if (line.find("-aol") != std::string::npos) {
            mAol = true;
        }
        return false;
    }
    TGameState* hub = TGameState::Instance();
    if (name == "level") {
        gPortal.level = ReadInt(text);
        // The other half of the pair is read from the hub, so a later ScoreSubmit reports a level
        // and sublevel that belong together.
        gPortal.sublevel = hub != nullptr ? hub->GetState("sublevel").ToInt() : 0;
    } else if (name == "sublevel") {
        gPortal.level = hub != nullptr ? hub->GetState("level").ToInt() : 0;
        gPortal.sublevel = ReadInt(text);
    } else if (name == "pause") {
        PortalGamePause(ReadInt(text) != 0);
    } else if (name == "breaknow") {
        PortalGameBreak();
    } else if (name == "score") {
        PortalScoreBroadcast(ReadInt(text));
    } else if (name == "gamemode") {
        PortalGameReady(text);
    } else if (name == "gameover") {
        // The score goes first, because GameEnd marks the game as over and, outside Zylom mode,
        // pauses it.
        PortalScoreSubmit(hub != nullptr ? hub->GetState("score").ToInt() : 0);
        PortalGameEnd();
    } else if (name == "restartbutton") {
        PortalRestart();
    }
    return false;
}

const char* TMsnZylomHandler::OnGetState(const char* key, const char* value) {
    // One answer shared by every call: the hub copies it at once.
    static std::string answer;
    const std::string name = key != nullptr ? key : "";
    // The value may be this very text, handed on by an earlier portal handler.
    const std::string given = value != nullptr ? value : "";
    answer = given;
    if (name == "systemmode") {
        // Later checks override earlier ones: "aol" wins over "msn", and "msn" over "zylom". With
        // none of them the given value is returned unchanged.
        if (gPortal.zylomMode) answer = "zylom";
        if (gPortal.msnMode) answer = "msn";
        if (mAol) answer = "aol";
    } else if (name == "restartbutton") {
// g++ 12 sees an overlapping copy in assigning a literal to a string that
// may hold anything (-Wrestrict, a false positive of its own).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
        answer = IsPortalRestartAllowed() ? "1" : "0";
#pragma GCC diagnostic pop
    }
    return answer.c_str();
}

bool TMsnZylomHandler::QueryRestartMode() {
    return TakePortalRestartRequest();
}

bool TMsnZylomHandler::QueryJumpToMenu() {
    return TakePortalMenuRequest();
}

bool TMsnZylomHandler::QueryMuteGame() {
    return IsPortalSilenced();
}

bool TMsnZylomHandler::IsPaused() {
    return IsPortalPaused();
}

} // namespace ZB50
