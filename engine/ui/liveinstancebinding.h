#pragma once

// Globals and slots that act on the newest live instance of a class.
//
// Windows that offer a Lua global (or a C++ slot) register each instance as
// it is made; the global calls the newest one. When an instance dies it is
// taken off, and the global is bound again to the newest one still alive, or
// set to nil when none is left, so a script never reaches a dead object.
//
// TLiveInstances is the plain C++ form (a list of live instances, newest
// last); TLiveInstanceBinding keeps one Lua global in step with such a list.
// Main thread only.

#include "engine/ui/luabinding.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace ZB50 {

template <class Obj> class TLiveInstances {
public:
    // A listed object moves to the newest place.
    void Add(Obj* object) {
        if (object == nullptr) return;
        Remove(object);
        mLive.push_back(object);
    }
    // True when the object was listed.
    bool Remove(const Obj* object) {
        auto it = std::find(mLive.begin(), mLive.end(), object);
        if (it == mLive.end()) return false;
        mLive.erase(it);
        return true;
    }
    Obj* Newest() const { return mLive.empty() ? nullptr : mLive.back(); }
    bool Contains(const Obj* object) const {
        return std::find(mLive.begin(), mLive.end(), object) != mLive.end();
    }
    size_t Count() const { return mLive.size(); }

private:
    std::vector<Obj*> mLive;
};

// Where a binding finds the Lua state to set its global in; null: none now.
using TLuaStateSource = lua_State* (*)();

// The window manager's script state, or null without one.
lua_State* WindowScriptState();

class TLiveInstanceBinding {
public:
    explicit TLiveInstanceBinding(const char* name, TLuaStateSource source = &WindowScriptState);
    TLiveInstanceBinding(const TLiveInstanceBinding&) = delete;
    TLiveInstanceBinding& operator=(const TLiveInstanceBinding&) = delete;

    // Lists the object as the newest and binds the global to its member.
    template <class Obj, class R, class... A> void Add(Obj* object, R (Obj::*member)(A...)) {
        if (object == nullptr) return;
        Forget(object);
        const char* name = mName.c_str();
        mEntries.push_back(
            {object, [name, object, member](lua_State* L) { BindMember(L, name, object, member); }});
        Rebind();
    }
    // Takes the object off; the global goes to the newest one left, or nil.
    void Remove(const void* object);
    // Sets the global again in the current state.
    void Rebind();

    const void* Newest() const { return mEntries.empty() ? nullptr : mEntries.back().object; }
    size_t Count() const { return mEntries.size(); }
    const char* Name() const { return mName.c_str(); }

private:
    struct Entry {
        const void* object;
        std::function<void(lua_State*)> bind;
    };

    bool Forget(const void* object);

    std::string mName;
    TLuaStateSource mSource;
    std::vector<Entry> mEntries;
};

} // namespace ZB50
