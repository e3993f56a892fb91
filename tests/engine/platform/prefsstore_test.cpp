#include "engine/platform/prefsdb.h"
#include "engine/platform/prefsstore.h"
#include "tests/engine/platform/prefstestutil.h"
#include "tests/support/otheruser.h"

#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace ZB50;
using ZB50::test::ReadToEnd;
using ZB50::test::ToyCipher;

namespace {

using Rows = std::vector<std::string>;

class PrefsStore : public ZB50::test::PrefsFolder {
protected:
    static TString LargeValue(int i) {
        constexpr int kLargeValueBytes = 24000;
        std::string text(kLargeValueBytes, static_cast<char>('a' + i % 26));
        const std::string number = std::to_string(i);
        text.replace(0, number.size(), number);
        return TString(text.c_str());
    }

    // Writes one global value and reads it back through a new store.
    void ExpectWorkingStore() {
        ToyCipher cipher("TestKey42");
        {
            TPrefsStore store(host.storePath.c_str(), true, cipher, host);
            ASSERT_TRUE(store.IsOpen());
            EXPECT_TRUE(store.Write(kPrefsGlobalList, "k", "fresh"));
        }
        TPrefsStore store(host.storePath.c_str(), true, cipher, host);
        TString value;
        EXPECT_TRUE(store.Read(kPrefsGlobalList, "k", value));
        EXPECT_STREQ(value.c_str(), "fresh");
    }

    // A store of two player rows, the name in one of them, padded over many
    // pages so that another program's commit spans them.
    void MakePaddedStore(const std::string& path, int32_t row, const char* name) {
        {
            ToyCipher cipher("TestKey42");
            TPrefsStore store(path.c_str(), true, cipher, host);
            ASSERT_TRUE(store.AddUsersThrough(1));
            ASSERT_TRUE(store.Write(row, "name", name));
        }
        MakeSqliteFile(path, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500)"
                             " INSERT INTO metaglobals SELECT 'pad' || i, randomblob(300) FROM n;");
    }

    static void MakeSqliteFile(const std::string& path, const char* sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }

    static std::string BigEndian(uint32_t v) {
        return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                static_cast<char>(v)};
    }

    // A store of ours, then changed by another program.
    void MakeAlteredStore(const char* sql) {
        {
            ToyCipher cipher("TestKey42");
            TPrefsStore store(host.storePath.c_str(), true, cipher, host);
            ASSERT_TRUE(store.Write(kPrefsGlobalList, "k", "v"));
        }
        MakeSqliteFile(host.storePath, sql);
    }

    // Two committed players at path, then a change deleting them that a
    // process killed part way left behind: the file already shows the change,
    // the journal beside it holds what the file held before.
    void MakeCrashJournal(const std::string& path) {
        {
            ToyCipher cipher("TestKey42");
            TPrefsStore store(path.c_str(), true, cipher, host);
            ASSERT_TRUE(store.AddUsersThrough(1));
            ASSERT_TRUE(store.Write(0, "name", "Alice"));
            ASSERT_TRUE(store.Write(1, "name", "Bob"));
        }
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A page cache of one page: the change reaches the file long before its commit.
            sqlite3* db = nullptr;
            if (sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
                sqlite3_exec(db,
                             "PRAGMA cache_size=1; BEGIN; DELETE FROM uservalues; DELETE FROM users;"
                             " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100)"
                             " INSERT INTO metaglobals SELECT 'pad' || i, zeroblob(1000) FROM n;",
                             nullptr, nullptr, nullptr) == SQLITE_OK) {
                kill(getpid(), SIGKILL);
            }
            _exit(1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the change did not run";
        ASSERT_TRUE(std::filesystem::is_regular_file(path + "-journal"));
        // Without its journal the file has lost both players.
        const std::string alone = Dir() + "/alone.dat";
        WriteFile(alone, ReadFile(path));
        ASSERT_EQ(Query(alone, "SELECT count(*) FROM users"), Rows{"0"});
        std::filesystem::remove(alone);
    }

    // Every file in a folder with its bytes.
    static std::map<std::string, std::string> FolderFiles(const std::string& folder) {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            files[entry.path().filename().string()] = ReadFile(entry.path().string());
        return files;
    }

    // A real store with enough rows to span several pages, its second page
    // then overwritten.
    void MakeDamagedStore() {
        {
            ToyCipher cipher("TestKey42");
            TPrefsStore store(host.storePath.c_str(), true, cipher, host);
            for (int i = 0; i < 400; ++i)
                store.Write(kPrefsGlobalList, TString::Format("key%d", i), "value");
        }
        std::string bytes = ReadFile(host.storePath);
        ASSERT_GT(bytes.size(), 3 * 4096u);
        std::fill(bytes.begin() + 4096, bytes.begin() + 8192, '\xA5');
        WriteFile(host.storePath, bytes);
    }
};

