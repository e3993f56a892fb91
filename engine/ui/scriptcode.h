#pragma once

// A compiled script chunk, kept so that each script file is compiled once per
// run: the stripped bytecode (no line numbers, local or upvalue names).
//
// Shaped as an asset (class name, kind tests, device hooks, load step) but
// not yet one: until the asset manager exists, the compiled chunks live in a
// cache of their own here, looked up by the name as requested and by the
// name without its options.

#include "engine/platform/classid.h"
#include "engine/platform/tstring.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ZB50 {

class TScriptCode {
public:
    // Copies the bytes; the chunk counts as loaded.
    TScriptCode(const void* bytes, int32_t size);
    TScriptCode(const TScriptCode&) = delete;
    TScriptCode& operator=(const TScriptCode&) = delete;

    static TClassId GetClassId();
    virtual const char* GetClassName() const;
    virtual bool IsKindOf(TClassId id) const;
    virtual bool InheritsFrom(TClassId id) const;
    virtual ~TScriptCode();
    virtual void OnDeviceLost() {}
    virtual void OnDeviceRestore() {}
    // Nothing to load on the loader thread.
    virtual bool Process() { return false; }

    bool IsLoaded() const { return true; }
    // The chunk's bytes (they may hold NUL bytes) and their count.
    const char* GetBytecode() const { return bytecode.data(); }
    int32_t GetSize() const { return size; }

    // The compiled chunk of a script file (options after a "?" are cut off),
    // from the cache or compiled now; empty with the compiler's message in
    // *error when the file is missing, outside the asset tree or does not
    // compile. The search path is applied to the compiling state.
    static std::shared_ptr<TScriptCode> Load(const TString& name, const TString& searchPath,
                                             TString* error = nullptr);

    // Forgets every cached chunk (tests; a file changed on disk).
    static void ClearCache();

private:
    std::string bytecode;
    int32_t size;
};

} // namespace ZB50
