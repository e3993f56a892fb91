#pragma once

// The name of the inventory item under the pointer, shown above the bar on a
// background stretched to the text.

#include "helix/hxvalues.h"

#include <cstdint>
#include <memory>

class hxISprite;
class hxIWindow;
struct hxCGUIInventorySlot;

class hxCGUIRollover {
public:
    static constexpr const char* kBackgroundTexture = "rollOver/background";
    static constexpr const char* kLayoutScript = "rollOver/rollOver.lua";
    static constexpr const char* kTextWindowName = "rolloverTxt";
    static constexpr int32_t kWindowWidth = 1024;
    static constexpr int32_t kWindowHeight = 768;
    static constexpr int32_t kTextY = 642;
    static constexpr float kBackgroundY = 658.0f;
    // The background's own width the scale is measured against.
    static constexpr float kBackgroundWidth = 180.0f;

    // Makes the hidden window from its layout and the background.
    hxCGUIRollover();
    // Destroys the window at the next safe point.
    ~hxCGUIRollover();
    hxCGUIRollover(const hxCGUIRollover&) = delete;
    hxCGUIRollover& operator=(const hxCGUIRollover&) = delete;

    // Shows the slot's item name centred over its icon.
    void show(const hxCGUIInventorySlot& slot);
    void hide();
    bool visibleGet() const;
    // The background and the text, while shown.
    void draw();

    std::shared_ptr<hxISprite> background;
    std::shared_ptr<hxIWindow> window;
};
