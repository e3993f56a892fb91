/*
 * Runs Lua chunks and functions for the engine and keeps at most one coroutine as the child of a
 * script. RunFile and DoLuaString compile a chunk and pass it to RunFunction; when the chunk's
 * single result is a function, that function becomes the child coroutine and OnTick resumes it
 * from then on. While a child exists, calls use the innermost coroutine's stack, and a call made
 * while it waits is moved to the script's own state. The outermost call scope frees the handles
 * left over from earlier calls, so coroutine objects outlive the calls that may still use them.
 */
#include "engine/ui/script.h"

#include "engine/platform/filesystem.h"
#include "engine/platform/format.h"
#include "engine/platform/log.h"
#include "engine/platform/settings.h"
#include "engine/platform/threadnumber.h"
#include "engine/ui/luabinding.h"
#include "engine/ui/luaobjectwrapper.h"
#include "engine/ui/luasandbox.h"
#include "engine/ui/scriptcode.h"

#include <algorithm>
#include <cstring>
#include <lua.hpp>
#include <set>
#include <string>

namespace ZB50 {

namespace {

// Registry key of the script that created a state: the address of this byte.
const char kScriptKey = 0;

// The two helpers call each other, one indent step of 2 per nested table. DumpTable starts at 2
// and anything above 10 prints as dots, so five levels are shown (2, 4, 6, 8, 10). The same limit
// ends the dump of a table that contains itself.
constexpr const char kDumpTableSource[] = R"lua(
function _Internal_DumpEntry(key, value, indent)
  local pad = string.rep(" ", indent)
  if type(value) == "table" then
    return pad .. tostring(key) .. " -> {\n" .. _Internal_DumpTable(value, indent + 2) .. pad .. "}\n"
  end
  return pad .. tostring(key) .. " -> " .. tostring(value) .. "\n"
end

function _Internal_DumpTable(t, indent)
  if indent > 10 then
    return string.rep(" ", indent) .. "...\n"
  end
  local text = ""
  table.foreach(t, function(key, value)
    text = text .. _Internal_DumpEntry(key, value, indent)
  end)
  return text
end

function DumpTable(t)
  DebugOut("Dump Table: \n" .. _Internal_DumpTable(t, 2))
end
Dumptable = DumpTable
)lua";

// Binds a function and its arguments into a function without arguments. RunWhileSuspended uses it
// to turn a call with arguments into one value it can hand around.
constexpr const char kGetClosureSource[] = R"lua(
function GetClosure(f, ...)
  local args = { ... }
  return function()
    return f(toparams(args))
  end
end
)lua";

constexpr const char kJitOffChunk[] = "jit.off()";
constexpr const char kJitOffChunkName[] = "Disabling LuaJIT because I don't trust it";

// Scripts alive in the process; a "_SCRIPT" pointer is used only when it
// names one of them. Scripts live on the main thread only.
std::set<const TScript*>& LiveScripts() {
    // Made on first use, so a script constructed during static initialisation already finds the
    // set.
    static std::set<const TScript*> scripts;
    return scripts;
}

TString& DefaultSearchPath() {
    static TString path(kDefaultScriptSearchPath);
    return path;
}

int gJitSwitch = -1; // -1 not read yet, 0 JIT on, 1 JIT off

// Letter case counts, so a path that differs only in case is applied again.
bool SameBytes(const TString& a, const TString& b) {
    return std::strcmp(a.c_str(), b.c_str()) == 0;
}

// Does nothing with its text. It is bound so that scripts which call DebugOut do not fail on a
// missing global.
void DebugOut(const TString&) {}

// Spreads a list into separate results: for {7, 8} it pushes 7 and 8 and returns 2, so
// f(toparams(args)) calls f(7, 8).
int ToParams(lua_State* L) {
    lua_pushvalue(L, 1);
    TLuaTable table(L);
    int count = table.GetLength();
    luaL_checkstack(L, count, "too many values in the table");
    for (int i = 1; i <= count; ++i) {
        // A nil holds the place of an entry that cannot be pushed, so later arguments keep their
        // positions.
        if (!table.PushIndex(i, L)) lua_pushnil(L);
    }
    return count;
}

// A failed load and a failed call each leave one error value, which is popped, so the stack ends
// as it began. The failure is not reported.
void RunSetupChunk(lua_State* L, const char* source, size_t length, const char* chunkName) {
    if (luaL_loadbuffer(L, source, length, chunkName) != 0 || lua_pcall(L, 0, 0, 0) != 0) lua_pop(L, 1);
}

