#pragma once

// A Lua state and the code that runs in it. A script runs its top-level code
// once; when that code returns a function, the script starts a coroutine
// (a TLuaThread child) with it and resumes it from the task list every frame
// until it ends. The user interface is such a coroutine.
//
// Engine code never runs Lua on the stack of a suspended coroutine: a
// function called while the coroutine waits is handed to it
// (InjectFunction) or runs on the script's own state. Errors of protected
// calls go to "_ALERT", which logs them; scripts go on.
//
// Tables that bindings receive are owned by the state's script and freed
// when the next outermost engine-to-Lua call (run or resume) starts, never
// inside a nested one.

#include "engine/platform/tstring.h"
#include "engine/platform/vector.h"
#include "engine/ui/animtask.h"

#include <cstdint>
#include <memory>
#include <vector>

struct lua_State;

namespace ZB50 {

class TLuaObjectWrapper;
class TLuaTable;

// The search path every new script starts with.
constexpr const char* kDefaultScriptSearchPath = "?.lua;scripts/?.lua;../?.lua;../../?.lua";
const TString& GetDefaultScriptSearchPath();
void SetDefaultScriptSearchPath(const TString& path);

// The JIT switch: the boolean setting "nojit", read on first use and kept.
bool IsJitSwitchedOff();
// Forgets the value read, so the next use reads the setting again (tests).
void ResetJitSwitch();

// "_ALERT": logs "Lua error: %s" with the top value as text; no results. As
// the error handler of a protected call it leaves nil as the error value.
int LuaAlert(lua_State* state);

// An argument of FormatTokenString: a text or an integer.
struct TTokenArgument {
    TTokenArgument(const TString& value) : text(value) {}
    TTokenArgument(const char* value) : text(value) {}
    TTokenArgument(int32_t value) : number(value), isNumber(true) {}
    TString text;
    int32_t number = 0;
    bool isNumber = false;
};

// A format text (engine format tokens, "%N%" naming argument N) applied to
// text and integer arguments, each token's argument converted by its kind.
TString FormatTokenString(const TString& format, const std::vector<TTokenArgument>& arguments);

class TScript : public TAnimTask {
public:
    // Null creates and owns a new state; otherwise the script runs in the
    // given state (and closes it when destroyed).
    explicit TScript(lua_State* state = nullptr);
    ~TScript() override;

    // Resumes the coroutine; stops the timer once it no longer waits.
    bool OnTick() override;
    // Offered the function on top of the innermost stack when it is called
    // while the coroutine waits. The base pops it and answers false, so the
    // caller runs it at once.
    virtual bool InjectFunction();
    // Resumes the coroutine with that many values from the innermost stack;
    // answers the Lua status (LUA_YIELD while it waits).
    virtual int Resume(int argCount);
    virtual bool IsThread() const { return false; }

    // The state of the innermost running coroutine, else the script's own.
    lua_State* GetLuaState() const;
    lua_State* GetOwnState() const { return state; }
    TScript* GetChild() const { return child; }

    // False without a message for an empty name or a missing file.
    bool RunFile(const TString& name);
    // Runs a text with no results.
    bool DoLuaString(const TString& text);
    // A length of -1 runs the whole text; with a result count above 0 the
    // results stay on the stack of GetLuaState for the caller.
    bool DoLuaString(const char* text, int32_t length, int resultCount);
    // Calls the function below the arguments on the innermost stack; 0 on
    // success, else the Lua error code. A call that returns one function
    // while no coroutine waits starts the coroutine with it.
    int RunFunction(int argCount, int resultCount);
    bool IsSuspended() const;

    void SetPackagePath(const TString& path);
    const TString& GetPackagePath() const { return packagePath; }

    void SetGlobalString(const TString& name, const TString& value);
    // A new handle owned by the caller, or null when the global is no table.
    TLuaTable* GetGlobalTable(const TString& name);
    // Converts and pops the top of the innermost stack.
    TString PopString();
    // Elements 1 to 4 of the table on top (0 when missing); pops it.
    TVec4 PopVector4();

    void AddOwnedObject(TLuaObjectWrapper* handle);
    void ReleaseOwnedObjects();
    std::size_t GetOwnedObjectCount() const { return ownedObjects.size(); }

    // True until the script's destruction starts.
    std::shared_ptr<const bool> GetAliveFlag() const { return alive; }
    int32_t GetOwnerThread() const { return ownerThread; }

    // The script that created the state (its "_SCRIPT"), or null.
    static TScript* FromState(lua_State* state);
    // Leaves the state interpreted.
    static void DisableJit(lua_State* state);

protected:
    struct TThreadTag {};
    // For coroutines: runs in the given state, which shares its globals with
    // the parent's, so nothing is opened or set up again.
    TScript(lua_State* state, TThreadTag);

    // Opens the libraries and defines the globals every state gets.
    void InitState();
    // Deletes the coroutine unless it is running; false when it runs.
    bool DeleteChild();
    // How many resumes of the innermost coroutine are in progress.
    int InnermostResumeDepth() const;
    // Counts the coroutines started, so a caller can tell one from the next.
    uint32_t GetCoroutineSerial() const { return coroutineSerial; }

    lua_State* state;
    TScript* child = nullptr;
    int32_t ownerThread;
    std::vector<TLuaObjectWrapper*> ownedObjects;
    TString packagePath;
    bool pathApplied = false;
    std::shared_ptr<bool> alive;

private:
    friend class TScriptCallScope;

    // Runs a call made while the coroutine waits (see RunFunction).
    int RunWhileSuspended(lua_State* L, int argCount, int resultCount);
    void StartCoroutine(lua_State* L);
    bool IsResuming() const { return resumeDepth > 0; }

    bool ownsState = true;
    uint32_t coroutineSerial = 0;
    int callDepth = 0;
    int resumeDepth = 0;
};

// Marks an engine-to-Lua call for the script that owns the state's handles:
// the outermost one frees the handles bindings were given before it starts.
// Coroutines that end during a call stay valid Lua objects until the next
// outermost call, so a caller may still touch the stack it pushed on.
class TScriptCallScope {
public:
    explicit TScriptCallScope(lua_State* state);
    ~TScriptCallScope();
    TScriptCallScope(const TScriptCallScope&) = delete;
    TScriptCallScope& operator=(const TScriptCallScope&) = delete;

private:
    TScript* mOwner;
    std::shared_ptr<const bool> mAlive;
};

// A coroutine of a script's state; its coroutine object is anchored in the
// parent state's registry for the life of the TLuaThread.
class TLuaThread : public TScript {
public:
    explicit TLuaThread(lua_State* parent);
    ~TLuaThread() override;
    bool IsThread() const override { return true; }

private:
    TLuaObjectWrapper* anchor;
};

} // namespace ZB50
