#include "game/userprogress.h"

#include "helix/hxiprefsdb.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr const char* kCurrentLevelKey = "currLev";
constexpr const char* kItemStem = "item";
constexpr const char* kItemValueStem = "itemTex";
constexpr const char* kFlagStem = "item2";
constexpr const char* kFlagValueStem = "item2Tool";
constexpr const char* kLevelStem = "lev";
constexpr const char* kLevelValueStem = "levData";

// One map's pair of key stems, the scene prefix already in front.
struct TPairKeys {
    hxStr nameStem;
    hxStr valueStem;

    hxStr Name(int32_t i) const { return ZB50::TString::Format("%s%d", nameStem.c_str(), i); }
    hxStr Value(int32_t i) const { return ZB50::TString::Format("%s%d", valueStem.c_str(), i); }
};

TPairKeys ItemKeys(const hxStr& prefix) {
    return {prefix + kItemStem, prefix + kItemValueStem};
}
TPairKeys FlagKeys(const hxStr& prefix) {
    return {prefix + kFlagStem, prefix + kFlagValueStem};
}
TPairKeys LevelKeys() {
    return {kLevelStem, kLevelValueStem};
}

void LoadMap(hxIPrefsDB& db, int32_t user, const TPairKeys& keys, TUserProgress::TMap& map) {
    map.clear();
    for (int32_t i = 0;; ++i) {
        hxStr name = db.stringGet(keys.Name(i), "", user);
        if (name.IsEmpty()) break;
        hxStr value = db.stringGet(keys.Value(i), "", user);
        if (value.IsEmpty()) break;
        map[name] = value;
    }
}

// An entry with an empty half would end the map there at the next load, so
// it is left out and the numbering stays without gaps.
void SaveMap(hxIPrefsDB& db, int32_t user, const TPairKeys& keys, const TUserProgress::TMap& map) {
    int32_t i = 0;
    for (const auto& [name, value] : map) {
        if (name.IsEmpty() || value.IsEmpty()) continue;
        db.stringSet(keys.Name(i), name, user);
        db.stringSet(keys.Value(i), value, user);
        ++i;
    }
}

// Blanks the stored pairs up to the first wholly empty one, and at least as
// many as the map holds: a map that was never loaded under this prefix may
// be shorter than what is stored, and stale pairs past a later, shorter save
// would come back at the next load.
void BlankMap(hxIPrefsDB& db, int32_t user, const TPairKeys& keys, TUserProgress::TMap& map) {
    const int32_t held = static_cast<int32_t>(std::min<size_t>(map.size(), INT32_MAX));
    for (int32_t i = 0;; ++i) {
        hxStr nameKey = keys.Name(i);
        hxStr valueKey = keys.Value(i);
        if (i >= held && db.stringGet(nameKey, "", user).IsEmpty() &&
            db.stringGet(valueKey, "", user).IsEmpty())
            break;
        db.stringSet(nameKey, "", user);
        db.stringSet(valueKey, "", user);
    }
    map.clear();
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
    LoadMap(db, user, ItemKeys(mScenePrefix), mItems);
    LoadMap(db, user, FlagKeys(mScenePrefix), mItemFlags);
    LoadMap(db, user, LevelKeys(), mSceneStates);
}

void TUserProgress::Save(hxIPrefsDB& db, int32_t user) {
    db.stringSet(kCurrentLevelKey, mCurrentLevel, user);
    SaveMap(db, user, ItemKeys(mScenePrefix), mItems);
    SaveMap(db, user, FlagKeys(mScenePrefix), mItemFlags);
    SaveMap(db, user, LevelKeys(), mSceneStates);
    db.commit();
}

void TUserProgress::WriteCurrentLevel(hxIPrefsDB& db, int32_t user, const hxStr& level) {
    mCurrentLevel = level;
    db.stringSet(kCurrentLevelKey, level, user, true);
}

void TUserProgress::ResetItems(hxIPrefsDB& db, int32_t user) {
    BlankMap(db, user, ItemKeys(mScenePrefix), mItems);
    BlankMap(db, user, FlagKeys(mScenePrefix), mItemFlags);
    db.commit();
}

void TUserProgress::ResetAll(hxIPrefsDB& db, int32_t user) {
    ResetItems(db, user);
    BlankMap(db, user, LevelKeys(), mSceneStates);
    WriteCurrentLevel(db, user, "");
    db.commit();
}
