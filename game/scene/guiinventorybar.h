#pragma once

// Placeholder of the inventory bar's sliding panel: the fields and
// operations the hidden-object GUI calls, with empty bodies. The inventory
// work replaces this file.

#include "helix/hxvalues.h"

#include <cstdint>
#include <memory>

class CHiddenObjectGameGUI;
class hxISprite;

class hxCGUIInventoryBar {
public:
    hxCGUIInventoryBar(std::shared_ptr<hxISprite> layer, CHiddenObjectGameGUI* gui)
        : layer(std::move(layer)), gui(gui) {}
    virtual ~hxCGUIInventoryBar() = default;

    void update() {}

    hxPoint pointer;
    bool open = false;
    uint32_t slideStart = 0;
    std::shared_ptr<hxISprite> plainPanel;
    std::shared_ptr<hxISprite> invPanel;
    std::shared_ptr<hxISprite> layer;
    CHiddenObjectGameGUI* gui;
};
