/*
 * Drives TPrefsDB against real store files and checks both what the game reads back and what SQL
 * queries find on disk. Values belong either to the globals or to a numbered user, and one global,
 * "curuser", says which user the current-user number stands for. Writes stay pending until a
 * commit, so many tests close and reopen the store, or query the file beside an open one, to tell
 * the two states apart. The later tests make saving fail, through a read-only store or a file size
 * limit, and check that the owed changes reach the file once writing works again.
 */
#include "engine/platform/prefsdb.h"
#include "tests/engine/platform/prefstestutil.h"
#include "tests/support/otheruser.h"

#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace ZB50;
using ZB50::test::ReadToEnd;
using ZB50::test::ToyCipher;

namespace {

using Rows = std::vector<std::string>;

class PrefsDB : public ZB50::test::PrefsFolder {
protected:
    // With commit true, the store also commits when it is destroyed. Tests therefore close it by
    // leaving a block or calling reset before they look at the file or open it again.
    std::unique_ptr<TPrefsDB> Open(bool commit = true) { return std::make_unique<TPrefsDB>(commit, host); }
    // The key is taken from the host's settings at the time of the call, so the result follows a
    // test that changes the setting.
    std::string Enciphered(const char* text) {
        return ToyCipher(host.settings["encryptionkey"].c_str()).EncryptString(text).c_str();
    }
    // The marker default lets a test tell a value that was never written from one stored as an
    // empty string.
    static std::string Get(TPrefsDB& db, int32_t user, const char* key, const char* def = "<default>") {
        return db.GetString(user, key, def).c_str();
    }
    // A store with the global "name" "global" and users a, b, c, each with
    // "score" = name + "!".
    std::unique_ptr<TPrefsDB> OpenWithThreeUsers() {
        auto db = Open();
        db->SetString("name", "global", kPrefsGlobals, true);
        const char* names[] = {"a", "b", "c"};
        for (int32_t i = 0; i < 3; ++i) {
            // The name is left pending, and the commit made with the score right after it carries
            // both.
            db->SetString("name", names[i], i, false);
            db->SetString("score", std::string(names[i]).append("!").c_str(), i, true);
        }
        return db;
    }
};

TEST_F(PrefsDB, NewFileGetsLastKeyAndOneInstallRowThatReopenFinds) {
    host.settings["installkey"] = "Retail";
    {
        auto db = Open();
        EXPECT_TRUE(db->IsOpen());
        // Written without a commit of its own, so it reaches the file when the block ends and the
        // store is destroyed.
        db->SetString("volume", "7", kPrefsGlobals, false);
    }
    // The install key is lower-cased before it is enciphered, so the setting "Retail" is stored as
    // the enciphered "retail".
    const std::string key = Enciphered("retail");
    EXPECT_EQ(Query(StorePath(), "SELECT value FROM metaglobals WHERE key = 'lastkey'"), Rows{key});
    EXPECT_EQ(Query(StorePath(), "SELECT length(value) FROM metaglobals"),
              Rows{std::to_string(key.size() + 1)})
        << "stored with its terminating zero";
    EXPECT_EQ(Query(StorePath(), "SELECT key FROM install"), Rows{key});
    {
        auto db = Open();
        EXPECT_EQ(Get(*db, kPrefsGlobals, "volume"), "7");
    }
    // The second open found the row by its key. A second row here would mean that values written
    // earlier are lost to the game on each start.
    EXPECT_EQ(Query(StorePath(), "SELECT count(*) FROM install"), Rows{"1"});

    // Another install key starts an empty row and leaves the old one.
    host.settings["installkey"] = "Other";
    {
        auto db = Open();
        EXPECT_EQ(Get(*db, kPrefsGlobals, "volume"), "<default>");
    }
    EXPECT_EQ(Query(StorePath(), "SELECT count(*) FROM install"), Rows{"2"});
    EXPECT_EQ(Query(StorePath(), "SELECT value FROM metaglobals WHERE key = 'lastkey'"),
              Rows{Enciphered("other")});
}

TEST_F(PrefsDB, InstallKeySources) {
    struct Case {
        const char* what;
        // No value means there is no file, while an empty string is a file with nothing in it. The
        // two differ: an empty file makes the store pass over the setting and use "lastkey". The
        // case with a zero byte gives its length, 5, since the literal would otherwise end at
        // "Ab".
        std::optional<std::string> installFile;
        const char* setting;
        const char* earlierSetting; // an earlier open without "install.txt" leaves its "lastkey"
        // The key as stored. With an empty file and no "lastkey" it is the plain word "unknown",
        // but with neither file nor setting it is that word enciphered.
        std::string expected;
    } cases[] = {
        {"install.txt, lower-cased", "RetailBox", "Ignored", nullptr, Enciphered("retailbox")},
        {"install.txt up to a zero byte", std::string("Ab\0cd", 5), "", nullptr, Enciphered("ab")},
        {"empty install.txt, no lastkey", "", "Ignored", nullptr, "unknown"},
        {"empty install.txt, lastkey", "", "", "Earlier", Enciphered("earlier")},
        {"no install.txt: the setting", std::nullopt, "Steam", nullptr, Enciphered("steam")},
        {"no install.txt, no setting", std::nullopt, "", nullptr, Enciphered("unknown")},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A file of its own for each case, so that the "lastkey" left by one cannot decide the
        // next.
        host.storePath = Dir() + "/case" + std::to_string(n++) + ".dat";
        if (c.earlierSetting) {
            host.installFile.reset();
            host.settings["installkey"] = c.earlierSetting;
            // The store returned here is destroyed at the end of the statement, which leaves its
            // "lastkey" in the file for the open below.
            Open();
        }
        host.installFile = c.installFile;
        host.settings["installkey"] = c.setting;
        auto db = Open();
        EXPECT_EQ(std::string(db->GetStore()->GetInstallKey().c_str()), c.expected);
        db.reset();
        EXPECT_EQ(Query(host.storePath, "SELECT value FROM metaglobals WHERE key = 'lastkey'"),
                  Rows{c.expected});
        EXPECT_EQ(Query(host.storePath, "SELECT count(*) FROM install WHERE key = '" + c.expected + "'"),
                  Rows{"1"});
    }
}

TEST_F(PrefsDB, UserRowsAreMadeUpToTheOneWritten) {
    {
        auto db = Open();
        db->SetString("name", "a", 0, true);
        db->SetString("name", "b", 1, true);
        EXPECT_EQ(Get(*db, 3, "name"), "<default>") << "user 3 of 2";
        EXPECT_EQ(db->GetUserCount(), 2) << "reading makes no rows";

        // Two rows exist, numbered 0 and 1. Writing to user 3 has to make rows 2 and 3, which
        // gives a count of 4.
        db->SetString("name", "d", 3, true);
        EXPECT_EQ(db->GetUserCount(), 4);
        EXPECT_EQ(Get(*db, 2, "name"), "<default>") << "row 2 is made empty";
    }
    auto db = Open();
    ASSERT_EQ(db->GetUserCount(), 4);
    // The empty row 2 must survive the reopening too, or "d" would come back as user 2.
    const char* expected[] = {"a", "b", "<default>", "d"};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(Get(*db, i, "name"), expected[i]) << i;
}

TEST_F(PrefsDB, CurrentUserRules) {
    auto db = Open();
    EXPECT_EQ(db->GetCurrentUser(), -1) << "no \"curuser\" yet";
    // kPrefsCurrentUser, -2, is resolved when the call is made, so the same call writes to
    // different places as the current user changes.
    db->SetString("name", "g", kPrefsCurrentUser, true);
    EXPECT_EQ(Get(*db, kPrefsGlobals, "name"), "g") << "with nobody current, -2 writes the globals";
    EXPECT_EQ(db->GetUserCount(), 0);

    db->SetString("name", "p0", 0, true);
    db->SetString("name", "p1", 1, true);
    db->SetCurrentUser(1);
    EXPECT_EQ(db->GetCurrentUser(), 1);
    EXPECT_EQ(Get(*db, kPrefsCurrentUser, "name"), "p1");
    db->SetInt("level", 5, kPrefsCurrentUser, true);
    EXPECT_EQ(db->GetInt(1, "level", 0), 5);
    // The write went to row 1 alone, so the globals have no "level" and the default -7 comes back.
    EXPECT_EQ(db->GetInt(kPrefsGlobals, "level", -7), -7);

    db->SetCurrentUser(kPrefsCurrentUser);
    EXPECT_EQ(db->GetCurrentUser(), -1) << "-2 becomes -1";
    EXPECT_EQ(Get(*db, kPrefsGlobals, "curuser"), "-1");
    EXPECT_EQ(Get(*db, kPrefsCurrentUser, "name"), "g") << "current-user reads go to the globals";
    db->SetString("name", "g2", kPrefsCurrentUser, true);
    EXPECT_EQ(Get(*db, kPrefsGlobals, "name"), "g2");
    EXPECT_EQ(Get(*db, 1, "name"), "p1");

    // Writing "curuser" as an ordinary global goes round SetCurrentUser, so these values have to
    // be handled when they are read.
    db->SetString("curuser", "-2", kPrefsGlobals, true);
    EXPECT_EQ(db->GetCurrentUser(), -1) << "a stored -2 counts as -1";
    db->SetString("curuser", "junk", kPrefsGlobals, true);
    EXPECT_EQ(db->GetCurrentUser(), 0) << "not a number reads as 0";
    // The default 3 is for a missing value only. User 0 has the name "p0", which is no number and
    // so reads as 0.
    EXPECT_EQ(db->GetInt(0, "name", 3), 0) << "GetInt of text that is no number";
}

TEST_F(PrefsDB, GlobalWriteMakesTheCurrentUserBeReadAgain) {
    auto db = Open();
    db->SetString("name", "p0", 0, true);
    db->SetString("name", "p1", 1, true);
    db->SetCurrentUser(0);
    EXPECT_EQ(Get(*db, kPrefsCurrentUser, "name"), "p0"); // now cached

    // The write is not committed, yet the switch shows at once: any write to the globals may
    // change "curuser", so the remembered number and the cached values are dropped with it.
    db->SetString("curuser", "1", kPrefsGlobals, false);
    EXPECT_EQ(Get(*db, kPrefsCurrentUser, "name"), "p1") << "neither the old number nor its cache survive";
    EXPECT_EQ(db->GetCurrentUser(), 1);

    db->SetString("other", "x", kPrefsGlobals, false);
    EXPECT_EQ(db->GetCurrentUser(), 1) << "read again, same answer";
}

TEST_F(PrefsDB, CacheServesTheCurrentUserAndKeepsNoDefaults) {
    auto db = Open();
    db->SetString("name", "p0", 0, true);
    db->SetCurrentUser(0);
    EXPECT_EQ(Get(*db, kPrefsCurrentUser, "missing", "a"), "a");
    // Two reads of the same missing key with different defaults. Had the first default been kept
    // in the cache, this one would return "a".
    EXPECT_EQ(Get(*db, kPrefsCurrentUser, "missing", "b"), "b") << "a default is not the stored value";

    db->SetString("name", "renamed", kPrefsCurrentUser, true);
    EXPECT_EQ(Get(*db, 0, "name"), "renamed");
    // User 0 is the current user here, reached by its number. The cached name must change as well,
    // or the next read would still give "renamed".
    db->SetString("name", "again", 0, true);
    EXPECT_EQ(Get(*db, kPrefsCurrentUser, "name"), "again") << "a write by number updates the cache too";
}

TEST_F(PrefsDB, WritesReachTheFileOnlyThroughACommit) {
    struct Case {
        // Before closing, the row is in the file only if both flags are set. After closing, the
        // store's flag alone decides: with it set, destruction writes what was pending, and
        // without it even a write that asked for a commit is lost.
        bool storeFlag, writeFlag, beforeClose, afterClose;
    } cases[] = {
        {true, true, true, true},
        {true, false, false, true}, // destruction commits
        {false, true, false, false},
        {false, false, false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "store " << c.storeFlag << ", write " << c.writeFlag);
        host.storePath = Dir() + "/case" + std::to_string(n++) + ".dat";
        const std::string count = "SELECT count(*) FROM globals";
        auto db = Open(c.storeFlag);
        db->SetString("k", "v", kPrefsGlobals, c.writeFlag);
        EXPECT_EQ(Query(host.storePath, count) == Rows{"1"}, c.beforeClose);
        db.reset();
        EXPECT_EQ(Query(host.storePath, count) == Rows{"1"}, c.afterClose);
    }

    // Setting the current user does not commit; Commit does.
    host.storePath = StorePath();
    auto db = Open();
    db->SetCurrentUser(0);
    EXPECT_EQ(Query(StorePath(), "SELECT count(*) FROM globals"), Rows{"0"});
    EXPECT_TRUE(db->Commit());
    // The one row is "curuser", which is kept among the globals.
    EXPECT_EQ(Query(StorePath(), "SELECT count(*) FROM globals"), Rows{"1"});
}

// A holder's pending writes reach the file only with its own commit: a
// commit asked for by anyone else meanwhile waits for the last release,
// which makes it; a release with no commit asked for writes nothing.
TEST_F(PrefsDB, HeldCommitsWaitForTheLastRelease) {
    const std::string count = "SELECT count(*) FROM globals";
    auto db = Open();
    db->HoldCommits();
    db->SetString("find", "1", kPrefsGlobals, false);
    db->SetString("tutorial", "shown", kPrefsGlobals, true);
    // The commit reports success although it is only noted for later, so a caller cannot tell from
    // the result that the file is still unchanged.
    EXPECT_TRUE(db->Commit());
    // Holds are counted. This one brings the count to two, and the release after it leaves one, so
    // the noted commit still waits.
    db->HoldCommits();
    db->ReleaseCommits();
    EXPECT_EQ(Query(StorePath(), count), Rows{"0"});
    db->ReleaseCommits();
    // The last release makes the commit, which takes both rows with it, including "find", written
    // without asking for one.
    EXPECT_EQ(Query(StorePath(), count), Rows{"2"});

    db->HoldCommits();
    db->SetString("later", "1", kPrefsGlobals, false);
    db->ReleaseCommits();
    // Nobody asked for a commit during this hold, so "later" stays pending and the file keeps its
    // two rows until the explicit commit below.
    EXPECT_EQ(Query(StorePath(), count), Rows{"2"});
    // An unmatched release changes nothing; commits go on at once.
    db->ReleaseCommits();
    EXPECT_TRUE(db->Commit());
    EXPECT_EQ(Query(StorePath(), count), Rows{"3"});
}

TEST_F(PrefsDB, UserNumbersOutOfRangeAreRefused) {
    auto db = Open();
    db->SetString("name", "p0", 0, true);
    // The store has one user, so the next free number is 1. Numbers up to 1000 past that, 1001,
    // may still be written, and 1002 is the first one refused.
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* logged;
        int32_t currentAfter;
    } cases[] = {
        {"write below -2", [&] { db->SetString("x", "1", -3, true); }, "user number -3 refused", -1},
        {"read below -2", [&] { EXPECT_EQ(Get(*db, -4, "name"), "<default>"); }, "user number -4 refused",
         -1},
        {"current user below -2", [&] { db->SetCurrentUser(-5); }, "user number -5 refused", -1},
        {"1001 past the end", [&] { db->SetString("x", "1", 1 + 1001, true); }, "user number 1002 refused",
         -1},
        {"current user far past the end",
         [&] {
             // Making 5000 current is accepted, since it only stores a number. The refusal comes
             // with the write that would have to make the rows, and 5000 stays current afterwards.
             db->SetCurrentUser(5000);
             db->SetString("x", "1", kPrefsCurrentUser, true);
         },
         "user number 5000 refused", 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.call();
        EXPECT_NE(LogText().find(c.logged), std::string::npos) << LogText();
        // A refused call must leave no trace: no rows added, and nothing written to user 0 in
        // place of the number asked for.
        EXPECT_EQ(db->GetUserCount(), 1);
        EXPECT_EQ(db->GetCurrentUser(), c.currentAfter);
        EXPECT_EQ(Get(*db, 0, "x"), "<default>");
    }
    db->SetCurrentUser(-1);
    // Writing user 1001 fills in the rows from 0 to 1001, which makes 1002 of them, or 2 + 1000.
    db->SetString("x", "1", 1 + kPrefsMaxRowsAhead, false);
    EXPECT_EQ(db->GetUserCount(), 2 + kPrefsMaxRowsAhead) << "1000 past the end is still made";
}

TEST_F(PrefsDB, ValuesReadBackOnlyUnderTheirKey) {
    host.installFile = ""; // the install row must not depend on the key
    {
        auto db = Open();
        db->SetString("name", "Alice", 0, true);
        db->SetString("title", "Bob the Builder", kPrefsGlobals, true);
        db->SetString("empty", "", kPrefsGlobals, true);
    }
    {
        auto db = Open();
        EXPECT_EQ(Get(*db, 0, "name"), "Alice");
        EXPECT_EQ(Get(*db, kPrefsGlobals, "title"), "Bob the Builder");
        EXPECT_EQ(Get(*db, kPrefsGlobals, "empty"), "") << "an empty value is a value";
    }
    // The install row is still found, as its key does not depend on the encryption key here. The
    // values are therefore present but decipher to something else. A row of its own for the new
    // key would pass the checks below merely by being empty.
    host.settings["encryptionkey"] = "AnotherKey";
    auto db = Open();
    EXPECT_NE(Get(*db, 0, "name"), "Alice");
    EXPECT_NE(Get(*db, kPrefsGlobals, "title"), "Bob the Builder");
}

TEST_F(PrefsDB, EmptyEncryptionKeyIsLoggedAndTheStoreStillWorks) {
    host.settings.erase("encryptionkey");
    {
        auto db = Open();
        db->SetString("k", "v", kPrefsGlobals, true);
    }
    EXPECT_NE(LogText().find("ERROR: No encryption key set before TPrefsDB construction!"),
              std::string::npos);
    auto db = Open();
    EXPECT_EQ(Get(*db, kPrefsGlobals, "k"), "v");
}

TEST_F(PrefsDB, DeletingAUserMovesTheLaterOnesAndTheCurrentUser) {
    // Players after the deleted one move down by one. With c current as 2, deleting 0 leaves b and
    // c, and c is now 1. Deleting the current player leaves nobody current, so current-user reads
    // fall back to the globals. Numbers 3 and -1 name no player, and the store stays as it was.
    struct Case {
        int32_t current, deleted;
        bool done;
        int32_t currentAfter;
        Rows names;
        const char* currentName;
    } cases[] = {
        {2, 0, true, 1, {"b", "c"}, "c"},       {1, 1, true, -1, {"a", "c"}, "global"},
        {0, 2, true, 0, {"a", "b"}, "a"},       {-1, 1, true, -1, {"a", "c"}, "global"},
        {1, 3, false, 1, {"a", "b", "c"}, "b"}, {1, -1, false, 1, {"a", "b", "c"}, "b"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "current " << c.current << ", delete " << c.deleted);
        host.storePath = Dir() + "/case" + std::to_string(n++) + ".dat";
        auto db = OpenWithThreeUsers();
        db->SetCurrentUser(c.current);
        // Besides checking the value, this read fills the cache for the current user, so the reads
        // after the deletion show whether old entries are still served.
        EXPECT_EQ(Get(*db, kPrefsCurrentUser, "score"),
                  c.current < 0 ? "<default>" : Get(*db, c.current, "score"));

        EXPECT_EQ(db->DeleteUser(c.deleted), c.done);
        EXPECT_EQ(db->GetCurrentUser(), c.currentAfter);
        EXPECT_EQ(Get(*db, kPrefsCurrentUser, "name"), c.currentName);
        ASSERT_EQ(db->GetUserCount(), static_cast<int32_t>(c.names.size()));
        for (int32_t i = 0; i < db->GetUserCount(); ++i) {
            EXPECT_EQ(Get(*db, i, "name"), c.names[i]);
            EXPECT_EQ(Get(*db, i, "score"), c.names[i] + "!") << "values move with their row";
        }
        if (c.done) {
            EXPECT_EQ(Query(host.storePath, "SELECT count(*) FROM users"),
                      Rows{std::to_string(c.names.size())})
                << "committed at once";
        }
        db.reset();
        // Opened without commits, so this store reports what the deletion itself left in the file.
        db = Open(false);
        EXPECT_EQ(db->GetCurrentUser(), c.currentAfter) << "\"curuser\" was committed with the deletion";
        EXPECT_EQ(Get(*db, kPrefsCurrentUser, "name"), c.currentName);
    }
}

} // namespace

