#pragma once

// Adapters over the engine's Lua script and the tables and functions read
// from it. The script is borrowed; tables and functions are owned and
// deleted with their adapter. An adapter over nothing answers empty. Tables
// and functions watch the script they came from: once it is destroyed (and
// its Lua state closed with their values) they act over nothing and are let
// go without touching the closed state.

#include "helix/hxiscript.h"

#include <memory>

namespace ZB50 {
class TLuaFunction;
class TLuaTable;
class TScript;
} // namespace ZB50

class hxCLuaFunctionQF : public hxILuaFunction {
public:
    // Takes the function; alive is the flag of the script whose state holds it.
    explicit hxCLuaFunctionQF(ZB50::TLuaFunction* function, std::shared_ptr<const bool> alive = nullptr);
    ~hxCLuaFunctionQF() override;

    void call(uint32_t resultCount) override;
    ZB50::TLuaFunction* engineFunctionGet() const;

private:
    std::unique_ptr<ZB50::TLuaFunction> mFunction;
    std::shared_ptr<const bool> mAlive;
};

class hxCLuaTableQF : public hxILuaTable {
public:
    // Takes the table; alive is the flag of the script whose state holds it.
    explicit hxCLuaTableQF(ZB50::TLuaTable* table, std::shared_ptr<const bool> alive = nullptr);
    ~hxCLuaTableQF() override;

    std::shared_ptr<hxILuaFunction> functionGet(const hxStr& name) override;
    ZB50::TLuaTable* engineTableGet() const;

private:
    std::unique_ptr<ZB50::TLuaTable> mTable;
    std::shared_ptr<const bool> mAlive;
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