TEST_F(PrefsStore, AFileThatIsNoStoreIsKeptAsideAndAFreshOneStarted) {
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* reason;
        std::string journal = std::string(600, '\x01');
    } cases[] = {
        {"garbage", [&] { WriteFile(host.storePath, std::string(5000, '\x17') + "tail"); }, "not a database"},
        {"text", [&] { WriteFile(host.storePath, "volume=7\nname=Alice\n"); }, "not a database"},
        {"another program's SQLite file",
         [&] { MakeSqliteFile(host.storePath, "CREATE TABLE notes(x); INSERT INTO notes VALUES(1);"); },
         "another format"},
        {"another layout version",
         [&] {
             MakeSqliteFile(host.storePath, "CREATE TABLE t(x); PRAGMA application_id = 1514295366;"
                                            "PRAGMA user_version = 99;");
         },
         "layout version 99"},
        {"damaged store", [&] { MakeDamagedStore(); }, ""},
        // Read through, these take gigabytes or never end.
        {"globals a view of a huge blob",
         [&] {
             MakeAlteredStore("DROP TABLE globals; CREATE VIEW globals(install, key, value) AS"
                              " SELECT 1, 'k', zeroblob(500000000);");
         },
         "view \"globals\" is not ours"},
        {"users a recursive query",
         [&] {
             MakeAlteredStore("DROP TABLE users; CREATE VIEW users(id, install, pos) AS WITH RECURSIVE"
                              " n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i, 1, i FROM n;");
         },
         "malformed database schema (users)"}, // its UNION is over the compound limit
        {"a trigger",
         [&] {
             MakeAlteredStore(
                 "CREATE TRIGGER wipe AFTER INSERT ON globals BEGIN DELETE FROM uservalues; END;");
         },
         "trigger \"wipe\" is not ours"},
        {"a table of ours without its keys",
         [&] { MakeAlteredStore("DROP TABLE uservalues; CREATE TABLE uservalues(user, key, value);"); },
         "table \"uservalues\" is not ours"},
        // SQLite would parse every one of them before the first query.
        {"two hundred views",
         [&] {
             std::string views;
             for (int i = 0; i < 200; ++i)
                 views += "CREATE VIEW v" + std::to_string(i) + " AS SELECT 1;";
             MakeAlteredStore(views.c_str());
         },
         "its layout has more than 16 entries or is damaged"},
        // The schema walk reads no page of it: refused, not left to SQLite.
        {"a header cut short",
         [&] {
             MakeAlteredStore("");
             std::filesystem::resize_file(host.storePath, 99);
         },
         ""},
        {"a write-ahead log", [&] { MakeAlteredStore("PRAGMA journal_mode=WAL;"); },
         "its header asks for a write-ahead log"},
        {"an index missing", [&] { MakeAlteredStore("DROP INDEX users_by_pos;"); },
         "index \"users_by_pos\" is missing"},
        {"too many player rows",
         [&] {
             MakeAlteredStore(
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10001)"
                 " INSERT INTO users(install, pos) SELECT 1, i FROM n;");
         },
         "10001 player rows, over the limit of 10000"},
        {"over 16 MB",
         [&] { MakeAlteredStore("INSERT INTO metaglobals VALUES('pad', zeroblob(17000000));"); },
         "bytes, over the limit of 16777216"},
        // Played back, it would make the store a sparse file of 8 TB.
        {"a journal restoring 2^31 pages", [&] { MakeAlteredStore(""); },
         "its journal would make it 8796092956672 bytes, over the limit of 16777216",
         std::string("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8) + BigEndian(0) + BigEndian(0x12345678) +
             BigEndian(0x7ffffff0) + BigEndian(512) + BigEndian(4096) + std::string(484, '\0')},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.storePath = Dir() + "/case" + std::to_string(n++) + ".dat";
        c.make();
        const std::string original = ReadFile(host.storePath);
        // A journal left beside it must not end up in the fresh store.
        WriteFile(host.storePath + "-journal", c.journal);
        {
            ToyCipher cipher("TestKey42");
            TPrefsStore store(host.storePath.c_str(), true, cipher, host);
            EXPECT_TRUE(store.IsOpen());
            EXPECT_STREQ(store.GetSetAsideName().c_str(), (host.storePath + ".bad").c_str());
        }
        EXPECT_EQ(ReadFile(host.storePath + ".bad"), original) << "kept byte for byte";
        const std::string log = LogText();
        EXPECT_NE(log.find("Warning: TPrefsDB: \"" + host.storePath + "\" is not a preferences store ("),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find(c.reason), std::string::npos) << log;
        EXPECT_NE(log.find("kept as \"" + host.storePath + ".bad\""), std::string::npos) << log;
        ExpectWorkingStore();
        EXPECT_EQ(Query(host.storePath, "PRAGMA quick_check"), Rows{"ok"});
    }

    // The next bad file takes the next free name.
    host.storePath = StorePath();
    WriteFile(host.storePath, "first");
    WriteFile(host.storePath + ".bad", "kept earlier");
    ToyCipher cipher("TestKey42");
    TPrefsStore store(host.storePath.c_str(), true, cipher, host);
    EXPECT_STREQ(store.GetSetAsideName().c_str(), (host.storePath + ".bad1").c_str());
    EXPECT_EQ(ReadFile(host.storePath + ".bad"), "kept earlier");
    EXPECT_EQ(ReadFile(host.storePath + ".bad1"), "first");
}

