/*
 * Connects a Lua state to the window tree, so that layout scripts can build, find and change
 * windows, load assets, play movies and exchange messages. A script's style table reaches
 * GenericCreate, which builds the window below the top of parentStack and pushes it there;
 * PopWindow takes it off again, so creations and pops have to pair up. Methods that take a window
 * name search either below the current parent or from the top modal window. Incoming messages and
 * commands resume the user-interface coroutine if it waits in HandleGetMessage, and otherwise go
 * into global Lua queue tables. uiState and waitDepth record whether, and at what resume nesting,
 * that coroutine can be resumed directly.
 */
#include "engine/ui/windowscript.h"

#include "engine/graphics/image.h"
#include "engine/platform/assetloader.h"
#include "engine/platform/clock.h"
#include "engine/platform/format.h"
#include "engine/platform/log.h"
#include "engine/platform/random.h"
#include "engine/platform/settings.h"
#include "engine/platform/stringtable.h"
#include "engine/telemetry/xsellwindow.h"
#include "engine/ui/button.h"
#include "engine/ui/layeredwindow.h"
#include "engine/ui/luabinding.h"
#include "engine/ui/luamessagewrapper.h"
#include "engine/ui/luaobjectwrapper.h"
#include "engine/ui/luastyletable.h"
#include "engine/ui/markup.h"
#include "engine/ui/message.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/screen.h"
#include "engine/ui/screeninit.h"
#include "engine/ui/text.h"
#include "engine/ui/textedit.h"
#include "engine/ui/slider.h"
#include "engine/ui/window.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowstyle.h"

#include <algorithm>
#include <lua.hpp>

