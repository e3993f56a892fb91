/*
 * Keeps a Lua global bound to the last entry of a list of live objects. Each change to the list
 * ends in Rebind, which asks for the Lua state afresh, so objects can be listed before a state
 * exists and bound by a later Rebind.
 */
#include "engine/ui/liveinstancebinding.h"

#include "engine/ui/script.h"
#include "engine/ui/uiservices.h"
#include "engine/ui/windowmanager.h"

namespace ZB50 {

lua_State* WindowScriptState() {
    TWindowManager* windows = TWindowManager::GetInstance();
    TUiScript* script = windows != nullptr ? windows->GetScript() : nullptr;
    TScript* lua = script != nullptr ? script->GetLuaScript() : nullptr;
    return lua != nullptr ? lua->GetOwnState() : nullptr;
}

TLiveInstanceBinding::TLiveInstanceBinding(const char* name, TLuaStateSource source)
    : mName(name != nullptr ? name : ""), mSource(source) {}

void TLiveInstanceBinding::Remove(const void* object) {
    if (Forget(object)) Rebind();
}

void TLiveInstanceBinding::Rebind() {
    lua_State* L = mSource != nullptr ? mSource() : nullptr;
    if (L == nullptr || mName.empty()) return;
    if (mEntries.empty()) {
        lua_pushnil(L);
        luabind::SetGlobal(L, mName.c_str());
    } else {
        mEntries.back().bind(L);
    }
}

// Add calls this before it appends, so an object is listed at most once and the search can stop at
// the first match.
bool TLiveInstanceBinding::Forget(const void* object) {
    for (auto it = mEntries.begin(); it != mEntries.end(); ++it) {
        if (it->object == object) {
            mEntries.erase(it);
            return true;
        }
    }
    return false;
}

} // namespace ZB50
