/*
 * Keeps a table of named text values and passes reads and writes through a list of handlers, which
 * can claim a write, rewrite a read or answer yes to a query. The one TGameState hub, made on
 * first use, also offers these calls to the window script as Lua globals and silences the sound
 * when the key "mute" goes on. TDllGameState is a handler backed by a native plug-in module: Load
 * checks the file, opens it and obtains a table of functions, to which the other methods forward.
 * The handler list exists apart from the hub but is emptied when the hub is destroyed.
 */
#include "engine/telemetry/gamestate.h"

#include "engine/platform/filesystem.h"
#include "engine/platform/format.h"
#include "engine/platform/log.h"
#include "engine/platform/platform.h"
#include "engine/sound/soundmanager.h"
#include "engine/ui/luabinding.h"
#include "engine/ui/script.h"
#include "engine/ui/windowmanager.h"
#include "port/os/dynlib.h"
#include "port/os/files.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace ZB50 {
namespace {

TGameState* gGameState = nullptr;

constexpr char kCreateHandlerExport[] = "CreateHandler";
constexpr char kDestroyHandlerExport[] = "DestroyHandler";
constexpr char kModuleRefusedSuffix[] = "Plug-in module '%s' skipped: its name must end in %s";
constexpr char kModuleRefusedPlace[] = "Plug-in module '%s' skipped: it does not lie in the asset tree";
constexpr char kModuleRefusedWritable[] = "Plug-in module '%s' skipped: its group or everyone may write it";
constexpr char kModuleNotLoaded[] = "Plug-in module '%s' skipped: it did not load: %s";
constexpr char kModuleMissingExport[] = "Plug-in module '%s' skipped: it has no %s: %s";

constexpr char kMuteKey[] = "mute";
constexpr char kCountPrefix[] = "++";
constexpr char kLuaGetState[] = "GetState";
constexpr char kLuaSetState[] = "_SetState";
constexpr char kLuaQueryMuteGame[] = "QueryMuteGame";
constexpr char kLuaQueryRestartMode[] = "QueryRestartMode";
constexpr char kLuaQueryJumpToMenu[] = "QueryJumpToMenu";

// Exists from program start, independent of the hub; insertion order is
// dispatch order.
std::vector<std::unique_ptr<TGameStateHandler>>& Handlers() {
    static std::vector<std::unique_ptr<TGameStateHandler>> handlers;
    return handlers;
}

// Each handler is disabled right before it is deleted, in list order; one
// that adds another while it goes is taken along.
void ReleaseHandlers() {
    auto& list = Handlers();
    while (!list.empty()) {
        std::vector<std::unique_ptr<TGameStateHandler>> taken;
        // The list is swapped out first, so a handler added during Disable or deletion lands in
        // the emptied list and is met by the next round of the loop.
        taken.swap(list);
        for (auto& handler : taken) {
            handler->Disable();
            handler.reset();
        }
    }
}

bool IsCountedKey(const TString& key) {
    return std::strncmp(key.c_str(), kCountPrefix, sizeof kCountPrefix - 1) == 0;
}

// Off to on saves the master volume and silences; on to off restores it once.
void ApplyMute(bool on, bool wasOn, float& savedVolume) {
    TSoundManager* sound = TSoundManager::GetInstance();
    // An unchanged state must stop here: a second "on" would save the volume 0 set by the first,
    // and the later "off" would restore silence.
    if (sound == nullptr || on == wasOn) return;
    if (on) {
        savedVolume = sound->GetVolume(kAllSoundGroups);
        sound->SetVolume(0.0f);
    } else {
        sound->SetVolume(savedVolume);
        savedVolume = 0.0f;
    }
}

lua_State* WindowScriptState() {
    TWindowManager* windows = TWindowManager::GetInstance();
    auto* script = windows != nullptr ? dynamic_cast<TScript*>(windows->GetScript()) : nullptr;
    return script != nullptr ? script->GetOwnState() : nullptr;
}

void LuaSetState(const TString& key, const TString& value) {
    if (TGameState* hub = TGameState::Instance()) hub->SetState(key, value);
}

bool LuaQueryMuteGame() {
    TGameState* hub = TGameState::Instance();
    return hub != nullptr && hub->QueryMuteGame();
}

bool LuaQueryRestartMode() {
    TGameState* hub = TGameState::Instance();
    return hub != nullptr && hub->QueryRestartMode();
}

bool LuaQueryJumpToMenu() {
    TGameState* hub = TGameState::Instance();
    return hub != nullptr && hub->QueryJumpToMenu();
}

// The real path (links resolved) lies below the asset folder's real path.
bool IsInsideAssetTree(const std::string& realPath) {
    const std::string root = port::RealPath(GetAssetFolder().c_str());
    // An empty root must be refused, as absolute paths would match it. With the root /game/assets,
    // /game/assets2/x shares the prefix but has '2' where the '/' must stand, so it is outside.
    return !root.empty() && realPath.size() > root.size() + 1 &&
           realPath.compare(0, root.size(), root) == 0 && realPath[root.size()] == '/';
}

} // namespace

