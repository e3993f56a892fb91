#pragma once

// A preferences store in memory for the game's tests: user -1 holds the
// globals, -2 stands for the current player ("curuser"), and a write to a
// player number at or past the count adds players up to it. Writes without
// commit stay pending until the next commit; the test can look at both.

#include "helix/hxiprefsdb.h"

#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace gametest {

class MemoryPrefs : public hxIPrefsDB {
public:
    static constexpr int32_t kGlobals = -1;
    static constexpr int32_t kCurrent = -2;

    void commit() override {
        ++commits;
        for (auto& [key, value] : pending)
            committed[key] = value;
        pending.clear();
    }
    void userDelete(int32_t user) override {
        if (user < 0 || user >= users) return;
        std::map<std::pair<int32_t, std::string>, std::string> kept;
        for (auto& [key, value] : committed) {
            if (key.first == user) continue;
            kept[{key.first > user ? key.first - 1 : key.first, key.second}] = value;
        }
        committed = kept;
        --users;
        if (current == user)
            current = kGlobals;
        else if (current > user)
            --current;
    }
    // The removal reaches the committed values at once; the kept ones wait
    // for the next commit.
    void userClear(int32_t user, const std::vector<hxStr>& keep) override {
        user = Resolve(user);
        if (user < 0 || user >= users) return;
        std::map<std::string, std::string> kept;
        for (const hxStr& key : keep)
            if (const hxStr value = stringGet(key, "", user); !value.IsEmpty())
                kept[key.c_str()] = value.c_str();
        for (auto* values : {&pending, &committed})
            for (auto it = values->begin(); it != values->end();)
                it = it->first.first == user ? values->erase(it) : std::next(it);
        for (auto& [key, value] : kept)
            pending[{user, key}] = value;
    }
    uint32_t userCountGet() override { return static_cast<uint32_t>(users); }
    int32_t currentUserGet() override { return current; }
    void currentUserSet(int32_t user) override {
        if (user >= kGlobals && user < users) current = user;
    }
    void stringSet(const hxStr& key, const hxStr& value, int32_t user, bool doCommit) override {
        user = Resolve(user);
        if (user < kGlobals) return;
        if (user >= users) users = user + 1;
        pending[{user, key.c_str()}] = value.c_str();
        if (doCommit) commit();
    }
    hxStr stringGet(const hxStr& key, const hxStr& defaultValue, int32_t user) override {
        user = Resolve(user);
        if (user == kGlobals && std::string(key.c_str()) == "curuser") return hxStr::Format("%d", current);
        const std::pair<int32_t, std::string> id{user, key.c_str()};
        if (auto it = pending.find(id); it != pending.end()) return it->second.c_str();
        if (auto it = committed.find(id); it != committed.end()) return it->second.c_str();
        return defaultValue;
    }
    void intSet(const hxStr& key, int32_t value, int32_t user, bool doCommit) override {
        stringSet(key, hxStr::Format("%d", value), user, doCommit);
    }
    int32_t intGet(const hxStr& key, int32_t defaultValue, int32_t user) override {
        const hxStr text = stringGet(key, "", user);
        return text.IsEmpty() ? defaultValue : text.ToInt();
    }

    // A player with the name, as a new profile is made.
    int32_t AddPlayer(const char* name) {
        const int32_t user = users;
        stringSet("name", name, user, true);
        return user;
    }

    int32_t users = 0;
    int32_t current = kGlobals;
    int commits = 0;
    std::map<std::pair<int32_t, std::string>, std::string> committed;
    std::map<std::pair<int32_t, std::string>, std::string> pending;

private:
    int32_t Resolve(int32_t user) const { return user == kCurrent ? current : user; }
};

} // namespace gametest