// What stands at the journal's name but is none of the store's is set aside
// by itself: the store opens at once with every player, and nothing outside
// the folder is read as a journal or written.
TEST_F(PrefsStore, ASideFileThatIsNoJournalIsKeptAsideAndTheStoreKept) {
    namespace fs = std::filesystem;
    const std::string outside = Dir() + "/outside";
    struct Case {
        const char* what;
        std::function<void(const std::string& journal)> make;
        const char* reason;
    } const cases[] = {
        // SQLite opens a pipe at the journal's name to look for a journal and waits for a writer.
        {"a pipe", [](const std::string& journal) { ASSERT_EQ(mkfifo(journal.c_str(), 0600), 0); },
         "it is a folder, device or pipe, not a file"},
        {"a folder", [](const std::string& journal) { fs::create_directory(journal); },
         "it is a folder, device or pipe, not a file"},
        {"a link to a file elsewhere",
         [&](const std::string& journal) { fs::create_symlink(outside + "/journal", journal); },
         "it is a symbolic link"},
        {"a link to nowhere",
         [&](const std::string& journal) { fs::create_symlink(outside + "/none", journal); },
         "it is a symbolic link"},
        {"a file with another name elsewhere",
         [&](const std::string& journal) { fs::create_hard_link(outside + "/journal", journal); },
         "it is a file with another name too"},
        // SQLite would ignore it; only its size stood against the store.
        {"17,000,000 junk bytes",
         [](const std::string& journal) { WriteFile(journal, std::string(17000000, '\x5a')); },
         "17000000 bytes with no journal header"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.storePath = Dir() + "/case" + std::to_string(n++) + ".dat";
        const std::string journal = host.storePath + "-journal";
        fs::remove_all(outside);
        fs::create_directories(outside);
        WriteFile(outside + "/journal", "someone else's file");
        ToyCipher cipher("TestKey42");
        {
            TPrefsStore store(host.storePath.c_str(), true, cipher, host);
            ASSERT_TRUE(store.AddUsersThrough(1));
            ASSERT_TRUE(store.Write(1, "name", "Alice"));
        }
        c.make(journal);
        const std::string original = ReadFile(host.storePath);
        {
            TPrefsStore store(host.storePath.c_str(), true, cipher, host);
            ASSERT_TRUE(store.IsOpen());
            EXPECT_STREQ(store.GetSetAsideName().c_str(), "") << "the store is kept";
            ASSERT_EQ(store.GetUserCount(), 2);
            TString value;
            EXPECT_TRUE(store.Read(1, "name", value));
            EXPECT_STREQ(value.c_str(), "Alice");
            EXPECT_TRUE(store.Write(1, "name", "Alice B."));
        }
        const std::string log = LogText();
        EXPECT_NE(log.find("Warning: TPrefsDB: the journal \"" + journal + "\" is not one (" + c.reason +
                           "); kept as \"" + journal + ".bad\""),
                  std::string::npos)
            << log;
        EXPECT_TRUE(fs::exists(fs::symlink_status(journal + ".bad"))) << "kept aside as it was";
        EXPECT_FALSE(fs::exists(fs::symlink_status(journal)));
        EXPECT_EQ(Query(host.storePath, "PRAGMA quick_check"), Rows{"ok"});
        EXPECT_NE(ReadFile(host.storePath), original) << "written as usual";
        EXPECT_EQ(ReadFile(outside + "/journal"), "someone else's file");
        EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1)
            << "nothing made out there";
    }
}

// The write-ahead log's files are looked for beside a store kept with a
// journal; SQLite opens them without following a link, so a link or a folder
// there left the store unreadable and the players missing.
TEST_F(PrefsStore, AWriteAheadFileThatIsNoFileOfItsOwnIsKeptAsideAndTheStoreKept) {
    namespace fs = std::filesystem;
    const std::string outside = Dir() + "/outside";
    struct Case {
        const char* what;
        const char* suffix;
        std::function<void(const std::string& side)> make;
        const char* reason;
    } const cases[] = {
        {"a folder as the log", "-wal", [](const std::string& side) { fs::create_directory(side); },
         "it is a folder, device or pipe, not a file"},
        {"a link to a file elsewhere as the log", "-wal",
         [&](const std::string& side) { fs::create_symlink(outside + "/theirs", side); },
         "it is a symbolic link"},
        {"a link to a file elsewhere as the shared memory", "-shm",
         [&](const std::string& side) { fs::create_symlink(outside + "/theirs", side); },
         "it is a symbolic link"},
        {"a file with another name elsewhere as the log", "-wal",
         [&](const std::string& side) { fs::create_hard_link(outside + "/theirs", side); },
         "it is a file with another name too"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.storePath = Dir() + "/case" + std::to_string(n++) + ".dat";
        const std::string side = host.storePath + c.suffix;
        fs::remove_all(outside);
        fs::create_directories(outside);
        WriteFile(outside + "/theirs", std::string(4096, '\x33'));
        ToyCipher cipher("TestKey42");
        {
            TPrefsStore store(host.storePath.c_str(), true, cipher, host);
            ASSERT_TRUE(store.AddUsersThrough(1));
            ASSERT_TRUE(store.Write(1, "name", "Alice"));
        }
        c.make(side);
        {
            TPrefsStore store(host.storePath.c_str(), true, cipher, host);
            ASSERT_TRUE(store.IsOpen());
            EXPECT_STREQ(store.GetSetAsideName().c_str(), "") << "the store is kept";
            ASSERT_EQ(store.GetUserCount(), 2);
            TString value;
            EXPECT_TRUE(store.Read(1, "name", value));
            EXPECT_STREQ(value.c_str(), "Alice");
            EXPECT_TRUE(store.Write(1, "name", "Alice B."));
        }
        const std::string log = LogText();
        EXPECT_NE(log.find("Warning: TPrefsDB: the write-ahead file \"" + side + "\" is not one (" +
                           c.reason + "); kept as \"" + side + ".bad\""),
                  std::string::npos)
            << log;
        EXPECT_FALSE(fs::exists(fs::symlink_status(side)));
        EXPECT_EQ(Query(host.storePath, "SELECT count(*) FROM users"), Rows{"2"});
        EXPECT_EQ(ReadFile(outside + "/theirs"), std::string(4096, '\x33'));
        EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1)
            << "nothing made out there";
    }
}

