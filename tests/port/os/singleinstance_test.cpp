#include "port/os/singleinstance.h"

#include "tests/support/otheruser.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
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

// A private runtime folder and a data home of the test's own, in a folder
// every user may pass through.
class SingleInstanceTest : public testing::Test {
protected:
    SingleInstanceTest()
        : root(fs::temp_directory_path() / ("zb-instance-" + std::to_string(std::random_device{}()))),
          runtime(root / "run"), dataHome(root / "data"), fallback(dataHome / port::os::kInstanceFolderName),
          runtimeEnv("XDG_RUNTIME_DIR", runtime.c_str()), dataEnv("XDG_DATA_HOME", dataHome.c_str()) {
        fs::create_directories(runtime);
        fs::permissions(root, fs::perms(0755));
        fs::permissions(runtime, fs::perms(0700));
    }
    ~SingleInstanceTest() override {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    const fs::path root, runtime, dataHome, fallback;
    ScopedEnv runtimeEnv, dataEnv;
};

} // namespace

TEST_F(SingleInstanceTest, ASecondHolderIsRefusedAndAsksTheFirstToComeForward) {
    const std::string name = UniqueName("lock");
    SingleInstance first, second;
    ASSERT_TRUE(first.Acquire(name));
    EXPECT_FALSE(first.TakeRaiseRequest());
    EXPECT_FALSE(second.Acquire(name));
    EXPECT_FALSE(second.IsHeld());
    EXPECT_TRUE(first.TakeRaiseRequest());
    EXPECT_FALSE(first.TakeRaiseRequest()); // each request is taken once
}

TEST_F(SingleInstanceTest, TheNameIsFreeAgainOnceReleased) {
    const std::string name = UniqueName("release");
    SingleInstance first, second;
    ASSERT_TRUE(first.Acquire(name));
    first.Release();
    EXPECT_TRUE(second.Acquire(name));
    EXPECT_FALSE(first.TakeRaiseRequest());
}

// The user is part of the lock's name: two games started for two user ids
// never meet, whatever folder they share.
TEST_F(SingleInstanceTest, EachUserHasALockOfTheirOwn) {
    const std::string name = UniqueName("users");
    constexpr unsigned kAda = 1000, kBob = 1001;
    EXPECT_NE(port::os::InstanceSocketName(name, kAda), port::os::InstanceSocketName(name, kBob));
    EXPECT_EQ(port::os::InstanceSocketName(name, kAda), port::os::InstanceSocketName(name, kAda));

    SingleInstance ada, bob, adaAgain;
    ASSERT_TRUE(ada.Acquire(name, kAda));
    EXPECT_TRUE(bob.Acquire(name, kBob));
    EXPECT_FALSE(adaAgain.Acquire(name, kAda));
    EXPECT_TRUE(ada.TakeRaiseRequest());
    EXPECT_FALSE(bob.TakeRaiseRequest()); // the other user's window stays where it is

    // Without a user given, the lock is the running user's.
    SingleInstance mine, mineAgain;
    ASSERT_TRUE(mine.Acquire(name));
    EXPECT_FALSE(mineAgain.Acquire(name, port::os::CurrentUserId()));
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
    ASSERT_TRUE(first.Acquire(UniqueName(stem.c_str())));
    EXPECT_FALSE(second.Acquire(UniqueName(stem.c_str())));
    EXPECT_TRUE(first.TakeRaiseRequest());
}

// A name is one entry of the folder, whatever it holds.
TEST_F(SingleInstanceTest, NamesStayInsideTheFolder) {
    const std::string name = "../../escape/x";
    EXPECT_EQ(port::os::InstanceSocketName(name, 7).find('/'), std::string::npos);
    SingleInstance first, second;
    ASSERT_TRUE(first.Acquire(name, 7));
    EXPECT_TRUE(fs::exists(runtime / (port::os::InstanceSocketName(name, 7) + ".lock")));
    EXPECT_FALSE(second.Acquire(name, 7));
    EXPECT_TRUE(first.TakeRaiseRequest());
}

