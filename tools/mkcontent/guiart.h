#pragma once

// The hidden-object screen's own art: the wooden console round the scene's
// bottom panel, the item list's slate, the sliding inventory strip, the
// panel's plaque buttons, the help dialogues' sheets, the item-name label
// and the collection HUD with its charms. Screen places the art is drawn
// for are named here once; the layout scripts use the same numbers.

#include "tools/mkcontent/gamecontent.h"
#include "tools/mkcontent/raster.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mkcontent {

struct GuiLayout {
    // The console ("guiBg") spans the screen's width from this line down.
    static constexpr int kConsoleTop = 598;
    static constexpr int kConsoleHeight = 768 - kConsoleTop;
    // The list slate and the inventory strip: left edge and size as the bar
    // places them (x 128, bottom on the screen's bottom, raised).
    static constexpr int kStripLeft = 128;
    static constexpr int kStripWidth = 760;
    static constexpr int kStripHeight = 150;
    // Inventory icons: the first centred at (212, 732), then every 60.
    static constexpr int kSlotX = 212;
    static constexpr int kSlotY = 732;
    static constexpr int kSlotStep = 60;
    static constexpr int kSlotCount = 11;
    // The word grid: four cells of 170 from (160, 675), rows 20 apart.
    static constexpr int kWordsLeft = 160;
    static constexpr int kWordsTop = 675;
    static constexpr int kWordsRight = 840;
    // The hint button's seat, centred where the tutorial sparkles.
    static constexpr int kHintX = 948;
    static constexpr int kHintY = 712;
    // The tutorial's sheet, which shows a step's text over the scene.
    static constexpr int kTutorialSheetX = 232;
    static constexpr int kTutorialSheetY = 380;
    static constexpr int kTutorialSheetWidth = 560;
    static constexpr int kTutorialSheetHeight = 200;
    // The panel's plaque buttons on the console's left wing.
    static constexpr int kButtonX = 14;
    static constexpr int kButtonWidth = 122;
    static constexpr int kButtonHeight = 44;
    static constexpr int kMenuButtonY = 662;
    static constexpr int kJournalButtonY = 714;
    // The collection HUD's panel and its charm slots.
    static constexpr int kHudWidth = 400;
    static constexpr int kHudHeight = 96;
    static constexpr int kHudSlots = 3;
    static constexpr int kHudSlotX = 44;
    static constexpr int kHudSlotStep = 80;
    static constexpr int kHudSlotY = 38;
    static constexpr int kHudIcon = 52;
    // The fairy lights strung along the console's top rims: one frame of
    // the screen's width from this line down, its bulbs glowing in turn.
    static constexpr int kLightsTop = 606;
    static constexpr int kLightsHeight = 80;
    static constexpr int kLightsFrames = 8;
    static constexpr int kLightsFrameMs = 160;
};

Canvas DrawConsole(uint64_t seed);
Canvas DrawListSlate(uint64_t seed);
Canvas DrawInventoryDrawer(uint64_t seed);
// The collection HUD's panel, with a faint print of each charm in its well.
Canvas DrawCollectionPanel(uint64_t seed);
// The fairy lights' frames, stacked top to bottom.
Canvas DrawFairyLights(uint64_t seed);

// The jobs for the screen's art and the HUD's sounds; seedOf gives each
// piece its own seed from its name.
std::vector<ContentJob> HiddenGuiJobs(const std::function<uint64_t(const std::string&)>& seedOf);

} // namespace mkcontent