TGameState* TGameState::Instance() {
    // Without a platform this answers null and a later call tries again. The globals are bound
    // only on creation here, so the window script must exist by then for this call to bind them.
    if (gGameState == nullptr && TPlatform::GetInstance() != nullptr) {
        gGameState = new TGameState();
        gGameState->BindLuaGlobals();
    }
    return gGameState;
}

bool TGameState::HasInstance() {
    return gGameState != nullptr;
}

void TGameState::DestroyInstance() {
    delete gGameState;
    gGameState = nullptr;
    // Without a hub the list still owns what was added before it.
    ReleaseHandlers();
}

TGameState::TGameState() : mData(std::make_unique<TStateData>()) {}

TGameState::~TGameState() {
    // Handlers go first, while mData still exists, so one may still use the hub from Disable or
    // its destructor.
    ReleaseHandlers();
    UnbindLuaGlobals();
}

// Takes ownership. Adding a listed pointer again does nothing, since two owners would delete it
// twice.
void TGameState::AddHandler(TGameStateHandler* handler) {
    if (handler == nullptr) return;
    auto& list = Handlers();
    for (const auto& listed : list)
        if (listed.get() == handler) return;
    list.emplace_back(handler);
}

std::size_t TGameState::GetHandlerCount() {
    return Handlers().size();
}

// Stores the value before asking the handlers, so one that reads the key back starts from the new
// text. The first handler to answer true ends the call, which also skips the mute step at the end.
void TGameState::SetState(const TString& key, const TString& value) {
    TString storedKey = key;
    TString storedValue = value;
    if (IsCountedKey(key)) {
        storedKey = key.Mid(2, -1);
        // The value passed in is ignored for a counted key: "++plays" with "plays" at 4 stores 5
        // under "plays". GetState asks the handlers, so the count starts from their answer. The
        // sum is taken in 64 bits so that the largest int stays as it is instead of overflowing.
        const int64_t count = int64_t(GetState(storedKey).ToInt(0)) + 1;
        storedValue = FormatTyped("%d", int(std::min<int64_t>(count, std::numeric_limits<int>::max())));
    }

    // Compared after the prefix is removed, so "++mute" counts as mute too. The old text is read
    // straight from the table, before it is overwritten and without the handlers.
    const bool isMute = storedKey == TString(kMuteKey);
    TString previous;
    if (isMute) {
        const auto found = mData->values.find(storedKey);
        if (found != mData->values.end()) previous = found->second;
    }
    mData->values[storedKey] = storedValue;

    // By index: a handler may append another while it is being asked.
    auto& list = Handlers();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i]->OnSetState(storedKey.c_str(), storedValue.c_str())) return;

    if (isMute) ApplyMute(storedValue.ToInt(0) != 0, previous.ToInt(0) != 0, mData->savedMasterVolume);
}

void TGameState::SetStateInt(const TString& key, int value) {
    SetState(key, FormatTyped("%d", value));
}

TString TGameState::GetState(const TString& key) {
    const auto found = mData->values.find(key);
    // An unset key starts as empty text, and each handler receives what the one before it left.
    // The result is not stored.
    TString current = found != mData->values.end() ? found->second : TString();
    auto& list = Handlers();
    // An answer may be the very pointer passed in, as TDllGameState gives when its module has
    // none, so a new TString is built before the current one is replaced.
    for (std::size_t i = 0; i < list.size(); ++i) {
        // A handler that answers nothing leaves the text as it was.
        if (const char* answer = list[i]->OnGetState(key.c_str(), current.c_str())) current = TString(answer);
    }
    return current;
}

bool TGameState::QueryMuteGame() {
    auto& list = Handlers();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i]->QueryMuteGame()) return true;
    return GetState(kMuteKey).ToInt(0) != 0;
}

bool TGameState::QueryRestartMode() {
    auto& list = Handlers();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i]->QueryRestartMode()) return true;
    return false;
}

bool TGameState::QueryJumpToMenu() {
    auto& list = Handlers();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i]->QueryJumpToMenu()) return true;
    return false;
}

void TGameState::BindLuaGlobals() {
    lua_State* L = WindowScriptState();
    if (L == nullptr) return;
    // Only GetState is bound to this object; the other four look the hub up through Instance on
    // each call.
    BindMember(L, kLuaGetState, this, &TGameState::GetState);
    BindFunction(L, kLuaSetState, &LuaSetState);
    BindFunction(L, kLuaQueryMuteGame, &LuaQueryMuteGame);
    BindFunction(L, kLuaQueryRestartMode, &LuaQueryRestartMode);
    BindFunction(L, kLuaQueryJumpToMenu, &LuaQueryJumpToMenu);
}