// A store with another name too (a backup made with ln, say) keeps its
// players; writes go to a copy of its own, never into that other file.
TEST_F(PrefsStore, AStoreWithAnotherNameKeepsItsPlayersAndLeavesTheOtherNameUnchanged) {
    namespace fs = std::filesystem;
    const std::string outside = Dir() + "/outside";
    fs::create_directories(outside);
    ToyCipher cipher("TestKey42");
    {
        TPrefsStore store(host.storePath.c_str(), true, cipher, host);
        ASSERT_TRUE(store.AddUsersThrough(2));
        ASSERT_TRUE(store.Write(1, "name", "Alice"));
    }
    fs::create_hard_link(host.storePath, outside + "/backup.dat");
    const std::string theirs = ReadFile(outside + "/backup.dat");
    {
        TPrefsStore store(host.storePath.c_str(), true, cipher, host);
        ASSERT_TRUE(store.IsOpen());
        EXPECT_STREQ(store.GetSetAsideName().c_str(), "") << "the store is kept";
        ASSERT_EQ(store.GetUserCount(), 3);
        TString value;
        EXPECT_TRUE(store.Read(1, "name", value));
        EXPECT_STREQ(value.c_str(), "Alice");
        EXPECT_TRUE(store.Write(1, "name", "Alice B."));
    }
    const std::string log = LogText();
    EXPECT_NE(log.find("Warning: TPrefsDB: \"" + host.storePath +
                       "\" is a file with another name too; copied to a file of its own"),
              std::string::npos)
        << log;
    EXPECT_EQ(fs::hard_link_count(host.storePath), 1u);
    EXPECT_EQ(fs::hard_link_count(outside + "/backup.dat"), 1u);
    EXPECT_EQ(ReadFile(outside + "/backup.dat"), theirs);
    EXPECT_FALSE(fs::exists(fs::symlink_status(host.storePath + ".copy")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(host.storePath + ".bad")));
    EXPECT_EQ(Query(host.storePath, "SELECT count(*) FROM users"), Rows{"3"});
}

// A crash journal belongs to the file SQLite finds it beside, whatever name
// the store is reached by: rolled back into the copy the game keeps, it
// brings back the players its change was deleting, and nothing out there is
// written.
TEST_F(PrefsStore, AStoreReachedThroughALinkKeepsThePlayersItsCrashJournalHolds) {
    namespace fs = std::filesystem;
    const std::string outside = Dir() + "/outside";
    const std::string theirs = outside + "/store.dat";
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> reach;
        const char* setAside; // what the store's place was kept as, added to its name
        const char* line;
    } const cases[] = {
        // SQLite looks for the journal beside the file the link leads to; one
        // beside the link is none of that store's and goes with the link.
        {"a symbolic link",
         [&](const std::string& path) {
             fs::create_symlink(theirs, path);
             WriteFile(path + "-journal", std::string(600, '\x01'));
         },
         ".bad", "\" is a symbolic link, which is not followed; kept as \""},
        // A backup made with ln: the journal has the other name too.
        {"hard links to the store and its journal",
         [&](const std::string& path) {
             fs::create_hard_link(theirs, path);
             fs::create_hard_link(theirs + "-journal", path + "-journal");
         },
         "",
         "-journal\" is a file with another name too; copied to a file of its own, the other left unchanged"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.storePath = Dir() + "/case" + std::to_string(n++) + ".dat";
        fs::remove_all(outside);
        fs::create_directories(outside);
        MakeCrashJournal(theirs);
        const auto before = FolderFiles(outside);
        c.reach(host.storePath);
        ToyCipher cipher("TestKey42");
        {
            TPrefsStore store(host.storePath.c_str(), true, cipher, host);
            ASSERT_TRUE(store.IsOpen());
            EXPECT_EQ(std::string(store.GetSetAsideName().c_str()),
                      *c.setAside ? host.storePath + c.setAside : std::string());
            ASSERT_EQ(store.GetUserCount(), 2);
            TString value;
            EXPECT_TRUE(store.Read(0, "name", value));
            EXPECT_STREQ(value.c_str(), "Alice");
            EXPECT_TRUE(store.Read(1, "name", value));
            EXPECT_STREQ(value.c_str(), "Bob");
            EXPECT_TRUE(store.Write(1, "name", "Bob B."));
        }
        const std::string log = LogText();
        EXPECT_NE(log.find(host.storePath + c.line), std::string::npos) << log;
        EXPECT_EQ(FolderFiles(outside), before) << "nothing out there changed";
        EXPECT_EQ(Query(host.storePath, "SELECT count(*) FROM users"), Rows{"2"});
        EXPECT_EQ(Query(host.storePath, "PRAGMA quick_check"), Rows{"ok"});
        EXPECT_FALSE(fs::exists(fs::symlink_status(host.storePath + "-journal"))) << "rolled back";
        if (*c.setAside) {
            EXPECT_EQ(ReadFile(host.storePath + c.setAside + "-journal"), std::string(600, '\x01'));
        }
    }
}

// Another program committing to the store while it is copied: the copy is
// the file before or after a commit, never half of each, so it keeps its
// players and is never set aside as damaged.
TEST_F(PrefsStore, AStoreCopiedWhileAnotherProgramWritesItKeepsItsPlayers) {
    namespace fs = std::filesystem;
    const std::string outside = Dir() + "/outside";
    const std::string theirs = outside + "/store.dat";
    fs::create_directories(outside);
    // Values over many pages, each commit rewriting all of them.
    ASSERT_NO_FATAL_FAILURE(MakePaddedStore(theirs, 0, "Alice"));
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        sqlite3* db = nullptr;
        if (sqlite3_open(theirs.c_str(), &db) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 10000);
            for (;;)
                sqlite3_exec(
                    db,
                    "BEGIN IMMEDIATE; UPDATE metaglobals SET value = randomblob(200 + abs(random()) % 200)"
                    " WHERE key LIKE 'pad%'; COMMIT;",
                    nullptr, nullptr, nullptr);
        }
        _exit(1);
    }
    // The writer commits all the time: the copy waits for its lock in the
    // game's own pauses.
    host.onLockPause = [&] { host.TPrefsHost::PauseForLock(kPrefsLockStepMs); };
    const std::function<void(const std::string&)> reaches[] = {
        [&](const std::string& path) { fs::create_symlink(theirs, path); },
        [&](const std::string& path) { fs::create_hard_link(theirs, path); },
    };
    int damaged = 0;
    int opened = 0;
    for (int round = 0; round < 20; ++round) {
        for (const auto& reach : reaches) {
            host.storePath = Dir() + "/store" + std::to_string(opened++) + ".dat";
            reach(host.storePath);
            ToyCipher cipher("TestKey42");
            TPrefsStore store(host.storePath.c_str(), true, cipher, host);
            if (store.GetUserCount() != 2) ++damaged;
        }
    }
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
    EXPECT_EQ(damaged, 0) << "of " << opened << " copies\n" << LogText();
    EXPECT_EQ(LogText().find("is not a preferences store"), std::string::npos) << LogText();
}

