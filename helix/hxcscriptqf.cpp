/*
 * Gives game code access to a Lua script's globals, tables and functions. The script's alive flag
 * is handed down from script to table to function, and each adapter checks it before using its
 * engine pointer. The flag is shared, so it can still be read after the script has gone.
 */
#include "helix/hxcscriptqf.h"

#include "engine/ui/luaobjectwrapper.h"
#include "engine/ui/script.h"
#include "helix/hxnew.h"

#include <utility>

using namespace ZB50;

namespace {

bool StateGone(const std::shared_ptr<const bool>& alive) {
    // A missing flag counts as not gone: a table or function made without one is used and deleted
    // as normal.
    return alive && !*alive;
}

} // namespace

hxCLuaFunctionQF::hxCLuaFunctionQF(TLuaFunction* function, std::shared_ptr<const bool> alive)
    : mFunction(function), mAlive(std::move(alive)) {}

hxCLuaFunctionQF::~hxCLuaFunctionQF() {
    // The handle's anchor went with the closed state.
    if (StateGone(mAlive)) (void)mFunction.release();
}

TLuaFunction* hxCLuaFunctionQF::engineFunctionGet() const {
    return StateGone(mAlive) ? nullptr : mFunction.get();
}

void hxCLuaFunctionQF::call(uint32_t resultCount) {
    if (TLuaFunction* function = engineFunctionGet()) function->Call(static_cast<int>(resultCount));
}

hxCLuaTableQF::hxCLuaTableQF(TLuaTable* table, std::shared_ptr<const bool> alive)
    : mTable(table), mAlive(std::move(alive)) {}

hxCLuaTableQF::~hxCLuaTableQF() {
    // Gives up the pointer without deleting it, as the function adapter does.
    if (StateGone(mAlive)) (void)mTable.release();
}

TLuaTable* hxCLuaTableQF::engineTableGet() const {
    return StateGone(mAlive) ? nullptr : mTable.get();
}

std::shared_ptr<hxILuaFunction> hxCLuaTableQF::functionGet(const hxStr& name) {
    TLuaTable* table = engineTableGet();
    TLuaFunction* function = table != nullptr ? table->GetFunction(name) : nullptr;
    std::shared_ptr<hxILuaFunction> adapter = hxNewShared<hxCLuaFunctionQF>(function, mAlive);
    // A function that was not found still gets an adapter, over null. If no adapter was made,
    // nothing owns the function and it must be deleted here.
    if (!adapter) delete function;
    return adapter;
}

hxCScriptQF::hxCScriptQF(TScript* script) : mScript(script) {
    if (script != nullptr) mAlive = script->GetAliveFlag();
}

TScript* hxCScriptQF::engineScriptGet() const {
    // Stricter than the test for tables and functions: without a flag the answer is null, which
    // covers a script that was null from the start.
    return mAlive && *mAlive ? mScript : nullptr;
}

std::shared_ptr<hxILuaTable> hxCScriptQF::globalTableGet(const hxStr& name) {
    TScript* script = engineScriptGet();
    TLuaTable* table = script != nullptr ? script->GetGlobalTable(name) : nullptr;
    std::shared_ptr<hxILuaTable> adapter = hxNewShared<hxCLuaTableQF>(table, mAlive);
    if (!adapter) delete table;
    return adapter;
}

void hxCScriptQF::globalStringSet(const hxStr& name, const hxStr& value) {
    if (TScript* script = engineScriptGet()) script->SetGlobalString(name, value);
}

bool hxCScriptQF::fileRun(const char* fileName) {
    TScript* script = engineScriptGet();
    return script != nullptr && fileName != nullptr && script->RunFile(fileName);
}