// Clearing a player keeps the kept keys and nothing else of that player,
// leaves the others and the globals alone, and reaches the file only with
// the next commit, all of it at once.
TEST_F(PrefsDB, ClearingAUserKeepsOnlyTheKeptKeysAndWaitsForTheCommit) {
    auto db = OpenWithThreeUsers();
    db->SetString("journal", "lampTask-", 1, false);
    // Committed, and the journal of user 1 written just before goes with it, so the file holds
    // both before the clearing.
    db->SetString("journal", "bellTask-", 2, true);
    db->SetCurrentUser(1);
    ASSERT_EQ(Get(*db, kPrefsCurrentUser, "journal"), "lampTask-") << "now cached";

    // The number for the current user is resolved here to user 1. "volume" was never written, and
    // keeping it must not create it.
    EXPECT_TRUE(db->ClearUser(kPrefsCurrentUser, {"name", "volume"}));
    EXPECT_EQ(Get(*db, kPrefsCurrentUser, "journal"), "<default>") << "the cache follows";
    EXPECT_EQ(Get(*db, 1, "score"), "<default>");
    EXPECT_EQ(Get(*db, 1, "name"), "b");
    EXPECT_EQ(Get(*db, 1, "volume"), "<default>") << "a kept key that was never written stays absent";
    std::vector<TString> keys;
    ASSERT_TRUE(db->GetStore()->UserKeys(1, keys));
    EXPECT_EQ(keys, std::vector<TString>{"name"});
    ASSERT_TRUE(db->GetStore()->UserKeys(2, keys));
    EXPECT_EQ(keys, (std::vector<TString>{"journal", "name", "score"})) << "in byte order";
    EXPECT_EQ(Get(*db, 2, "journal"), "bellTask-");
    EXPECT_EQ(Get(*db, kPrefsGlobals, "name"), "global");
    // The file still holds the player as they were until the commit.
    const std::string values = "SELECT count(*) FROM uservalues";
    // Three names, three scores and two journals make eight rows. Clearing user 1 removes its
    // score and its journal, which leaves six after the commit.
    EXPECT_EQ(Query(StorePath(), values), Rows{"8"});
    EXPECT_TRUE(db->Commit());
    EXPECT_EQ(Query(StorePath(), values), Rows{"6"});

    // Number 3 is past the last player, and the two negative numbers name no player, so nothing is
    // cleared.
    for (int32_t user : {3, -1, -3})
        EXPECT_FALSE(db->ClearUser(user, {})) << user;
    db.reset();
    db = Open();
    EXPECT_EQ(Get(*db, 1, "name"), "b");
    EXPECT_EQ(Get(*db, 1, "journal"), "<default>");
}

