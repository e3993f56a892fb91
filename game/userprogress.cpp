#include "game/userprogress.h"

#include "helix/hxiprefsdb.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char* kCurrentLevelKey = "currLev";
// The player's carried items go with the player from scene to scene; their
// pairs have a lead of their own, since the bare "item1", "item2"... are the
// collection HUD's counts.
constexpr const char* kCarriedLead = "carried";
constexpr const char* kItemStem = "item";
constexpr const char* kItemValueStem = "itemTex";
constexpr const char* kFlagStem = "item2";
constexpr const char* kFlagValueStem = "item2Tool";
constexpr const char* kLevelStem = "lev";
constexpr const char* kLevelValueStem = "levData";

// "item" + n is the flag key "item2" + m whenever n is written as a 2 with
// more digits after it ("item20" is "item2" + 0), so item pairs skip those
// numbers: 0 to 19, then 30 to 199, then 300...
int32_t NextItemNumber(int32_t n) {
    ++n;
    int32_t lead = n, scale = 1;
    while (lead >= 10) {
        lead /= 10;
        scale *= 10;
    }
    return lead == 2 && scale > 1 ? 3 * scale : n;
}

// One map's pair of key stems, the lead and the scene prefix already in front.
struct TPairKeys {
    hxStr nameStem;
    hxStr valueStem;
    bool itemNumbers = false;

    hxStr Name(int32_t n) const { return ZB50::TString::Format("%s%d", nameStem.c_str(), n); }
    hxStr Value(int32_t n) const { return ZB50::TString::Format("%s%d", valueStem.c_str(), n); }
    int32_t Next(int32_t n) const { return itemNumbers ? NextItemNumber(n) : n + 1; }
};

TPairKeys ItemKeys(const hxStr& lead) {
    return {lead + kItemStem, lead + kItemValueStem, true};
}
TPairKeys FlagKeys(const hxStr& lead) {
    return {lead + kFlagStem, lead + kFlagValueStem};
}
TPairKeys LevelKeys() {
    return {kLevelStem, kLevelValueStem};
}
hxStr CarriedLead(const hxStr& prefix) {
    return hxStr(kCarriedLead) + prefix;
}

using TPairList = std::vector<std::pair<hxStr, hxStr>>;

TPairList ReadPairs(hxIPrefsDB& db, int32_t user, const TPairKeys& keys) {
    TPairList pairs;
    for (int32_t n = 0;; n = keys.Next(n)) {
        hxStr name = db.stringGet(keys.Name(n), "", user);
        if (name.IsEmpty()) break;
        hxStr value = db.stringGet(keys.Value(n), "", user);
        if (value.IsEmpty()) break;
        pairs.emplace_back(std::move(name), std::move(value));
    }
    return pairs;
}

void LoadMap(hxIPrefsDB& db, int32_t user, const TPairKeys& keys, TUserProgress::TMap& map) {
    map.clear();
    for (auto& [name, value] : ReadPairs(db, user, keys))
        map[name] = value;
}

// An entry with an empty half would end the map there at the next load, so
// it is left out and the numbering stays without gaps.
void SaveMap(hxIPrefsDB& db, int32_t user, const TPairKeys& keys, const TUserProgress::TMap& map) {
    int32_t n = 0;
    for (const auto& [name, value] : map) {
        if (name.IsEmpty() || value.IsEmpty()) continue;
        db.stringSet(keys.Name(n), name, user);
        db.stringSet(keys.Value(n), value, user);
        n = keys.Next(n);
    }
}

// Blanks the stored pairs up to the first wholly empty one, and at least as
// many as the map holds: a map that was never loaded under this prefix may
// be shorter than what is stored, and stale pairs past a later, shorter save
// would come back at the next load.
void BlankMap(hxIPrefsDB& db, int32_t user, const TPairKeys& keys, TUserProgress::TMap& map) {
    const size_t held = map.size();
    size_t blanked = 0;
    for (int32_t n = 0;; n = keys.Next(n), ++blanked) {
        hxStr nameKey = keys.Name(n);
        hxStr valueKey = keys.Value(n);
        if (blanked >= held && db.stringGet(nameKey, "", user).IsEmpty() &&
            db.stringGet(valueKey, "", user).IsEmpty())
            break;
        db.stringSet(nameKey, "", user);
        db.stringSet(valueKey, "", user);
    }
    map.clear();
}

// What the collection HUD stores under a bare "item" key: a decimal count.
// No item name (an icon path) reads as one.
bool IsCount(const hxStr& text) {
    const std::string s = text.c_str();
    const size_t digits = !s.empty() && s[0] == '-' ? 1 : 0;
    return s.size() > digits && s.find_first_not_of("0123456789", digits) == std::string::npos;
}

