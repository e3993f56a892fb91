#include "game/userprogress.h"
#include "helix/hxcprefsdbqf.h"
#include "tests/engine/platform/prefstestutil.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

using namespace ZB50;

namespace {

constexpr int32_t kPlayer = 0;

using TPairs = std::vector<std::pair<std::string, std::string>>;

class UserProgressTest : public ZB50::test::PrefsFolder {
protected:
    void SetUp() override {
        PrefsFolder::SetUp();
        Reopen();
        db->stringSet("name", "Ann", kPlayer, true);
    }
    // A new connection on the same file, as the next start of the game has.
    void Reopen() {
        db.reset();
        db = std::make_unique<hxCPrefsDBQF>(new TPrefsDB(true, host));
    }
    std::string Raw(const std::string& key) { return db->stringGet(key.c_str(), "", kPlayer).c_str(); }

    static TPairs Pairs(const TUserProgress::TMap& map) {
        TPairs out;
        for (const auto& [name, value] : map)
            out.emplace_back(name.c_str(), value.c_str());
        return out;
    }
    // What a fresh record with the prefix reads back for the player.
    TUserProgress Loaded(const char* prefix) {
        TUserProgress progress;
        progress.SetScenePrefix(prefix);
        progress.Load(*db, kPlayer);
        return progress;
    }
    static void AddItems(TUserProgress& progress, int count) {
        for (int i = 0; i < count; ++i)
            progress.SetItemValue(TString::Format("obj%d", i), TString::Format("tex%d", i), i % 2 == 0);
    }

    std::unique_ptr<hxCPrefsDBQF> db;
};

} // namespace

TEST_F(UserProgressTest, APlayerWhoNeverPlayedLoadsAsAnEmptyRecord) {
    TUserProgress progress = Loaded("park");
    EXPECT_TRUE(progress.GetCurrentLevel().IsEmpty());
    EXPECT_TRUE(progress.GetItems().empty());
    EXPECT_TRUE(progress.GetItemFlags().empty());
    EXPECT_TRUE(progress.SceneStates().empty());
    hxStr out = "untouched";
    EXPECT_FALSE(progress.FindSceneState("levels/park.lua", out));
    EXPECT_EQ(out, hxStr("untouched"));
}

TEST_F(UserProgressTest, ASavedRecordReadsBackAfterARestart) {
    TUserProgress progress;
    progress.SetScenePrefix("park");
    progress.SetCurrentLevel("levels/park.lua");
    progress.SetItemValue("lamp", "lit", true);
    progress.SetItemValue("key", "rusty", false);
    progress.SceneStates()["levels/park.lua"] = "a=1;b=2";
    progress.SceneStates()["levels/hall.lua"] = "done";
    progress.Save(*db, kPlayer);

    // The stored form, in key order with the flags as "t" and "f".
    EXPECT_EQ(Raw("currLev"), "levels/park.lua");
    EXPECT_EQ(Raw("parkitem0"), "key");
    EXPECT_EQ(Raw("parkitemTex0"), "rusty");
    EXPECT_EQ(Raw("parkitem1"), "lamp");
    EXPECT_EQ(Raw("parkitem21"), "lamp");
    EXPECT_EQ(Raw("parkitem2Tool0"), "f");
    EXPECT_EQ(Raw("parkitem2Tool1"), "t");
    EXPECT_EQ(Raw("lev0"), "levels/hall.lua");
    EXPECT_EQ(Raw("levData1"), "a=1;b=2");

    Reopen();
    TUserProgress again = Loaded("park");
    EXPECT_EQ(again.GetCurrentLevel(), hxStr("levels/park.lua"));
    EXPECT_EQ(Pairs(again.GetItems()), (TPairs{{"key", "rusty"}, {"lamp", "lit"}}));
    EXPECT_EQ(Pairs(again.GetItemFlags()), (TPairs{{"key", "f"}, {"lamp", "t"}}));
    hxStr state;
    EXPECT_TRUE(again.FindSceneState("levels/park.lua", state));
    EXPECT_EQ(state, hxStr("a=1;b=2"));

    std::vector<std::string> seen;
    again.ForEachItem([&](const hxStr& name, const hxStr& value, bool flag) {
        seen.push_back(std::string(name.c_str()) + "=" + value.c_str() + (flag ? "+" : "-"));
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"key=rusty-", "lamp=lit+"}));
    EXPECT_EQ(again.GetItemValue("lamp"), hxStr("lit"));
    EXPECT_TRUE(again.GetItemValue("nothing").IsEmpty());
    EXPECT_EQ(again.GetItems().size(), 2u);
}

