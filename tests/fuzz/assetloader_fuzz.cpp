// Asset lists: the bytes are a list file among a few assets of the virtual
// file system; the loader runs it, loads its "list" table and requests what it
// collected from the asset manager.
//
// A list is a script, and a script may loop or grow without end; that is the
// script's business, not the loader's. So every Lua state the engine makes
// here gets an instruction and memory budget, spent by raising an error the
// loader handles like any other script error. The memory is counted by the
// states' allocator too: one library call (string.rep) can ask for gigabytes
// between two checks of the hook.

#include "engine/platform/assetloader.h"
#include "engine/platform/assetmanager.h"
#include "engine/platform/filesystem.h"
#include "engine/platform/settings.h"
#include "tests/fuzz/fuzzinput.h"

#include <cstdio>
#include <cstdlib>
#include <lua.hpp>
#include <vector>

namespace {

constexpr int kHookEvery = 1000;
constexpr int kMaxHooks = 2000;
constexpr int kMaxLuaKilobytes = 64 * 1024;

int gHooks = 0;
size_t gLuaBytes = 0;

// The C library's allocation as Lua asks for it, refused (the state raises
// "not enough memory") past the budget.
void* BudgetedAlloc(void*, void* block, size_t oldSize, size_t newSize) {
    if (newSize == 0) {
        std::free(block);
        gLuaBytes -= block ? oldSize : 0;
        return nullptr;
    }
    const size_t held = block ? oldSize : 0;
    if (newSize > held && gLuaBytes - held + newSize > size_t(kMaxLuaKilobytes) * 1024) return nullptr;
    void* grown = std::realloc(block, newSize);
    if (grown) gLuaBytes = gLuaBytes - held + newSize;
    return grown;
}

int Panic(lua_State* L) {
    std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", lua_tostring(L, -1));
    return 0;
}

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

// The engine's states come from here: the library's, on the budgeted
// allocator, with the budget's hook.
extern "C" lua_State* luaL_newstate() {
    lua_State* L = lua_newstate(BudgetedAlloc, nullptr);
    if (!L) return nullptr;
    lua_atpanic(L, Panic);
    lua_sethook(L, Budget, LUA_MASKCOUNT, kHookEvery);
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
