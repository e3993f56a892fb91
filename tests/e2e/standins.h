#pragma once

// Small stand-ins for adventure files that are not in the built asset folder
// yet; each is laid over the copy only where the built folder lacks the real
// one, so the tests play the real content as soon as it is there.

#include "tests/e2e/assetoverlay.h"

#include <string>

namespace e2e {

// The first level of the adventure.
inline constexpr char kFirstLevel[] = "street";

// A hidden-object level's layout: the game's scene window for the level in
// a holder (the scene lays its panel out beside the holder), going on to the
// next level after its first act.
inline std::string HiddenLevelScript(const std::string& level, const std::string& next) {
    return "MakeDialog {\n"
           "  Window { name = \"sceneHolder\", x = 0, y = 0, w = 1024, h = 768,\n"
           "    COrvellaHOG { name = \"hiddenObjectGame\", x = 0, y = 0, w = 1024, h = 768, levelName = \"" +
           level + "\",\n      ACT1NextLev = \"" + next +
           "\", randomObjectCount = 16, time = 0, GUI = \"scripts/hiddenGUI.lua\" },\n  },\n}\n";
}

// The hidden-object panel, its hint button and its way back to the menu.
inline constexpr char kHiddenGuiStandIn[] = R"(MakeDialog {
  HiddenGUI { name = "HiddenGUI", x = 0, y = 0, w = 1024, h = 768 },
  Hints { name = "Hints", x = 860, y = 660, w = 80, h = 80 },
  Button { name = "hintButton", x = 860, y = 660, w = 80, h = 80, command = function() ShowHint() end },
  Button { name = "menuButton", x = 40, y = 660, w = 80, h = 80, command = function() QuitToMainMenu() end },
}
)";

// The prologue page whose button starts the first level.
inline std::string IntroStandIn() {
    return std::string("MakeDialog {\n  Button { name = \"begin\", x = 412, y = 500, w = 200, h = 60,\n"
                       "    command = function() StartGame(\"scripts/levels/") +
           kFirstLevel + ".lua\") end },\n}\n";
}

// Lays the stand-ins over the copy where the real files are missing; a
// prologue that starts no level yet gets one that starts the first level.
inline void AddMissingStandIns(AssetOverlay& overlay) {
    if (!overlay.Has("scripts/hiddenGUI.lua")) overlay.Write("scripts/hiddenGUI.lua", kHiddenGuiStandIn);
    const std::string first = std::string("scripts/levels/") + kFirstLevel + ".lua";
    const std::string intro = ZB50::test::ReadWholeFile(overlay.Assets() / "scripts/intro.lua");
    if (intro.find("StartGame") == std::string::npos) overlay.Write("scripts/intro.lua", IntroStandIn());
    if (!overlay.Has(first)) overlay.Write(first, HiddenLevelScript(kFirstLevel, "slider"));
}

} // namespace e2e
