#include "game/userprogress.h"
#include "helix/hxcprefsdbqf.h"
#include "tests/engine/platform/prefstestutil.h"
#include "tests/game/memoryprefs.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>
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
    EXPECT_EQ(Raw("carriedparkitem0"), "key");
    EXPECT_EQ(Raw("carriedparkitemTex0"), "rusty");
    EXPECT_EQ(Raw("carriedparkitem1"), "lamp");
    EXPECT_EQ(Raw("carriedparkitem21"), "lamp");
    EXPECT_EQ(Raw("carriedparkitem2Tool0"), "f");
    EXPECT_EQ(Raw("carriedparkitem2Tool1"), "t");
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

    for (const char* stale : {"carriedparkitem3", "carriedparkitemTex3", "carriedparkitem4",
                              "carriedparkitemTex4", "carriedparkitem23", "carriedparkitem2Tool3",
                              "carriedparkitem24", "carriedparkitem2Tool4"})
        EXPECT_EQ(Raw(stale), "") << stale;
    TUserProgress again = Loaded("park");
    EXPECT_EQ(again.GetItems().size(), 3u);
    EXPECT_EQ(again.GetItemFlags().size(), 3u);
}

// The scene's save blanks the items and writes them back: a game killed
// between the two must still find them, so the blanking waits for the
// write's commit.
TEST_F(UserProgressTest, TheItemResetIsCommittedOnlyWithTheSaveThatFollows) {
    gametest::MemoryPrefs store;
    const int32_t player = store.AddPlayer("Ann");
    TUserProgress progress;
    progress.SetScenePrefix("park");
    AddItems(progress, 3);
    progress.Save(store, player);
    const auto committed = store.committed;
    const int commits = store.commits;

    progress.ResetItems(store, player);
    EXPECT_EQ(store.commits, commits);
    EXPECT_EQ(store.committed, committed);
    AddItems(progress, 2);
    progress.Save(store, player);
    EXPECT_EQ(store.commits, commits + 1);
    EXPECT_TRUE(store.pending.empty());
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
        db->stringSet("carriedparkitem0", "n0", kPlayer);
        db->stringSet("carriedparkitemTex0", "v0", kPlayer);
        db->stringSet("carriedparkitem1", c.name1 ? c.name1 : "", kPlayer);
        db->stringSet("carriedparkitemTex1", c.value1 ? c.value1 : "", kPlayer);
        db->stringSet("carriedparkitem2", "n2", kPlayer);
        db->stringSet("carriedparkitemTex2", "v2", kPlayer, true);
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
         {"carriedparkitem0", "carriedparkitemTex3", "carriedparkitem23", "carriedparkitem2Tool3", "lev1", "levData1"})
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

// The collection HUD keeps its counts and the score beside the record under
// its slots' names ("item1"...) and writes them as it closes. A scene saves
// (the item reset, then its items put back) before that, and the game may
// be killed in between.
TEST_F(UserProgressTest, CarriedItemsTheirFlagsAndTheHudsCountsAllReadBack) {
    const std::pair<const char*, int32_t> hud[] = {{"item1", 2}, {"item2", 1}, {"item3", 0}, {"score", 150}};
    const auto hudWrite = [&](int32_t user) {
        for (const auto& [key, count] : hud)
            db->intSet(key, count, user);
        db->commit();
    };
    const int carriedCounts[] = {0, 1, 20, 21, 40};
    for (int32_t user = 0; user < int32_t(std::size(carriedCounts)); ++user) {
        const int carried = carriedCounts[user];
        SCOPED_TRACE(::testing::Message() << carried << " carried");
        db->stringSet("name", "Ann", user, true);
        TUserProgress progress;
        progress.SetCurrentLevel("levels/park.lua");
        progress.SceneStates()["levels/park.lua"] = "p";
        AddItems(progress, carried);
        progress.Save(*db, user);
        hudWrite(user); // the scene closes

        // The next scene saves with one item fewer.
        const int kept = std::max(carried - 1, 0);
        progress.ResetItems(*db, user);
        AddItems(progress, kept);
        progress.Save(*db, user);
        TUserProgress expected;
        AddItems(expected, kept);
        for (const char* when : {"killed before its HUD closed", "after its HUD closed"}) {
            SCOPED_TRACE(when);
            Reopen();
            TUserProgress again;
            again.Load(*db, user);
            EXPECT_EQ(Pairs(again.GetItems()), Pairs(expected.GetItems()));
            EXPECT_EQ(Pairs(again.GetItemFlags()), Pairs(expected.GetItemFlags()));
            EXPECT_EQ(again.GetCurrentLevel(), hxStr("levels/park.lua"));
            EXPECT_EQ(Pairs(again.SceneStates()), (TPairs{{"levels/park.lua", "p"}}));
            for (const auto& [key, count] : hud)
                EXPECT_EQ(db->intGet(key, -9, user), count) << key;
            hudWrite(user);
        }
    }
}