namespace ZB50 {

namespace {

// Built on first use and shared by the scripts that were given no services of their own, so nobody
// may delete the result.
TScriptServices& DefaultServices() {
    static TScriptServices services;
    return services;
}

// The engine's window classes, in registration order. A class whose window
// is not built yet stands in with a plain window until its code replaces
// the creator here.
struct TEngineClass {
    const char* luaName;
    TWindowCreator creator;
};
const TEngineClass kEngineClasses[] = {
    {"Slider", &TSlider::Create},
    {"Bitmap", &TImage::Create},
    {"Button", &TButton::Create},
    {"Text", &TText::Create},
    {"TextEdit", &TTextEdit::Create},
    {"Window", &TWindow::Create},
    {"XSellWindow", &TXSellWindow::Create},
};

// Set on a new window before it enters the tree; CreateFromStyle clears both bits again on a
// refused window that the manager is going to destroy.
constexpr uint32_t kCreationFlags = kWindowInitPending | kWindowPostInitPending;

// Pops the value on top of the stack and stores it. The name has to lie below the value for
// lua_rawset, hence the insert. Raw access bypasses any metatable on the globals table, so a
// script that guards its globals can't interfere.
void SetGlobalRaw(lua_State* L, const char* name) {
    lua_pushstring(L, name);
    lua_insert(L, -2);
    lua_rawset(L, LUA_GLOBALSINDEX);
}

// Leaves exactly one value on the stack, nil if the global doesn't exist, so callers must pop or
// consume it in either case.
void GetGlobalRaw(lua_State* L, const char* name) {
    lua_pushstring(L, name);
    lua_rawget(L, LUA_GLOBALSINDEX);
}

// Returns the address of the stored pointer, not the message, so that MessageCollect can clear it.
// Anything but a full userdata whose block is exactly one pointer in size gives null.
TMessage** MessageSlot(lua_State* L) {
    if (lua_type(L, 1) != LUA_TUSERDATA || lua_objlen(L, 1) != sizeof(TMessage*)) return nullptr;
    return static_cast<TMessage**>(lua_touserdata(L, 1));
}

// "__gc" of message userdata: the userdata owns its message.
int MessageCollect(lua_State* L) {
    TMessage** slot = MessageSlot(L);
    if (slot != nullptr && *slot != nullptr) {
        // The slot is cleared after the delete, so that a later collect or index call on the same
        // userdata finds null instead of a dead message.
        delete *slot;
        *slot = nullptr;
    }
    return 0;
}

// "__index" of message userdata: "type" and "name", nothing else.
int MessageIndex(lua_State* L) {
    TMessage** slot = MessageSlot(L);
    // The type is tested first because lua_tostring would convert a number key in place; a key
    // that is not a string ends in the nil branch.
    const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : "";
    if (slot == nullptr || *slot == nullptr) {
        lua_pushnil(L);
    } else if (std::strcmp(key, "type") == 0) {
        lua_pushnumber(L, (*slot)->GetType());
    } else if (std::strcmp(key, "name") == 0) {
        lua_pushstring(L, (*slot)->GetName().c_str());
    } else {
        lua_pushnil(L);
    }
    return 1;
}

} // namespace

// ---- construction ---------------------------------------------------------------

TWindowScript::TWindowScript(lua_State* given) : TScript(given), services(&DefaultServices()) {
    // Without a state the object exists but has no bindings, no window classes and no message
    // metatable.
    if (state == nullptr) return;
    // Bindings, window classes and the message metatable are set up before the screen init chunk
    // runs at the end, so that chunk can already use them.
    RegisterBindings();
    for (const TEngineClass& engineClass : kEngineClasses)
        RegisterWindowClass(engineClass.luaName, engineClass.creator);

    // The registry key is pushed before the table is filled and stays below it; the last
    // lua_rawset then takes both and leaves the stack as it was.
    lua_pushstring(state, kMessageMetatable);
    lua_newtable(state);
    lua_pushstring(state, "__gc");
    lua_pushcfunction(state, MessageCollect);
    lua_rawset(state, -3);
    lua_pushstring(state, "__index");
    lua_pushcfunction(state, MessageIndex);
    lua_rawset(state, -3);
    lua_rawset(state, LUA_REGISTRYINDEX);

    // Loading and running both leave one error value on failure, and the short circuit means that
    // just one of them can fail, so a single pop restores the stack. A failure is logged and
    // construction goes on.
    if (luaL_loadbuffer(state, GetScreenInitSource(), GetScreenInitSize(), kScreenInitChunkName) != 0 ||
        lua_pcall(state, 0, 0, 0) != 0) {
        LogLine(FormatTyped("ERROR: %s did not run: %s", kScreenInitChunkName, LuaToString(state, -1)));
        lua_pop(state, 1);
    }
}

// The Lua name need not match the method: "_Load" reaches LoadList and "_GetString" reaches
// GetString. Member bindings carry this object's pointer, so scripts may call them only while the
// object lives.
void TWindowScript::RegisterBindings() {
    lua_State* L = state;
    // Pushed signed: a range below zero gives its own numbers, not 2^32 less them.
    BindFunction(L, "RandRange", &RandRange);
    BindFunction(L, "RandFloat", &RandFloat);
    BindMember(L, "LoaderReset", this, &TWindowScript::LoaderReset);
    BindMember(L, "_Load", this, &TWindowScript::LoadList);
    BindMember(L, "_Unload", this, &TWindowScript::UnloadList);
    BindMember(L, "PostCreate", this, &TWindowScript::PostCreate);
    BindMember(L, "GetLabel", this, &TWindowScript::GetLabel);
    BindMember(L, "_RegisterHotkey", this, &TWindowScript::RegisterHotkey);
    BindMember(L, "SetLabel", this, &TWindowScript::SetLabel);
    BindMember(L, "TagHotKey", this, &TWindowScript::TagHotKey);
    BindMember(L, "_SetBitmap", this, &TWindowScript::SetBitmap);
    BindMember(L, "SetPosition", this, &TWindowScript::SetPosition);
    BindMember(L, "PlaySound", this, &TWindowScript::PlaySound);
    BindMember(L, "SetCommand", this, &TWindowScript::SetCommand);
    BindMember(L, "StripKeyFromLabel", this, &TWindowScript::StripKeyFromLabel);
    BindMember(L, "SetWindowName", this, &TWindowScript::SetWindowName);
    BindMember(L, "FillRect", this, &TWindowScript::FillRect);
    BindMember(L, "GetTimer", this, &TWindowScript::GetTimer);
    BindMember(L, "GetConfig", this, &TWindowScript::GetConfig);
    BindMember(L, "IsEnabled", this, &TWindowScript::IsEnabled);
    BindMember(L, "DoSelectLayer", this, &TWindowScript::DoSelectLayer);
    BindMember(L, "SetWindowVisible", this, &TWindowScript::SetWindowVisible);
    BindMember(L, "GetButtonToggleState", this, &TWindowScript::GetButtonToggleState);
    BindMember(L, "SetButtonToggleState", this, &TWindowScript::SetButtonToggleState);
    BindMember(L, "PopWindow", this, &TWindowScript::PopWindow);
    BindMember(L, "RealSetFocus", this, &TWindowScript::RealSetFocus);
    BindMember(L, "StringToClipboard", this, &TWindowScript::StringToClipboard);
    // Bound to this script rather than to the manager, which may go first.
    BindMember(L, "SetTopModalOnly", this, &TWindowScript::SetTopModalOnly);
    BindMember(L, "UpdateWindow", this, &TWindowScript::UpdateWindow);
    BindMember(L, "PushModal", this, &TWindowScript::PushModal);
    BindMember(L, "ClearModalChildren", this, &TWindowScript::ClearModalChildren);
    BindMember(L, "GetWindowDepth", this, &TWindowScript::GetWindowDepth);
    BindMember(L, "DoPopModal", this, &TWindowScript::DoPopModal);
    BindMember(L, "HandleGetMessage", this, &TWindowScript::HandleGetMessage);
    BindMember(L, "GenericCreate", this, &TWindowScript::GenericCreate);
    BindMember(L, "CreateNamedMessage", this, &TWindowScript::CreateNamedMessage);
    BindMember(L, "CreateCloseMessage", this, &TWindowScript::CreateCloseMessage);
    BindMember(L, "PostMessage", this, &TWindowScript::PostMessage);
    BindMember(L, "PostMessageToParent", this, &TWindowScript::PostMessageToParent);
    BindMember(L, "_GetString", this, &TWindowScript::GetString);
    // For scripts that put a player's text into a label or a string's argument.
    BindFunction(L, "EscapeMarkup", &EscapeMarkup);
    BindMember(L, "_StartMovie", this, &TWindowScript::StartMovie);
    BindMember(L, "_IsMoviePlaying", this, &TWindowScript::IsMoviePlaying);
    BindMember(L, "IsMovieReady", this, &TWindowScript::IsMovieReady);
    BindMember(L, "StopMovie", this, &TWindowScript::StopMovie);
    BindMember(L, "_GetMovieVariable", this, &TWindowScript::GetMovieVariable);
    BindMember(L, "_SetMovieVariable", this, &TWindowScript::SetMovieVariable);
    BindMember(L, "ImageLoaded", this, &TWindowScript::ImageLoaded);
    BindMember(L, "DestroyWindow", this, &TWindowScript::DestroyWindow);
    BindMember(L, "DoFitToChildren", this, &TWindowScript::DoFitToChildren);
}

TWindowScript::~TWindowScript() {
    // The movie goes first, while the rest of the object is still intact.
    StopMovie();
    TWindowManager* manager = Manager();
    // Another script may have been installed in the manager since; that one must stay, so the
    // pointer is cleared only if it is still ours.
    if (manager != nullptr && manager->GetScript() == this) manager->SetWindowScript(nullptr);
    // A full collection runs the "__gc" handlers of unreachable userdata now, which deletes the
    // messages they own.
    if (state != nullptr) lua_gc(state, LUA_GCCOLLECT, 0);
    // The map and the list hold plain pointers into loaders, so they are emptied before the owning
    // container frees the objects.
    loaderMap.clear();
    loaderList.clear();
    loaders.clear();
    classMap.clear();
}

// Null goes back to the shared default, so services is never null after this call. The object
// passed in is not owned and has to outlive its use here.
void TWindowScript::SetServices(TScriptServices* newServices) {
    services = newServices != nullptr ? newServices : &DefaultServices();
}

// ---- parents and windows --------------------------------------------------------

TWindowManager* TWindowScript::Manager() const {
    return TWindowManager::GetInstance();
}

TModalWindow* TWindowScript::TopModal() const {
    TWindowManager* manager = Manager();
    return manager != nullptr ? manager->GetTopModal() : nullptr;
}

// Looks in the topmost modal window alone; a window of that name in a modal further down is not
// found. FindInModalChain is the wider search.
TWindow* TWindowScript::FindBelowTopModal(const TString& name) const {
    TModalWindow* top = TopModal();
    return top != nullptr ? top->FindChild(name, kAnyDepth) : nullptr;
}

// Starts at the top modal and climbs through the parents. The first hit wins, so a name in the top
// modal hides the same name further down the chain.
TWindow* TWindowScript::FindInModalChain(const TString& name) const {
    for (TWindow* level = TopModal(); level != nullptr; level = level->GetParent()) {
        if (TWindow* found = level->FindChild(name, kAnyDepth)) return found;
    }
    return nullptr;
}

// With null the stack stays empty, and methods that work on the current parent then do nothing
// until one is pushed.
void TWindowScript::ResetParentStack(TWindow* window) {
    parentStack.clear();
    if (window != nullptr) parentStack.push_back(window);
}

void TWindowScript::PushParent(TWindow* window) {
    parentStack.push_back(window);
}

// The bottom entry stays: with the stack holding root and A, one call leaves root and a second
// call changes nothing. Surplus pops in a layout therefore can't lose the base parent.
void TWindowScript::PopWindow() {
    if (parentStack.size() > 1) parentStack.pop_back();
}

TWindow* TWindowScript::GetCurrentParent() const {
    return parentStack.empty() ? nullptr : parentStack.back();
}

bool TWindowScript::RunFile(const TString& fileName) {
    return TScript::RunFile(fileName);
}

bool TWindowScript::DoLuaString(const TString& text) {
    return TScript::DoLuaString(text);
}

// Makes a Lua function and a classMap entry under the same name. Calling Button with a table runs
// Creating, writes "Button" into t.typename and returns a function that calls DoWindow(t) when
// invoked; GenericCreate later reads typename to find the creator.
void TWindowScript::RegisterWindowClass(const TString& luaName, TWindowCreator creator) {
    if (state == nullptr || luaName.IsEmpty()) return;
    // The class function is a closure over its name, never code made from it.
    static constexpr const char kClassFunction[] = R"lua(
local name = ...
return function(t)
  Creating(name, t)
  t.typename = name
  return function() DoWindow(t) end
end
)lua";
    // The size leaves out the literal's closing zero byte, which is not part of the chunk.
    if (luaL_loadbuffer(state, kClassFunction, sizeof(kClassFunction) - 1, "RegisterWindowClass") == 0) {
        lua_pushstring(state, luaName.c_str());
        // The name arrives in the chunk as its "..." argument, and the one result is the class
        // function that SetGlobalRaw then pops and stores.
        if (lua_pcall(state, 1, 1, 0) == 0) {
            SetGlobalRaw(state, luaName.c_str());
        } else {
            lua_pop(state, 1);
        }
    } else {
        lua_pop(state, 1);
    }
    // Registering a name again replaces its creator, and windows created from then on use the new
    // one.
    classMap[luaName] = creator;
}

