/*
 * Turns mouse events on a button into a visual state, sounds, an action and a posted message. Init
 * reads the style and loads sounds, mask and state images; PostChildrenInit then shows the normal
 * state. The mouse handlers test the point and call SetState, which stores the state beside the
 * type in mControl and lets ShowState pick the image layer. Releasing a pressed button runs
 * DoAction, which calls SendPress and then updates toggle and radio buttons. The handlers start
 * mouse tracking on leaving the normal state, and OnMouseLeave ends it.
 */
#include "engine/ui/button.h"

#include "engine/platform/format.h"
#include "engine/platform/log.h"
#include "engine/sound/sound.h"
#include "engine/ui/imagewindows.h"
#include "engine/ui/luaobjectwrapper.h"
#include "engine/ui/luastyletable.h"
#include "engine/ui/message.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/screen.h"
#include "engine/ui/script.h"
#include "engine/ui/text.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowstyle.h"

#include <lua.hpp>

namespace ZB50 {

namespace {

constexpr const char* kInMemoryOption = "?inmemory";
constexpr const char* kReturnValueGlobal = "gReturnValue";
constexpr const char* kButtonNameFunction = "GetButtonName";
constexpr const char* kLuaActionPrefix = "LuaAction:";

TWindowManager* Manager() {
    return TWindowManager::GetInstance();
}

// The window script as a script, when there is one.
TScript* WindowScript() {
    TWindowManager* m = Manager();
    return m != nullptr ? dynamic_cast<TScript*>(m->GetScript()) : nullptr;
}

// The button-name function's body: its name travels as an upvalue, never
// as source text, so no name can change the code that is run.
int ReturnButtonName(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    return 1;
}

// Each call replaces the global function with a new closure, so it answers with the name of the
// button defined last.
void DefineButtonName(TScript* script, const TString& name) {
    lua_State* L = script->GetOwnState();
    if (L == nullptr) return;
    lua_pushlstring(L, name.c_str(), name.ByteLength());
    lua_pushcclosure(L, &ReturnButtonName, 1);
    lua_setfield(L, LUA_GLOBALSINDEX, kButtonNameFunction);
}

// The style's own function under the key (a script's style table only).
TLuaFunction* StyleFunction(TWindowStyle* style, const char* key) {
    const TStyleValue& value = style->GetValue();
    if (!value.IsTable()) return nullptr;
    auto* table = dynamic_cast<const TLuaStyleTable*>(value.table.get());
    return table != nullptr ? table->GetLuaTable().GetFunction(TString(key)) : nullptr;
}

bool IsInTree(TWindow* window) {
    TWindowManager* m = Manager();
    TWindow* root = m != nullptr ? static_cast<TWindow*>(m->GetRootWindow()) : nullptr;
    // The climb starts at the parent, so the root itself does not count as in the tree. Without a
    // manager root is null, no ancestor equals it, and the answer is false.
    for (TWindow* w = window->GetParent(); w != nullptr; w = w->GetParent())
        if (w == root) return true;
    return false;
}

// Switches a radio button's group off, walking its siblings in the order
// they were added (AddChild puts new children in front). The first pass
// finds the group start at or before the button, the second switches off
// every other button from there up to the next group start.
class TRadioButtonSpider : public TWindowSpider {
public:
    explicit TRadioButtonSpider(TButton* button) : mButton(button) {}

    void FindStart() {
        mPass = 0;
        mStart = nullptr;
        mButton->GetParent()->Walk(this, true);
    }
    void SwitchOff() {
        // With no group start at or before the button there is no group, and the other buttons
        // keep their state.
        if (mStart == nullptr) return;
        mPass = 1;
        mSwitching = false;
        mButton->GetParent()->Walk(this, true);
    }

