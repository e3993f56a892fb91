#pragma once

// Asset lists: small Lua files among the assets that declare which files a
// screen needs (folders and files to include or exclude, load options by
// folder prefix, groups of images packed into one texture atlas). A loader
// runs a list in a short-lived script state, collects the file names and
// asks the asset manager for them (LoadAsset), so the loader thread brings
// them in ahead of use; it keeps what it requested alive for as long as it
// exists.
//
// The list language (globals of the list's state): Add, AddTree, Exclude,
// ExcludeTree (folder or file prefixes, a final "*" ignored), SetFlags
// (prefix, options), AsAtlas (a group), Load (a table of masks: "-" to
// exclude, nested tables, atlas groups and functions), and the engine's
// _AddFiles, GetNextFile, Start, _StartAtlas and _EndAtlas.

#include "engine/platform/asset.h"
#include "engine/platform/tstring.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <vector>

struct lua_State;

namespace ZB50 {

class TTextureAtlas;

// Makes the texture atlas of a group: TTextureAtlas::Get of the name (an
// empty name gets an automatically named atlas), AddSource of every name,
// then Build (false). The graphics code installs it; without one an atlas
// group is reported and dropped.
using TAtlasBuilder =
    std::function<std::shared_ptr<TTextureAtlas>(const TString& name, const std::vector<TString>& sources)>;
void SetAtlasBuilder(TAtlasBuilder builder);

// The options one listed name carries at most: every prefix that matches
// pastes its options into each of its files' names, so a few long options
// over a big folder must not ask for gigabytes. Options past it are left off
// with a log line.
constexpr int32_t kAssetOptionsMaxBytes = 1024;

// The built-in Lua side of the list language.
constexpr const char* kAssetLoaderSupportChunkName = "assetloadersupport.lua";

class TAssetLoader {
public:
    // Names sort by their bytes, not by the collating order of texts.
    struct TByteLess {
        bool operator()(const TString& a, const TString& b) const {
            return std::strcmp(a.c_str(), b.c_str()) < 0;
        }
    };
    using TNameSet = std::set<TString, TByteLess>;

    TAssetLoader();
    TAssetLoader(const TAssetLoader&) = delete;
    TAssetLoader& operator=(const TAssetLoader&) = delete;
    virtual ~TAssetLoader();

    // The next file name after `previous` that begins with the pattern
    // (recursive: also in subfolders), from the file system's listing; ""
    // when there is none.
    virtual TString GetNextFile(const TString& pattern, const TString& previous, bool recursive);

    // Runs the list file, then, when a table name is given, "Load" with that
    // global. True when the file ran and the named table was a table and
    // loaded.
    bool LoadList(const TString& listFile, const TString& tableName);
    // Requests everything collected so far.
    void Start();

    // The list language's engine side (the Lua "_AddFiles", "SetFlags",
    // "_StartAtlas" and "_EndAtlas").
    int32_t AddFiles(const TString& pattern, bool exclude, bool recursive);
    void SetFlags(const TString& prefix, const TString& options);
    void StartAtlas(const TString& name);
    void EndAtlas();

    const TNameSet& GetFiles() const;
    const TNameSet& GetAtlasFiles() const;
    std::size_t GetAssetCount() const;
    std::size_t GetAtlasCount() const;
    int32_t GetAtlasDepth() const;

private:
    // "SetFlags" as a list calls it: SetFlags with no more of the options
    // than AddFiles could ever apply.
    int SetFlagsFromList(lua_State* L);

    struct TState;
    std::unique_ptr<TState> state;
};

} // namespace ZB50