// Takes the value on top of the stack. The name is slipped below it because lua_rawset wants the
// key under the value. Raw access passes by any metatable scripts put on the globals, so no script
// code runs here.
void SetGlobalRaw(lua_State* L, const char* name) {
    lua_pushstring(L, name);
    lua_insert(L, -2);
    lua_rawset(L, LUA_GLOBALSINDEX);
}

void GetGlobalRaw(lua_State* L, const char* name) {
    lua_pushstring(L, name);
    lua_rawget(L, LUA_GLOBALSINDEX);
}

} // namespace

const TString& GetDefaultScriptSearchPath() {
    return DefaultSearchPath();
}

// Only scripts constructed afterwards start with the new path; existing ones keep theirs until
// SetPackagePath.
void SetDefaultScriptSearchPath(const TString& path) {
    DefaultSearchPath() = path;
}

bool IsJitSwitchedOff() {
    // The setting is read once and remembered, so a later change shows only after ResetJitSwitch.
    if (gJitSwitch < 0) gJitSwitch = GetSettingBool("nojit") ? 1 : 0;
    return gJitSwitch == 1;
}

void ResetJitSwitch() {
    gJitSwitch = -1;
}

TString FormatTokenString(const TString& format, const std::vector<TTokenArgument>& arguments) {
    TFormatState state;
    const auto count = static_cast<int32_t>(arguments.size());
    while (FormatNextToken(state, format)) {
        if (count == 0) continue; // as the typed formatter: nothing to print
        int32_t n = state.argNumber;
        // A number outside the list falls back to the first argument: with two arguments, 2 picks
        // the second, while 0, 1 and 3 pick the first.
        if (n < 2 || n > count) n = 1;
        const TTokenArgument& argument = arguments[static_cast<size_t>(n - 1)];
        state.output += argument.isNumber ? FormatToken(state, static_cast<int>(argument.number))
                                          : FormatToken(state, argument.text);
    }
    return state.output;
}

// Serves as the error handler of lua_pcall. It returns no value, so the error value left after a
// failed call is nil and the text exists only in the log.
int LuaAlert(lua_State* L) {
    LogLine(FormatTyped("Lua error: %s", LuaToLogText(L, -1)));
    return 0;
}

// ---- call scope -------------------------------------------------------------------

TScriptCallScope::TScriptCallScope(lua_State* state) : mOwner(TScript::FromState(state)) {
    if (mOwner == nullptr) return;
    // The shared flag outlives the script, so the destructor can tell whether the call deleted its
    // owner before it touches the counter.
    mAlive = mOwner->GetAliveFlag();
    // Only the outermost call may free the handles; in a nested one, a caller further up could
    // still be using them.
    if (mOwner->callDepth == 0) mOwner->ReleaseOwnedObjects();
    ++mOwner->callDepth;
}

TScriptCallScope::~TScriptCallScope() {
    if (mOwner != nullptr && *mAlive) --mOwner->callDepth;
}

// ---- TScript ----------------------------------------------------------------------

TScript::TScript(lua_State* given)
    : state(given), ownerThread(GetCurrentThreadNumber()), alive(std::make_shared<bool>(true)) {
    Stop();
    LiveScripts().insert(this);
    if (state == nullptr) {
        state = luaL_newstate();
        if (state == nullptr) {
            LogLine(TString("ERROR: TScript could not create a Lua state"));
            return;
        }
        // The address of a static byte is a registry key that no other library in the process can
        // share. Only a state created here is entered, so a script given a state leaves the
        // creator's entry alone.
        lua_pushlightuserdata(state, const_cast<char*>(&kScriptKey));
        lua_pushlightuserdata(state, this);
        lua_rawset(state, LUA_REGISTRYINDEX);
        lua_pushlightuserdata(state, this);
        SetGlobalRaw(state, "_SCRIPT");
        if (IsJitSwitchedOff()) DisableJit(state);
    }
    InitState();
    SetPackagePath(GetDefaultScriptSearchPath());
}

// Wraps a coroutine. It shares the globals and libraries of its parent state, so nothing is
// initialised again, and it does not own the state because the garbage collector frees coroutines.
TScript::TScript(lua_State* given, TThreadTag)
    : state(given), ownerThread(GetCurrentThreadNumber()), alive(std::make_shared<bool>(true)),
      ownsState(false) {
    Stop();
    LiveScripts().insert(this);
}