// A save that fails (a store read-only from the start, a full disk) loses
// nothing the game wrote meanwhile: the next save due once the file can be
// written again writes all of it, and only then is saving said to work
// again. Each case runs in a child process; a limit on the size of the
// files it writes stands in for a full disk.
TEST_F(PrefsDB, ASaveThatFailedIsMadeGoodWholeAtTheNextSaveDue) {
    // Only the soft limit is changed. The hard limit stays unlimited, which lets the same process
    // raise the soft one again.
    auto fileSize = [](rlim_t bytes) {
        const rlimit limit{bytes, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &limit);
    };
    // The stop step runs after the store is opened and the mend step after the failed commit, so
    // each case breaks and repairs saving while one store object lives on.
    const struct {
        const char* what;
        bool readOnlyAtStart;
        std::function<void()> stop, mend;
        const char* reason;
    } cases[] = {
        {"a store read-only from the start", true, [] {}, [&] { host.mayWrite = true; },
         "attempt to write a readonly database"},
        {"a full disk", false, [&] { fileSize(0); }, [&] { fileSize(RLIM_INFINITY); }, "disk I/O error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host.mayWrite = true;
        std::filesystem::remove(host.storePath);
        {
            TPrefsDB made(true, host);
            made.SetString("name", "Alice", 0, true);
            made.SetCurrentUser(0);
            ASSERT_TRUE(made.Commit());
        }
        int errors[2];
        ASSERT_EQ(pipe(errors), 0);
        // A child is used because the size limit holds for a whole process. Its changes to the
        // host stay in its own copy of memory, so the parent can open the store normally
        // afterwards.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(errors[0]);
            dup2(errors[1], STDERR_FILENO);
            // By default this signal ends a process that writes past the limit. Ignored, it lets
            // the write fail with an error that the store can report.
            signal(SIGXFSZ, SIG_IGN);
            host.mayWrite = !c.readOnlyAtStart;
            bool held = false;
            {
                TPrefsDB db(true, host);
                c.stop();
                // This write asks for a commit and meets the first failure. The two after it are
                // only pending, so the test covers changes made before and after saving broke.
                db.SetString("lev0", "3", kPrefsCurrentUser, true);
                db.SetString("levData0", "found=5", kPrefsCurrentUser, false);
                db.SetString("name", "Bob", 1, false);
                const bool failed = !db.Commit();
                // The game goes on with what it wrote.
                held = failed && std::string(db.GetString(kPrefsCurrentUser, "lev0", "").c_str()) == "3" &&
                       db.GetUserCount() == 2;
                c.mend();
                // No explicit commit follows the repair: this write is the next save due, and it
                // has to bring the earlier changes along.
                db.SetString("hintWaited", "12", kPrefsCurrentUser, true);
            }
            // The inner block has already destroyed the store. _exit then ends the child without
            // returning into the test framework or cleaning up the folder the parent still needs.
            // Exit code 3 says that the commit did not fail or the written values could not be
            // read.
            _exit(held ? 0 : 3);
        }
        // The parent has to close its copy of the writing end, or reading would not reach the end
        // after the child exits. It reads before waiting, so that a child with much to say cannot
        // block on a full pipe.
        close(errors[1]);
        const std::string said = ReadToEnd(errors[0]);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        // With the size limit at 0 the log file cannot grow, so the messages are looked for in the
        // log and in the child's error output together.
        const std::string lines = LogText() + said;
        const size_t failed = lines.find("saving failed (");
        ASSERT_NE(failed, std::string::npos) << lines;
        EXPECT_NE(lines.find(c.reason, failed), std::string::npos) << lines;
        // Several saves failed in the child, but the failure is reported once, not with each
        // attempt.
        EXPECT_EQ(lines.find("saving failed", failed + 1), std::string::npos) << lines;
        EXPECT_NE(lines.find("saving works again"), std::string::npos) << lines;

        TPrefsDB kept(true, host);
        EXPECT_EQ(kept.GetUserCount(), 2);
        EXPECT_EQ(kept.GetCurrentUser(), 0);
        const struct {
            int32_t user;
            const char* key;
            const char* value;
        } values[] = {{0, "lev0", "3"},
                      {0, "levData0", "found=5"},
                      {0, "hintWaited", "12"},
                      {1, "name", "Bob"},
                      {0, "name", "Alice"}};
        for (const auto& value : values)
            EXPECT_STREQ(kept.GetString(value.user, value.key, "<none>").c_str(), value.value) << value.key;
        // Messages of this case would otherwise be found by the searches of the next.
        std::filesystem::remove(Dir() + "/logfile.txt");
    }
}