TWindowCreator TWindowScript::GetWindowClass(const TString& luaName) const {
    auto found = classMap.find(luaName);
    return found != classMap.end() ? found->second : nullptr;
}

// A table with typename "Button" yields TButton::Create from classMap. Cutting the stack to one
// slot drops extra arguments and makes index 1 valid even if the script passed nothing.
int TWindowScript::GenericCreate(lua_State* L) {
    lua_settop(L, 1);
    TWindowStyle style = MakeWindowStyle(L, 1);
    TString typeName = style.GetString("typename", TString());
    TWindowCreator creator = GetWindowClass(typeName);
    TWindow* window = creator != nullptr ? creator() : nullptr;
    if (window == nullptr) {
        // Creating nothing would leave the layout's PopWindow to pop the
        // parent: a plain window keeps the tree and the parent stack whole.
        LogLine(FormatTyped("Warning: no window class \"%s\"; a plain window stands in", typeName));
        window = TWindow::Create();
    }
    // The bits are added to whatever the creator set, and before CreateFromStyle puts the window
    // into the tree and calls Init.
    window->SetFlags(window->GetFlags() | kCreationFlags);
    CreateFromStyle(L, 1, window, false);
    return 0;
}

// Expects the style table on top of the script's current Lua stack. The window is handed over for
// good: after a false result it may already be deleted, so the caller must not touch it.
bool TWindowScript::CreateWindowFromStyle(TWindow* window) {
    lua_State* L = GetLuaState();
    if (L == nullptr || window == nullptr) return false;
    return CreateFromStyle(L, lua_gettop(L), window, false);
}