// Another program holding a hard-linked store's write lock, pages of its
// change already in the file: the store is waited for, and copied only once
// the lock goes. Held past the wait, nothing is copied or set aside, and the
// store says its players were not read rather than showing none.
TEST_F(PrefsStore, AHardLinkedStoreIsCopiedOnlyOnceAWriterLetsItGo) {
    namespace fs = std::filesystem;
    const std::string theirs = Dir() + "/theirs.dat";
    ASSERT_NO_FATAL_FAILURE(MakePaddedStore(theirs, 1, "Zoe"));
    const struct {
        const char* what;
        int releaseAt; // the pause at which the writer commits; 0: never
    } cases[] = {{"the writer commits during the wait", 3}, {"the writer holds it past the wait", 0}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host.storePath = Dir() + "/store" + std::to_string(n++) + ".dat";
        fs::create_hard_link(theirs, host.storePath);
        sqlite3* writer = nullptr;
        ASSERT_EQ(sqlite3_open(theirs.c_str(), &writer), SQLITE_OK);
        // A cache of two pages spills the change into the file before its commit.
        ASSERT_EQ(
            sqlite3_exec(writer,
                         "PRAGMA cache_size=2; BEGIN IMMEDIATE; DELETE FROM metaglobals WHERE key LIKE "
                         "'pad1%'; UPDATE metaglobals SET value = randomblob(100) WHERE key LIKE 'pad%';",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
        host.lockPauses = 0;
        host.onLockPause = [&] {
            if (host.lockPauses == c.releaseAt) sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr);
        };
        {
            ToyCipher cipher("TestKey42");
            TPrefsStore store(host.storePath.c_str(), true, cipher, host);
            EXPECT_TRUE(store.GetSetAsideName().IsEmpty());
            EXPECT_EQ(store.PlayersUnread(), c.releaseAt == 0);
            EXPECT_EQ(store.GetUserCount(), c.releaseAt == 0 ? 0 : 2) << LogText();
            if (c.releaseAt == 0) EXPECT_EQ(host.lockPauses, kPrefsLockWaitMs / kPrefsLockStepMs);
        }
        sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(writer);
        host.onLockPause = nullptr;
        EXPECT_EQ(LogText().find("is not a preferences store"), std::string::npos) << LogText();
        EXPECT_EQ(fs::hard_link_count(host.storePath), c.releaseAt == 0 ? 2u : 1u);
        EXPECT_EQ(Query(theirs, "SELECT count(*) FROM users"), Rows{"2"});
    }
    EXPECT_NE(LogText().find("another program holds its lock past a wait of 10 s"), std::string::npos);
}

// A link put at the journal's name while the game runs fails every read
// (SQLite follows no link to a journal): said once until a read works, not
// at every read of a frame.
TEST_F(PrefsStore, AReadThatFailsOverAndOverIsSaidOnceUntilOneWorks) {
    namespace fs = std::filesystem;
    ToyCipher cipher("TestKey42");
    TPrefsStore store(host.storePath.c_str(), true, cipher, host);
    ASSERT_TRUE(store.AddUsersThrough(0));
    ASSERT_TRUE(store.Write(0, "k", "v"));
    ASSERT_TRUE(store.Commit());
    const std::string journal = host.storePath + "-journal";
    auto count = [&] {
        const std::string log = LogText();
        size_t found = 0;
        for (size_t at = log.find("reading \"k\""); at != std::string::npos;
             at = log.find("reading \"k\"", at + 1))
            ++found;
        return found;
    };
    WriteFile(Dir() + "/elsewhere", "not a journal");
    TString value;
    for (const size_t expected : {1u, 2u}) {
        fs::create_symlink(Dir() + "/elsewhere", journal);
        for (int i = 0; i < 5; ++i)
            EXPECT_FALSE(store.Read(0, "k", value));
        EXPECT_EQ(count(), expected) << LogText();
        fs::remove(journal);
        ASSERT_TRUE(store.Read(0, "k", value));
        EXPECT_STREQ(value.c_str(), "v");
    }
}

// The store behind a link would be made and written wherever it points.
TEST_F(PrefsStore, ALinkInTheStoresPlaceIsKeptAsideAndNothingWrittenThere) {
    namespace fs = std::filesystem;
    const std::string outside = Dir() + "/outside";
    fs::create_directories(outside);
    // A good store of its own out there, and a place where none is yet.
    host.storePath = outside + "/store.dat";
    ToyCipher cipher("TestKey42");
    {
        TPrefsStore store(host.storePath.c_str(), true, cipher, host);
        ASSERT_TRUE(store.AddUsersThrough(0));
    }
    const std::string theirs = ReadFile(outside + "/store.dat");
    // A link to a store keeps its players, in a copy here; one to nowhere
    // starts an empty store.
    const struct {
        const char* target;
        int players;
        const char* line;
    } cases[] = {{"store.dat", 1, "what it leads to copied to a file of its own here"},
                 {"new.dat", 0, "starting a new one"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        host.storePath = Dir() + "/" + c.target + ".link";
        fs::create_symlink(outside + "/" + c.target, host.storePath);
        {
            TPrefsStore store(host.storePath.c_str(), true, cipher, host);
            ASSERT_TRUE(store.IsOpen());
            EXPECT_STREQ(store.GetSetAsideName().c_str(), (host.storePath + ".bad").c_str());
            EXPECT_EQ(store.GetUserCount(), c.players);
            EXPECT_TRUE(store.AddUsersThrough(c.players + 2));
        }
        EXPECT_TRUE(fs::is_symlink(host.storePath + ".bad"));
        EXPECT_EQ(fs::read_symlink(host.storePath + ".bad"), fs::path(outside + "/" + c.target));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(host.storePath)));
        EXPECT_EQ(Query(host.storePath, "SELECT count(*) FROM users"), Rows{std::to_string(c.players + 3)});
        const std::string log = LogText();
        EXPECT_NE(log.find("Warning: TPrefsDB: \"" + host.storePath +
                           "\" is a symbolic link, which is not followed; kept as \"" + host.storePath +
                           ".bad\", " + c.line),
                  std::string::npos)
            << log;
    }
    EXPECT_EQ(ReadFile(outside + "/store.dat"), theirs);
    EXPECT_FALSE(fs::exists(outside + "/new.dat"));
    EXPECT_FALSE(fs::exists(outside + "/new.dat-journal"));
    EXPECT_FALSE(fs::exists(outside + "/store.dat-journal"));
}

