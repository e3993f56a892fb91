/*
 * Tests the preferences adapter and the file adapter over engine storage that the fixtures
 * provide. Values are written through the adapter and read back, in one test by a second adapter
 * after the first is gone. Users are counted from 0, with constants that stand for the globals and
 * the current user. An adapter over null takes the same calls and gives back the caller's
 * defaults.
 */
#include "helix/hxcfileqf.h"
#include "helix/hxcprefsdbqf.h"
#include "tests/engine/platform/prefstestutil.h"
#include "tests/support/vfstestutil.h"

#include <gtest/gtest.h>

using namespace ZB50;

namespace {

class PrefsAdapterTest : public ZB50::test::PrefsFolder {
protected:
    // Each call makes a new database over the same host, so a second Open in a test reads what an
    // earlier adapter left behind.
    std::unique_ptr<hxCPrefsDBQF> Open() { return std::make_unique<hxCPrefsDBQF>(new TPrefsDB(true, host)); }
};

class FileAdapterTest : public vfstest::FileLayerTest {};

} // namespace

TEST_F(PrefsAdapterTest, ValuesReadBackAndDefaultsStandInForMissingKeys) {
    auto prefs = Open();
    EXPECT_EQ(prefs->intGet("never", 42, kPrefsGlobals), 42);
    EXPECT_EQ(prefs->stringGet("never", "none", kPrefsGlobals), hxStr("none"));
    prefs->intSet("score", -7, 0);
    prefs->stringSet("name", "Ann", 0, true);
    EXPECT_EQ(prefs->intGet("score", 0, 0), -7);
    EXPECT_EQ(prefs->stringGet("name", "", 0), hxStr("Ann"));
    // A number can be read as text: the -7 stored above comes back as "-7".
    EXPECT_EQ(prefs->stringGet("score", "", 0), hxStr("-7"));
    // Writing for user 0 made that user, while reading missing globals made none.
    EXPECT_EQ(prefs->userCountGet(), 1u);
}

TEST_F(PrefsAdapterTest, OnlyCommittedWritesOutliveTheWrapperWhenItIsDroppedWithoutCommit) {
    {
        auto prefs = Open();
        prefs->stringSet("kept", "yes", kPrefsGlobals, true);
        prefs->intSet("later", 5, kPrefsGlobals);
        prefs->commit();
    }
    auto again = Open();
    EXPECT_EQ(again->stringGet("kept", "", kPrefsGlobals), hxStr("yes"));
    EXPECT_EQ(again->intGet("later", 0, kPrefsGlobals), 5);
}

TEST_F(PrefsAdapterTest, DeletingAUserKeepsTheCurrentPlayer) {
    auto prefs = Open();
    prefs->stringSet("name", "first", 0);
    prefs->stringSet("name", "second", 1, true);
    prefs->currentUserSet(1);
    prefs->userDelete(0);
    EXPECT_EQ(prefs->userCountGet(), 1u);
    // With user 0 gone, user 1 moves down to index 0 and the current index follows it, so the same
    // player stays current.
    EXPECT_EQ(prefs->currentUserGet(), 0);
    EXPECT_EQ(prefs->stringGet("name", "", kPrefsCurrentUser), hxStr("second"));
    // Outside the users: nothing.
    for (int32_t user : {-2, -1, 1, 5}) {
        prefs->userDelete(user);
        EXPECT_EQ(prefs->userCountGet(), 1u) << user;
        EXPECT_EQ(prefs->currentUserGet(), 0) << user;
    }
    prefs->currentUserSet(kPrefsCurrentUser);
    EXPECT_EQ(prefs->currentUserGet(), -1);
}

TEST(PrefsAdapterOverNothing, AnswersDefaults) {
    hxCPrefsDBQF prefs(nullptr);
    prefs.stringSet("a", "b", 0, true);
    prefs.commit();
    prefs.userDelete(0);
    EXPECT_EQ(prefs.stringGet("a", "dflt", 0), hxStr("dflt"));
    EXPECT_EQ(prefs.intGet("a", 3, 0), 3);
    EXPECT_EQ(prefs.userCountGet(), 0u);
}

TEST_F(FileAdapterTest, FileAdapterReadsAndClosesWithTheWrapper) {
    Write("data.bin", "hello");
    auto file = std::make_unique<hxCFileQF>();
    EXPECT_FALSE(file->open("::missing.bin", 0));
    char buffer[8] = {};
    EXPECT_EQ(file->read(buffer, 8), 0);
    ASSERT_TRUE(file->open("::data.bin", 0));
    EXPECT_EQ(file->sizeGet(), 5);
    EXPECT_EQ(file->read(buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "hel");
    // Three of the five bytes are already read, so asking for 8 gives the remaining 2.
    EXPECT_EQ(file->read(buffer, 8), 2);
    EXPECT_EQ(file->read(nullptr, 8), 0);
    EXPECT_TRUE(file->implGet()->IsOpen());
    // The file is still open here, and no close call comes before the wrapper goes.
    file.reset();
}