TEST_F(UserProgressTest, ThreeItemsSavedAfterFiveReadBackAsThree) {
    TUserProgress progress;
    progress.SetScenePrefix("park");
    AddItems(progress, 5);
    progress.Save(*db, kPlayer);

    // The scene's save: the item reset, its objects put their items back.
    progress.ResetItems(*db, kPlayer);
    AddItems(progress, 3);
    progress.Save(*db, kPlayer);

    for (const char* stale : {"parkitem3", "parkitemTex3", "parkitem4", "parkitemTex4", "parkitem23",
                              "parkitem2Tool3", "parkitem24", "parkitem2Tool4"})
        EXPECT_EQ(Raw(stale), "") << stale;
    TUserProgress again = Loaded("park");
    EXPECT_EQ(again.GetItems().size(), 3u);
    EXPECT_EQ(again.GetItemFlags().size(), 3u);
}

// A record that never loaded this scene's items holds fewer than are stored;
// its reset must still blank them all, or the stale ones return after a
// shorter save.
TEST_F(UserProgressTest, TheItemResetBlanksStoredPairsBeyondWhatTheRecordHolds) {
    {
        TUserProgress earlier;
        earlier.SetScenePrefix("park");
        AddItems(earlier, 5);
        earlier.Save(*db, kPlayer);
    }
    TUserProgress progress;
    progress.SetScenePrefix("park");
    progress.ResetItems(*db, kPlayer);
    AddItems(progress, 2);
    progress.Save(*db, kPlayer);

    TUserProgress again = Loaded("park");
    EXPECT_EQ(Pairs(again.GetItems()), (TPairs{{"obj0", "tex0"}, {"obj1", "tex1"}}));
    EXPECT_EQ(Pairs(again.GetItemFlags()), (TPairs{{"obj0", "t"}, {"obj1", "f"}}));
}

// An entry with an empty half would cut the stored map short at the next
// load, losing the entries after it.
TEST_F(UserProgressTest, EntriesWithAnEmptyHalfAreNotSaved) {
    TUserProgress progress;
    progress.SetScenePrefix("park");
    progress.SetItemValue("apple", "red", true);
    progress.SetItemValue("book", "", false);
    progress.SetItemValue("", "nameless", false);
    progress.SetItemValue("cup", "blue", false);
    progress.SceneStates()["levels/a.lua"] = "";
    progress.SceneStates()["levels/b.lua"] = "open";
    progress.Save(*db, kPlayer);

    TUserProgress again = Loaded("park");
    EXPECT_EQ(Pairs(again.GetItems()), (TPairs{{"apple", "red"}, {"cup", "blue"}}));
    // The flags of every named item are kept.
    EXPECT_EQ(Pairs(again.GetItemFlags()), (TPairs{{"apple", "t"}, {"book", "f"}, {"cup", "f"}}));
    EXPECT_EQ(Pairs(again.SceneStates()), (TPairs{{"levels/b.lua", "open"}}));
}