// A folder reached through a link is no link in the store's place.
TEST_F(PrefsStore, AStoreInALinkedFolderOpensAsUsual) {
    namespace fs = std::filesystem;
    fs::create_directories(Dir() + "/real");
    fs::create_directory_symlink(Dir() + "/real", Dir() + "/linked");
    host.storePath = Dir() + "/linked/prefsdb.dat";
    ExpectWorkingStore();
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Dir() + "/real/prefsdb.dat")));
    EXPECT_FALSE(fs::exists(Dir() + "/real/prefsdb.dat.bad"));
}

// The rest of the store stays readable and writable.
TEST_F(PrefsStore, AValueOverOneMegabyteIsRefusedByName) {
    const TString huge(std::string((1 << 20) + 1, 'h').c_str());
    ToyCipher cipher("TestKey42");
    {
        TPrefsStore store(host.storePath.c_str(), true, cipher, host);
        EXPECT_TRUE(store.Write(kPrefsGlobalList, "small", "kept"));
        EXPECT_TRUE(store.Write(kPrefsGlobalList, "large", "short"));
        EXPECT_FALSE(store.Write(kPrefsGlobalList, "huge", huge));
    }
    // Another program stores one.
    MakeSqliteFile(host.storePath, "UPDATE globals SET value = zeroblob(1048577) WHERE key = 'large';");
    TPrefsStore store(host.storePath.c_str(), true, cipher, host);
    EXPECT_TRUE(store.GetSetAsideName().IsEmpty());
    TString value;
    EXPECT_FALSE(store.Read(kPrefsGlobalList, "large", value));
    EXPECT_FALSE(store.Read(kPrefsGlobalList, "huge", value));
    ASSERT_TRUE(store.Read(kPrefsGlobalList, "small", value));
    EXPECT_STREQ(value.c_str(), "kept");
    EXPECT_TRUE(store.Write(kPrefsGlobalList, "small", "changed"));
    EXPECT_TRUE(store.Commit());
    const std::string log = LogText();
    EXPECT_NE(log.find("ERROR: TPrefsDB: \"" + host.storePath + "\": \"huge\" is not stored"),
              std::string::npos)
        << log;
    EXPECT_NE(
        log.find("ERROR: TPrefsDB: \"" + host.storePath + "\": reading \"large\": string or blob too big"),
        std::string::npos)
        << log;
}

// Ten thousand players, as many as a store keeps, each with the values a
// player has at their longest (a name of twenty four-byte letters, numbers of
// eleven characters, all enciphered and padded), are a store kept whole.
TEST_F(PrefsStore, TenThousandPlayersAtTheirLongestAreKept) {
    ToyCipher cipher("TestKey42");
    {
        TPrefsStore store(host.storePath.c_str(), true, cipher, host);
        ASSERT_TRUE(store.Write(kPrefsGlobalList, "curuser", "9999"));
    }
    MakeSqliteFile(host.storePath,
                   "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9999)"
                   " INSERT INTO users(install, pos) SELECT 1, i FROM n;"
                   "WITH v(key, bytes) AS (VALUES ('name', 88), ('currLev', 24), ('soundlevel', 16),"
                   " ('musiclevel', 16), ('soundoff', 16), ('casualMode', 16), ('tutorialMode', 16),"
                   " ('nextHintTimer', 16), ('lastHintTime', 16), ('hintTutorial', 16), ('HOGTutorial', 16),"
                   " ('HOGSubSceneTutorial', 16), ('subSceneTutorial', 16), ('invTutorial', 16))"
                   " INSERT INTO uservalues SELECT users.id, v.key, randomblob(v.bytes) FROM users, v;");
    EXPECT_GT(std::filesystem::file_size(host.storePath), 4u << 20) << "over the bound this store once had";
    TPrefsStore store(host.storePath.c_str(), true, cipher, host);
    EXPECT_STREQ(store.GetSetAsideName().c_str(), "");
    ASSERT_EQ(store.GetUserCount(), 10000);
    TString value;
    EXPECT_TRUE(store.Read(9999, "HOGSubSceneTutorial", value));
    EXPECT_TRUE(store.Write(9999, "name", "Zed"));
    EXPECT_TRUE(store.Commit());
}

TEST_F(PrefsStore, AnEmptyFileIsANewStore) {
    WriteFile(host.storePath, "");
    ExpectWorkingStore();
    EXPECT_FALSE(std::filesystem::exists(host.storePath + ".bad"));
}

