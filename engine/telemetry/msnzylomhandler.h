#pragma once

// The web-portal bridge. When a portal (MSN Games, Zylom, AOL) runs the game
// inside its player window, the game tells the host about readiness, scores,
// breaks and the end of a game with short text commands, and the host tells
// the game to pause, resume, hold, start a new game or go back to its menu
// with numbered notifications (the key "windowmessage"). The game and its
// scripts only set and read game-state keys; TMsnZylomHandler turns them into
// commands. The bridge also keeps the game time reported in scores, silences
// the sound while the host holds or pauses the game, and takes the time the
// host held the game out of the engine time.
//
// The portal state is process-wide and belongs to the main thread. "Active"
// means MSN mode ("-msn", or "-pq=", which runs the MSN logic but posts
// nothing) or Zylom mode ("-zylom"); "-aol" installs a handler and sets no
// mode, and apart from consuming its keys and reading "systemmode" as "aol"
// the bridge then does nothing.

#include "engine/telemetry/gamestate.h"

#include <cstdint>

namespace ZB50 {

// Commands are built in a buffer of this size, zero byte included.
constexpr int kPortalCommandSize = 256;
// The mode text of "GameReady" keeps at most this many bytes (after escaping).
constexpr int kPortalModeTextMax = 216;
// "ScoreBroadcast" goes out at most once in this many milliseconds.
constexpr uint32_t kPortalBroadcastIntervalMs = 5000;

// Host notification kinds.
constexpr int kPortalNotifyMenu = 1;
constexpr int kPortalNotifyHold = 2;
constexpr int kPortalNotifyRelease = 3;
constexpr int kPortalNotifyPause = 4;
constexpr int kPortalNotifyResume = 5;
constexpr int kPortalNotifyResume2 = 6;
constexpr int kPortalNotifyNewGame = 7;
constexpr int kPortalNotifyRestart = 8;
constexpr int kPortalNotifyResume3 = 9;
constexpr int kPortalNotifyResume4 = 10;

class TMsnZylomHandler : public TGameStateHandler {
public:
    TMsnZylomHandler() = default;
    bool OnSetState(const char* key, const char* value) override;
    const char* OnGetState(const char* key, const char* value) override;
    bool QueryRestartMode() override;
    bool QueryJumpToMenu() override;
    bool QueryMuteGame() override;
    bool IsPaused() override;

    bool IsAol() const { return mAol; }

private:
    bool mAol = false;
};

// Installers: each sets its mode and appends a new handler to the hub's list
// (the hub need not exist yet).
void InstallMsnHandler(); // also makes the portal clock
void InstallZylomHandler();
void InstallAolHandler();

bool IsMsnMode();
bool IsZylomMode();
bool IsPortalSilenced();
// The host's pause, only while active.
bool IsPortalPaused();
// Milliseconds of all finished host pauses while active, else 0; the engine
// time leaves them out.
uint32_t GetPortalHoldTime();
// The host's pending requests: answered once, then cleared (false unless active).
bool TakePortalMenuRequest();
bool TakePortalRestartRequest();
// A "-com_interval" was given and the game time has passed it.
bool IsPortalRestartAllowed();

// The commands; each does nothing unless its condition holds.
void PortalScoreSubmit(int32_t score);
void PortalGameEnd();
void PortalScoreBroadcast(int32_t score);
void PortalGameBreak();
// The mode is cut to fit and its '"', '<', '>' and '&' escaped.
void PortalGameReady(const char* mode);
void PortalLoadBroadcast(int percent);
void PortalSessionReady();
void PortalGamePause(bool on);
void PortalRestart();
// Posts a command, its zero byte included, in 8-byte window messages. Under
// "-pq=" it posts nothing and marks a game in progress instead. With
// pauseAfter the host pauses the game until it sends a resume (not in Zylom
// mode).
void PostPortalCommand(const char* text, bool pauseAfter);

void OnPortalNotification(int kind);
void PortalPause();
void PortalResume();
void SetPortalMute(bool on);
void UpdatePortalSilence();
void EnsurePortalClock();
// The game time reported in scores, in milliseconds (0 before the clock exists).
int32_t GetPortalClockTime();

// Back to the start of a run: no mode, no clock, nothing pending. The runner
// calls it when a run ends, so the next run in the process starts afresh.
void ResetPortalState();

} // namespace ZB50
