#pragma once

// The game's part of a run: its application settings, the five callbacks the
// engine calls (init, event, update, draw, shutdown) and the usage-metrics
// session. The program's main and the game's end-to-end tests hand them to a
// TPlayDriver (engine/platform/playdriver.h) alike.

#include "engine/platform/platformevent.h"
#include "engine/platform/playdriver.h"

namespace game {

constexpr char kProgramName[] = "hogame";
constexpr char kMainScript[] = "scripts/mainloop.lua";
constexpr char kQuitScript[] = "scripts/quitverify.lua";
// The main menu's largest pictures (scripts/mainmenu.lua) and, on a first
// start, those of the name dialog over it (scripts/newplayer.lua): decoded
// while the display opens, as the menu's first frame waits for them.
constexpr const char* kMenuPictures[] = {"images/menu/background.png", "images/menu/banner.png"};
constexpr const char* kNameDialogPictures[] = {"images/ui/panel_small.png", "images/ui/field.png"};
// The preferences store's key comes from the settings file, with the
// engine's key suffix, and never changes: profiles enciphered under another
// key could not be read back.
constexpr char kEncryptionKeySetting[] = "encryptionkey";
constexpr int kEncryptionKeyLength = 12;
constexpr char kWindowTitleLabel[] = "windowtitle";
// The progress blocks of the metrics session, in minutes of play.
constexpr int kElapsedBlockMinutes[] = {15, 30, 45, 59};

// The game's own settings, over those of the settings file; then the Speex
// decoder.
void SetApplicationSettings();
// The key text and the engine's key suffix are set, with their lengths;
// "ERROR:" logged otherwise.
bool HasUsableEncryptionKey();
void DefineMetricsSession();
void DefineElapsedBlock(int minutes);

// False refuses the start: no usable "encryptionkey", or a main script that
// did not run.
bool qfInit();
bool OnGameEvent(const ZB50::TPlatformEvent& event);
void HandleGameEvent(const ZB50::TPlatformEvent& event);
bool OnGameUpdate(float elapsedSeconds);
bool OnGameDraw();
void OnGameShutdown();

ZB50::TPlayProgram MakeGameProgram();

} // namespace game