namespace {

// Players a, b, c with "lev0" = name + "1", and c current, in a store opened
// read-only: the first save fails and every change after it is owed.
std::unique_ptr<TPrefsDB> OpenOwingWithThreeUsers(ZB50::test::FakePrefsHost& host) {
    {
        TPrefsDB made(true, host);
        const char* names[] = {"a", "b", "c"};
        for (int32_t i = 0; i < 3; ++i) {
            made.SetString("name", names[i], i, false);
            made.SetString("lev0", std::string(names[i]).append("1").c_str(), i, false);
        }
        made.SetCurrentUser(2);
        EXPECT_TRUE(made.Commit());
    }
    host.mayWrite = false;
    auto db = std::make_unique<TPrefsDB>(true, host);
    db->SetString("hintWaited", "7", kPrefsCurrentUser, true);
    EXPECT_FALSE(db->Commit());
    return db;
}

// "name/lev0" of every player as the game reads them, then the current one.
std::string Players(TPrefsDB& db) {
    std::string shown;
    for (int32_t i = 0; i < db.GetUserCount(); ++i) {
        shown += db.GetString(i, "name", "-").c_str();
        shown += std::string("/") + db.GetString(i, "lev0", "-").c_str() + " ";
    }
    return shown + "current " + std::to_string(db.GetCurrentUser()) + ": " +
           db.GetString(kPrefsCurrentUser, "name", "-").c_str() + "/" +
           db.GetString(kPrefsCurrentUser, "lev0", "-").c_str();
}

} // namespace