bool TWindowScript::CreateFromStyle(lua_State* L, int index, TWindow* window, bool standIn) {
    TWindow* parent = GetCurrentParent();
    TWindowManager* manager = Manager();
    if (parent != nullptr && parent->AddChild(window, true)) {
        TWindowStyle style = MakeWindowStyle(L, index);
        // Init comes after AddChild, so the window already has its parent when it reads its style.
        window->Init(&style);
        parentStack.push_back(window);
        // Published after Init, so the globals hold the size of the window just created; the next
        // creation overwrites them.
        lua_pushnumber(L, window->GetWidth());
        SetGlobalRaw(L, "gDialogWidth");
        lua_pushnumber(L, window->GetHeight());
        SetGlobalRaw(L, "gDialogHeight");
        if (createHook != nullptr) createHook->OnWindowCreated(window, &style);
        return true;
    }
    // A refused window that AddChild did not hand to the window manager (or
    // delete, without one) is still ours.
    bool disposed = parent != nullptr && (manager == nullptr || manager->IsPendingDestroy(window));
    if (disposed) {
        // The manager destroys the window later; until then it must not count as waiting for its
        // init steps.
        if (manager != nullptr) window->SetFlags(window->GetFlags() & ~kCreationFlags);
    } else if (window->GetParent() == nullptr) {
        // A window that has a parent belongs to that parent and is left alone; without one nobody
        // else would free it.
        delete window;
    }
    if (standIn) {
        // Even a plain window was refused: an empty entry keeps the balance.
        parentStack.push_back(nullptr);
        return false;
    }
    TWindow* plain = TWindow::Create();
    plain->SetFlags(plain->GetFlags() | kCreationFlags);
    // The plain window is built from the same style table, so it takes the place the refused one
    // would have had in the layout.
    CreateFromStyle(L, index, plain, true);
    return false;
}

// Works on the window on top of the parent stack, so a layout has to call it after its children
// have been popped and before the window's own PopWindow.
void TWindowScript::PostCreate(TLuaTable* style, const TString&) {
    TWindow* parent = GetCurrentParent();
    if (parent == nullptr || style == nullptr) return;
    lua_State* L = style->GetLuaState();
    // The table is pushed just for MakeWindowStyle to read and popped straight after, which leaves
    // the Lua stack balanced before the window's own code runs.
    style->Push(L);
    TWindowStyle windowStyle = MakeWindowStyle(L, -1);
    lua_pop(L, 1);
    parent->PostChildrenInit(&windowStyle);
}

void TWindowScript::SetWindowName(const TString& name) {
    if (TWindow* parent = GetCurrentParent()) parent->SetName(name);
}

void TWindowScript::DoSelectLayer(int32_t layer) {
    // KindCast gives null for a current parent of another kind, and the call then has no effect.
    if (auto* layered = KindCast<TLayeredWindow>(GetCurrentParent())) layered->SelectLayer(layer);
}

void TWindowScript::DoFitToChildren() {
    if (TWindow* parent = GetCurrentParent()) parent->FitToChildren();
}

void TWindowScript::DestroyWindow(const TString& name) {
    TWindow* parent = GetCurrentParent();
    TWindowManager* manager = Manager();
    if (parent == nullptr || manager == nullptr) return;
    TWindow* window = parent->FindChild(name, kAnyDepth);
    // Only windows below the current parent: the parent itself stays on the
    // parent stack.
    if (window == nullptr || window == parent || window->GetParent() == nullptr) return;
    // Detached first, so a search below the parent no longer finds it; the deletion itself is left
    // to the manager, since the window may still be in use.
    window->GetParent()->RemoveChild(window);
    manager->SafeDestroyWindow(window);
}

void TWindowScript::SetPosition(const TString& name, int32_t x, int32_t y) {
    TWindow* window = FindBelowTopModal(name);
    if (window == nullptr) return;
    // Both sizes serve the placement calculation alone: the window is moved and keeps its size.
    // Without a parent, an extent of 0 is passed along with the flag that says there is none.
    int32_t width = window->GetWidth();
    int32_t height = window->GetHeight();
    TWindow* parent = window->GetParent();
    ResolvePlacement(x, width, false, false, parent != nullptr, parent != nullptr ? parent->GetWidth() : 0);
    ResolvePlacement(y, height, false, false, parent != nullptr, parent != nullptr ? parent->GetHeight() : 0);
    window->MoveTo(x, y);
}

