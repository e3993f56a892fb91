#pragma once

// The hint button's window. A scene layout makes a "Hints" window beside a
// button named "hintButton"; the Lua global ShowHint asks the scene for a
// hint, and after every hint the button is disabled until the wait of the
// "Timer" window's hint timer has run. While it waits, a recharge image over
// the button shrinks upwards.
//
// hxCHints is the framework half (the Lua global, the effect layer with the
// bonus hint trail, disabling the button after a hint); CHints adds the
// recharge image and the per-frame test.

#include "engine/ui/windowclass.h"
#include "helix/hxcwindowqf.h"

#include <cstdint>
#include <memory>

class CEphemeralMovingSprite;
class hxISprite;

class hxCHints : public hxCWindowQF {
    ZB_CLASS_IDENTITY(hxCHints, hxCWindowQF)

public:
    static constexpr const char* kShowHintGlobal = "ShowHint";
    static constexpr const char* kShowHintMessage = "ShowHint";
    static constexpr const char* kHintButtonName = "hintButton";
    static constexpr const char* kBonusTrailScript = "fx/hints/bonusHinttrail.lua";

    hxCHints();
    ~hxCHints() override;

    // Binds the Lua global ShowHint to this window, the newest one.
    void initHandle(hxIWindowStyle& style) override;
    // Makes the effect layer and the bonus trail; the button starts disabled.
    void postChildrenInitHandle(hxIWindowStyle& style) override;

    // The per-frame update; the scene calls it.
    virtual void UpdateButton() = 0;
    // Updates and draws the recharge image.
    virtual void UpdateRecharge() = 0;

    // After a hint: a new, longer wait starts and the button is disabled.
    // Nothing without a "Timer" window.
    void rechargeStart();
    // The Lua global: sends "ShowHint" up from the top modal window.
    void ShowHint();

    // The hint button beside this window, or null.
    std::shared_ptr<hxCWindowQF> hintButtonGet();
    // Sets or clears the button's enabled flag; nothing without a button.
    void hintButtonEnable(bool enabled);

    std::shared_ptr<hxISprite> effectLayer;
    bool ready = false;
    std::unique_ptr<CEphemeralMovingSprite> bonusTrail;
};

class CHints : public hxCHints {
    ZB_WINDOW_CLASS(CHints, hxCHints)

public:
    // "gui/" + the scene's GUI layout name + "CD".
    static constexpr const char* kRechargeTextureFormat = "gui/%sCD";

    CHints();
    ~CHints() override;

    void initHandle(hxIWindowStyle& style) override;
    // Makes the recharge image over the button's top edge.
    void postChildrenInitHandle(hxIWindowStyle& style) override;
    // Enables the button once the wait is over; until then the recharge
    // image shows what is left of it.
    void UpdateButton() override;
    void UpdateRecharge() override;

    std::shared_ptr<hxISprite> rechargeSprite;
};