// "GetState" points at this hub, so none of the five outlives it.
void TGameState::UnbindLuaGlobals() {
    lua_State* L = WindowScriptState();
    if (L == nullptr) return;
    for (const char* name :
         {kLuaGetState, kLuaSetState, kLuaQueryMuteGame, kLuaQueryRestartMode, kLuaQueryJumpToMenu}) {
        lua_pushnil(L);
        lua_setfield(L, LUA_GLOBALSINDEX, name);
    }
}

bool IsPluginModuleName(const TString& name) {
    const char* text = name.c_str();
    const std::size_t length = std::strlen(text);
    const std::size_t suffix = sizeof kPluginModuleSuffix - 1;
    // The length test keeps the pointer from starting before the text. A name with the suffix
    // elsewhere is logged; one without it is refused silently.
    if (length >= suffix && std::strcmp(text + length - suffix, kPluginModuleSuffix) == 0) return true;
    if (std::strstr(text, kPluginModuleSuffix) != nullptr)
        LogLine(FormatTyped(kModuleRefusedSuffix, name.c_str(), kPluginModuleSuffix));
    return false;
}

TDllGameState::~TDllGameState() {
    // The handler goes back first, since the code of mDestroy lies in the library closed next.
    if (mHandler != nullptr && mDestroy != nullptr) mDestroy(mHandler);
    if (mLibrary != nullptr) port::CloseLibrary(mLibrary);
}

bool TDllGameState::Load(const TString& fileName) {
    // One object opens at most one library: where a later step fails, it stays open until the
    // destructor, and another Load answers false.
    if (mLibrary != nullptr || !IsPluginModuleName(fileName)) return false;
    const TString resolved = ResolvePath(fileName);
    if (resolved.IsEmpty()) return false;
    // Native code runs with the player's rights: it must come from the
    // installation itself, and nobody but its owner may have replaced it.
    const std::string path = port::RealPath(resolved.c_str());
    if (path.empty()) return false;
    if (!IsInsideAssetTree(path)) {
        LogLine(FormatTyped(kModuleRefusedPlace, fileName.c_str()));
        return false;
    }
    if (!port::IsRegularFile(path)) return false;
    if (port::IsWritableByGroupOrOthers(path)) {
        LogLine(FormatTyped(kModuleRefusedWritable, fileName.c_str()));
        return false;
    }

    // The loader's own words say what is wrong: a missing dependency, another
    // architecture, an undefined symbol, a damaged file.
    std::string why;
    mLibrary = port::OpenLibrary(path, &why);
    if (mLibrary == nullptr) {
        LogLine(FormatTyped(kModuleNotLoaded, fileName.c_str(), why.c_str()));
        return false;
    }
    auto create =
        reinterpret_cast<TQfCreateHandlerFn>(port::LibrarySymbol(mLibrary, kCreateHandlerExport, &why));
    if (create == nullptr) {
        LogLine(FormatTyped(kModuleMissingExport, fileName.c_str(), kCreateHandlerExport, why.c_str()));
        return false;
    }
    // Both exports are found before create runs, so no handler is made that could not be given
    // back.
    mDestroy =
        reinterpret_cast<TQfDestroyHandlerFn>(port::LibrarySymbol(mLibrary, kDestroyHandlerExport, &why));
    if (mDestroy == nullptr) {
        LogLine(FormatTyped(kModuleMissingExport, fileName.c_str(), kDestroyHandlerExport, why.c_str()));
        return false;
    }
    mHandler = create();
    if (mHandler == nullptr) return false;
    if (mHandler->version != QF_MODULE_HANDLER_VERSION) {
        // Its table has another layout: give it back without calling into it.
        mDestroy(mHandler);
        // Cleared so that the destructor does not give it back a second time.
        mHandler = nullptr;
        return false;
    }
    return true;
}

// A null entry in the module's table counts as not handled, so the write goes on to the next
// handler.
bool TDllGameState::OnSetState(const char* key, const char* value) {
    return mHandler != nullptr && mHandler->onSetState != nullptr &&
           mHandler->onSetState(mHandler, key, value);
}

const char* TDllGameState::OnGetState(const char* key, const char* value) {
    if (mHandler == nullptr || mHandler->onGetState == nullptr) return value;
    const char* answer = mHandler->onGetState(mHandler, key, value);
    return answer != nullptr ? answer : value;
}

// This and the queries below answer false for a null entry, so a module need not fill its whole
// table.
bool TDllGameState::QueryRestartMode() {
    return mHandler != nullptr && mHandler->queryRestartMode != nullptr &&
           mHandler->queryRestartMode(mHandler);
}

bool TDllGameState::QueryJumpToMenu() {
    return mHandler != nullptr && mHandler->queryJumpToMenu != nullptr && mHandler->queryJumpToMenu(mHandler);
}

bool TDllGameState::QueryMuteGame() {
    return mHandler != nullptr && mHandler->queryMuteGame != nullptr && mHandler->queryMuteGame(mHandler);
}

bool TDllGameState::IsPaused() {
    return mHandler != nullptr && mHandler->isPaused != nullptr && mHandler->isPaused(mHandler);
}

} // namespace ZB50