// The result tells whether the window was found, not whether its visibility changed.
bool TWindowScript::SetWindowVisible(const TString& name, bool visible) {
    TWindow* window = FindInModalChain(name);
    if (window == nullptr) return false;
    uint32_t flags = window->GetFlags();
    window->SetFlags(visible ? flags | kWindowVisible : flags & ~kWindowVisible);
    // A hidden button is told that the mouse has left, so that it doesn't come back still looking
    // hovered.
    if (!visible && services->IsButton(window)) window->OnMouseLeave();
    if (TWindowManager* manager = Manager()) manager->Invalidate();
    return true;
}

bool TWindowScript::GetButtonToggleState(const TString& name) {
    TWindow* window = FindInModalChain(name);
    return window != nullptr && services->IsButton(window) && services->GetToggleState(window);
}

// Unlike GetButtonToggleState, the loop doesn't stop at the first hit: it sets one matching button
// per level of the chain, so buttons of the same name in stacked modals stay in step.
void TWindowScript::SetButtonToggleState(const TString& name, bool on) {
    for (TWindow* level = TopModal(); level != nullptr; level = level->GetParent()) {
        TWindow* window = level->FindChild(name, kAnyDepth);
        if (window != nullptr && services->IsButton(window)) services->SetToggleState(window, on);
    }
}

// Searches below the current parent, not the top modal. Having no parent, or no window of that
// name, passes null to SetFocus.
void TWindowScript::RealSetFocus(const TString& name) {
    TWindowManager* manager = Manager();
    if (manager == nullptr) return;
    TWindow* parent = GetCurrentParent();
    manager->SetFocus(parent != nullptr ? parent->FindChild(name, kAnyDepth) : nullptr);
}

void TWindowScript::UpdateWindow() {
    if (TWindowManager* manager = Manager()) manager->Invalidate();
}

// The name is set before the manager receives the modal. What comes back is the debug id, the same
// kind of id that CreateCloseMessage sends, or an empty string without a manager.
TString TWindowScript::PushModal(const TString& name) {
    TWindowManager* manager = Manager();
    if (manager == nullptr) return TString();
    auto* modal = new TModalWindow();
    modal->SetName(name);
    manager->PushModal(modal);
    return modal->GetDebugId();
}

// The modal itself stays on the modal stack, emptied and collapsed to nothing at the origin, ready
// to be filled again.
void TWindowScript::ClearModalChildren() {
    TModalWindow* top = TopModal();
    if (top == nullptr) return;
    top->DeleteChildren();
    top->SetSize(0, 0);
    top->MoveTo(0, 0);
}

// Counts the top modal and all its ancestors: a modal whose parent is the root window gives 2, and
// no modal gives 0.
int32_t TWindowScript::GetWindowDepth() {
    int32_t depth = 0;
    for (TWindow* window = TopModal(); window != nullptr; window = window->GetParent())
        ++depth;
    return depth;
}

void TWindowScript::DoPopModal(const TString& name) {
    if (TWindowManager* manager = Manager()) manager->DoPopModal(name);
}

void TWindowScript::FillRect(TLuaTable* rect, TLuaTable* color) {
    TWindowManager* manager = Manager();
    TUiRenderer* renderer = manager != nullptr ? manager->GetRenderer() : nullptr;
    if (renderer == nullptr || rect == nullptr || color == nullptr) return;
    // Both tables are Lua arrays counted from 1. A missing entry reads as 0, so a colour table
    // with three numbers gets 0 for its fourth channel.
    auto side = [rect](int i) { return LuaNumberToInt32(rect->GetNumberAt(i, 0)); };
    auto channel = [color](int i) { return static_cast<float>(color->GetNumberAt(i, 0)); };
    TRect area(side(1), side(2), side(3), side(4));
    // Cut to the root window's area, and the same rectangle serves as clip. The push and the pop
    // have to stay paired around the fill.
    if (TScreen* root = manager->GetRootWindow()) area.Intersect(area, root->GetRect());
    renderer->PushClipRect(area);
    renderer->FillRect(area, TColor(channel(1), channel(2), channel(3), channel(4)));
    renderer->PopClipRect();
}

// ---- texts, buttons, images --------------------------------------------------------

TString TWindowScript::GetLabel(const TString& name) {
    // Failures come back as text: a missing window "ok" yields "ok_is_not_found", and a window
    // without a label yields the longer message below. Having no top modal gives an empty string.
    TModalWindow* top = TopModal();
    if (top == nullptr) return TString();
    TWindow* window = top->FindChild(name, kAnyDepth);
    if (window == nullptr) return name + "_is_not_found";
    TString label;
    if (services->GetLabel(window, &label)) return label;
    return name + "_is_not_a_TText_window_or_TButton";
}

void TWindowScript::SetLabel(const TString& name, const TString& text) {
    if (TWindow* window = FindBelowTopModal(name)) services->SetLabel(window, text);
}

// Just the button's name is stored with the top modal, and no lookup happens here, so the button
// may be created after its hotkey.
void TWindowScript::RegisterHotkey(const TString& key, const TString& button) {
    TModalWindow* top = TopModal();
    if (!key.IsEmpty() && top != nullptr) top->SetHotKey(key, button);
}

// The last character of the key is underlined at its first match, ignoring case. Key "@V" with
// label "Save" finds position 2 and gives "Sa<u>v</u>e", keeping the label's own spelling. An
// empty key or no match returns the label unchanged.
TString TWindowScript::TagHotKey(const TString& key, const TString& label, const TString&) {
    if (key.IsEmpty()) return label;
    TString letter = key.Mid(-1, 1);
    int32_t at = label.Find(letter, kFindIgnoreCase);
    if (at < 0) return label;
    return label.Mid(0, at) + "<u>" + label.Mid(at, 1) + "</u>" + label.Mid(at + 1, -1);
}