// While a save is owed, players deleted, added, started anew and switched
// read back as the game made them, and the file ends as the game showed it.
TEST_F(PrefsDB, WhileASaveIsOwedPlayersReadBackAsTheGameChangedThem) {
    // The steps run in order on one store, each starting from what the last one left. The first
    // moves c from 2 to 1, which frees number 2 for d. The last deletes c, so d moves from 2 to 1
    // and stays current.
    const struct {
        const char* what;
        std::function<void(TPrefsDB&)> change;
        const char* shown;
    } steps[] = {
        {"player 0 deleted", [](TPrefsDB& db) { db.DeleteUser(0); }, "b/b1 c/c1 current 1: c/c1"},
        {"a new game for player 0, its name kept",
         [](TPrefsDB& db) { EXPECT_TRUE(db.ClearUser(0, {"name"})); }, "b/- c/c1 current 1: c/c1"},
        {"a player added", [](TPrefsDB& db) { db.SetString("name", "d", 2, false); },
         "b/- c/c1 d/- current 1: c/c1"},
        {"the new player made current", [](TPrefsDB& db) { db.SetCurrentUser(2); },
         "b/- c/c1 d/- current 2: d/-"},
        {"the new player's progress",
         [](TPrefsDB& db) { db.SetString("lev0", "d1", kPrefsCurrentUser, true); },
         "b/- c/c1 d/d1 current 2: d/d1"},
        {"player 1 deleted", [](TPrefsDB& db) { db.DeleteUser(1); }, "b/- d/d1 current 1: d/d1"},
    };
    auto db = OpenOwingWithThreeUsers(host);
    for (const auto& step : steps) {
        step.change(*db);
        EXPECT_EQ(Players(*db), step.shown) << step.what;
    }
    host.mayWrite = true;
    EXPECT_TRUE(db->Commit());
    // Compared three times in all: while the save is owed, after it is made, and from a new store
    // that has nothing but the file to go by.
    EXPECT_EQ(Players(*db), steps[std::size(steps) - 1].shown) << "once saved";
    db.reset();
    db = Open();
    EXPECT_EQ(Players(*db), steps[std::size(steps) - 1].shown) << "as the file holds it";
    // Written for c when c was number 2. The new player d later took that number, so a change
    // replayed by number alone could have given it to d.
    EXPECT_EQ(Get(*db, 1, "hintWaited"), "<default>") << "c's, gone with c";
}