// A game under way as earlier builds stored it: the pairs under the bare
// stems, and the HUD's count written over the second item's name.
TEST_F(UserProgressTest, AGameStoredInTheEarlierFormGoesOnWithItsItemsAndCounts) {
    const std::pair<const char*, const char*> stored[] = {
        {"currLev", "levels/parlour.lua"},
        {"lev0", "street"},
        {"levData0", "c1 subScenesStart"},
        {"item0", "find/icons/key"},
        {"itemTex0", "INV-key-key"},
        {"item1", "2"},
        {"itemTex1", "INV-light-lantern"},
        {"item2", "1"},
        {"item3", "-1"},
        {"score", "150"},
        {"item20", "find/icons/key"},
        {"item2Tool0", "f"},
        {"item21", "find/icons/lantern"},
        {"item2Tool1", "t"}};
    for (const auto& [key, value] : stored)
        db->stringSet(key, value, kPlayer);
    db->commit();
    const std::pair<const char*, int32_t> hud[] = {{"item1", 2}, {"item2", 1}, {"item3", -1}, {"score", 150}};
    const auto expectHud = [&] {
        for (const auto& [key, count] : hud)
            EXPECT_EQ(db->intGet(key, -9, kPlayer), count) << key;
    };

    Reopen();
    TUserProgress progress = Loaded("");
    EXPECT_EQ(Pairs(progress.GetItems()),
              (TPairs{{"find/icons/key", "INV-key-key"}, {"find/icons/lantern", "INV-light-lantern"}}));
    EXPECT_EQ(Pairs(progress.GetItemFlags()), (TPairs{{"find/icons/key", "f"}, {"find/icons/lantern", "t"}}));
    EXPECT_EQ(progress.GetCurrentLevel(), hxStr("levels/parlour.lua"));
    EXPECT_EQ(Pairs(progress.SceneStates()), (TPairs{{"street", "c1 subScenesStart"}}));
    expectHud();

    // The next save stores the key alone (the lantern was used) in the new form.
    progress.ResetItems(*db, kPlayer);
    progress.SetItemValue("find/icons/key", "INV-key-key", false);
    progress.Save(*db, kPlayer);
    Reopen();
    EXPECT_EQ(Pairs(Loaded("").GetItems()), (TPairs{{"find/icons/key", "INV-key-key"}}));
    expectHud();

    // With nothing carried the earlier pairs do not come back.
    progress.ResetItems(*db, kPlayer);
    progress.Save(*db, kPlayer);
    Reopen();
    EXPECT_TRUE(Loaded("").GetItems().empty());
    EXPECT_TRUE(Loaded("").GetItemFlags().empty());
    expectHud();
}

// The earlier form numbered its item pairs without gaps, so beyond twenty
// items the flag pairs wrote over the names of pairs 20 to 29.
TEST_F(UserProgressTest, AnEarlierStoreOfMoreThanTwentyItemsReadsBackWhole) {
    constexpr int kItems = 32;
    TUserProgress expected;
    for (int i = 0; i < kItems; ++i)
        expected.SetItemValue(TString::Format("find/icons/obj%02d", i), TString::Format("INV-obj%02d", i), i % 3 == 0);
    // As earlier builds saved it: the items, then the flags, then the HUD's counts.
    int n = 0;
    for (const auto& [name, value] : expected.GetItems()) {
        db->stringSet(TString::Format("item%d", n), name, kPlayer);
        db->stringSet(TString::Format("itemTex%d", n++), value, kPlayer);
    }
    n = 0;
    for (const auto& [name, flag] : expected.GetItemFlags()) {
        db->stringSet(TString::Format("item2%d", n), name, kPlayer);
        db->stringSet(TString::Format("item2Tool%d", n++), flag, kPlayer);
    }
    for (const char* count : {"item1", "item2", "item3"})
        db->intSet(count, 2, kPlayer);
    db->commit();

    Reopen();
    TUserProgress progress = Loaded("");
    EXPECT_EQ(Pairs(progress.GetItems()), Pairs(expected.GetItems()));
    EXPECT_EQ(Pairs(progress.GetItemFlags()), Pairs(expected.GetItemFlags()));

    // Saved again in the new form, they read back the same, and the reset
    // keeps the earlier pairs from coming back.
    progress.ResetItems(*db, kPlayer);
    progress.Save(*db, kPlayer);
    EXPECT_TRUE(Loaded("").GetItems().empty());
    for (const auto& [name, value] : expected.GetItems())
        progress.SetItemValue(name, value, expected.GetItemFlags().at(name) == hxStr("t"));
    progress.Save(*db, kPlayer);
    Reopen();
    EXPECT_EQ(Pairs(Loaded("").GetItems()), Pairs(expected.GetItems()));
    EXPECT_EQ(Pairs(Loaded("").GetItemFlags()), Pairs(expected.GetItemFlags()));
    for (const char* count : {"item1", "item2", "item3"})
        EXPECT_EQ(db->intGet(count, -9, kPlayer), 2) << count;
}