    bool Visit(TWindow* window) override {
        bool begins = (window->GetFlags() & kWindowBeginGroup) != 0;
        if (mPass == 0) {
            if (begins) mStart = window;
            // Stopping at the button keeps a group start behind it from replacing the one found.
            return window != mButton;
        }
        // For siblings A (begins), B, C (begins), D with B switched on, the start is A: A goes
        // off, B is skipped and the walk ends at C. The start falls through to the switching
        // below, so its own begin flag does not end the walk.
        if (!mSwitching) {
            if (window != mStart) return true;
            mSwitching = true;
        } else if (begins) {
            return false;
        }
        if (window != mButton)
            if (auto* other = KindCast<TButton>(window)) other->SetToggleState(false);
        return true;
    }

private:
    TButton* mButton;
    TWindow* mStart = nullptr;
    int mPass = 0;
    bool mSwitching = false;
};

// Gives code that only knows TWindow access to buttons; a window of another kind is answered with
// false or ignored.
class TButtonHooks : public TUiButtons {
public:
    bool IsButton(TWindow* window) override { return KindCast<TButton>(window) != nullptr; }
    bool SendPress(TWindow* window) override {
        auto* button = KindCast<TButton>(window);
        return button != nullptr && button->SendPress();
    }
    void DoAction(TWindow* window) override {
        if (auto* button = KindCast<TButton>(window)) button->DoAction();
    }
};

} // namespace

TButton::LuaAction::LuaAction(TLuaFunction* command) : mCommand(command) {}

TButton::LuaAction::~LuaAction() = default;

void TButton::LuaAction::Run(TButton* button) {
    auto* message = new TMessage(kCommandOnly, TString(kLuaActionPrefix) + button->GetName());
    TWindowManager* m = Manager();
    // The name is defined before the command is handed over, so a command started by
    // OnScriptMessage can already ask for it.
    if (m != nullptr && m->GetScript() != nullptr)
        if (TScript* script = WindowScript()) DefineButtonName(script, button->GetName());
    if (m == nullptr || mCommand == nullptr) {
        delete message;
        return;
    }
    // The manager takes the command it is given; this action keeps its own.
    m->OnScriptMessage(message, new TLuaFunction(*mCommand));
}

TButton::TButton() : TLayeredWindow(kButtonLayerCount) {}

TButton::~TButton() {
    // Ends mouse tracking if the button dies while pressed or rolled over. The virtual calls made
    // from here reach the versions of TButton, as the derived part is already destroyed.
    TButton::OnMouseLeave();
    mMask.clear();
    mAction.reset();
}

TWindow* TButton::Create() {
    return new TButton();
}

TUiButtons* TButton::GetUiButtons() {
    static TButtonHooks hooks;
    return &hooks;
}

void TButton::SetType(int type) {
    // Replaces only the low four bits, so the state stored above them survives.
    mControl = (mControl & ~kTypeMask) | (static_cast<uint32_t>(type) & kTypeMask);
}

bool TButton::Activate() {
    SetState(kButtonNormal);
    return true;
}

void TButton::Init(TWindowStyle* style) {
    TWindow::Init(style);
    if (style == nullptr) return;
    TString sound = style->GetString(TString("sound"), TString());
    TString rollOver = style->GetString(TString("rolloversound"), TString());
    TString mask = style->GetString(TString("mask"), TString());
    // The type has to be set before the "on" key and the graphics are handled: SetToggleState and
    // the image count below both depend on it.
    SetType(style->GetInt(TString("type"), kButtonPush));
    float scale = static_cast<float>(style->GetNumber(TString("scale"), 1.0));
    uint32_t flags = 0;
    if (style->GetBool(TString("sendToParent"), false)) flags |= kWindowSendToParent;
    if (style->GetBool(TString("beginGroup"), false)) flags |= kWindowBeginGroup;
    if (style->GetBool(TString("close"), false)) flags |= kWindowCloseModal;
    if (style->GetBool(TString("default"), false)) flags |= kWindowDefaultButton;
    if (style->GetBool(TString("cancel"), false)) flags |= kWindowCancelButton;
    // Style flags are only added; a key that is false does not clear a flag set earlier.
    if (flags != 0) SetFlags(GetFlags() | flags);
    if (style->GetBool(TString("on"), false)) SetToggleState(true);

    if (!sound.IsEmpty()) mSounds[kButtonClickSound] = TSound::Get(sound + TString(kInMemoryOption), false);
    if (!rollOver.IsEmpty())
        mSounds[kButtonRollOverSound] = TSound::Get(rollOver + TString(kInMemoryOption), false);
    if (!mask.IsEmpty()) LoadMask(mask);

    TStyleValue graphics = style->FindKey(TString("graphics"));
    if (graphics.IsTable()) {
        bool hflip = style->GetBool(TString("hflip"), false);
        bool vflip = style->GetBool(TString("vflip"), false);
        bool rotate = style->GetBool(TString("rotate"), false);
        uint32_t drawFlags = 0;
        if (hflip) drawFlags |= kImageFlipH;
        if (vflip) drawFlags |= kImageFlipV;
        // A push button has one image each for normal, pressed and roll-over. The other types use
        // four: off, on, off rolled over, on rolled over.
        int count = GetType() == kButtonPush ? 3 : 4;
        for (int i = 0; i < count; ++i) {
            // The table counts from 1 and the layers from 0. A missing or empty name leaves its
            // layer without an image, and later images keep their places.
            TStyleValue name = graphics.table->GetAt(i + 1);
            if (name.type != kStyleString || name.text.IsEmpty()) continue;
            AddStateImage(i, name.text, scale, drawFlags, rotate);
        }
        FitToChildren();
    }

    // The function belongs to this code once returned: either the action takes it or it is deleted
    // here.
    if (TLuaFunction* command = StyleFunction(style, "command")) {
        if (command->GetType() == LUA_TFUNCTION)
            SetAction(new LuaAction(command));
        else
            delete command;
    }
    // AddStateImage leaves a single layer selected; this lifts that choice until PostChildrenInit
    // shows the normal state.
    SelectLayer(kAllLayers);
}

void TButton::PostChildrenInit(TWindowStyle* style) {
    TWindow::PostChildrenInit(style);
    SetState(kButtonNormal);
}

void TButton::SetState(int state) {
    int old = GetState();
    // For a toggle button (type 1) going to roll-over (2), the word becomes 2 << 4 | 1, or 0x21.
    // GetState reads the new value by the time ShowState runs.
    mControl = (mControl & ~kStateMask) | ((static_cast<uint32_t>(state) << kStateShift) & kStateMask);
    ShowState(state, old);
}

void TButton::ShowState(int newState, int oldState) {
    // The sound marks the entry into roll-over. SetToggleState and Toggle redraw with equal old
    // and new states, which keeps them silent here.
    if (newState == kButtonRollOver && oldState != kButtonRollOver && oldState != kButtonSelected &&
        IsShown())
        PlaySound(kButtonRollOverSound);
    if (GetType() == kButtonPush) {
        // For a push button the state number is the layer number; kButtonSelected lies outside the
        // range and leaves the layer as it is.
        if (newState >= kButtonNormal && newState <= kButtonRollOver) SelectLayer(newState);
        return;
    }
    switch (newState) {
    case kButtonNormal:
        SelectLayer(mOn ? 1 : 0);
        break;
    case kButtonPressed:
        // Pressing shows the side the button is about to switch to.
        SelectLayer(mOn ? 0 : 1);
        break;
    case kButtonRollOver:
        SelectLayer(mOn ? 3 : 2);
        break;
    default:
        break;
    }
}

void TButton::SetToggleState(bool on) {
    // Only switching on walks the group. The walk calls SetToggleState(false) on the others, so it
    // cannot start a second walk.
    if (on && GetType() == kButtonRadio && GetParent() != nullptr) {
        TRadioButtonSpider spider(this);
        spider.FindStart();
        spider.SwitchOff();
    }
    mOn = on;
    // The state is unchanged, but the layer also depends on mOn and must be picked again.
    ShowState(GetState(), GetState());
    if (TWindowManager* m = Manager()) m->Invalidate();
}

void TButton::Toggle() {
    mOn = !mOn;
    ShowState(GetState(), GetState());
}

void TButton::SetAction(Action* action) {
    mAction.reset(action);
}

void TButton::SetSound(int slot, std::shared_ptr<TSound> sound) {
    if (slot > 0 && slot < kButtonSoundSlots) mSounds[slot] = std::move(sound);
}

void TButton::PlaySound(int slot) {
    if (slot <= 0 || slot >= kButtonSoundSlots || mSounds[slot] == nullptr) return;
    // Only heard: the instance is released at once.
    mSounds[slot]->Play(false, 0.0f);
}

void TButton::SetMask(std::vector<uint32_t> pixels, int32_t width, int32_t height) {
    // A buffer smaller than width times height also removes the mask, since HitTest indexes the
    // pixels by these sizes without checking the buffer length.
    if (width <= 0 || height <= 0 ||
        pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        mMask.clear();
        mMaskWidth = mMaskHeight = 0;
        return;
    }
    mMask = std::move(pixels);
    mMaskWidth = width;
    mMaskHeight = height;
}

bool TButton::HitTest(const TPoint& point) const {
    int32_t width = GetWidth();
    int32_t height = GetHeight();
    if (point.x < 0 || point.y < 0 || point.x >= width || point.y >= height) return false;
    if (mMask.empty()) return true;
    // Scaled by multiplying first: the pixels-per-mask-pixel step would be
    // 0 for a button narrower than its mask.
    int64_t mx = static_cast<int64_t>(point.x) * mMaskWidth / width;
    int64_t my = static_cast<int64_t>(point.y) * mMaskHeight / height;
    if (mx < 0 || my < 0 || mx >= mMaskWidth || my >= mMaskHeight) return false;
    uint32_t pixel = mMask[static_cast<std::size_t>(my) * static_cast<std::size_t>(mMaskWidth) +
                           static_cast<std::size_t>(mx)];
    uint32_t blue = pixel & 0xff;
    uint32_t green = (pixel >> 8) & 0xff;
    uint32_t red = (pixel >> 16) & 0xff;
    // One channel above the limit is enough and alpha is not consulted: 0x00140000 (red 20) is
    // hit, 0xFF131313 (all 19) is not.
    return red > kMaskDarkLimit || green > kMaskDarkLimit || blue > kMaskDarkLimit;
}

bool TButton::Inside(const TPoint& point) {
    if (HitTest(point)) return true;
    OnMouseLeave();
    return false;
}

bool TButton::OnMouseDown(const TPoint& point) {
    // In any other state an earlier handler has already started tracking.
    if (GetState() == kButtonNormal) SetMouseTracking(true);
    SetState(kButtonPressed);
    // The pressed state is set first, so that a point outside the mask makes OnMouseLeave see a
    // state other than normal and end the tracking just started.
    Inside(point);
    return true;
}

bool TButton::OnMouseMove(const TPoint& point) {
    if (!Inside(point)) return false;
    // A pressed button stays pressed while the pointer moves over it; only a normal one changes to
    // roll-over.
    if (GetState() != kButtonNormal) return true;
    SetState(kButtonRollOver);
    SetMouseTracking(true);
    return true;
}

bool TButton::OnMouseLeave() {
    // Must be tested before the state is reset, as the state is what tells whether tracking is on.
    if (GetState() != kButtonNormal) SetMouseTracking(false);
    SetState(kButtonNormal);
    return true;
}

bool TButton::OnMouseUp(const TPoint& point) {
    // A normal state means the pointer left after the press, or no press came; the release then
    // does nothing.
    if (GetState() == kButtonNormal || !Inside(point)) return true;
    // On false DoAction has already run OnMouseLeave, and going on would put the button back into
    // roll-over without tracking.
    if (GetState() == kButtonPressed && !DoAction()) return true;
    if (IsShown())
        SetState(kButtonRollOver);
    else
        OnMouseLeave();
    return true;
}

bool TButton::DoAction() {
    if (IsShown()) PlaySound(kButtonClickSound);
    // When the action took the button out of the tree, its on state is left alone.
    if (!SendPress()) {
        if (GetType() == kButtonRadio)
            SetToggleState(true);
        else if (GetType() == kButtonToggle)
            Toggle();
    }
    TWindowManager* m = Manager();
    // Roll-over may continue only if the modal window holding this button is still on top; without
    // a modal window the button goes back to normal.
    if (m != nullptr && m->GetTopModal() != nullptr && m->GetTopModal() == GetModalParent()) return true;
    OnMouseLeave();
    return false;
}

bool TButton::SendPress() {
    TWindowManager* m = Manager();
    TModalWindow* modal = GetModalParent();
    if ((GetFlags() & kWindowCloseModal) && modal != nullptr) {
        // The close message is posted before the press, and the script global gets the button
        // name, so the script can tell which button closed the window.
        if (m != nullptr) m->PostMessage(new TMessage(kCloseWindow, modal->GetDebugId(), nullptr));
        if (TScript* script = WindowScript()) script->SetGlobalString(TString(kReturnValueGlobal), GetName());
    }
    TWindow* target = GetParent();
    if ((GetFlags() & kWindowSendToParent) && m != nullptr && m->GetTopModal() != nullptr)
        target = static_cast<TWindow*>(m->GetTopModal())->GetParent();
    // Built before the action runs, while the button still has the parent that may serve as
    // target.
    auto* press = new TMessage(kButtonPress, GetName(), target);
    if (mAction == nullptr) {
        if (m != nullptr)
            m->PostMessage(press);
        else
            delete press;
        return false;
    }
    mAction->Run(this);
    if (IsInTree(this)) {
        if (m != nullptr)
            m->PostMessage(press);
        else
            delete press;
        return false;
    }
    // The button has left the tree, so the press is dropped unless it was flagged to go to the
    // modal window's parent.
    if ((GetFlags() & kWindowSendToParent) && m != nullptr)
        m->PostMessage(press);
    else
        delete press;
    return true;
}

void TButton::AddStateImage(int index, const TString& textureName, float scale, uint32_t drawFlags,
                            bool rotate) {
    TImageWindows* images = TImageWindows::Get();
    if (images == nullptr) return;
    TWindow* image = images->CreateImage();
    if (image == nullptr) return;
    images->SetTexture(image, GetWidgetTexture(textureName), scale);
    image->SetName(TString::Format("image%d", index));
    if (drawFlags != 0) images->SetDrawFlags(image, drawFlags);
    if (rotate) images->SetRotate(image, true);
    // The layer is selected first so that AddChild files the image under it.
    SelectLayer(index);
    AddChild(image, true);
}

bool TButton::LoadMask(const TString& textureName) {
    std::vector<uint32_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    // On failure a mask set earlier stays in place.
    if (!CopyTexturePixels(textureName, &pixels, &width, &height)) {
        LogLine(FormatTyped("Warning: TButton[%s] mask %s not loaded", GetName(), textureName));
        return false;
    }
    SetMask(std::move(pixels), width, height);
    return true;
}

TWindow* TButton::FindLabel(TWindow* button) {
    if (button == nullptr) return nullptr;
    // The children are searched in order and the first match wins.
    for (TWindow* child : button->GetChildren())
        if (TWindow* label = child->FindChild(TString("label"), kAnyDepth)) return label;
    return nullptr;
}

TString TButton::GetLabel(TWindow* button) {
    TText* text = KindCast<TText>(FindLabel(button));
    return text != nullptr ? text->GetLabel() : TString();
}

void TButton::SetLabel(TWindow* button, const TString& label) {
    if (TText* text = KindCast<TText>(FindLabel(button))) text->SetLabel(label);
}

} // namespace ZB50
