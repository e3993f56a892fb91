#include "port/os/singleinstance.h"
#include "tests/support/otheruser.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using port::os::SingleInstance;
using ZB50::test::OtherUser;
using ZB50::test::ScopedEnv;
namespace fs = std::filesystem;

namespace {

std::string UniqueName(const char* what) {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    return std::string("zb_singleinstance_test_") + info->name() + "_" + what + "_" +
           std::to_string(reinterpret_cast<std::uintptr_t>(&info));
}

mode_t ModeOf(const fs::path& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

std::string Stem(const std::string& name) {
    return port::os::InstanceSocketName(name, port::os::CurrentUserId());
}

// A game's data folder and a private runtime folder of the test's own, in a
// folder every user may pass through.
class SingleInstanceTest : public testing::Test {
protected:
    SingleInstanceTest()
        : root(fs::temp_directory_path() / ("zb-instance-" + std::to_string(std::random_device{}()))),
          runtime(root / "run"), data(root / "data"), lockFolder(data / port::os::kInstanceFolderName),
          runtimeEnv("XDG_RUNTIME_DIR", runtime.c_str()) {
        fs::create_directories(runtime);
        fs::create_directories(data);
        fs::permissions(root, fs::perms(0755));
        fs::permissions(data, fs::perms(0755));
        fs::permissions(runtime, fs::perms(0700));
    }
    ~SingleInstanceTest() override {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    const fs::path root, runtime, data, lockFolder;
    ScopedEnv runtimeEnv;
};

} // namespace

TEST_F(SingleInstanceTest, ASecondHolderIsRefusedAndAsksTheFirstToComeForward) {
    const std::string name = UniqueName("lock");
    SingleInstance first, second;
    ASSERT_TRUE(first.Acquire(data, name));
    EXPECT_FALSE(first.TakeRaiseRequest());
    EXPECT_FALSE(second.Acquire(data, name));
    EXPECT_FALSE(second.IsHeld());
    EXPECT_TRUE(second.ReachedHolder());
    EXPECT_TRUE(first.TakeRaiseRequest());
    EXPECT_FALSE(first.TakeRaiseRequest()); // each request is taken once
}

TEST_F(SingleInstanceTest, TheNameIsFreeAgainOnceReleased) {
    const std::string name = UniqueName("release");
    SingleInstance first, second;
    ASSERT_TRUE(first.Acquire(data, name));
    first.Release();
    EXPECT_TRUE(second.Acquire(data, name));
    EXPECT_FALSE(first.TakeRaiseRequest());
}

// The lock is found from the data folder alone: starts from a terminal with
// $XDG_RUNTIME_DIR and from one without it (su, ssh), or through another path
// to the same folder, meet; however deep the folder lies, the holder is
// reached. Starts on two data folders write two stores and both run.
TEST_F(SingleInstanceTest, StartsOnOneDataFolderMeetWhateverTheirEnvironment) {
    const fs::path link = root / "link";
    fs::create_directory_symlink(data, link);
    fs::path deep = root;
    while (deep.string().size() <= sizeof(sockaddr_un::sun_path))
        deep /= "a-folder-name-of-some-length";
    fs::create_directories(deep);
    const fs::path other = root / "other";
    fs::create_directories(other);
    struct Case {
        const char* what;
        fs::path firstFolder, secondFolder;
        bool firstHasRuntime, secondHasRuntime;
        bool meet;
    };
    const Case cases[] = {
        {"the first with $XDG_RUNTIME_DIR, the second without", data, data, true, false, true},
        {"the first without $XDG_RUNTIME_DIR, the second with", data, data, false, true, true},
        {"both without $XDG_RUNTIME_DIR", data, data, false, false, true},
        {"the same folder through a link", data, link, true, true, true},
        {"a data folder longer than a socket address", deep, deep, true, false, true},
        {"two data folders", data, other, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = UniqueName("meet");
        SingleInstance first, second;
        {
            ScopedEnv env("XDG_RUNTIME_DIR", c.firstHasRuntime ? runtime.c_str() : nullptr);
            ASSERT_TRUE(first.Acquire(c.firstFolder, name));
            EXPECT_TRUE(first.IsHeld());
        }
        ScopedEnv env("XDG_RUNTIME_DIR", c.secondHasRuntime ? runtime.c_str() : nullptr);
        EXPECT_EQ(second.Acquire(c.secondFolder, name), !c.meet);
        EXPECT_EQ(second.IsHeld(), !c.meet);
        EXPECT_EQ(second.ReachedHolder(), c.meet);
        EXPECT_EQ(first.TakeRaiseRequest(), c.meet);
    }
    EXPECT_FALSE(fs::exists(runtime / (Stem(UniqueName("meet")) + ".lock"))); // nothing went there
}

// The user is part of the lock's name: two games started for two user ids
// never meet, whatever folder they share.
TEST_F(SingleInstanceTest, EachUserHasALockOfTheirOwn) {
    const std::string name = UniqueName("users");
    constexpr unsigned kAda = 1000, kBob = 1001;
    EXPECT_NE(port::os::InstanceSocketName(name, kAda), port::os::InstanceSocketName(name, kBob));
    EXPECT_EQ(port::os::InstanceSocketName(name, kAda), port::os::InstanceSocketName(name, kAda));

    SingleInstance ada, bob, adaAgain;
    ASSERT_TRUE(ada.Acquire(data, name, kAda));
    EXPECT_TRUE(bob.Acquire(data, name, kBob));
    EXPECT_FALSE(adaAgain.Acquire(data, name, kAda));
    EXPECT_TRUE(ada.TakeRaiseRequest());
    EXPECT_FALSE(bob.TakeRaiseRequest()); // the other user's window stays where it is

    // Without a user given, the lock is the running user's.
    SingleInstance mine, mineAgain;
    ASSERT_TRUE(mine.Acquire(data, name));
    EXPECT_FALSE(mineAgain.Acquire(data, name, port::os::CurrentUserId()));
    EXPECT_TRUE(mine.TakeRaiseRequest());
}

TEST_F(SingleInstanceTest, LongNamesAreShortenedDistinctly) {
    const std::string stem(200, 'x');
    const std::string a = port::os::InstanceSocketName(stem + "a", 7);
    const std::string b = port::os::InstanceSocketName(stem + "b", 7);
    EXPECT_LE(a.size(), port::os::kMaxInstanceNameBytes);
    EXPECT_NE(a, b);
    // The user stays part of a shortened name.
    EXPECT_NE(port::os::InstanceSocketName(stem + "a", 8), a);
    // A short name is kept whole.
    EXPECT_NE(port::os::InstanceSocketName("short", 7).find("short"), std::string::npos);

    SingleInstance first, second;
    ASSERT_TRUE(first.Acquire(data, UniqueName(stem.c_str())));
    EXPECT_FALSE(second.Acquire(data, UniqueName(stem.c_str())));
    EXPECT_TRUE(first.TakeRaiseRequest());
}

// A name is one entry of the folder, whatever it holds.
TEST_F(SingleInstanceTest, NamesStayInsideTheFolder) {
    const std::string name = "../../escape/x";
    EXPECT_EQ(port::os::InstanceSocketName(name, 7).find('/'), std::string::npos);
    SingleInstance first, second;
    ASSERT_TRUE(first.Acquire(data, name, 7));
    EXPECT_TRUE(fs::exists(lockFolder / (port::os::InstanceSocketName(name, 7) + ".lock")));
    EXPECT_FALSE(second.Acquire(data, name, 7));
    EXPECT_TRUE(first.TakeRaiseRequest());
}

// The lock's folder in the data folder serves only when nobody else can
// enter it; otherwise nothing is enforced and every start runs: the user may
// then run two copies, but nobody else decides whether the game starts.
TEST_F(SingleInstanceTest, TheLockLivesInAFolderOnlyTheUserCanEnter) {
    struct Case {
        const char* what;
        std::function<fs::path()> setUp; // makes the lock's folder as the case has it; the data folder given
        bool serves;
        bool needsRoot = false;
    };
    const fs::path elsewhere = root / "elsewhere";
    const Case cases[] = {
        {"none yet: it is made", [&] { return data; }, true},
        {"a private one",
         [&] {
             fs::create_directory(lockFolder);
             fs::permissions(lockFolder, fs::perms(0700));
             return data;
         },
         true},
        {"the data folder given with a trailing slash", [&] { return fs::path(data.string() + "/"); }, true},
        {"one others may read and enter",
         [&] {
             fs::create_directory(lockFolder);
             fs::permissions(lockFolder, fs::perms(0755));
             return data;
         },
         false},
        {"one its group may write",
         [&] {
             fs::create_directory(lockFolder);
             fs::permissions(lockFolder, fs::perms(0730));
             return data;
         },
         false},
        {"a link to a private folder",
         [&] {
             fs::create_directory(elsewhere);
             fs::permissions(elsewhere, fs::perms(0700));
             fs::create_directory_symlink(elsewhere, lockFolder);
             return data;
         },
         false},
        {"a file",
         [&] {
             std::ofstream(lockFolder) << "x";
             return data;
         },
         false},
        {"another user's private folder",
         [&] {
             fs::create_directory(lockFolder);
             fs::permissions(lockFolder, fs::perms(0700));
             if (chown(lockFolder.c_str(), OtherUser::kId, OtherUser::kId) != 0) return fs::path();
             return data;
         },
         false, true},
        {"a relative data folder", [] { return fs::path("data"); }, false},
        {"a missing data folder", [&] { return root / "missing"; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !OtherUser::CanRun()) continue;
        fs::remove_all(lockFolder);
        fs::remove_all(elsewhere);
        const fs::path folder = c.setUp();
        const std::string name = UniqueName("place");
        SingleInstance first, second;
        EXPECT_TRUE(first.Acquire(folder, name));
        EXPECT_EQ(first.IsHeld(), c.serves);
        EXPECT_EQ(second.Acquire(folder, name), !c.serves);
        EXPECT_EQ(first.TakeRaiseRequest(), c.serves);
        if (c.serves) {
            EXPECT_EQ(ModeOf(lockFolder) & 07777, 0700u);
            EXPECT_TRUE(fs::exists(lockFolder / (Stem(name) + ".lock")));
        }
    }
}

// A crash leaves the lock file (its lock went with the process) and the
// socket file with nobody listening: the next start takes over both.
TEST_F(SingleInstanceTest, WhatACrashedHolderLeftNeverRefusesAStart) {
    const std::string name = UniqueName("crash");
    const std::string stem = Stem(name);
    fs::create_directory(lockFolder);
    fs::permissions(lockFolder, fs::perms(0700));
    std::ofstream(lockFolder / (stem + ".lock")) << "";
    {
        const int folder = open(lockFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(folder, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d/%s.socket", folder,
                      stem.c_str());
        ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(listen(fd, 1), 0);
        close(fd);
        close(folder);
        ASSERT_TRUE(S_ISSOCK(ModeOf(lockFolder / (stem + ".socket"))));
    }
    SingleInstance first, second;
    ASSERT_TRUE(first.Acquire(data, name));
    EXPECT_TRUE(first.IsHeld());
    EXPECT_FALSE(second.Acquire(data, name));
    EXPECT_TRUE(first.TakeRaiseRequest()); // the stale socket was replaced by a live one
    first.Release();
    EXPECT_FALSE(fs::exists(lockFolder / (stem + ".socket"))); // a clean end leaves no socket
}

// A holder that could make no socket (a file system without them) or has
// none listening still keeps a second start out, which knows it reached
// nobody.
TEST_F(SingleInstanceTest, AHolderThatCannotBeReachedStillHoldsTheLock) {
    const std::string name = UniqueName("unreached");
    const std::string stem = Stem(name);
    struct Case {
        const char* what;
        bool viaObject; // a holder of this kind, whose socket then goes; else a bare lock
    };
    for (const Case c : {Case{"its socket is gone", true}, Case{"a lock without a socket", false}}) {
        SCOPED_TRACE(c.what);
        SingleInstance holder, second;
        int bare = -1;
        if (c.viaObject) {
            ASSERT_TRUE(holder.Acquire(data, name));
            ASSERT_TRUE(fs::remove(lockFolder / (stem + ".socket")));
        } else {
            fs::create_directories(lockFolder);
            fs::permissions(lockFolder, fs::perms(0700));
            bare = open((lockFolder / (stem + ".lock")).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            ASSERT_GE(bare, 0);
            ASSERT_EQ(flock(bare, LOCK_EX | LOCK_NB), 0);
        }
        EXPECT_FALSE(second.Acquire(data, name));
        EXPECT_FALSE(second.IsHeld());
        EXPECT_FALSE(second.ReachedHolder());
        EXPECT_FALSE(holder.TakeRaiseRequest());
        if (bare >= 0) close(bare);
    }
}

// Another user holds everything they can: the old abstract names, a runtime
// folder of theirs that the player's variable points at (with the lock and
// socket names in it), and, where the data folder is shared with them, the
// lock's folder in it too. The player's start always runs and they hear
// nothing; a lock the player holds or held they can neither take nor reach.
TEST_F(SingleInstanceTest, AnotherUserNeitherStopsNorHearsTheStart) {
    if (!OtherUser::CanRun()) GTEST_SKIP() << "becoming another user needs root";
    const std::string name = UniqueName("neighbour");
    const std::string stem = Stem(name);
    const fs::path shared = root / "shared";
    {
        // The probe itself: a lock open to all they take.
        fs::create_directories(shared);
        fs::permissions(shared, fs::perms(01777));
        const fs::path open = shared / "open.lock";
        std::ofstream(open) << "";
        fs::permissions(open, fs::perms(0666));
        EXPECT_EQ(OtherUser::Reach({open.string()}, {}), 1);
    }
    struct Case {
        const char* what;
        bool dataShared; // a data folder they may write in, whose lock folder they made first
    };
    for (const Case c :
         {Case{"the data folder is the player's", false}, Case{"the data folder is shared", true}}) {
        SCOPED_TRACE(c.what);
        fs::remove_all(shared);
        fs::create_directories(shared);
        fs::permissions(shared, fs::perms(01777));
        const fs::path theirRuntime = shared / "run";
        const fs::path sharedData = shared / "data";
        const fs::path folder = c.dataShared ? sharedData : data;
        OtherUser::Holdings holdings;
        holdings.folders = {theirRuntime.string()};
        holdings.abstractNames = {stem, name};
        std::vector<fs::path> places = {theirRuntime};
        if (c.dataShared) {
            fs::create_directories(sharedData);
            fs::permissions(sharedData, fs::perms(01777));
            holdings.folders.push_back((sharedData / port::os::kInstanceFolderName).string());
            places.push_back(sharedData / port::os::kInstanceFolderName);
        }
        for (const fs::path& place : places) {
            holdings.lockedFiles.push_back((place / (stem + ".lock")).string());
            holdings.sockets.push_back((place / (stem + ".socket")).string());
        }
        OtherUser neighbour;
        ASSERT_TRUE(neighbour.Start(holdings)) << neighbour.Failure();

        ScopedEnv runtimeVariable("XDG_RUNTIME_DIR", theirRuntime.c_str());
        SingleInstance player, again;
        EXPECT_TRUE(player.Acquire(folder, name));
        EXPECT_EQ(player.IsHeld(), !c.dataShared);
        // The same user's second start still meets the first where the lock
        // has a private folder, and runs where it has none.
        EXPECT_EQ(again.Acquire(folder, name), c.dataShared);
        EXPECT_EQ(player.TakeRaiseRequest(), !c.dataShared);
        EXPECT_EQ(neighbour.Finish(), 0); // no request reached them

        if (!c.dataShared) {
            const std::string socket = (lockFolder / (stem + ".socket")).string();
            const std::string lock = (lockFolder / (stem + ".lock")).string();
            EXPECT_EQ(OtherUser::Reach({}, {socket}), 0);
            EXPECT_FALSE(player.TakeRaiseRequest());
            player.Release();
            EXPECT_EQ(OtherUser::Reach({lock}, {}), 0);
            // What a crash leaves behind they cannot take over either.
            EXPECT_TRUE(fs::exists(lock));
        }
    }
}
