// Asset lists: the bytes are a list file among a few assets of the virtual
// file system; the loader runs it, loads its "list" table and requests what it
// collected from the asset manager.
//
// A list is a script, and a script may loop or grow without end; that is the
// script's business, not the loader's. So every Lua state the engine makes
// here gets an instruction and memory budget, spent by raising an error the
// loader handles like any other script error.

#include "engine/platform/assetloader.h"
#include "engine/platform/assetmanager.h"
#include "engine/platform/filesystem.h"
#include "engine/platform/settings.h"
#include "tests/fuzz/fuzzinput.h"

#include <cstdlib>
#include <dlfcn.h>
#include <lua.hpp>
#include <vector>

namespace {

constexpr int kHookEvery = 1000;
constexpr int kMaxHooks = 2000;
constexpr int kMaxLuaKilobytes = 64 * 1024;

int gHooks = 0;

void Budget(lua_State* L, lua_Debug*) {
    if (++gHooks > kMaxHooks || lua_gc(L, LUA_GCCOUNT, 0) > kMaxLuaKilobytes)
        luaL_error(L, "fuzz budget spent");
}

class TListedAsset : public ZB50::TAsset {};

// Assets the lists may name; the list itself is added per input.
const char* const kAssetFiles[] = {
    "gfx/menu/back.png",  "gfx/menu/anim/walk.xml", "gfx/menu/anim/walk_01.png",
    "gfx/menu/sub/a.png", "gfx/other.png",          "sfx/click.ogg"};
const char kAssetBytes[] = "x";

ZB50::TAssetManager& Assets() {
    static ZB50::TAssetManager* manager = [] {
        auto* m = new ZB50::TAssetManager();
        for (const char* extension : {"png", "xml", "ogg"})
            m->SetCreator(extension, [m](const ZB50::TString& name, bool) -> ZB50::TAssetPtr {
                auto asset = std::make_shared<TListedAsset>();
                m->Add(name, asset, true);
                return asset;
            });
        ZB50::SetAtlasBuilder([](const ZB50::TString&, const std::vector<ZB50::TString>&) {
            auto owner = std::make_shared<int>(0);
            return std::shared_ptr<ZB50::TTextureAtlas>(owner,
                                                        reinterpret_cast<ZB50::TTextureAtlas*>(owner.get()));
        });
        ZB50::SetSetting("nojit", "1");
        return m;
    }();
    return *manager;
}

} // namespace

// The engine's states come from here: the library's own, with the budget.
extern "C" lua_State* luaL_newstate() {
    using TNewState = lua_State* (*)();
    static const auto real = reinterpret_cast<TNewState>(dlsym(RTLD_NEXT, "luaL_newstate"));
    if (!real) std::abort();
    lua_State* L = real();
    if (L) lua_sethook(L, Budget, LUA_MASKCOUNT, kHookEvery);
    return L;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZB50::TAssetManager& assets = Assets();
    gHooks = 0;
    zbfuzz::TFuzzFile file("lists/fuzz.lua", data, size);
    for (const char* name : kAssetFiles)
        ZB50::RegisterMemoryFile(name, kAssetBytes, sizeof kAssetBytes - 1);
    {
        ZB50::TAssetLoader loader;
        loader.LoadList(file.GetName(), "list");
        loader.Start();
    }
    // The compiled list is cached under its name; the next input is new code.
    assets.Remove(file.GetName());
    return 0;
}