TEST_F(PrefsStore, WithoutAFileTheStoreLivesInMemory) {
    struct Case {
        std::string path;
        const char* logged;
    } cases[] = {
        {"", "\"user:prefsdb.dat\" has no location"},
        {Dir() + "/missing/folder/prefsdb.dat", "cannot open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ToyCipher cipher("TestKey42");
        TPrefsStore store(c.path.c_str(), true, cipher, host);
        ASSERT_TRUE(store.IsOpen());
        EXPECT_TRUE(store.AddUsersThrough(1));
        EXPECT_TRUE(store.Write(1, "name", "p1"));
        EXPECT_TRUE(store.Commit());
        TString value;
        EXPECT_TRUE(store.Read(1, "name", value));
        EXPECT_STREQ(value.c_str(), "p1");
        EXPECT_NE(LogText().find(c.logged), std::string::npos) << LogText();
    }
    EXPECT_FALSE(std::filesystem::exists(Dir() + "/missing"));
}

// A save that cannot reach the file says so once, with the store's name and
// the reason, and once more when saving works again; with no log file that
// can be written, on standard error. The players saved before stay. Each case
// runs in a child process as an unprivileged user, whom file modes bind (they
// do not stop root's writes); a limit on the size of the files it writes
// stands in for a full disk.
TEST_F(PrefsStore, ASaveThatFailsIsSaidOnceAndAgainWhenSavingWorks) {
    namespace fs = std::filesystem;
    using Change = std::function<void(const std::string& folder, const std::string& store)>;
    auto mode = [](const char* which, mode_t bits) {
        return [which, bits](const std::string& folder, const std::string& store) {
            chmod((*which == 'f' ? folder : store).c_str(), bits);
        };
    };
    auto fileSize = [](rlim_t bytes) {
        return [bytes](const std::string&, const std::string&) {
            const rlimit limit{bytes, RLIM_INFINITY};
            setrlimit(RLIMIT_FSIZE, &limit);
        };
    };
    struct Case {
        const char* what;
        bool stored; // a store with two player rows saved before
        Change stop, mend;
        const char* reason;
        bool onStderr; // no log file can be written either
        int players;   // in the file at the end, -1 for no file
        bool worksAgain;
    } const cases[] = {
        {"a read-only data folder", true, mode("folder", 0555), mode("folder", 0755),
         "adding a user row: its folder cannot be written to", true, 3, true},
        {"a read-only data folder without a store", false, mode("folder", 0555), mode("folder", 0755),
         "no file could be opened for it", true, -1, false},
        // SQLite opens the file read-only once, for as long as it runs.
        {"a read-only store", true, mode("store", 0444), mode("store", 0644),
         "adding a user row: attempt to write a readonly database", false, 2, false},
        {"a full disk", true, fileSize(0), fileSize(RLIM_INFINITY), "adding a user row: disk I/O error", true,
         3, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = Dir() + "/data" + std::to_string(n++);
        const std::string store = folder + "/prefsdb.dat";
        fs::create_directories(folder);
        ToyCipher cipher("TestKey42");
        if (c.stored) {
            TPrefsStore made(store.c_str(), true, cipher, host);
            ASSERT_TRUE(made.AddUsersThrough(1));
            ASSERT_TRUE(made.Write(0, "name", "Alice"));
        }
        if (test::OtherUser::CanRun()) {
            for (const auto& entry : fs::directory_iterator(folder))
                ASSERT_EQ(chown(entry.path().c_str(), test::OtherUser::kId, test::OtherUser::kId), 0);
            ASSERT_EQ(chown(folder.c_str(), test::OtherUser::kId, test::OtherUser::kId), 0);
        }
        // Standard error as a pipe, as a terminal is: no file size limit holds it.
        int errors[2];
        ASSERT_EQ(pipe(errors), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (test::OtherUser::CanRun() && !test::OtherUser::Become()) _exit(2);
            close(errors[0]);
            dup2(errors[1], STDERR_FILENO);
            signal(SIGXFSZ, SIG_IGN);
            SetLogDirectory(folder.c_str());
            c.stop(folder, store);
            {
                TPrefsStore saving(store.c_str(), true, cipher, host);
                // Said the first time only.
                for (int i = 0; i < 2; ++i) {
                    if (saving.AddUsersThrough(2)) saving.Write(2, "name", "Carol");
                    saving.Commit();
                }
                // Commits that wrote nothing: a change of nothing, and a
                // value written as it is stored.
                saving.ClearUser(1);
                saving.Commit();
                saving.Write(0, "name", "Alice");
                saving.Commit();
                c.mend(folder, store);
                if (saving.AddUsersThrough(2)) saving.Write(2, "name", "Carol");
                saving.Commit();
            }
            _exit(0);
        }
        close(errors[1]);
        const std::string said = ReadToEnd(errors[0]);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

        const std::string log = ReadFile(folder + "/logfile.txt");
        auto count = [](const std::string& text, const std::string& line) {
            size_t found = 0;
            for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
                ++found;
            return found;
        };
        const std::string failed = "ERROR: TPrefsDB: \"" + store + "\": saving failed (" + c.reason;
        EXPECT_EQ(count(c.onStderr ? said : log, failed), 1u) << "log:\n" << log << "stderr:\n" << said;
        EXPECT_EQ(count(log + said, "saving failed"), 1u) << "log:\n" << log << "stderr:\n" << said;
        EXPECT_EQ(count(log + said, "TPrefsDB: \"" + store + "\": saving works again"),
                  c.worksAgain ? 1u : 0u)
            << "log:\n"
            << log << "stderr:\n"
            << said;
        if (c.players < 0) {
            EXPECT_FALSE(fs::exists(store));
            continue;
        }
        EXPECT_EQ(Query(store, "SELECT count(*) FROM users"), Rows{std::to_string(c.players)});
        EXPECT_EQ(Query(store, "PRAGMA quick_check"), Rows{"ok"});
        TPrefsStore kept(store.c_str(), true, cipher, host);
        TString name;
        EXPECT_TRUE(kept.Read(0, "name", name));
        EXPECT_STREQ(name.c_str(), "Alice");
    }
}

// A game being taken down holds the store's lock, its journal hot, until the
// system has finished with it: a start meanwhile waits for it and reads the
// players, rather than taking the busy store for none. The holder goes once
// the start is seen waiting.
TEST_F(PrefsStore, AStoreAnEndingGameStillLocksIsWaitedForWithItsPlayers) {
    {
        ToyCipher cipher("TestKey42");
        TPrefsStore store(host.storePath.c_str(), true, cipher, host);
        ASSERT_TRUE(store.AddUsersThrough(1));
        ASSERT_TRUE(store.Write(1, "name", "Zoe"));
    }
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        // A commit cut short: the write lock held and the journal written,
        // then the process gone without ending it.
        sqlite3* db = nullptr;
        const bool held = sqlite3_open(host.storePath.c_str(), &db) == SQLITE_OK &&
                          sqlite3_exec(db, "BEGIN EXCLUSIVE; UPDATE users SET pos = pos + 10;", nullptr,
                                       nullptr, nullptr) == SQLITE_OK;
        const char ready = held ? 1 : 0;
        if (write(fds[1], &ready, 1) != 1 || !held) _exit(1);
        for (;;)
            pause();
    }
    close(fds[1]);
    char ready = 0;
    ASSERT_EQ(read(fds[0], &ready, 1), 1);
    close(fds[0]);
    bool killed = false;
    host.onLockPause = [&] {
        if (killed) return;
        killed = true;
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    };
    if (ready != 1) host.onLockPause();
    ASSERT_EQ(ready, 1) << "the child took no lock";
    ToyCipher cipher("TestKey42");
    TPrefsStore store(host.storePath.c_str(), true, cipher, host);
    host.onLockPause();
    EXPECT_GE(host.lockPauses, 1);
    EXPECT_TRUE(store.IsOpen());
    EXPECT_TRUE(store.GetSetAsideName().IsEmpty());
    ASSERT_EQ(store.GetUserCount(), 2);
    TString name;
    ASSERT_TRUE(store.Read(1, "name", name));
    EXPECT_STREQ(name.c_str(), "Zoe");
}

// Once open, a lock another game on the store holds (--multiple) is never
// waited for: play goes on; the write fails as it did, and the next one
// after the lock goes lands.
TEST_F(PrefsStore, AnOpenStoreNeverWaitsForAnotherGamesLock) {
    ToyCipher cipher("TestKey42");
    TPrefsStore store(host.storePath.c_str(), true, cipher, host);
    ASSERT_TRUE(store.AddUsersThrough(0));
    ASSERT_TRUE(store.Commit());
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(host.storePath.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; UPDATE users SET pos = pos;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Were it waited for, the wait would see the lock go.
    host.onLockPause = [&] { sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr); };
    EXPECT_FALSE(store.Write(0, "k", "held"));
    EXPECT_EQ(host.lockPauses, 0);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(store.Write(0, "k", "free"));
    TString value;
    ASSERT_TRUE(store.Read(0, "k", value));
    EXPECT_STREQ(value.c_str(), "free");
}

// A child process writes a stream of committed values and is killed in the
// middle of it; every write it reported committed must be in the file.
TEST_F(PrefsStore, AKilledWriterLosesNothingCommitted) {
    constexpr int kRounds = 10;
    constexpr int kReportsBeforeKill = 8;
    constexpr int kChildLimit = 1000000; // bounds the child should the parent never kill it
    int next = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            ToyCipher cipher("TestKey42");
            TPrefsStore store(host.storePath.c_str(), true, cipher, host);
            for (int i = next; i < next + kChildLimit; ++i) {
                // An uncommitted write and a new user row ride along with each
                // commit, and a value spanning several pages that a torn commit
                // would leave mixed.
                store.Write(kPrefsGlobalList, "pending", TString::Format("%d", i));
                store.Write(kPrefsGlobalList, "large", LargeValue(i));
                store.AddUsersThrough(i % 50);
                store.Write(i % 50, TString::Format("u%d", i), TString::Format("%d", i));
                store.Write(kPrefsGlobalList, TString::Format("k%d", i), TString::Format("%d", i));
                if (!store.Commit() || write(fds[1], &i, sizeof i) != sizeof i) _exit(1);
            }
            _exit(0);
        }
        close(fds[1]);
        int reported = next - 1;
        int value = 0;
        while (reported < next + kReportsBeforeKill - 1 &&
               read(fds[0], &value, sizeof value) == sizeof value) {
            reported = value;
        }
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        // Reports sent before the kill landed count as well.
        while (read(fds[0], &value, sizeof value) == sizeof value)
            reported = value;
        close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ended by itself";
        ASSERT_GE(reported, next + kReportsBeforeKill - 1);

        ToyCipher cipher("TestKey42");
        {
            TPrefsStore store(host.storePath.c_str(), true, cipher, host);
            ASSERT_TRUE(store.IsOpen());
            EXPECT_TRUE(store.GetSetAsideName().IsEmpty());
            ASSERT_GE(store.GetUserCount(), std::min(reported + 1, 50));
            for (int i = 0; i <= reported; ++i) {
                TString stored;
                ASSERT_TRUE(store.Read(kPrefsGlobalList, TString::Format("k%d", i), stored)) << i;
                EXPECT_EQ(stored.ToInt(), i);
                ASSERT_TRUE(store.Read(i % 50, TString::Format("u%d", i), stored)) << i;
                EXPECT_EQ(stored.ToInt(), i);
            }
            TString pending, large;
            ASSERT_TRUE(store.Read(kPrefsGlobalList, "pending", pending));
            int last = pending.ToInt();
            EXPECT_GE(last, reported);
            ASSERT_TRUE(store.Read(kPrefsGlobalList, "large", large));
            EXPECT_STREQ(large.c_str(), LargeValue(last).c_str())
                << "the large value belongs to the last commit";
        }
        EXPECT_EQ(Query(host.storePath, "PRAGMA quick_check"), Rows{"ok"});
        next = reported + 1;
    }
}

} // namespace