TEST_F(UserProgressTest, AStoredMapEndsAtItsFirstIncompletePair) {
    struct Case {
        const char* what;
        const char* name1;
        const char* value1;
    } cases[] = {{"empty name", "", "v1"}, {"empty value", "n1", ""}, {"both absent", nullptr, nullptr}};
    for (const Case& c : cases) {
        db->stringSet("parkitem0", "n0", kPlayer);
        db->stringSet("parkitemTex0", "v0", kPlayer);
        db->stringSet("parkitem1", c.name1 ? c.name1 : "", kPlayer);
        db->stringSet("parkitemTex1", c.value1 ? c.value1 : "", kPlayer);
        db->stringSet("parkitem2", "n2", kPlayer);
        db->stringSet("parkitemTex2", "v2", kPlayer, true);
        EXPECT_EQ(Pairs(Loaded("park").GetItems()), (TPairs{{"n0", "v0"}})) << c.what;
    }
}

TEST_F(UserProgressTest, AFullResetKeepsOtherScenesItems) {
    TUserProgress progress;
    progress.SetScenePrefix("hall");
    AddItems(progress, 2);
    progress.Save(*db, kPlayer);
    progress.ClearItems();

    progress.SetScenePrefix("park");
    AddItems(progress, 4);
    progress.SetCurrentLevel("levels/park.lua");
    progress.SceneStates()["levels/hall.lua"] = "x";
    progress.SceneStates()["levels/park.lua"] = "y";
    progress.Save(*db, kPlayer);

    progress.ResetAll(*db, kPlayer);
    EXPECT_TRUE(progress.GetCurrentLevel().IsEmpty());
    EXPECT_TRUE(progress.GetItems().empty());
    EXPECT_TRUE(progress.SceneStates().empty());

    Reopen();
    TUserProgress park = Loaded("park");
    EXPECT_TRUE(park.GetCurrentLevel().IsEmpty());
    EXPECT_TRUE(park.GetItems().empty());
    EXPECT_TRUE(park.GetItemFlags().empty());
    EXPECT_TRUE(park.SceneStates().empty());
    for (const char* blank :
         {"parkitem0", "parkitemTex3", "parkitem23", "parkitem2Tool3", "lev1", "levData1"})
        EXPECT_EQ(Raw(blank), "") << blank;
    EXPECT_EQ(Pairs(Loaded("hall").GetItems()), (TPairs{{"obj0", "tex0"}, {"obj1", "tex1"}}));
}

TEST_F(UserProgressTest, EachScenePrefixReadsItsOwnItemsAndEveryLevelState) {
    TUserProgress progress;
    progress.SetScenePrefix("park");
    progress.SetItemValue("lamp", "lit", true);
    progress.SceneStates()["levels/park.lua"] = "p";
    progress.Save(*db, kPlayer);

    // A new scene loads: its prefix is set and the record read again.
    progress.SetScenePrefix("hall");
    progress.Load(*db, kPlayer);
    EXPECT_TRUE(progress.GetItems().empty());
    EXPECT_EQ(Pairs(progress.SceneStates()), (TPairs{{"levels/park.lua", "p"}}));
    progress.SetItemValue("vase", "broken", false);
    progress.SceneStates()["levels/hall.lua"] = "h";
    progress.Save(*db, kPlayer);

    progress.SetScenePrefix("park");
    progress.Load(*db, kPlayer);
    EXPECT_EQ(Pairs(progress.GetItems()), (TPairs{{"lamp", "lit"}}));
    EXPECT_EQ(progress.SceneStates().size(), 2u);
}

TEST_F(UserProgressTest, TheCurrentLevelIsStoredAtOnceAndPlayersAreKeptApart) {
    db->stringSet("name", "Bob", 1, true);
    TUserProgress progress;
    progress.WriteCurrentLevel(*db, kPlayer, "levels/hall.lua");
    EXPECT_EQ(progress.GetCurrentLevel(), hxStr("levels/hall.lua"));
    EXPECT_EQ(Raw("currLev"), "levels/hall.lua");

    progress.Load(*db, 1);
    EXPECT_TRUE(progress.GetCurrentLevel().IsEmpty());
    progress.Load(*db, kPlayer);
    EXPECT_EQ(progress.GetCurrentLevel(), hxStr("levels/hall.lua"));
}
