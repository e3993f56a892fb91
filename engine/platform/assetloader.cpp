/*
 * Runs a Lua asset list in its own script state, gathers the file names it asks for and requests
 * them from the asset manager. LoadList binds the loader's methods into that state; the Lua
 * helpers expand masks through GetNextFile and hand the names to AddFiles, which puts them into
 * the plain set or, inside an open group, the atlas set. SetFlags has to come before the files it
 * should affect, and an exclusion after the files it should remove. Plain files wait for Start,
 * while a group is built when its outermost EndAtlas closes it.
 */
#include "engine/platform/assetloader.h"

#include "engine/platform/assetmanager.h"
#include "engine/platform/filesystem.h"
#include "engine/platform/format.h"
#include "engine/platform/log.h"
#include "engine/ui/luabinding.h"
#include "engine/ui/luaobjectwrapper.h"
#include "engine/ui/script.h"

#include <algorithm>
#include <lua.hpp>
#include <map>

namespace ZB50 {

namespace {

// HandleMask turns "-img/old*" into an exclusion of the prefix "img/old" and searches subfolders,
// which Add and Exclude don't. AsAtlas returns a function instead of loading at once, so the group
// opens only when Load reaches that entry.
constexpr const char kSupportSource[] = R"lua(
function DoAddFiles(pattern, exclude, recursive)
  file = ""
  while true do
    file = GetNextFile(pattern, file, recursive)
    if file == "" then
      break
    end
    _AddFiles(file, exclude, false)
  end
end

function CleanFiles(p)
  if string.sub(p, -1) == "*" then
    return string.sub(p, 1, -2)
  end
  return p
end

function Add(p)
  DoAddFiles(CleanFiles(p), false, false)
end

function AddTree(p)
  DoAddFiles(CleanFiles(p), false, true)
end

function Exclude(p)
  DoAddFiles(CleanFiles(p), true, false)
end

function ExcludeTree(p)
  DoAddFiles(CleanFiles(p), true, true)
end

function AsAtlas(t)
  return function()
    _StartAtlas(t.name or "")
    Load(t)
    _EndAtlas()
  end
end

function HandleMask(p)
  p = tostring(p)
  exclude = false
  if string.sub(p, 1, 1) == "-" then
    exclude = true
    p = string.sub(p, 2)
  end
  if string.sub(p, -1) == "*" then
    p = string.sub(p, 1, -2)
  end
  DoAddFiles(p, exclude, true)
end

function Load(t)
  for i = 1, #t do
    local entry = t[i]
    if type(entry) == "table" then
      Load(entry)
    elseif type(entry) == "function" then
      entry()
    elseif entry ~= nil then
      HandleMask(entry)
    end
  end
end
)lua";

TAtlasBuilder& AtlasBuilder() {
    static TAtlasBuilder builder;
    return builder;
}

// The name without the options a flag appended ("a.png?x,y" is "a.png").
TString BareName(const TString& name) {
    const char* text = name.c_str();
    const char* mark = std::strchr(text, '?');
    return mark != nullptr ? TString(text, static_cast<int32_t>(mark - text)) : name;
}

bool StartsWithText(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool EndsWithXml(const char* text) {
    std::size_t n = std::strlen(text);
    return n >= 4 && std::strcmp(text + n - 4, ".xml") == 0;
}

// An animation description "x.xml" loads its own frames: every other name
// beginning with "x" goes. Names are compared without their options.
void RemoveCoveredFiles(TAssetLoader::TNameSet& names) {
    // The stems are gathered before anything is erased, so a description that is itself dropped
    // still covers its frames. With "hero.xml" the stem is "hero": "hero1.png" and even
    // "hero2.xml" go, while "hero.xml" stays because it is exactly four bytes longer than the stem
    // and ends in ".xml".
    std::vector<TString> stems;
    for (const TString& name : names) {
        TString bare = BareName(name);
        if (EndsWithXml(bare.c_str())) stems.emplace_back(bare.c_str(), bare.ByteLength() - 4);
    }
    if (stems.empty()) return;
    for (auto it = names.begin(); it != names.end();) {
        TString bare = BareName(*it);
        bool covered = false;
        for (const TString& stem : stems) {
            bool isDescription = std::strlen(bare.c_str()) == std::strlen(stem.c_str()) + 4 &&
                                 StartsWithText(bare.c_str(), stem.c_str()) && EndsWithXml(bare.c_str());
            if (!isDescription && StartsWithText(bare.c_str(), stem.c_str())) {
                covered = true;
                break;
            }
        }
        it = covered ? names.erase(it) : std::next(it);
    }
}

// Removes the name and every entry of it that carries options.
void EraseName(TAssetLoader::TNameSet& names, const TString& name) {
    // Byte order puts "a.png2" between "a.png" and "a.png?x", since "2" sorts before "?", so the
    // walk steps over longer names and ends only at the first entry that lacks the prefix.
    for (auto it = names.lower_bound(name); it != names.end();) {
        const char* entry = it->c_str();
        std::size_t n = std::strlen(name.c_str());
        if (std::strncmp(entry, name.c_str(), n) != 0) break;
        if (entry[n] == 0 || entry[n] == '?') {
            it = names.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace

void SetAtlasBuilder(TAtlasBuilder builder) {
    AtlasBuilder() = std::move(builder);
}

struct TAssetLoader::TState {
    std::map<TString, TString, TByteLess> flags;
    TNameSet files;
    TNameSet atlasFiles;
    std::vector<std::shared_ptr<TTextureAtlas>> atlases;
    std::vector<TAssetPtr> assets;
    // Names already requested: a list loaded again asks for nothing twice.
    TNameSet requested;
    int32_t atlasDepth = 0;
    TString atlasName;
};

TAssetLoader::TAssetLoader() : state(std::make_unique<TState>()) {}

TAssetLoader::~TAssetLoader() = default;

// An empty result is what ends the loops in AddFiles and in the Lua DoAddFiles. Being virtual, it
// lets a derived loader supply its own listing to both.
TString TAssetLoader::GetNextFile(const TString& pattern, const TString& previous, bool recursive) {
    TString name = previous;
    return ListFolderFiles(pattern, name, recursive) ? name : TString();
}

int32_t TAssetLoader::AddFiles(const TString& pattern, bool exclude, bool recursive) {
    // An open group decides the target, so an exclusion inside a group cannot remove a plain file,
    // nor the reverse.
    TNameSet& target = state->atlasDepth != 0 ? state->atlasFiles : state->files;
    TString name;
    while (!(name = GetNextFile(pattern, name, recursive)).IsEmpty()) {
        if (exclude) {
            EraseName(target, name);
            continue;
        }
        if (target.count(name) != 0) continue;
        // The longest matching prefix's options come first.
        TString entry = name;
        const int32_t limit = name.ByteLength() + 1 + kAssetOptionsMaxBytes;
        // The search starts just past the name, and walking back meets longer prefixes before
        // shorter ones. With "img/" set to "x" and "img/ui/" set to "y", "img/ui/a.png" becomes
        // "img/ui/a.png?y,x".
        auto it = state->flags.upper_bound(name);
        while (it != state->flags.begin()) {
            --it;
            if (!StartsWithText(name.c_str(), it->first.c_str())) break;
            // The limit allows for the "?" but the commas count: options of 600 and then 500 bytes
            // would need 1101, over 1024, so the second is left off whole and the walk ends.
            if (entry.ByteLength() + 1 + it->second.ByteLength() > limit) {
                LogLine(FormatTyped("TAssetLoader options of %s left off past %d bytes", name,
                                    static_cast<int>(kAssetOptionsMaxBytes)));
                break;
            }
            entry += std::strchr(entry.c_str(), '?') == nullptr ? "?" : ",";
            entry += it->second;
        }
        target.insert(entry);
    }
    return 0;
}

void TAssetLoader::SetFlags(const TString& prefix, const TString& options) {
    state->flags[prefix] = options;
}

int TAssetLoader::SetFlagsFromList(lua_State* L) {
    // Options past one name's bound are left off whole by AddFiles, so a
    // byte past the bound stands for the rest: a list that sets a long text
    // in a loop then costs what a short one does.
    TString options;
    size_t length = 0;
    if (lua_type(L, 2) == LUA_TSTRING) {
        const char* text = lua_tolstring(L, 2, &length);
        // At 1025 bytes the text still fails the size check in AddFiles for every name, so a cut
        // text is never applied as if it were whole.
        options = TString(text, static_cast<int32_t>(std::min<size_t>(length, kAssetOptionsMaxBytes + 1)));
    } else {
        options = LuaToString(L, 2);
    }
    SetFlags(LuaToString(L, 1), options);
    return 0;
}

// Nested groups merge into the outermost one, and the first name that isn't empty wins: an unnamed
// group around one named "ui" is built as "ui".
void TAssetLoader::StartAtlas(const TString& name) {
    ++state->atlasDepth;
    if (!name.IsEmpty() && state->atlasName.IsEmpty()) state->atlasName = name;
}

void TAssetLoader::EndAtlas() {
    --state->atlasDepth;
    if (state->atlasDepth != 0) return;
    RemoveCoveredFiles(state->atlasFiles);
    if (!state->atlasFiles.empty()) {
        std::vector<TString> sources(state->atlasFiles.begin(), state->atlasFiles.end());
        const TAtlasBuilder& builder = AtlasBuilder();
        std::shared_ptr<TTextureAtlas> atlas = builder ? builder(state->atlasName, sources) : nullptr;
        if (atlas != nullptr) {
            state->atlases.push_back(atlas);
        } else {
            LogLine(FormatTyped("TAssetLoader Failed to build atlas %s", state->atlasName));
        }
        state->atlasFiles.clear();
    }
    // An empty group must not hand its name to the next one.
    state->atlasName = TString();
}

void TAssetLoader::Start() {
    if (state->atlasDepth != 0) EndAtlas();
    if (state->files.empty() && state->atlases.empty()) return;
    RemoveCoveredFiles(state->files);
    for (const TString& name : state->files) {
        // The name is recorded before the load is tried, so a name that failed isn't tried again
        // by this loader either.
        if (!state->requested.insert(name).second) continue;
        TAssetManager* manager = GetAssetManager();
        TAssetPtr asset = manager != nullptr ? manager->LoadAsset(name, false, false) : nullptr;
        if (asset != nullptr) {
            state->assets.push_back(asset);
        } else {
            LogLine(FormatTyped("TAssetLoader Failed to load %s", name));
        }
    }
    state->files.clear();
}

// A true result says the list ran, not that its files exist: it collects names, and unless the
// list itself calls Start the caller has to.
bool TAssetLoader::LoadList(const TString& listFile, const TString& tableName) {
    TScript script;
    lua_State* L = script.GetOwnState();
    if (L == nullptr) return false;
    BindMember(L, "_AddFiles", this, &TAssetLoader::AddFiles);
    BindMember(L, "SetFlags", this, &TAssetLoader::SetFlagsFromList);
    BindMember(L, "Start", this, &TAssetLoader::Start);
    BindMember(L, "GetNextFile", this, &TAssetLoader::GetNextFile);
    BindMember(L, "_StartAtlas", this, &TAssetLoader::StartAtlas);
    BindMember(L, "_EndAtlas", this, &TAssetLoader::EndAtlas);
    if (luaL_loadbuffer(L, kSupportSource, sizeof(kSupportSource) - 1, kAssetLoaderSupportChunkName) != 0 ||
        lua_pcall(L, 0, 0, 0) != 0) {
        lua_pop(L, 1);
    }

    if (!script.RunFile(listFile)) return false;
    if (tableName.IsEmpty()) return true;

    TScriptCallScope scope(L);
    // The handler "_ALERT" lands at top + 1, which is the index lua_pcall gets, with "Load" and
    // its argument above it.
    int top = lua_gettop(L);
    lua_getglobal(L, "_ALERT");
    lua_getglobal(L, "Load");
    lua_pushstring(L, tableName.c_str());
    // A raw read skips the globals' metamethods, so a missing table name simply gives nil and a
    // false result.
    lua_rawget(L, LUA_GLOBALSINDEX);
    bool loaded = false;
    if (lua_istable(L, -1)) loaded = lua_pcall(L, 1, 0, top + 1) == 0;
    // Drops whatever the outcome left behind: the handler, an error message, or the uncalled
    // function and its argument.
    lua_settop(L, top);
    return loaded;
}

const TAssetLoader::TNameSet& TAssetLoader::GetFiles() const {
    return state->files;
}

const TAssetLoader::TNameSet& TAssetLoader::GetAtlasFiles() const {
    return state->atlasFiles;
}

// Counts what Start obtained; failed names aren't in it.
std::size_t TAssetLoader::GetAssetCount() const {
    return state->assets.size();
}

std::size_t TAssetLoader::GetAtlasCount() const {
    return state->atlases.size();
}

int32_t TAssetLoader::GetAtlasDepth() const {
    return state->atlasDepth;
}

} // namespace ZB50