// Whether "item" + n is also the flag key "item2" + m for some m.
bool IsFlagKeyNumber(int32_t n) {
    const std::string digits = std::to_string(n);
    return digits.size() > 1 && digits[0] == '2' && (digits[1] != '0' || digits.size() == 2);
}

// Stores written before the lead held the item pairs under the bare stems,
// numbered without gaps. There the HUD's counts wrote over the names of
// pairs 1 to 3, and the flag pairs over the names of pairs 20 to 29 (and 210
// to 299...); the flag pair of the same number, written from the same names
// in the same order, kept each of them.
void LoadUnled(hxIPrefsDB& db, int32_t user, TUserProgress::TMap& items, TUserProgress::TMap& flags) {
    TPairList itemPairs = ReadPairs(db, user, TPairKeys{kItemStem, kItemValueStem});
    const TPairList flagPairs = ReadPairs(db, user, FlagKeys(""));
    for (size_t i = 0; i < itemPairs.size() && i < flagPairs.size(); ++i)
        if (IsCount(itemPairs[i].first) || IsFlagKeyNumber(static_cast<int32_t>(i)))
            itemPairs[i].first = flagPairs[i].first;
    for (auto& [name, value] : itemPairs)
        items[name] = value;
    for (auto& [name, value] : flagPairs)
        flags[name] = value;
}

// Once the record has been reset, the unled pairs must not come back at a
// later load; names that read as counts are the HUD's and stay.
void BlankUnled(hxIPrefsDB& db, int32_t user) {
    const TPairKeys items{kItemStem, kItemValueStem};
    for (int32_t n = 0;; ++n) {
        if (db.stringGet(items.Value(n), "", user).IsEmpty()) break;
        db.stringSet(items.Value(n), "", user);
        if (!IsCount(db.stringGet(items.Name(n), "", user))) db.stringSet(items.Name(n), "", user);
    }
    TUserProgress::TMap flags;
    BlankMap(db, user, FlagKeys(""), flags);
}

} // namespace

void TUserProgress::SetItemValue(const hxStr& name, const hxStr& value, bool flag) {
    mItems[name] = value;
    mItemFlags[name] = flag ? kFlagTrue : kFlagFalse;
}

hxStr TUserProgress::GetItemValue(const hxStr& name) const {
    auto it = mItems.find(name);
    return it == mItems.end() ? hxStr() : it->second;
}

bool TUserProgress::FindSceneState(const hxStr& level, hxStr& out) const {
    auto it = mSceneStates.find(level);
    if (it == mSceneStates.end()) return false;
    out = it->second;
    return true;
}

void TUserProgress::ForEachItem(const TItemVisitor& visit) const {
    for (const auto& [name, value] : mItems) {
        auto flag = mItemFlags.find(name);
        visit(name, value, flag != mItemFlags.end() && flag->second == hxStr(kFlagTrue));
    }
}

void TUserProgress::ClearItems() {
    mItems.clear();
    mItemFlags.clear();
}

void TUserProgress::Load(hxIPrefsDB& db, int32_t user) {
    mCurrentLevel = db.stringGet(kCurrentLevelKey, "", user);
    LoadMap(db, user, ItemKeys(CarriedLead(mScenePrefix)), mItems);
    LoadMap(db, user, FlagKeys(CarriedLead(mScenePrefix)), mItemFlags);
    if (mItems.empty() && mItemFlags.empty()) LoadUnled(db, user, mItems, mItemFlags);
    LoadMap(db, user, LevelKeys(), mSceneStates);
}

void TUserProgress::Save(hxIPrefsDB& db, int32_t user) {
    db.stringSet(kCurrentLevelKey, mCurrentLevel, user);
    SaveMap(db, user, ItemKeys(CarriedLead(mScenePrefix)), mItems);
    SaveMap(db, user, FlagKeys(CarriedLead(mScenePrefix)), mItemFlags);
    SaveMap(db, user, LevelKeys(), mSceneStates);
    db.commit();
}

void TUserProgress::WriteCurrentLevel(hxIPrefsDB& db, int32_t user, const hxStr& level) {
    mCurrentLevel = level;
    db.stringSet(kCurrentLevelKey, level, user, true);
}

void TUserProgress::ResetItems(hxIPrefsDB& db, int32_t user) {
    BlankMap(db, user, ItemKeys(CarriedLead(mScenePrefix)), mItems);
    BlankMap(db, user, FlagKeys(CarriedLead(mScenePrefix)), mItemFlags);
    BlankUnled(db, user);
}

void TUserProgress::ResetAll(hxIPrefsDB& db, int32_t user) {
    ResetItems(db, user);
    BlankMap(db, user, LevelKeys(), mSceneStates);
    WriteCurrentLevel(db, user, "");
    db.commit();
}
