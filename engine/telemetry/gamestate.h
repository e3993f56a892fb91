#pragma once

// The game-state hub: the engine's one channel for named game-state values.
// The game, its scripts, the window procedure and the runner publish pairs of
// texts (key, value); the hub keeps the latest value of every key and offers
// each change to an ordered list of handlers (metrics, portals, plug-in
// modules), which may consume it, change what a key reads as, and answer the
// game's mute, restart and jump-to-menu questions.
//
// The hub is made on first use once the platform exists; the handler list is
// a separate process-wide list, so handlers can be added before the hub.
// Main thread only: nothing here takes a lock.

#include "engine/platform/tstring.h"
#include "engine/telemetry/qfmodulehandler.h"

#include <cstddef>
#include <map>
#include <memory>

// The handler contract. Plug-in modules implement these operations in this
// order, so the order of the virtual functions is part of the interface.
class TGameStateHandler {
public:
    virtual ~TGameStateHandler() = default;
    // True when the handler consumed the change: later handlers do not see it.
    virtual bool OnSetState(const char* key, const char* value) = 0;
    // The text the key is to read as; it must stay valid until the hub has
    // copied it, which it does at once.
    virtual const char* OnGetState(const char* key, const char* value) {
        (void)key;
        return value;
    }
    virtual bool QueryRestartMode() { return false; }
    virtual bool QueryJumpToMenu() { return false; }
    virtual bool QueryMuteGame() { return false; }
    // True while the handler's host holds the game; the hub never asks.
    virtual bool IsPaused() { return false; }
    // The last call before the handler is deleted.
    virtual void Disable() {}
};

namespace ZB50 {

class TGameState {
public:
    virtual ~TGameState();
    TGameState(const TGameState&) = delete;
    TGameState& operator=(const TGameState&) = delete;

    // Made on first use once the platform exists; null before that.
    static TGameState* Instance();
    // Disables and deletes every listed handler in list order, with or
    // without a hub, then forgets the hub.
    static void DestroyInstance();
    static bool HasInstance();

    // Appends to the process-wide list, which owns the handler from then on.
    // Works before the hub exists; null and a handler already listed are
    // ignored (it would be deleted twice).
    static void AddHandler(TGameStateHandler* handler);
    static std::size_t GetHandlerCount();

    // A key starting "++" counts the bare key up from what it reads as (the
    // value passed is ignored). "mute", unless a handler consumes it, silences
    // and restores the sound manager's master volume.
    void SetState(const TString& key, const TString& value);
    void SetStateInt(const TString& key, int value);
    // The stored value (empty when never set) as every handler in turn makes it.
    TString GetState(const TString& key);

    // The first handler that says yes decides; mute also follows "mute".
    bool QueryMuteGame();
    bool QueryRestartMode();
    bool QueryJumpToMenu();

private:
    TGameState();
    void BindLuaGlobals();
    void UnbindLuaGlobals();

    struct TStateData {
        std::map<TString, TString> values;
        float savedMasterVolume = 0.0f;
    };
    std::unique_ptr<TStateData> mData;
};

// A handler that forwards to a plug-in module (a shared library ending in
// ".qfmod" at the top of the asset tree) through its "CreateHandler" and
// "DestroyHandler" exports; the module's handler is the C table of
// qfmodulehandler.h. Each operation calls the module's own; without a
// handler object the answers are false, or the value for OnGetState.
// Disable is not passed on.
class TDllGameState : public TGameStateHandler {
public:
    TDllGameState() = default;
    // Destroys the module's handler through "DestroyHandler", then unloads it.
    ~TDllGameState() override;
    TDllGameState(const TDllGameState&) = delete;
    TDllGameState& operator=(const TDllGameState&) = delete;

    // Resolves the name through the file system and loads the library by its
    // real path; true only when both exports exist and a handler of the known
    // version came back. A file outside the asset tree, or one that its group
    // or everyone may write, is refused with a log line; other failures are
    // quiet. Whatever was loaded stays until the destructor.
    bool Load(const TString& fileName);

    bool OnSetState(const char* key, const char* value) override;
    const char* OnGetState(const char* key, const char* value) override;
    bool QueryRestartMode() override;
    bool QueryJumpToMenu() override;
    bool QueryMuteGame() override;
    bool IsPaused() override;

private:
    void* mLibrary = nullptr;
    TQfModuleHandler* mHandler = nullptr;
    TQfDestroyHandlerFn mDestroy = nullptr;
};

// The suffix a plug-in module's file name must end with.
constexpr char kPluginModuleSuffix[] = ".qfmod";
// True for a name that ends in the suffix. A name that holds it elsewhere
// ("x.qfmod.bak") looks like a module but is not one: it is refused with a
// log line, so a renamed module does not vanish unnoticed.
bool IsPluginModuleName(const TString& name);

} // namespace ZB50
