/*
 * Checks the asset map, a collection that holds its assets by name and gets them from the asset
 * manager when none is passed in. Names with either slash lead to the same entry, and the sound
 * lookup returns only assets of the registered sound kind. The fixture therefore makes sounds from
 * ogg files and plain fakes from png files. The list of loaded names covers the sounds alone and
 * shows when the map went to the manager.
 */
#include "engine/platform/assetmap.h"
#include "engine/platform/filesystem.h"
#include "tests/engine/platform/assettestutil.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace ZB50;
using namespace assettest;

namespace {

// Has an id of its own below FakeAsset, so the sound lookup can tell it from the plain fakes made
// for pictures.
class FakeSound : public FakeAsset {
public:
    using FakeAsset::FakeAsset;
    static TClassId TypeId() { return MakeClassId(&FakeSound::TypeId); }
    bool IsKindOf(TClassId id) const override { return id == TypeId() || FakeAsset::IsKindOf(id); }
};

// Sounds come from the "ogg" kind; the sound code registers its type id.
class AssetMapTest : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        // This id is set for the whole program and not for one map, so TearDown clears it again
        // for the tests that follow.
        SetSoundAssetTypeId(FakeSound::TypeId());
        manager->SetCreator("ogg", [this](const TString& name, bool) -> TAssetPtr {
            loaded.push_back(name.c_str());
            auto sound = std::make_shared<FakeSound>(name.c_str());
            manager->Add(name, sound, true);
            return sound;
        });
        manager->SetCreator("png", [this](const TString& name, bool) -> TAssetPtr {
            auto picture = Make(name.c_str());
            manager->Add(name, picture, true);
            return picture;
        });
        for (const char* file : {"assets/sounds/type/key1.ogg", "assets/sounds/type/key2.ogg",
                                 "assets/beep.ogg", "assets/pic.png"})
            Write(file, "data");
        InitFileSystem();
    }
    void TearDown() override {
        SetSoundAssetTypeId(nullptr);
        AssetTest::TearDown();
    }

    std::vector<std::string> loaded;
};

} // namespace

TEST_F(AssetMapTest, SoundsInSubfoldersLoadAndAnswerToEitherSlash) {
    TAssetMap map;
    map.AddAsset("sounds/type/key1.ogg");
    EXPECT_EQ(loaded, (std::vector<std::string>{"sounds/type/key1.ogg"}));
    TAssetPtr sound = map.GetSound("sounds/type/key1.ogg");
    ASSERT_TRUE(sound);
    // Both spellings, even mixed in one name, have to give the same object and not a second load.
    EXPECT_EQ(map.GetSound("sounds\\type\\key1.ogg"), sound);
    EXPECT_EQ(map.Get("sounds\\type/key1.ogg"), sound);
    EXPECT_EQ(LogText(), "");
}

TEST_F(AssetMapTest, AddingTwiceKeepsTheLaterAsset) {
    TAssetMap map;
    auto first = std::make_shared<FakeSound>("first");
    auto second = std::make_shared<FakeSound>("second");
    map.AddAsset("a/b.ogg", first);
    // The slash is the only difference, so this replaces the first entry and the count stays at 1.
    // As an asset is passed in, nothing is loaded.
    map.AddAsset("a\\b.ogg", second);
    EXPECT_EQ(map.GetCount(), 1u);
    EXPECT_EQ(map.GetSound("a/b.ogg"), second);
    EXPECT_TRUE(loaded.empty());
}

TEST_F(AssetMapTest, ListsFailuresAndMissingSounds) {
    TAssetMap map;
    // The null pointer ends the list; without it AddAssets would read past the array.
    const char* const names[] = {"beep.ogg", "sounds/type/key2", "nothing.ogg", nullptr};
    map.AddAssets(names);
    // Two of the three names load. The one that fails is logged and leaves no entry.
    EXPECT_EQ(map.GetCount(), 2u);
    EXPECT_TRUE(map.GetSound("sounds/type/key2"));
    EXPECT_NE(LogText().find("TAssetMap::AddAsset: Error loading nothing.ogg"), std::string::npos);

    // An empty asset with the last argument set to true is a quiet failure. The search below uses
    // a backslash, since the map logs names in that form.
    map.AddAsset("sub/quiet.ogg", TAssetPtr(), true);
    EXPECT_EQ(LogText().find("Error loading sub\\quiet.ogg"), std::string::npos);

    // Not a sound: empty, without the not-found line.
    map.AddAsset("pic.png");
    EXPECT_TRUE(map.Get("pic.png"));
    EXPECT_FALSE(map.GetSound("pic.png"));
    EXPECT_EQ(LogText().find("Sound asset not found: pic.png"), std::string::npos);

    // Never added and no loading on demand: logged every time.
    EXPECT_FALSE(map.GetSound("a/beep.ogg"));
    EXPECT_FALSE(map.GetSound("a/beep.ogg"));
    std::string log = LogText();
    // Searching again from one past the first hit finds a line only if the second lookup was
    // logged too.
    size_t first = log.find("Sound asset not found: a\\beep.ogg");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(log.find("Sound asset not found: a\\beep.ogg", first + 1), std::string::npos);
}

TEST_F(AssetMapTest, LoadOnDemandAddsTheMissingSound) {
    TAssetMap map;
    map.SetLoadOnDemand(true);
    TAssetPtr sound = map.GetSound("sounds/type/key2.ogg");
    ASSERT_TRUE(sound);
    EXPECT_EQ(map.GetSound("sounds\\type\\key2.ogg"), sound);
    // The first lookup loads the sound and keeps it, so the second is answered from the map
    // although it uses the other slash.
    EXPECT_EQ(loaded.size(), 1u);
}

TEST_F(AssetMapTest, DestroyingTheMapLetsItsAssetsExpire) {
    std::weak_ptr<TAsset> watch;
    {
        TAssetMap map;
        map.AddAsset("beep.ogg");
        // Only a weak pointer is kept, which leaves the map as the owner.
        watch = map.Get("beep.ogg");
        EXPECT_EQ(manager->Find("beep.ogg"), watch.lock());
    }
    // The map held the last reference. Once it is gone the asset expires, and the manager no
    // longer finds the name.
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(manager->Find("beep.ogg"));
}
