#pragma once

// The script that runs the user interface: one Lua state with the window API
// (engine functions bound as closures), the engine window classes, the
// message metatable and the prelude "gScreenInit". Layout scripts build
// window trees by calling window-class functions with style tables; the
// game's main script returns the function that runs as the user-interface
// coroutine.
//
// The coroutine waits in "HandleGetMessage". A message or a command
// (a function) delivered while it waits resumes it; one delivered while it
// runs, or waits for anything else, goes into the Lua queues
// ("gMessageQueue", "gCommandQueue") that its next "WaitForMessage" reads.
// A function set in "gDeferredCommand" before a yield runs outside the
// coroutine, and its result comes back as the yield's result.

#include "engine/platform/tstring.h"
#include "engine/ui/script.h"
#include "engine/ui/scriptservices.h"
#include "engine/ui/uiservices.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

struct lua_State;

namespace ZB50 {

class TAssetLoader;
class TMessage;
class TModalWindow;
class TStringTable;
class TWindow;
class TWindowManager;
class TWindowStyle;

// States of the user-interface coroutine.
constexpr int kUiDone = 0;    // a delivery ended its wait without a new one
constexpr int kUiNew = 1;     // not resumed yet
constexpr int kUiRunning = 2; // resumed
constexpr int kUiWaiting = 3; // waits in HandleGetMessage

// Called after each window a layout creates, with the window and its style.
class TWindowCreateHook {
public:
    virtual ~TWindowCreateHook() = default;
    virtual void OnWindowCreated(TWindow* window, TWindowStyle* style) = 0;
};

class TWindowScript : public TScript, public TUiScript {
public:
    // Null makes a new state.
    explicit TWindowScript(lua_State* state = nullptr);
    ~TWindowScript() override;

    // The layout's parent windows; the top is the parent of the next window.
    void ResetParentStack(TWindow* window) override;
    void PushParent(TWindow* window) override;
    // Never pops the bottom entry.
    void PopWindow() override;
    TWindow* GetCurrentParent() const;
    std::size_t GetParentStackSize() const { return parentStack.size(); }

    // Takes the message (and the command); either may be null.
    bool OnScriptMessage(TMessage* message, TLuaFunction* command) override;
    // Hands the function on top of the innermost stack to the coroutine:
    // resumes it with (nil, function) when it waits for a message, else
    // queues it. Always true: the function is never run a second time.
    bool InjectFunction() override;
    // Resumes the coroutine and serves "gDeferredCommand".
    int Resume(int argCount) override;
    bool RunFile(const TString& fileName) override;
    bool DoLuaString(const TString& text) override;
    using TScript::DoLuaString;

    // Defines the Lua class function (calling it with a style table gives a
    // closure that builds the window) and sets the creator, replacing any.
    void RegisterWindowClass(const TString& luaName, TWindowCreator creator) override;
    TTask* GetTask() override { return this; }
    TScript* GetLuaScript() override { return this; }
    TWindowCreator GetWindowClass(const TString& luaName) const;

    // Offers the window to the current parent and, when it is taken, inits
    // it with the style table on top of the innermost stack and makes it the
    // current parent. A refused window is replaced by a plain one, so the
    // parent stack stays balanced; false then.
    bool CreateWindowFromStyle(TWindow* window);

    // Stops and deletes the movie host, if any.
    void AbortMovie();
    // The label-translation switch; answers the previous value.
    bool SetScriptFlag(bool value);
    bool GetScriptFlag() const { return scriptFlag; }

    int GetUiState() const { return uiState; }
    int GetWaitDepth() const { return waitDepth; }

    // Not owned; null restores the defaults (no services).
    void SetServices(TScriptServices* services);
    void SetStringTable(TStringTable* table) { stringTable = table; }
    void SetCreateHook(TWindowCreateHook* hook) { createHook = hook; }