// Returns two values, the label without its first "&" and the key. "&Save" gives "Save" and "@S";
// "A&&B" gives "A&B" and "@&"; a trailing "&" is removed and the key stays empty. Bytes above 127
// give no key, since one byte of a multi-byte character would not be a whole letter.
int TWindowScript::StripKeyFromLabel(lua_State* L) {
    TString label = LuaToString(L, 1);
    const char* text = label.c_str();
    const char* mark = std::strchr(text, '&');
    TString key;
    if (mark != nullptr) {
        unsigned char next = static_cast<unsigned char>(mark[1]);
        if (next != 0 && next <= 127) key = TString("@") + TString(mark + 1, 1);
        // text and mark point into label's own buffer, so the result is put together in a separate
        // string before label is overwritten.
        std::string stripped(text, static_cast<size_t>(mark - text));
        stripped += mark + 1;
        label = TString(stripped.c_str());
    }
    lua_pushstring(L, label.c_str());
    lua_pushstring(L, key.c_str());
    return 2;
}

void TWindowScript::SetBitmap(const TString& name, const TString& image, float scale) {
    TWindow* window = FindBelowTopModal(name);
    if (window != nullptr && services->IsImage(window)) services->SetImage(window, image, scale);
}

bool TWindowScript::ImageLoaded(const TString& name) {
    TWindow* window = FindBelowTopModal(name);
    return window != nullptr && services->IsImage(window) && services->HasTexture(window);
}

int TWindowScript::SetCommand(lua_State* L) {
    TString name = LuaToString(L, 1);
    // Brings the second argument to the top, as nil if it is missing, because TLuaFunction takes
    // its function from there.
    lua_settop(L, 2);
    auto* command = new TLuaFunction(L);
    // The command passes to the button only when services->SetCommand returns true; in the other
    // cases it is still ours and is deleted here.
    TWindow* window = FindBelowTopModal(name);
    if (window == nullptr || !services->IsButton(window) || !services->SetCommand(window, command))
        delete command;
    return 0;
}

void TWindowScript::PlaySound(const TString& name) {
    services->PlaySound(name);
}

bool TWindowScript::StringToClipboard(const TString& text) {
    return services->StringToClipboard(text);
}

void TWindowScript::SetTopModalOnly(bool on) {
    if (TWindowManager* manager = Manager()) manager->SetTopModalOnly(on);
}

// A label starting with "#" is literal text: "#Hello" returns "Hello" without a table lookup, and
// the arguments are ignored. Other labels need a string table, or kMissingString comes back.
TString TWindowScript::GetString(const TString& label, const TString& a1, const TString& a2,
                                 const TString& a3, const TString& a4, const TString& a5) {
    if (label.c_str()[0] == '#') return TString(label.c_str() + 1);
    if (stringTable == nullptr) return TString(kMissingString);
    return stringTable->GetString(label, a1, a2, a3, a4, a5);
}

// ---- settings and time ----------------------------------------------------------------

uint32_t TWindowScript::GetTimer() {
    // The platform's timer is preferred, with the engine's as fallback. The cast keeps the low 32
    // bits, so elapsed times should be taken by unsigned subtraction, which survives a wrap.
    TWindowManager* manager = Manager();
    TUiPlatform* platform = manager != nullptr ? manager->GetPlatform() : nullptr;
    return platform != nullptr ? static_cast<uint32_t>(platform->GetTimer()) : GetEngineTimer();
}

TString TWindowScript::GetConfig(const TString& key, const TString& defaultValue) {
    return GetSetting(key, defaultValue);
}

// Asks about a setting, not about the state of a window.
bool TWindowScript::IsEnabled(const TString& key) {
    return GetSettingBool(key);
}

// Hands back the old value so that a caller can restore it afterwards.
bool TWindowScript::SetScriptFlag(bool value) {
    bool previous = scriptFlag;
    scriptFlag = value;
    return previous;
}

// ---- movies ------------------------------------------------------------------------

bool TWindowScript::StartMovie(const TString& movie, bool translate, bool allowInput) {
    // An empty name leaves a running movie alone. Any other name stops the current one first, so
    // it is gone even if the new one fails to start. The new host becomes a member only after
    // Start succeeds, and until then it is deleted here on failure.
    if (movie.IsEmpty()) return false;
    StopMovie();
    TScriptMovieHost* host = services->CreateMovieHost();
    if (host == nullptr) return false;
    if (!host->Start(movie, translate, allowInput)) {
        delete host;
        return false;
    }
    movieHost = host;
    return true;
}

bool TWindowScript::IsMoviePlaying() {
    return movieHost != nullptr && movieHost->IsPlaying();
}

bool TWindowScript::IsMovieReady() {
    return movieHost != nullptr && movieHost->IsReady();
}

// The member is cleared before Stop runs, so a call that comes back here from within Stop finds
// null and can't delete the host twice.
void TWindowScript::StopMovie() {
    if (movieHost == nullptr) return;
    TScriptMovieHost* host = movieHost;
    movieHost = nullptr;
    host->Stop();
    delete host;
}

void TWindowScript::AbortMovie() {
    StopMovie();
}