// The runtime folder serves only when nobody else can enter it; otherwise a
// private folder made in the data home does. Either way the lock works there.
TEST_F(SingleInstanceTest, TheLockLivesInAFolderOnlyTheUserCanEnter) {
    struct Case {
        const char* what;
        std::function<std::string()> runtimeVariable; // sets the case up; "" unsets the variable
        bool runtimeServes;
        bool needsRoot = false;
    };
    const fs::path elsewhere = root / "elsewhere";
    const Case cases[] = {
        {"a private runtime folder", [&] { return runtime.string(); }, true},
        {"with a trailing slash", [&] { return runtime.string() + "/"; }, true},
        {"no runtime folder", [] { return std::string(); }, false},
        {"a relative one", [] { return std::string("run"); }, false},
        {"a missing one", [&] { return (root / "missing").string(); }, false},
        {"one others may read and enter",
         [&] {
             fs::permissions(runtime, fs::perms(0755));
             return runtime.string();
         },
         false},
        {"one its group may write",
         [&] {
             fs::permissions(runtime, fs::perms(0730));
             return runtime.string();
         },
         false},
        {"a link to a private folder",
         [&] {
             fs::create_directory_symlink(runtime, elsewhere);
             return elsewhere.string();
         },
         false},
        {"a link given with a trailing slash",
         [&] {
             fs::create_directory_symlink(runtime, elsewhere);
             return elsewhere.string() + "/";
         },
         false},
        {"a file",
         [&] {
             std::ofstream(elsewhere) << "x";
             return elsewhere.string();
         },
         false},
        {"another user's private folder",
         [&] {
             if (chown(runtime.c_str(), OtherUser::kId, OtherUser::kId) != 0) return std::string();
             return runtime.string();
         },
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !OtherUser::CanRun()) continue;
        fs::remove_all(fallback);
        fs::remove(elsewhere);
        fs::permissions(runtime, fs::perms(0700));
        ASSERT_EQ(chown(runtime.c_str(), geteuid(), getegid()), 0);

        const std::string variable = c.runtimeVariable();
        ScopedEnv env("XDG_RUNTIME_DIR", variable.empty() ? nullptr : variable.c_str());
        const fs::path place = c.runtimeServes ? runtime : fallback;
        EXPECT_EQ(port::os::InstanceFolder(), c.runtimeServes ? variable : fallback.string());
        EXPECT_EQ(fs::exists(fallback), !c.runtimeServes);
        if (!c.runtimeServes) {
            EXPECT_EQ(ModeOf(fallback) & 07777, 0700u);
        }

        const std::string name = UniqueName("place");
        SingleInstance first, second;
        ASSERT_TRUE(first.Acquire(name));
        EXPECT_TRUE(first.IsHeld());
        EXPECT_TRUE(fs::exists(place / (port::os::InstanceSocketName(name, port::os::CurrentUserId()) + ".lock")));
        EXPECT_FALSE(second.Acquire(name));
        EXPECT_TRUE(first.TakeRaiseRequest());
    }
}

// Where neither folder is private the start goes on, unlocked: the user may
// run two copies, but nobody else decides whether the game starts.
TEST_F(SingleInstanceTest, WithoutAPrivateFolderEveryStartRuns) {
    ScopedEnv noRuntime("XDG_RUNTIME_DIR", nullptr);
    fs::create_directories(fallback);
    fs::permissions(fallback, fs::perms(0755));
    EXPECT_EQ(port::os::InstanceFolder(), "");
    const std::string name = UniqueName("nowhere");
    SingleInstance first, second;
    EXPECT_TRUE(first.Acquire(name));
    EXPECT_FALSE(first.IsHeld());
    EXPECT_TRUE(second.Acquire(name));
    EXPECT_FALSE(first.TakeRaiseRequest());
}

