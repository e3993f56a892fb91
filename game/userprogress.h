#pragma once

// The current player's progress: the level being played, the inventory items
// of the current scene with a flag each, and the saved state of every level
// played. It lives in memory and reaches the player's preference entries only
// through Load, Save and the resets, so a scene can change it freely while it
// plays.
//
// Stored form, per map, as numbered pairs of texts from 0 in key order:
//   items       carried<prefix>item<n>  = name, carried<prefix>itemTex<n>   = value
//   item flags  carried<prefix>item2<n> = name, carried<prefix>item2Tool<n> = "t" or "f"
//   levels      lev<n>                  = name, levData<n>                  = state text
// plus "currLev". A map reads back up to its first pair with an empty half,
// so no pair with an empty half is ever written. Item pairs skip the numbers
// written as a 2 with more digits (20 to 29, 200 to 299...), whose keys are
// flag keys. A record with no carried pairs reads the pairs that earlier
// stores kept under the bare "item" stems, numbered without gaps, and its
// item reset blanks them.

#include "helix/hxstr.h"

#include <cstdint>
#include <functional>
#include <map>

class hxIPrefsDB;

class TUserProgress {
public:
    using TMap = std::map<hxStr, hxStr>;
    using TItemVisitor = std::function<void(const hxStr& name, const hxStr& value, bool flag)>;

    // The item flag map's texts.
    static constexpr const char* kFlagTrue = "t";
    static constexpr const char* kFlagFalse = "f";

    // The GUI script's bare file name, set by the hidden-object scene and read
    // by the hint window.
    hxStr& GuiName() { return mGuiName; }

    // The scene's file name without folder and extension; it keeps every
    // scene's items apart.
    const hxStr& GetScenePrefix() const { return mScenePrefix; }
    void SetScenePrefix(const hxStr& prefix) { mScenePrefix = prefix; }

    const hxStr& GetCurrentLevel() const { return mCurrentLevel; }
    void SetCurrentLevel(const hxStr& level) { mCurrentLevel = level; }

    const TMap& GetItems() const { return mItems; }
    const TMap& GetItemFlags() const { return mItemFlags; }
    // Level name to saved state text; scenes write their state straight in.
    TMap& SceneStates() { return mSceneStates; }

    // Nothing reaches the store before the next Save.
    void SetItemValue(const hxStr& name, const hxStr& value, bool flag);
    // Empty when the item is not held; adds no entry.
    hxStr GetItemValue(const hxStr& name) const;
    // Copies the level's state to out; false (out untouched) when it has none.
    bool FindSceneState(const hxStr& level, hxStr& out) const;
    // Every item in key order, with whether its flag is "t".
    void ForEachItem(const TItemVisitor& visit) const;

    // Empties the item maps in memory only (a change of player).
    void ClearItems();

    // Replaces everything but the prefix and the GUI name with user's stored
    // progress.
    void Load(hxIPrefsDB& db, int32_t user);
    // Writes the current level and the three maps, then commits once.
    void Save(hxIPrefsDB& db, int32_t user);
    // Makes level the current level and stores it at once.
    void WriteCurrentLevel(hxIPrefsDB& db, int32_t user, const hxStr& level);
    // Blanks the stored item pairs of the current prefix and empties both item
    // maps. Nothing is committed: the scene's save puts its items back and
    // commits once, so a game killed in between never finds them blanked.
    void ResetItems(hxIPrefsDB& db, int32_t user);
    // A new game: the item reset, no level states, no current level; commits.
    void ResetAll(hxIPrefsDB& db, int32_t user);

private:
    hxStr mGuiName;
    hxStr mScenePrefix;
    hxStr mCurrentLevel;
    TMap mItems;
    TMap mItemFlags;
    TMap mSceneStates;
};