// IsMoviePlaying also covers the null check on movieHost; without a playing movie the caller's
// default is returned.
TString TWindowScript::GetMovieVariable(const TString& name, const TString& defaultValue) {
    return IsMoviePlaying() ? movieHost->GetVariable(name, defaultValue) : defaultValue;
}

bool TWindowScript::SetMovieVariable(const TString& name, const TString& value) {
    return IsMoviePlaying() && movieHost->SetVariable(name, value);
}

// ---- asset lists -----------------------------------------------------------------------

TAssetLoader* TWindowScript::FindLoader(const TString& key) const {
    // Three containers work together: loaders owns the objects, loaderMap finds them by key, and
    // loaderList names those created since the last LoaderReset.
    auto found = loaderMap.find(key);
    return found != loaderMap.end() ? found->second : nullptr;
}

// A loader lives as long as the list or the map still mentions it. Callers have to remove their
// own reference first, or the loader counts as used.
void TWindowScript::DropLoaderIfUnused(TAssetLoader* loader) {
    if (std::find(loaderList.begin(), loaderList.end(), loader) != loaderList.end()) return;
    for (const auto& entry : loaderMap)
        if (entry.second == loader) return;
    loaders.erase(
        std::remove_if(loaders.begin(), loaders.end(),
                       [loader](const std::unique_ptr<TAssetLoader>& l) { return l.get() == loader; }),
        loaders.end());
}

void TWindowScript::LoaderReset() {
    std::vector<TAssetLoader*> dropped;
    // Swapping empties the member first; otherwise DropLoaderIfUnused would still find every
    // loader in it and free none. Loaders that loaderMap still names survive until UnloadList.
    dropped.swap(loaderList);
    for (TAssetLoader* loader : dropped)
        DropLoaderIfUnused(loader);
}

// List "ui" with extra "en" is kept under the key "ui:en". A second call with the same pair reuses
// the loader and doesn't enter it into loaderList again, but it does pass on the list and call
// Start once more.
void TWindowScript::LoadList(const TString& list, const TString& extra) {
    TString key = list + ":" + extra;
    TAssetLoader* loader = FindLoader(key);
    if (loader == nullptr) {
        loaders.push_back(std::make_unique<TAssetLoader>());
        loader = loaders.back().get();
        loaderMap[key] = loader;
        loaderList.push_back(loader);
    }
    loader->LoadList(list, extra);
    loader->Start();
}

// Removes the map entry first. A loader still in loaderList stays alive until LoaderReset, while a
// later LoadList with the same pair creates a new one.
void TWindowScript::UnloadList(const TString& list, const TString& extra) {
    auto found = loaderMap.find(list + ":" + extra);
    if (found == loaderMap.end()) return;
    TAssetLoader* loader = found->second;
    loaderMap.erase(found);
    DropLoaderIfUnused(loader);
}

// ---- messages --------------------------------------------------------------------------

TMessage* TWindowScript::CreateNamedMessage(int32_t type, const TString& name) {
    return new TMessage(type, name, nullptr);
}

// Addressed by the current parent's debug id, so it depends on which window is on top of the
// parent stack when the script calls it.
TMessage* TWindowScript::CreateCloseMessage() {
    TWindow* parent = GetCurrentParent();
    return new TMessage(kCloseWindow, parent != nullptr ? parent->GetDebugId() : TString(), nullptr);
}

int TWindowScript::PostMessage(lua_State* L) {
    TWindowManager* manager = Manager();
    if (manager == nullptr) return 0;
    // The wrapper lives on the anchor thread: the posting coroutine may be
    // gone before the message is delivered.
    lua_State* anchor = GetAnchorThread(L);
    // Exactly one value is left, nil if the script passed none, so the move takes the first
    // argument and the wrapper finds it on top of the anchor thread.
    lua_settop(L, 1);
    lua_xmove(L, anchor, 1);
    manager->PostMessage(new TLuaMessageWrapper(anchor));
    return 0;
}

int TWindowScript::PostMessageToParent(lua_State* L) {
    TWindowManager* manager = Manager();
    if (manager == nullptr) return 0;
    lua_State* anchor = GetAnchorThread(L);
    lua_settop(L, 1);
    lua_xmove(L, anchor, 1);
    auto* wrapper = new TLuaMessageWrapper(anchor);
    TModalWindow* top = TopModal();
    // The target is the window below the top modal, or null when there is no modal.
    wrapper->SetWindow(top != nullptr ? top->GetParent() : nullptr);
    manager->PostMessage(wrapper);
    return 0;
}

// Consumes the message in all three cases, so callers must not touch it afterwards. Null becomes a
// kCommandOnly message, so Lua always receives a value in that place; a wrapper gives back the Lua
// value it carried and is deleted; any other message goes into userdata that owns it.
void TWindowScript::PushMessage(lua_State* L, TMessage* message) {
    if (message == nullptr) {
        PushMessageUserdata(L, new TMessage(kCommandOnly, TString(), nullptr));
    } else if (message->IsKindOf(TLuaMessageWrapper::GetClassId())) {
        auto* wrapper = static_cast<TLuaMessageWrapper*>(message);
        wrapper->PushValue(L);
        delete wrapper;
    } else {
        PushMessageUserdata(L, message);
    }
}

