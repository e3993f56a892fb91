#pragma once

// The push, toggle and radio button: a layered window whose layers hold one
// image per visual state, with optional click and roll-over sounds, an
// optional mask that limits where it can be hit, and an action run when it
// is pressed. A press also posts kButtonPress named after the button.

#include "engine/ui/layeredwindow.h"
#include "engine/ui/uiservices.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ZB50 {

class TLuaFunction;
class TSound;
class TTexture;

// Button types (bits 0 to 3 of the control word).
constexpr int kButtonPush = 0;
constexpr int kButtonToggle = 1;
constexpr int kButtonRadio = 2;

// Button states (bits 4 to 6 of the control word).
constexpr int kButtonNormal = 0;
constexpr int kButtonPressed = 1;
constexpr int kButtonRollOver = 2;
constexpr int kButtonSelected = 3;

constexpr uint32_t kButtonLayerCount = 4;

// Sound slots; slot 0 stays empty.
constexpr int kButtonClickSound = 1;
constexpr int kButtonRollOverSound = 2;
constexpr int kButtonSoundSlots = 3;

// Mask pixels whose red, green and blue are all at most this are not hit.
constexpr uint32_t kMaskDarkLimit = 19;

class TButton : public TLayeredWindow {
public:
    class Action {
    public:
        virtual ~Action() = default;
        virtual void Run(TButton* button) = 0;
    };

    // Runs a Lua command in the user-interface coroutine.
    class LuaAction : public Action {
    public:
        // Takes the function.
        explicit LuaAction(TLuaFunction* command);
        ~LuaAction() override;
        void Run(TButton* button) override;
        TLuaFunction* GetCommand() const { return mCommand.get(); }

    private:
        std::unique_ptr<TLuaFunction> mCommand;
    };

    TButton();
    ~TButton() override;

    static TWindow* Create();
    ZB_CREATABLE_CLASS_IDENTITY(TButton, TLayeredWindow)

    bool Activate() override;
    void Init(TWindowStyle* style) override;
    void PostChildrenInit(TWindowStyle* style) override;
    bool OnMouseDown(const TPoint& point) override;
    bool OnMouseUp(const TPoint& point) override;
    bool OnMouseMove(const TPoint& point) override;
    bool OnMouseLeave() override;

    // True when the button's modal window is still the top one afterwards.
    virtual bool DoAction();
    virtual void ShowState(int newState, int oldState);
    virtual void SetState(int state);

    // A radio button switched on first switches off the rest of its group.
    void SetToggleState(bool on);
    void Toggle();
    // The press without sound or toggling; true when the action took the
    // button out of the window tree.
    bool SendPress();
    // Takes the action (null: none) and deletes the previous one.
    void SetAction(Action* action);
    Action* GetAction() const { return mAction.get(); }

    int GetType() const { return static_cast<int>(mControl & kTypeMask); }
    void SetType(int type);
    int GetState() const { return static_cast<int>((mControl & kStateMask) >> kStateShift); }
    bool IsOn() const { return mOn; }

    // The mask: width x height 32-bit pixels, blue, green, red, alpha in
    // memory, row after row. Empty pixels remove the mask.
    void SetMask(std::vector<uint32_t> pixels, int32_t width, int32_t height);
    bool HasMask() const { return !mMask.empty(); }
    // Loads the mask texture and copies its pixels; false when it is missing.
    bool LoadMask(const TString& textureName);
    // Whether the point (the button's own coordinates) hits the button.
    bool HitTest(const TPoint& point) const;

    void SetSound(int slot, std::shared_ptr<TSound> sound);

    // The descendant window named "label" (any depth), or null.
    static TWindow* FindLabel(TWindow* button);
    // The text of that window when it is a text window; empty without one.
    static TString GetLabel(TWindow* button);
    // Sets that text; nothing happens without a label text window.
    static void SetLabel(TWindow* button, const TString& text);

    // The modal windows' side of buttons; install it in the window manager.
    static TUiButtons* GetUiButtons();

protected:
    // Plays the sound of a slot, when there is one.
    virtual void PlaySound(int slot);

private:
    static constexpr uint32_t kTypeMask = 0xf;
    static constexpr uint32_t kStateMask = 0x70;
    static constexpr int kStateShift = 4;

    void AddStateImage(int index, const TString& textureName, float scale, uint32_t drawFlags, bool rotate);
    // The hit test; an outside point also runs OnMouseLeave.
    bool Inside(const TPoint& point);

    uint32_t mControl = 0;
    bool mOn = false;
    std::unique_ptr<Action> mAction;
    std::shared_ptr<TSound> mSounds[kButtonSoundSlots];
    std::vector<uint32_t> mMask;
    int32_t mMaskWidth = 0;
    int32_t mMaskHeight = 0;
};

} // namespace ZB50
