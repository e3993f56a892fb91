#pragma once

// A compiled script chunk, an asset in the asset manager's cache, so a script
// file is compiled once while anybody holds its chunk: the stripped bytecode
// (no line numbers, local or upvalue names).

#include "engine/platform/asset.h"
#include "engine/platform/classid.h"
#include "engine/platform/tstring.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ZB50 {

class TScriptCode : public TAsset {
public:
    // Copies the bytes; the chunk counts as loaded.
    TScriptCode(const void* bytes, int32_t size);
    ~TScriptCode() override;

    static TClassId TypeId();
    const char* GetClassName() const override;
    bool IsKindOf(TClassId id) const override;
    // Nothing to load on the loader thread.
    bool Process() override { return false; }

    bool IsLoaded() const { return GetLoadState() == kAssetLoaded; }
    // The chunk's bytes (they may hold NUL bytes) and their count.
    const char* GetBytecode() const { return bytecode.data(); }
    int32_t GetSize() const { return size; }

    // The compiled chunk of a script file (options after a "?" are cut off):
    // the cached one under the name as given or without its options, else
    // compiled now and cached under the name without options. Empty, with
    // the compiler's message in *error, when the file is missing, outside the
    // asset tree or does not compile. Without an asset manager nothing is
    // cached.
    static std::shared_ptr<TScriptCode> Load(const TString& name, const TString& searchPath,
                                             TString* error = nullptr);

private:
    std::string bytecode;
    int32_t size;
};

class TAssetManager;

// Makes "lua" files assets of the manager, so asset lists and LoadAsset can
// name scripts; a script that does not compile is logged and gives none.
void RegisterScriptCodeAssets(TAssetManager& manager);

} // namespace ZB50