// A crash leaves the lock file (its lock went with the process) and the
// socket file with nobody listening: the next start takes over both.
TEST_F(SingleInstanceTest, WhatACrashedHolderLeftNeverRefusesAStart) {
    const std::string name = UniqueName("crash");
    const std::string stem = port::os::InstanceSocketName(name, port::os::CurrentUserId());
    std::ofstream(runtime / (stem + ".lock")) << "";
    {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (runtime / (stem + ".socket")).string();
        ASSERT_LT(path.size(), sizeof address.sun_path);
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(listen(fd, 1), 0);
        close(fd);
        ASSERT_TRUE(S_ISSOCK(ModeOf(path)));
    }
    SingleInstance first, second;
    ASSERT_TRUE(first.Acquire(name));
    EXPECT_TRUE(first.IsHeld());
    EXPECT_FALSE(second.Acquire(name));
    EXPECT_TRUE(first.TakeRaiseRequest()); // the stale socket was replaced by a live one
    first.Release();
    EXPECT_FALSE(fs::exists(runtime / (stem + ".socket"))); // a clean end leaves no socket
}

// Another user holds everything they can: the old abstract name, a runtime
// folder of theirs that the player's variable points at (with the lock and
// socket names in it), and, where the data home is shared with them, its
// private folder too. The player's start always runs and they hear nothing.
TEST_F(SingleInstanceTest, AnotherUserNeitherStopsNorHearsTheStart) {
    if (!OtherUser::CanRun()) GTEST_SKIP() << "becoming another user needs root";
    const std::string name = UniqueName("neighbour");
    const unsigned me = port::os::CurrentUserId();
    const std::string stem = port::os::InstanceSocketName(name, me);
    const fs::path shared = root / "shared";
    struct Case {
        const char* what;
        bool dataHomeShared; // a data home they may write in, whose folder they made first
    };
    for (const Case c : {Case{"the data home is the player's", false}, Case{"the data home is shared", true}}) {
        SCOPED_TRACE(c.what);
        fs::remove_all(shared);
        fs::create_directories(shared);
        fs::permissions(shared, fs::perms(01777));
        const fs::path theirRuntime = shared / "run";
        const fs::path sharedHome = shared / "data";
        const fs::path sharedFallback = sharedHome / port::os::kInstanceFolderName;
        OtherUser::Holdings holdings;
        holdings.folders = {theirRuntime.string()};
        holdings.abstractNames = {stem, name};
        std::vector<fs::path> places = {theirRuntime};
        if (c.dataHomeShared) {
            fs::create_directories(sharedHome);
            fs::permissions(sharedHome, fs::perms(01777));
            holdings.folders.push_back(sharedFallback.string());
            places.push_back(sharedFallback);
        }
        for (const fs::path& place : places) {
            holdings.lockedFiles.push_back((place / (stem + ".lock")).string());
            holdings.sockets.push_back((place / (stem + ".socket")).string());
        }
        OtherUser neighbour;
        ASSERT_TRUE(neighbour.Start(holdings)) << neighbour.Failure();

        ScopedEnv runtimeVariable("XDG_RUNTIME_DIR", theirRuntime.c_str());
        ScopedEnv dataVariable("XDG_DATA_HOME", (c.dataHomeShared ? sharedHome : dataHome).c_str());
        SingleInstance player, again;
        EXPECT_TRUE(player.Acquire(name));
        EXPECT_EQ(player.IsHeld(), !c.dataHomeShared);
        // The same user's second start still meets the first where a
        // private folder exists, and runs where none does.
        EXPECT_EQ(again.Acquire(name), c.dataHomeShared);
        EXPECT_EQ(player.TakeRaiseRequest(), !c.dataHomeShared);
        EXPECT_EQ(neighbour.Finish(), 0); // no request reached them
    }
}
