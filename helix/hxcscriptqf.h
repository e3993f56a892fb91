#pragma once

// Adapters over the engine's Lua script and the tables and functions read
// from it. The script is borrowed; tables and functions are owned and
// deleted with their adapter. An adapter over nothing answers empty.

#include "helix/hxiscript.h"

#include <memory>

namespace ZB50 {
class TLuaFunction;
class TLuaTable;
class TScript;
} // namespace ZB50

class hxCLuaFunctionQF : public hxILuaFunction {
public:
    explicit hxCLuaFunctionQF(ZB50::TLuaFunction* function);
    ~hxCLuaFunctionQF() override;

    void call(uint32_t resultCount) override;
    ZB50::TLuaFunction* engineFunctionGet() const { return mFunction.get(); }

private:
    std::unique_ptr<ZB50::TLuaFunction> mFunction;
};

class hxCLuaTableQF : public hxILuaTable {
public:
    explicit hxCLuaTableQF(ZB50::TLuaTable* table);
    ~hxCLuaTableQF() override;

    std::shared_ptr<hxILuaFunction> functionGet(const hxStr& name) override;
    ZB50::TLuaTable* engineTableGet() const { return mTable.get(); }

private:
    std::unique_ptr<ZB50::TLuaTable> mTable;
};

class hxCScriptQF : public hxIScript {
public:
    // Null: over nothing.
    explicit hxCScriptQF(ZB50::TScript* script);

    std::shared_ptr<hxILuaTable> globalTableGet(const hxStr& name) override;
    void globalStringSet(const hxStr& name, const hxStr& value) override;
    bool fileRun(const char* fileName) override;
    // Null over nothing, or once the script is being destroyed.
    ZB50::TScript* engineScriptGet() const;

private:
    ZB50::TScript* mScript;
    std::shared_ptr<const bool> mAlive;
};
