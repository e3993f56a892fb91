#pragma once

// The game's text field, what layout scripts get for "TextEdit": the engine
// field plus an initial label that goes on the first key or click, a typing
// sound for every accepted character, an enable window (typically the
// dialogue's OK button) shown and enabled only while the field holds text,
// and a script function ("onchange") run whenever typing changes the text.

#include "engine/platform/assetmap.h"
#include "engine/platform/random.h"
#include "engine/ui/textedit.h"

#include <memory>

namespace ZB50 {
class TLuaFunction;
}

class TCustomTextEdit : public ZB50::TTextEdit {
public:
    TCustomTextEdit();
    ~TCustomTextEdit() override;

    static ZB50::TWindow* Create();
    static ZB50::TClassId GetClassId();
    const char* GetClassName() const override;
    bool IsKindOf(ZB50::TClassId id) const override;
    bool InheritsFrom(ZB50::TClassId id) const override;

    // Reads "clearinitial", "enablewindow" and "onchange" before the engine
    // field's keys.
    void Init(ZB50::TWindowStyle* style) override;
    bool OnMouseUp(const ZB50::TPoint& point) override;
    bool OnCommand(int kind, int character) override;
    // The engine field also pastes and deletes forwards without asking:
    // the enable window follows the real length afterwards.
    bool OnChar(const ZB50::TString& character) override;
    bool OnKeyDown(uint8_t key, int modifiers) override;

    const ZB50::TString& GetEnableWindowName() const { return enableWindowName; }
    bool IsInitialCleared() const { return initialCleared; }

protected:
    // Plays the typing sound of that name once, when the map has it.
    virtual void PlayTypingSound(const ZB50::TString& name);

private:
    void ClearInitial();
    // Shows or hides the enable window for the length the label will have.
    void UpdateEnableWindow(int delta);
    // Runs the "onchange" function when the text is no longer the one given.
    void NoteChange(const ZB50::TString& before);

    ZB50::TAssetMap sounds;
    ZB50::TRandom random;
    ZB50::TString enableWindowName;
    bool initialCleared = true;
    std::unique_ptr<ZB50::TLuaFunction> onChange;
};