TScript::~TScript() {
    *alive = false;
    // The child goes while the state is open and this script still counts as alive, because its
    // destructor hands its anchor to the owner found through FromState. That anchor is then freed
    // by the release just below.
    if (child != nullptr) {
        TScript* old = child;
        child = nullptr;
        delete old;
    }
    if (state != nullptr) ReleaseOwnedObjects();
    // ReleaseOwnedObjects empties the list of the script registered for the state, which need not
    // be this one, so whatever remains here is freed separately.
    for (TLuaObjectWrapper* handle : ownedObjects)
        delete handle;
    ownedObjects.clear();
    if (ownsState && state != nullptr) {
        lua_gc(state, LUA_GCCOLLECT, 0);
        lua_close(state);
    }
    state = nullptr;
    // Erased only after the state is closed, so finalizers run by the collection or the close
    // still find the script through FromState.
    LiveScripts().erase(this);
}

// Coroutines share the registry of their state, so this finds the script that created the state,
// not the TLuaThread. The pointer is compared with the live scripts before use, and an unknown or
// missing one gives null.
TScript* TScript::FromState(lua_State* L) {
    if (L == nullptr) return nullptr;
    lua_pushlightuserdata(L, const_cast<char*>(&kScriptKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* script = static_cast<TScript*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return script != nullptr && LiveScripts().count(script) != 0 ? script : nullptr;
}

void TScript::DisableJit(lua_State* L) {
    if (L == nullptr) return;
    GetGlobalRaw(L, "jit");
    bool hasJitTable = lua_istable(L, -1);
    lua_pop(L, 1);
    // A new state has no jit table before its libraries are open, so the constructor's early call
    // goes through the C API.
    if (hasJitTable) {
        RunSetupChunk(L, kJitOffChunk, sizeof(kJitOffChunk) - 1, kJitOffChunkName);
    } else {
        luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
    }
}

void TScript::InitState() {
    if (state == nullptr) return;
    bool jitOff = IsJitSwitchedOff();
    OpenScriptLibraries(state, !jitOff);
    // Applied again once the libraries are open, since they can bring in the jit table.
    if (jitOff) DisableJit(state);

    // RunFunction fetches _ALERT by name for each call, so it must exist before the first script
    // runs; a script that replaces the global also replaces the error handler.
    lua_pushcfunction(state, LuaAlert);
    SetGlobalRaw(state, "_ALERT");
    BindFunction(state, "DebugOut", &DebugOut);
    BindFunction(state, "toparams", &ToParams);

    RunSetupChunk(state, kDumpTableSource, sizeof(kDumpTableSource) - 1, "DumpTable");
    RunSetupChunk(state, kGetClosureSource, sizeof(kGetClosureSource) - 1, "GetClosure");
}

// Follows the child links to the innermost coroutine, so arguments and results belong on that
// stack while a child exists.
lua_State* TScript::GetLuaState() const {
    const TScript* script = this;
    while (script->child != nullptr)
        script = script->child;
    return script->state;
}

bool TScript::IsSuspended() const {
    lua_State* L = GetLuaState();
    // A coroutine that is running reports 0, not LUA_YIELD, so only a waiting one counts as
    // suspended.
    return L != nullptr && lua_status(L) == LUA_YIELD;
}

int TScript::InnermostResumeDepth() const {
    const TScript* script = this;
    while (script->child != nullptr)
        script = script->child;
    return script->resumeDepth;
}

bool TScript::DeleteChild() {
    if (child == nullptr) return true;
    // Deleting a coroutine during its own lua_resume would take the state away from the running
    // call, so the caller gets false and the child stays.
    if (child->IsResuming()) return false;
    TScript* old = child;
    child = nullptr;
    delete old;
    return true;
}

void TScript::SetPackagePath(const TString& path) {
    // pathApplied tells a path never set from one that equals the initial value, so the first call
    // reaches Lua even for an empty path.
    if (pathApplied && SameBytes(path, packagePath)) return;
    packagePath = path;
    SetLuaPackagePath(state, path);
    if (child != nullptr) child->SetPackagePath(path);
    pathApplied = true;
}

bool TScript::RunFile(const TString& name) {
    lua_State* L = GetLuaState();
    if (L == nullptr || name.IsEmpty()) return false;
    if (!IsScriptName(name)) {
        LogLine(FormatTyped("ERROR: script %s refused: not a file of the asset tree", name));
        return false;
    }
    // A missing file is an ordinary false, without a log line.
    if (!FileExists(name)) return false;

    TScriptCallScope scope(L);
    int top = lua_gettop(L);
    TString error;
    std::shared_ptr<TScriptCode> code = TScriptCode::Load(name, packagePath, &error);
    int status = LUA_ERRFILE;
    if (code != nullptr) {
        // Compiled here from the script's text (TScriptCode), never read in.
        status = luaL_loadbufferx(L, code->GetBytecode(), static_cast<size_t>(code->GetSize()), name.c_str(),
                                  "b");
    }
    if (status != 0) {
        // An error from loading the code comes first, then the one Lua left on the stack if the
        // bytecode was refused.
        TString message = !error.IsEmpty() ? error : code != nullptr ? LuaToString(L, -1) : TString();
        lua_settop(L, top);
        GetGlobalRaw(L, "_ALERT");
        lua_pushstring(L, message.c_str());
        if (lua_pcall(L, 1, 0, 0) != 0) lua_pop(L, 1);
        return false;
    }

    // One result is asked for because a script that returns a function starts its coroutine that
    // way.
    int result = RunFunction(0, 1);
    if (result != 0) {
        LogLine(FormatTyped("Failed to run script %s: %d", name, result));
        if (L == state || GetLuaState() == L) lua_settop(L, top);
        return false;
    }
    // The script's own state is always there; a coroutine's stack is left
    // alone once another coroutine runs in its place.
    if (L == state || GetLuaState() == L) lua_settop(L, top);
    return true;
}

bool TScript::DoLuaString(const TString& text) {
    return DoLuaString(text.c_str(), -1, 0);
}

// A negative length means the text ends at its zero byte. With a positive resultCount the results
// stay on the stack for the caller: "return 1, 2" with 2 leaves both values. Otherwise one result
// is requested, so that a returned function can start a coroutine, and then dropped.
bool TScript::DoLuaString(const char* text, int32_t length, int resultCount) {
    lua_State* L = GetLuaState();
    if (L == nullptr || text == nullptr) return false;
    size_t bytes = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    std::string source(text, bytes);

    TScriptCallScope scope(L);
    int top = lua_gettop(L);
    const char* phase = "parsing";
    int status = luaL_loadbufferx(L, source.data(), source.size(), source.c_str(), "t");
    if (status == 0) {
        phase = "running";
        status = RunFunction(0, resultCount > 0 ? resultCount : 1);
        if (status == 0) {
            if (resultCount <= 0) lua_settop(L, top);
            return true;
        }
    }
    // A failed parse leaves its message as a string. After a failed run, _ALERT has already logged
    // the error and normally left nil, so this block is passed over.
    if (lua_type(L, -1) == LUA_TSTRING) {
        TString message = FormatTyped("Lua Error: %s\n\twhen %s", LuaToString(L, -1), phase);
        LogLine(FormatTyped("DoLuaString %s %s", source.c_str(), message));
        lua_settop(L, top);
        GetGlobalRaw(state, "LuaErrorMessage");
        if (lua_isnil(state, -1)) {
            lua_pop(state, 1);
        } else {
            lua_pushstring(state, message.c_str());
            if (lua_pcall(state, 1, 0, 0) != 0) lua_pop(state, 1);
        }
    }
    // The error value is dropped: a caller that only learns true or false
    // could never pop it, and failed calls would grow the stack for ever.
    lua_settop(L, top);
    return false;
}

// Expects the function with its arguments above it on top of the stack. A non-zero status leaves
// one error value there for the caller to drop.
int TScript::RunFunction(int argCount, int resultCount) {
    lua_State* L = GetLuaState();
    if (L == nullptr) return LUA_ERRRUN;
    if (argCount < 0) argCount = 0;
    if (lua_gettop(L) < argCount + 1) {
        LogLine(FormatTyped("ERROR: TScript::RunFunction without a function below %d arguments", argCount));
        return LUA_ERRRUN;
    }
    TScriptCallScope scope(L);
    if (IsSuspended()) return RunWhileSuspended(L, argCount, resultCount);

    // With 5 values on the stack and 2 arguments, the function lies at 3. _ALERT is inserted at 3,
    // the function moves to 4, and removing 3 after the call leaves the results starting where the
    // function was.
    int base = lua_gettop(L) - argCount;
    GetGlobalRaw(L, "_ALERT");
    lua_insert(L, base);
    int status = lua_pcall(L, argCount, resultCount, base);
    lua_remove(L, base);
    if (status != 0) {
        if (resultCount > 1) {
            LogLine(
                FormatTyped("TScript::RunFunction failure. Too many return results? (%d, FAILURE CODE %d)",
                            resultCount, status));
        }
        return status;
    }
    // The call may itself have left a coroutine waiting; that one keeps its place and no new one
    // is started.
    if (resultCount == 1 && lua_isfunction(L, -1) && !IsSuspended()) StartCoroutine(L);
    return 0;
}

int TScript::RunWhileSuspended(lua_State* L, int argCount, int resultCount) {
    // The function and its arguments leave the waiting coroutine's stack;
    // whatever runs now runs on the script's own state.
    lua_State* M = state;
    int top = lua_gettop(M);
    lua_xmove(L, M, argCount + 1);
    GetGlobalRaw(M, "_ALERT");
    lua_insert(M, top + 1);

    int status = 0;
    if (resultCount >= 0 && resultCount <= 1) {
        // The function and its arguments become the arguments of GetClosure, hence argCount + 1.
        // For f(a, b) the call is GetClosure(f, a, b), and the result needs no arguments.
        GetGlobalRaw(M, "GetClosure");
        lua_insert(M, top + 2);
        status = lua_pcall(M, argCount + 1, 1, top + 1);
        if (status == 0) {
            TLuaFunction closure(M);
            closure.Push(L);
            if (InjectFunction()) {
                lua_settop(M, top);
                for (int i = 0; i < resultCount; ++i)
                    lua_pushnil(L);
                return 0;
            }
            closure.Push(M);
            status = lua_pcall(M, 0, resultCount, top + 1);
        }
    } else {
        status = lua_pcall(M, argCount, resultCount, top + 1);
    }
    lua_remove(M, top + 1);
    if (status != 0) {
        if (resultCount > 1) {
            LogLine(
                FormatTyped("TScript::RunFunction failure. Too many return results? (%d, FAILURE CODE %d)",
                            resultCount, status));
        }
        // The script's own stack returns to its old height, and the caller finds a nil on the
        // coroutine's stack where a failed call would leave its error value.
        lua_settop(M, top);
        lua_pushnil(L);
        return status;
    }
    // Everything above the old height is a result, which also covers a negative resultCount: from
    // 4 to 6 means two values move.
    lua_xmove(M, L, lua_gettop(M) - top);
    return 0;
}

void TScript::StartCoroutine(lua_State* L) {
    // A script without a coroutine has its timer stopped, so it is started again for OnTick to be
    // called.
    if (GetNextFireTime() == kTaskStopped) SetTimer(0, kTimerFromNow);
    if (!DeleteChild()) {
        LogLine(TString("ERROR: a coroutine cannot be replaced while it runs"));
        return;
    }
    if (IsThread()) return;
    auto* thread = new TLuaThread(state);
    ++coroutineSerial;
    thread->packagePath = packagePath;
    thread->pathApplied = pathApplied;
    child = thread;
    // A copy is moved, so the function also stays on L as the result the caller asked for.
    lua_pushvalue(L, -1);
    lua_xmove(L, thread->state, 1);
    // The first stretch runs at once, up to the first yield, and does not wait for a tick.
    Resume(0);
}

bool TScript::InjectFunction() {
    lua_State* L = GetLuaState();
    if (L != nullptr && lua_gettop(L) > 0) lua_pop(L, 1);
    return false;
}

// Passes the top argCount values to the innermost coroutine and returns its status. LUA_YIELD
// means it waits for more; with any other status the child has ended or failed and is deleted.
int TScript::Resume(int argCount) {
    TScriptCallScope scope(GetLuaState());
    if (child != nullptr) {
        if (child->IsResuming()) {
            LogLine(TString("ERROR: TScript::Resume of a coroutine that is running"));
            return LUA_ERRRUN;
        }
        int status = child->Resume(argCount);
        if (status != LUA_YIELD) DeleteChild();
        return status;
    }
    if (state == nullptr) return LUA_ERRRUN;
    int status = lua_status(state);
    // Only a coroutine can be resumed: one that waits, or a new one with its
    // function below the arguments.
    bool resumable = IsThread() && (status == LUA_YIELD || (status == 0 && lua_gettop(state) > argCount));
    // A finished coroutine also reports status 0, but its stack was emptied, so 0 > 0 fails. A new
    // one that holds only its function passes with 1 > 0.
    if (!resumable) {
        lua_pop(state, std::min(argCount, lua_gettop(state)));
        return IsThread() ? LUA_ERRRUN : 0;
    }
    ++resumeDepth;
    status = lua_resume(state, argCount);
    --resumeDepth;
    // lua_resume takes no error handler, so the message is logged here, before the stack is
    // cleared.
    if (status != 0 && status != LUA_YIELD) LogLine(FormatTyped("Lua error: %s", LuaToLogText(state, -1)));
    // What the coroutine yielded, returned or raised is not read; the next
    // resume then hands over only its own values.
    lua_settop(state, 0);
    return status;
}

// Resumes the coroutine without values. Once it no longer waits, ticking stops until
// StartCoroutine sets the timer again.
bool TScript::OnTick() {
    if (Resume(0) != LUA_YIELD) {
        Stop();
        DeleteChild();
    }
    if (!IsSuspended()) {
        Stop();
        DeleteChild();
    }
    return true;
}

void TScript::SetGlobalString(const TString& name, const TString& value) {
    lua_State* L = GetAnchorThread(state);
    if (L == nullptr) return;
    lua_pushstring(L, value.c_str());
    SetGlobalRaw(L, name.c_str());
}

// The caller owns the returned handle and deletes it. A global that is missing or not a table
// gives null, with the stack as before.
TLuaTable* TScript::GetGlobalTable(const TString& name) {
    lua_State* L = GetAnchorThread(state);
    if (L == nullptr) return nullptr;
    GetGlobalRaw(L, name.c_str());
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return nullptr;
    }
    return new TLuaTable(L);
}

TString TScript::PopString() {
    lua_State* L = GetLuaState();
    if (L == nullptr || lua_gettop(L) == 0) return TString();
    TString text = LuaToString(L, -1);
    lua_pop(L, 1);
    return text;
}

// Takes one value off the stack, whatever its type. Missing entries read as 0, so {1, 2} gives (1,
// 2, 0, 0), and a value that is not a table gives four zeros.
TVec4 TScript::PopVector4() {
    lua_State* L = GetLuaState();
    if (L == nullptr || lua_gettop(L) == 0) return TVec4();
    float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (lua_istable(L, -1)) {
        for (int i = 0; i < 4; ++i) {
            lua_rawgeti(L, -1, i + 1);
            v[i] = static_cast<float>(lua_tonumber(L, -1));
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
    return TVec4(v[0], v[1], v[2], v[3]);
}

// Takes over the handle, which is deleted at the next outermost call or with the script.
void TScript::AddOwnedObject(TLuaObjectWrapper* handle) {
    if (handle != nullptr) ownedObjects.push_back(handle);
}

void TScript::ReleaseOwnedObjects() {
    TScript* owner = FromState(GetLuaState());
    if (owner == nullptr) return;
    std::vector<TLuaObjectWrapper*> handles;
    // Swapped out first, so a handle added while these are deleted goes into a fresh list and does
    // not disturb the loop.
    handles.swap(owner->ownedObjects);
    for (TLuaObjectWrapper* handle : handles)
        delete handle;
}

// ---- TLuaThread -------------------------------------------------------------------

namespace {

// A null parent gives a null state, which the constructor below checks before it anchors anything.
lua_State* NewCoroutine(lua_State* parent) {
    return parent != nullptr ? lua_newthread(parent) : nullptr;
}

} // namespace

TLuaThread::TLuaThread(lua_State* parent) : TScript(NewCoroutine(parent), TThreadTag{}), anchor(nullptr) {
    if (state == nullptr) return;
    // The new thread lies on the parent's stack; the anchor takes it off.
    anchor = new TLuaObjectWrapper(parent);
    if (IsJitSwitchedOff()) DisableJit(state);
}

TLuaThread::~TLuaThread() {
    // The coroutine object stays anchored until the owner's next outermost
    // call, so a caller up the stack never touches a collected thread.
    if (anchor != nullptr) {
        // When the creating script is no longer alive, nobody can keep the anchor, so it is
        // deleted at once.
        TScript* owner = FromState(anchor->GetLuaState());
        if (owner != nullptr && owner != this) {
            owner->AddOwnedObject(anchor);
        } else {
            delete anchor;
        }
    }
    anchor = nullptr;
    // The base destructor runs next; a null state keeps it from releasing or closing anything
    // through the coroutine.
    state = nullptr;
}

} // namespace ZB50