    std::size_t GetLoaderListSize() const { return loaderList.size(); }
    TAssetLoader* FindLoader(const TString& key) const;

private:
    struct TByteLess {
        bool operator()(const TString& a, const TString& b) const {
            return std::strcmp(a.c_str(), b.c_str()) < 0;
        }
    };

    void RegisterBindings();
    bool CreateFromStyle(lua_State* L, int index, TWindow* window, bool standIn);
    void PushMessage(lua_State* L, TMessage* message);
    // Appends the value on top of the anchor thread to a global list.
    void QueueValue(const char* listName);
    TWindowManager* Manager() const;
    TModalWindow* TopModal() const;
    TWindow* FindBelowTopModal(const TString& name) const;
    // The named window in the top modal window, else in each of its parents.
    TWindow* FindInModalChain(const TString& name) const;
    void DropLoaderIfUnused(TAssetLoader* loader);

    // The Lua window API.
    void LoaderReset();
    void LoadList(const TString& list, const TString& extra);
    void UnloadList(const TString& list, const TString& extra);
    void PostCreate(TLuaTable* style, const TString& typeName);
    TString GetLabel(const TString& name);
    void RegisterHotkey(const TString& key, const TString& button);
    void SetLabel(const TString& name, const TString& text);
    TString TagHotKey(const TString& key, const TString& label, const TString& unused);
    void SetBitmap(const TString& name, const TString& image, float scale);
    void SetPosition(const TString& name, int32_t x, int32_t y);
    void PlaySound(const TString& name);
    int SetCommand(lua_State* L);
    int StripKeyFromLabel(lua_State* L);
    void SetWindowName(const TString& name);
    void FillRect(TLuaTable* rect, TLuaTable* color);
    uint32_t GetTimer();
    TString GetConfig(const TString& key, const TString& defaultValue);
    bool IsEnabled(const TString& key);
    void DoSelectLayer(int32_t layer);
    bool SetWindowVisible(const TString& name, bool visible);
    bool GetButtonToggleState(const TString& name);
    void SetButtonToggleState(const TString& name, bool on);
    void RealSetFocus(const TString& name);
    bool StringToClipboard(const TString& text);
    // The window manager's: only the top modal window takes input while on.
    void SetTopModalOnly(bool on);
    void UpdateWindow();
    TString PushModal(const TString& name);
    void ClearModalChildren();
    int32_t GetWindowDepth();
    void DoPopModal(const TString& name);
    int HandleGetMessage(lua_State* L);
    int GenericCreate(lua_State* L);
    TMessage* CreateNamedMessage(int32_t type, const TString& name);
    TMessage* CreateCloseMessage();
    int PostMessage(lua_State* L);
    int PostMessageToParent(lua_State* L);
    TString GetString(const TString& label, const TString& a1, const TString& a2, const TString& a3,
                      const TString& a4, const TString& a5);
    bool StartMovie(const TString& movie, bool translate, bool allowInput);
    bool IsMoviePlaying();
    bool IsMovieReady();
    void StopMovie();
    TString GetMovieVariable(const TString& name, const TString& defaultValue);
    bool SetMovieVariable(const TString& name, const TString& value);
    bool ImageLoaded(const TString& name);
    void DestroyWindow(const TString& name);
    void DoFitToChildren();

    std::vector<TWindow*> parentStack;
    std::vector<TAssetLoader*> loaderList;
    std::map<TString, TAssetLoader*, TByteLess> loaderMap;
    std::map<TString, TWindowCreator, TByteLess> classMap;
    int uiState = kUiNew;
    int waitDepth = -1;
    TWindowCreateHook* createHook = nullptr;
    bool scriptFlag = false;
    TScriptMovieHost* movieHost = nullptr;
    TScriptServices* services;
    TStringTable* stringTable = nullptr;
    // Owns every loader; the list and the map only refer to them.
    std::vector<std::unique_ptr<TAssetLoader>> loaders;
};

} // namespace ZB50
