#pragma once

// The user interface's Lua script, and the tables and functions read from
// it. Table and function adapters own their engine objects.

#include "helix/hxstr.h"

#include <cstdint>
#include <memory>

class hxILuaFunction {
public:
    // Calls the function without arguments, asking for that many results;
    // an error goes to the script's alert handler.
    virtual void call(uint32_t resultCount) = 0;
    virtual ~hxILuaFunction() = default;
};

class hxILuaTable {
public:
    // An adapter over nothing when the field is no function.
    virtual std::shared_ptr<hxILuaFunction> functionGet(const hxStr& name) = 0;
    virtual ~hxILuaTable() = default;
};

class hxIScript {
public:
    // An adapter over nothing when the global is no table.
    virtual std::shared_ptr<hxILuaTable> globalTableGet(const hxStr& name) = 0;
    virtual void globalStringSet(const hxStr& name, const hxStr& value) = 0;
    virtual bool fileRun(const char* fileName) = 0;
    virtual ~hxIScript() = default;
};
