#pragma once

// The inventory bar's art: a panel that rises while the pointer is over it
// and sinks back when the pointer leaves, on the game clock of the "Timer"
// window so that it stands still while the game is paused. In list mode the
// GUI draws the plain panel instead.

#include "helix/hxvalues.h"
#include "helix/keyframetable.h"

#include <cstdint>
#include <memory>

class hxCGUIInventory;
class hxIGUIInventoryOwner;
class hxISprite;
struct hxCGUIInventorySlot;

class hxCGUIInventoryBar {
public:
    static constexpr const char* kPlainPanelTexture = "gui/panel";
    static constexpr const char* kInventoryPanelTexture = "gui/panel_inv";
    static constexpr uint32_t kSlideMs = 500;
    // The panels' left edge and the screen's bottom.
    static constexpr float kPanelLeft = 128.0f;
    static constexpr float kScreenBottom = 768.0f;
    // How far the raised panel still shows below half its height.
    static constexpr float kLoweredMargin = 12.0f;

    // Puts the inventory panel on the layer and lowers the layer.
    hxCGUIInventoryBar(std::shared_ptr<hxISprite> layer, hxIGUIInventoryOwner* gui);
    ~hxCGUIInventoryBar();
    hxCGUIInventoryBar(const hxCGUIInventoryBar&) = delete;
    hxCGUIInventoryBar& operator=(const hxCGUIInventoryBar&) = delete;

    // Once per frame: starts, reverses and runs the slide. Without a "Timer"
    // window the layer stays where it stands.
    void update();
    // True when the stored pointer lies on the inventory panel.
    bool pointerOnPanel();

    // Combines the held item with the clicked one: the slot whose key the
    // combination names keeps the result, the other is used up. False when
    // the two do not combine.
    static bool combineTry(hxCGUIInventory& inventory, hxCGUIInventorySlot& clicked,
                           hxCGUIInventorySlot& held);

    hxPoint pointer{0, 0};
    bool open = false;
    // Game-clock ms at which the slide began.
    uint32_t slideStart = 0;
    // Beside slideStart, so a slide begun at game time 0 (the clock stands
    // at 0 until the level starts) still runs.
    bool sliding = false;
    hxKeyframeTable slideKeys;
    std::shared_ptr<hxISprite> plainPanel;
    std::shared_ptr<hxISprite> invPanel;
    std::shared_ptr<hxISprite> layer;
    hxIGUIInventoryOwner* gui = nullptr;
};
