/*
 * Compiles a script file to stripped bytecode and shares the result through the asset manager.
 * Load first asks the cache, under the name as given and then without its options. On a miss it
 * compiles in a throwaway Lua state, dumps the chunk, copies the bytes into a new TScriptCode and
 * adds that to the manager. The "lua" creator registered with the manager goes through the same
 * Load.
 */
#include "engine/ui/scriptcode.h"

#include "engine/platform/assetmanager.h"
#include "engine/platform/log.h"
#include "engine/ui/luaobjectwrapper.h"
#include "engine/ui/luasandbox.h"
#include "engine/ui/script.h"

#include <cstring>
#include <lua.hpp>

namespace ZB50 {

namespace {

std::shared_ptr<TScriptCode> FindCached(const TString& name) {
    TAssetManager* manager = GetAssetManager();
    if (manager == nullptr) return nullptr;
    TAssetPtr asset = AssetCast(manager->Find(name), TScriptCode::TypeId());
    // A null asset stays null through this cast, which callers take as a miss.
    return std::static_pointer_cast<TScriptCode>(asset);
}

TString WithoutOptions(const TString& name) {
    const char* text = name.c_str();
    // "a.lua?x" becomes "a.lua"; a name without a "?" comes back whole.
    const char* mark = std::strchr(text, '?');
    return mark != nullptr ? TString(text, static_cast<int32_t>(mark - text)) : name;
}

// A state that only compiles: package for the search path, string for the
// stripping dump.
class TScratchState {
public:
    TScratchState() : L(luaL_newstate()) {}
    ~TScratchState() {
        if (L != nullptr) lua_close(L);
    }
    TScratchState(const TScratchState&) = delete;
    TScratchState& operator=(const TScratchState&) = delete;
    lua_State* L;
};

} // namespace

// The size is read from the finished string, so a negative count gives an empty chunk of size 0.
TScriptCode::TScriptCode(const void* bytes, int32_t count)
    : bytecode(static_cast<const char*>(bytes), count > 0 ? static_cast<size_t>(count) : 0),
      size(static_cast<int32_t>(bytecode.size())) {
    SetLoadState(kAssetLoaded);
}

TScriptCode::~TScriptCode() = default;

TClassId TScriptCode::TypeId() {
    return MakeClassId(&TScriptCode::TypeId);
}

const char* TScriptCode::GetClassName() const {
    return "TScriptCode";
}

bool TScriptCode::IsKindOf(TClassId id) const {
    return id == TypeId() || TAsset::IsKindOf(id);
}

std::shared_ptr<TScriptCode> TScriptCode::Load(const TString& name, const TString& searchPath,
                                               TString* error) {
    // An empty name fails without touching *error.
    if (name.IsEmpty()) return nullptr;
    if (auto cached = FindCached(name)) return cached;
    TString fileName = WithoutOptions(name);
    if (auto cached = FindCached(fileName)) return cached;

    TScratchState scratch;
    lua_State* L = scratch.L;
    if (L == nullptr) {
        if (error != nullptr) *error = "no memory for a Lua state";
        return nullptr;
    }
    // Lua library openers have to be called through Lua with their name as argument. The package
    // library is opened before the search path is set.
    lua_pushcfunction(L, luaopen_package);
    lua_pushstring(L, LUA_LOADLIBNAME);
    lua_call(L, 1, 0);
    lua_pushcfunction(L, luaopen_string);
    lua_pushstring(L, LUA_STRLIBNAME);
    lua_call(L, 1, 0);
    SetLuaPackagePath(L, searchPath.IsEmpty() ? GetDefaultScriptSearchPath() : searchPath);

    if (LoadScriptFile(L, fileName) != 0) {
        if (error != nullptr) *error = LuaToString(L, -1);
        return nullptr;
    }
    // string.dump(f, true): LuaJIT strips the debug information.
    lua_getglobal(L, LUA_STRLIBNAME);
    lua_getfield(L, -1, "dump");
    lua_remove(L, -2);
    // Puts dump below the chunk, the order lua_pcall needs: function, chunk, then the strip flag.
    lua_insert(L, -2);
    lua_pushboolean(L, 1);
    if (lua_pcall(L, 2, 1, 0) != 0 || lua_type(L, -1) != LUA_TSTRING) {
        if (error != nullptr) *error = LuaToString(L, -1);
        return nullptr;
    }
    size_t length = 0;
    const char* bytes = lua_tolstring(L, -1, &length);
    // The bytes belong to a string of the scratch state, so they are copied here, before that
    // state closes on return.
    auto code = std::make_shared<TScriptCode>(bytes, static_cast<int32_t>(length));
    if (TAssetManager* manager = GetAssetManager()) manager->Add(fileName, code, false);
    return code;
}

void RegisterScriptCodeAssets(TAssetManager& manager) {
    manager.SetCreator("lua", [](const TString& name, bool) -> TAssetPtr {
        TString error;
        std::shared_ptr<TScriptCode> code = TScriptCode::Load(name, TString(), &error);
        if (!code) LogLine(TString("TScriptCode: ") + error);
        return code;
    });
}

} // namespace ZB50