// A value over the store's limit is refused whether or not a save is owed:
// written while one is, it must not keep every later save from working.
TEST_F(PrefsDB, AValueOverTheLimitWrittenWhileASaveIsOwedLeavesSavingToWork) {
    auto db = OpenOwingWithThreeUsers(host);
    db->SetString("lev0", "c2", kPrefsCurrentUser, true);
    // One byte more than 1 MiB: 1048576 + 1 = 1048577. It is written between the failed save and
    // the repair, so it would be among the owed changes if it were accepted.
    db->SetString("big", std::string((1 << 20) + 1, 'x').c_str(), kPrefsCurrentUser, true);
    host.mayWrite = true;
    EXPECT_TRUE(db->Commit());
    db.reset();
    EXPECT_NE(LogText().find("saving works again"), std::string::npos) << LogText();
    db = Open();
    EXPECT_EQ(Get(*db, kPrefsCurrentUser, "lev0"), "c2");
    // Owed since before the oversized value was written, so refusing that value must not drop what
    // was already waiting.
    EXPECT_EQ(Get(*db, kPrefsCurrentUser, "hintWaited"), "7");
    EXPECT_EQ(Get(*db, kPrefsCurrentUser, "big"), "<default>");
}

// A store first made on a full disk: once the disk has room the next save
// due makes it, with everything the game wrote.
TEST_F(PrefsDB, AStoreFirstMadeOnAFullDiskIsSavedOnceTheDiskHasRoom) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        // Set before the store is opened, unlike in the test with a full disk above, so here the
        // file itself cannot be made at first.
        rlimit limit{0, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &limit);
        bool saved = false;
        {
            TPrefsDB db(true, host);
            db.SetString("name", "a", 0, false);
            db.SetCurrentUser(0);
            const bool failed = !db.Commit();
            limit.rlim_cur = RLIM_INFINITY;
            setrlimit(RLIMIT_FSIZE, &limit);
            // Left pending, so that the single commit below has to create the store and write the
            // changes from both before and after the failure.
            db.SetString("lev0", "a1", kPrefsCurrentUser, false);
            // The second commit is tried only if the first one failed, so a limit that had no
            // effect also ends in exit code 3.
            saved = failed && db.Commit();
        }
        _exit(saved ? 0 : 3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save after the disk had room failed";
    // The parent never had the size limit, and it sees just what the child left on disk.
    auto db = Open();
    EXPECT_EQ(db->GetUserCount(), 1);
    EXPECT_EQ(Get(*db, kPrefsCurrentUser, "name"), "a");
    EXPECT_EQ(Get(*db, kPrefsCurrentUser, "lev0"), "a1");
}

// The store never grows past the size its next open accepts: values the game
// keeps writing must not have every player set aside at the next start.
TEST_F(PrefsDB, AStoreTheGameFilledStillOpensWithItsPlayers) {
    {
        auto db = Open();
        db->SetString("name", "a", 0, false);
        db->SetCurrentUser(0);
        // 64 bytes short of 1 MiB, so each value passes the limit on a single value and it is the
        // total that matters.
        const std::string value((1 << 20) - 64, 'y');
        // The division rounds down and the loop runs once more than its result, so the values
        // together exceed kPrefsMaxFileBytes, and the store cannot take them all and stay within
        // it.
        for (uintmax_t i = 0; i <= kPrefsMaxFileBytes / value.size(); ++i)
            db->SetString(TString::Format("note%d", static_cast<int>(i)), value.c_str(), kPrefsCurrentUser,
                          true);
    }
    auto db = Open();
    EXPECT_EQ(db->GetUserCount(), 1) << LogText();
    // The name was written before the filling began, so it must still be there whichever of the
    // large values were kept.
    EXPECT_EQ(Get(*db, kPrefsCurrentUser, "name"), "a");
    EXPECT_EQ(LogText().find("is not a preferences store"), std::string::npos) << LogText();
}