// Takes the value on top of the anchor thread and appends it to the named global table: with three
// entries it lands at index 4. The value is popped even on failure, together with whatever stood
// in for the table.
void TWindowScript::QueueValue(const char* listName) {
    lua_State* A = GetAnchorThread(state);
    GetGlobalRaw(A, listName);
    if (!lua_istable(A, -1)) {
        LogLine(FormatTyped("ERROR: %s is not a table; a message or command is dropped", listName));
        lua_pop(A, 2);
        return;
    }
    // Puts the table below the value, as lua_rawseti expects; that call pops the value and the
    // last pop removes the table.
    lua_insert(A, -2);
    lua_rawseti(A, -2, static_cast<int>(lua_objlen(A, -2)) + 1);
    lua_pop(A, 1);
}

// Takes ownership of both pointers on every path; either may be null.
bool TWindowScript::OnScriptMessage(TMessage* message, TLuaFunction* command) {
    std::unique_ptr<TLuaFunction> owned(command);
    if (state == nullptr) {
        delete message;
        return true;
    }
    TScriptCallScope scope(GetLuaState());
    // A direct resume needs a coroutine that is suspended in HandleGetMessage and no resume in
    // progress. Otherwise message and command are queued, since a coroutine that is already
    // running can't be resumed.
    if (IsSuspended() && uiState == kUiWaiting && InnermostResumeDepth() == 0) {
        lua_State* L = GetLuaState();
        PushMessage(L, message);
        int count = 1;
        if (owned != nullptr) {
            owned->Push(L);
            ++count;
        }
        // Anything but another yield means that the coroutine has returned or failed, and later
        // messages then go to the queues.
        if (Resume(count) != LUA_YIELD) uiState = kUiDone;
        return true;
    }
    lua_State* A = GetAnchorThread(state);
    if (message != nullptr) {
        PushMessage(A, message);
        QueueValue("gMessageQueue");
    }
    if (owned != nullptr) {
        owned->Push(A);
        QueueValue("gCommandQueue");
    }
    return true;
}

// Expects the function on top of the script's current stack and takes it off. It may also resume
// at a nesting above 0, as long as that is the depth at which the coroutine last yielded.
bool TWindowScript::InjectFunction() {
    lua_State* L = GetLuaState();
    if (L == nullptr) return true;
    if (uiState == kUiWaiting && IsSuspended() && InnermostResumeDepth() == waitDepth) {
        // The nil goes below the function, so the coroutine gets no message first and the command
        // second, the same order as in OnScriptMessage.
        lua_pushnil(L);
        lua_insert(L, -2);
        Resume(2);
        return true;
    }
    lua_State* A = GetAnchorThread(state);
    lua_xmove(L, A, 1);
    QueueValue("gCommandQueue");
    return true;
}

// Runs the coroutine until it yields without leaving a deferred command, returns or fails. After a
// yield, a function in gDeferredCommand is called and its result resumes the coroutine in another
// round.
int TWindowScript::Resume(int argCount) {
    TScriptCallScope scope(GetLuaState());
    int status = LUA_YIELD;
    for (;;) {
        if (uiState != kUiDone) uiState = kUiRunning;
        // Remembered so that, after the deferred command, the code can tell whether that command
        // replaced the coroutine.
        uint32_t serial = GetCoroutineSerial();
        status = TScript::Resume(argCount);
        waitDepth = InnermostResumeDepth();
        if (status != LUA_YIELD) return status;

        GetGlobalRaw(state, "gDeferredCommand");
        if (!lua_isfunction(state, -1)) {
            lua_pop(state, 1);
            return status;
        }
        // The deferred command runs on the script's own state, outside the
        // coroutine; its one result (nil after an error) resumes it.
        lua_pushnil(state);
        SetGlobalRaw(state, "gDeferredCommand");
        int base = lua_gettop(state);
        GetGlobalRaw(state, "_ALERT");
        // Slides the error handler under the function. With the function at slot 3, the handler
        // takes 3 and the function 4; the result lands in 4 and drops to 3 when the handler is
        // removed.
        lua_insert(state, base);
        lua_pcall(state, 0, 1, base);
        lua_remove(state, base);
        // The command may have ended or replaced the coroutine that was waiting. Its result then
        // has no receiver and is popped.
        if (GetCoroutineSerial() != serial || !IsSuspended()) {
            lua_pop(state, 1);
            return status;
        }
        lua_xmove(state, GetLuaState(), 1);
        argCount = 1;
    }
}

// Suspends the user-interface coroutine until a message, a command or the timer wakes it. The call
// has to come directly from that coroutine, since lua_yield suspends the very thread it is given.
int TWindowScript::HandleGetMessage(lua_State* L) {
    TScript* coroutine = GetChild();
    if (coroutine == nullptr || L != coroutine->GetOwnState()) {
        LogLine(TString("ERROR: HandleGetMessage called outside the user-interface coroutine"));
        return 0;
    }
    // A single non-nil argument sets the timer, counted from now; without it, any timer still
    // running is stopped.
    if (lua_gettop(L) == 1 && !lua_isnil(L, 1)) {
        SetTimer(LuaNumberToInt32(lua_tonumber(L, 1)), kTimerFromNow);
    } else {
        Stop();
    }
    // State is recorded before the yield, as nothing may run after lua_yield. Resume overwrites
    // waitDepth with the real nesting once the yield reaches it.
    uiState = kUiWaiting;
    waitDepth = 0;
    // The value of gYieldResult is what the yield hands to the code that resumed the coroutine.
    GetGlobalRaw(L, "gYieldResult");
    return lua_yield(L, 1);
}

} // namespace ZB50
