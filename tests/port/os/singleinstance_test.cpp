#include "port/os/singleinstance.h"
#include "tests/support/otheruser.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using port::os::SingleInstance;
using ZB50::test::OtherUser;
using ZB50::test::ReadToEnd;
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

// A socket listening at the lock's place in the folder, as a holder's does,
// with nobody taking its calls; -1 when it cannot be made.
int ListenAt(const fs::path& lockFolder, const std::string& stem) {
    const int folder = open(lockFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d/%s.socket", folder,
                  stem.c_str());
    const bool listening = folder >= 0 && fd >= 0 &&
                           bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                           listen(fd, 1) == 0;
    if (folder >= 0) close(folder);
    if (!listening && fd >= 0) close(fd);
    return listening ? fd : -1;
}

// The lock file, made private in its private folder, locked; -1 when it
// cannot be.
int LockAt(const fs::path& lockFolder, const std::string& stem) {
    fs::create_directories(lockFolder);
    fs::permissions(lockFolder, fs::perms(0700));
    const int fd = open((lockFolder / (stem + ".lock")).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

// The clock a start waits by, run by the test: each pause moves it on by
// what was asked; once it reaches `at`, `then` runs (once).
struct FakeWaitClock {
    long long now = 0;
    long long at = -1;
    std::function<void()> then;

    port::os::WaitClock Clock() {
        return {[this] { return now; },
                [this](int, int milliseconds) {
                    now += milliseconds;
                    if (at >= 0 && now >= at) {
                        at = -1;
                        then();
                    }
                }};
    }
};

// A process of the test's own that has exited and is left unreaped (a
// zombie), has exited and been reaped (gone), or is stopped (alive and
// silent); its id, or -1.
enum class Process { kZombie, kGone, kStopped };
pid_t ProcessThatIs(Process what) {
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (what == Process::kStopped)
            for (;;)
                raise(SIGSTOP);
        _exit(0);
    }
    siginfo_t info{};
    if (what == Process::kStopped) return waitid(P_PID, child, &info, WSTOPPED) == 0 ? child : -1;
    // WNOWAIT leaves the exited child a zombie.
    return waitid(P_PID, child, &info, WEXITED | (what == Process::kZombie ? WNOWAIT : 0)) == 0 ? child : -1;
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

// The lock's folder in the data folder is made private when it can be: a
// folder of the user's own that others may enter gets its mode back, and a
// lock file in it that others could have opened is made anew. Anything else
// is left as it is and named for the player, and the private file beside
// the store still keeps a second start out, though it cannot raise the
// first. Only without a data folder does a second start run, with a word.
TEST_F(SingleInstanceTest, TheLockFolderIsMadePrivateOrTheStoreIsGuardedBesideIt) {
    enum class Outcome { kRaised, kRefused, kUnguarded };
    struct Case {
        const char* what;
        std::function<fs::path()> setUp; // makes the lock's folder as the case has it; the data folder given
        Outcome outcome;
        const char* warning = nullptr; // what the warning says is wrong
        bool needsRoot = false;
    };
    const fs::path elsewhere = root / "elsewhere";
    const auto ownFolder = [&](fs::perms mode) {
        return [this, mode] {
            fs::create_directory(lockFolder);
            fs::permissions(lockFolder, mode);
            return data;
        };
    };
    const Case cases[] = {
        {"none yet: it is made", [&] { return data; }, Outcome::kRaised},
        {"a private one", ownFolder(fs::perms(0700)), Outcome::kRaised},
        {"the data folder given with a trailing slash", [&] { return fs::path(data.string() + "/"); },
         Outcome::kRaised},
        {"one others may read and enter", ownFolder(fs::perms(0755)), Outcome::kRaised},
        {"one its group may write", ownFolder(fs::perms(0730)), Outcome::kRaised},
        {"one open to all, sticky", ownFolder(fs::perms(01777)), Outcome::kRaised},
        {"one nobody may enter", ownFolder(fs::perms(0)), Outcome::kRaised},
        {"one open to all with a lock file open to all (an archive that kept no modes)",
         [&] {
             fs::create_directory(lockFolder);
             fs::permissions(lockFolder, fs::perms(0777));
             const fs::path lock = lockFolder / (Stem(UniqueName("place")) + ".lock");
             std::ofstream(lock) << "";
             fs::permissions(lock, fs::perms(0666));
             return data;
         },
         Outcome::kRaised},
        {"one open to all where another user left a lock file",
         [&] {
             fs::create_directory(lockFolder);
             fs::permissions(lockFolder, fs::perms(0777));
             const fs::path lock = lockFolder / (Stem(UniqueName("place")) + ".lock");
             std::ofstream(lock) << "";
             if (chown(lock.c_str(), OtherUser::kId, OtherUser::kId) != 0) return fs::path();
             return data;
         },
         Outcome::kRaised, nullptr, true},
        {"a link to a private folder",
         [&] {
             fs::create_directory(elsewhere);
             fs::permissions(elsewhere, fs::perms(0700));
             fs::create_directory_symlink(elsewhere, lockFolder);
             return data;
         },
         Outcome::kRefused, "is a link"},
        {"a dangling link",
         [&] {
             fs::create_directory_symlink(elsewhere, lockFolder);
             return data;
         },
         Outcome::kRefused, "is a link"},
        {"a file",
         [&] {
             std::ofstream(lockFolder) << "x";
             return data;
         },
         Outcome::kRefused, "is not a folder"},
        {"another user's private folder",
         [&] {
             fs::create_directory(lockFolder);
             fs::permissions(lockFolder, fs::perms(0700));
             if (chown(lockFolder.c_str(), OtherUser::kId, OtherUser::kId) != 0) return fs::path();
             return data;
         },
         Outcome::kRefused, "is a folder of another user's", true},
        {"a relative data folder", [] { return fs::path("data"); }, Outcome::kUnguarded,
         "not an absolute path"},
        {"a missing data folder", [&] { return root / "missing"; }, Outcome::kUnguarded, "cannot be opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !OtherUser::CanRun()) continue;
        fs::remove_all(lockFolder);
        fs::remove_all(elsewhere);
        const fs::path folder = c.setUp();
        ASSERT_FALSE(folder.empty());
        const std::string name = UniqueName("place");
        SingleInstance first, second;
        EXPECT_TRUE(first.Acquire(folder, name));
        EXPECT_EQ(first.IsHeld(), c.outcome != Outcome::kUnguarded);
        EXPECT_EQ(second.Acquire(folder, name), c.outcome == Outcome::kUnguarded);
        EXPECT_EQ(second.ReachedHolder(), c.outcome == Outcome::kRaised);
        EXPECT_EQ(first.TakeRaiseRequest(), c.outcome == Outcome::kRaised);
        if (c.warning == nullptr) {
            EXPECT_EQ(first.Warning(), "");
            EXPECT_EQ(ModeOf(lockFolder) & 07777, 0700u);
            const fs::path lock = lockFolder / (Stem(name) + ".lock");
            EXPECT_EQ(ModeOf(lock) & 07777, 0600u);
            struct stat st;
            ASSERT_EQ(stat(lock.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, geteuid());
        } else {
            // The player is told what is wrong, with which folder, what to
            // remove, and whether a second start is still kept out.
            const std::string& warning = first.Warning();
            EXPECT_NE(warning.find(c.warning), std::string::npos) << warning;
            if (c.outcome == Outcome::kRefused) {
                EXPECT_NE(warning.find("remove " + lockFolder.string()), std::string::npos) << warning;
                EXPECT_NE(warning.find("still refused"), std::string::npos) << warning;
            } else {
                EXPECT_NE(warning.find("nothing prevents a second start"), std::string::npos) << warning;
            }
        }
    }
    // What could not be mended was left as it was.
    fs::remove_all(lockFolder);
    fs::create_directory_symlink(elsewhere, lockFolder);
    SingleInstance held;
    EXPECT_TRUE(held.Acquire(data, UniqueName("left")));
    EXPECT_TRUE(fs::is_symlink(lockFolder));
    EXPECT_FALSE(fs::exists(elsewhere));
}

// A start made while the lock's folder could not be had and one made after
// it was mended still meet, in either order: the file beside the store is
// taken every time.
TEST_F(SingleInstanceTest, StartsBeforeAndAfterTheFolderIsMendedMeet) {
    const fs::path elsewhere = root / "elsewhere";
    for (const bool brokenFirst : {true, false}) {
        SCOPED_TRACE(brokenFirst ? "the first start found a link" : "the second start found a link");
        fs::remove_all(lockFolder);
        const std::string name = UniqueName("mended");
        SingleInstance first, second;
        if (brokenFirst) fs::create_directory_symlink(elsewhere, lockFolder);
        ASSERT_TRUE(first.Acquire(data, name));
        EXPECT_EQ(first.Warning().empty(), !brokenFirst);
        fs::remove_all(lockFolder);
        if (!brokenFirst) fs::create_directory_symlink(elsewhere, lockFolder);
        EXPECT_FALSE(second.Acquire(data, name));
        EXPECT_FALSE(second.ReachedHolder());
        first.Release();
        EXPECT_TRUE(second.Acquire(data, name));
    }
}

// A data folder its user may not write to has no lock folder made in it:
// the warning names the folder's mode, the cause, not a lock folder to
// remove that is not there. Modes bind an unprivileged user only, so root
// runs the start as one.
TEST_F(SingleInstanceTest, AReadOnlyDataFolderIsNamedWithItsMode) {
    const fs::path folder = root / "readonly";
    fs::create_directories(folder);
    if (OtherUser::CanRun()) ASSERT_EQ(chown(folder.c_str(), OtherUser::kId, OtherUser::kId), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    int said[2];
    ASSERT_EQ(pipe(said), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(said[0]);
        if (OtherUser::CanRun() && !OtherUser::Become()) _exit(2);
        SingleInstance start;
        const bool acquired = start.Acquire(folder.string(), UniqueName("readonly"));
        const std::string& warning = start.Warning();
        const bool written = write(said[1], warning.data(), warning.size()) == ssize_t(warning.size());
        _exit(acquired && written ? 0 : 3);
    }
    close(said[1]);
    const std::string warning = ReadToEnd(said[0]);
    int status = 0;
    waitpid(child, &status, 0);
    chmod(folder.c_str(), 0755);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(warning.find("(mode 0555)"), std::string::npos) << warning;
    EXPECT_EQ(warning.find("remove"), std::string::npos) << warning;
}

// The store's lock is named after the store's folder, not the program: any
// path to one folder gives one name, two folders two names, and a copy of
// the program under another file name takes the same lock.
TEST(InstanceNameForStoreTest, OneStoreOneName) {
    const fs::path root =
        fs::temp_directory_path() / ("zb-storename-" + std::to_string(std::random_device{}()));
    fs::create_directories(root / "a");
    fs::create_directories(root / "b");
    fs::create_directory_symlink(root / "a", root / "link");
    const std::string a = port::os::InstanceNameForStore((root / "a").string());
    EXPECT_EQ(a, port::os::InstanceNameForStore((root / "a/").string()));
    EXPECT_EQ(a, port::os::InstanceNameForStore((root / "link").string()));
    EXPECT_EQ(a, port::os::InstanceNameForStore((root / "b" / ".." / "a").string()));
    EXPECT_NE(a, port::os::InstanceNameForStore((root / "b").string()));
    EXPECT_LE(port::os::InstanceSocketName(a, 4000000000u).size(), port::os::kMaxInstanceNameBytes);
    fs::remove_all(root);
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
        const int fd = ListenAt(lockFolder, stem);
        ASSERT_GE(fd, 0);
        close(fd);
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

// A holder that could make no socket (a file system without them), has none
// listening or never answers on it still keeps a second start out, which
// waits for the lock a while and knows nobody answered.
TEST_F(SingleInstanceTest, AHolderThatCannotBeReachedStillHoldsTheLock) {
    const std::string name = UniqueName("unreached");
    const std::string stem = Stem(name);
    enum class Holder { kObjectWithoutSocket, kBareLock, kBareLockListening };
    struct Case {
        const char* what;
        Holder holder;
    };
    for (const Case c : {Case{"its socket is gone", Holder::kObjectWithoutSocket},
                         Case{"a lock without a socket", Holder::kBareLock},
                         Case{"its socket takes the call but nobody answers", Holder::kBareLockListening}}) {
        SCOPED_TRACE(c.what);
        SingleInstance holder, second;
        int bare = -1, listening = -1;
        if (c.holder == Holder::kObjectWithoutSocket) {
            ASSERT_TRUE(holder.Acquire(data, name));
            ASSERT_TRUE(fs::remove(lockFolder / (stem + ".socket")));
        } else {
            bare = LockAt(lockFolder, stem);
            ASSERT_GE(bare, 0);
            if (c.holder == Holder::kBareLockListening) {
                listening = ListenAt(lockFolder, stem);
                ASSERT_GE(listening, 0);
            }
        }
        FakeWaitClock clock;
        second.WaitClockSet(clock.Clock());
        EXPECT_FALSE(second.Acquire(data, name));
        EXPECT_GE(clock.now, port::os::kHolderWaitMilliseconds);
        EXPECT_FALSE(second.HolderEnding());
        EXPECT_FALSE(second.IsHeld());
        EXPECT_FALSE(second.ReachedHolder());
        EXPECT_FALSE(holder.TakeRaiseRequest());
        if (listening >= 0) close(listening);
        if (bare >= 0) close(bare);
        fs::remove(lockFolder / (stem + ".socket"));
    }
}

// A game killed just before a start, or while the start asks it to come
// forward, holds its lock (and may take the call) until the system has taken
// it down: the start waits for the lock and runs.
TEST_F(SingleInstanceTest, AStartRightAfterTheHolderIsKilledRuns) {
    const std::string name = UniqueName("killed");
    const std::string stem = Stem(name);
    struct Case {
        const char* what;
        // The holder takes the call and is killed then; else it is a game
        // killed just before the start.
        bool killedOnTheCall;
    };
    for (const Case c : {Case{"killed just before", false}, Case{"killed as it is called", true}}) {
        SCOPED_TRACE(c.what);
        // The moment of a kill just before races the system's taking down.
        for (int round = 0; round < (c.killedOnTheCall ? 1 : 10); ++round) {
            SCOPED_TRACE(round);
            int ready[2];
            ASSERT_EQ(pipe(ready), 0);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                close(ready[0]);
                SingleInstance game;
                int listening = -1;
                bool held = false;
                if (c.killedOnTheCall) {
                    held = LockAt(lockFolder, stem) >= 0 && (listening = ListenAt(lockFolder, stem)) >= 0;
                } else {
                    held = game.Acquire(data, name) && game.IsHeld();
                }
                const char answer = held ? 'y' : 'n';
                [[maybe_unused]] const ssize_t written = write(ready[1], &answer, 1);
                if (listening >= 0) {
                    pollfd call = {listening, POLLIN, 0};
                    while (poll(&call, 1, -1) <= 0) {
                    }
                    kill(getpid(), SIGKILL);
                }
                for (;;)
                    pause();
            }
            close(ready[1]);
            char held = 0;
            const ssize_t got = read(ready[0], &held, 1);
            close(ready[0]);
            ASSERT_EQ(got, 1);
            ASSERT_EQ(held, 'y');
            if (!c.killedOnTheCall) {
                ASSERT_EQ(kill(child, SIGKILL), 0);
            }
            SingleInstance next;
            EXPECT_TRUE(next.Acquire(data, name));
            EXPECT_TRUE(next.IsHeld());
            EXPECT_FALSE(next.ReachedHolder());
            EXPECT_EQ(next.Warning(), "");
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        }
    }
}

// A game killed on a busy machine holds its lock until the system has taken
// it down, which can take seconds: while the holder its lock file names is
// being taken down (a zombie here) or no longer runs, a start waits for the
// lock up to ten seconds and runs once it goes. A holder that runs, or one
// the file does not name, is waited for a second and refused, saying it did
// not answer; one being taken down that never lets go is refused after the
// long wait, saying so. The lock is held by the test, standing in for the
// killed holder's teardown; the wait runs on a clock of the test's.
TEST_F(SingleInstanceTest, AStartWaitsForTheLockOfAHolderBeingTakenDown) {
    const std::string name = UniqueName("ending");
    const std::string stem = Stem(name);
    constexpr long long kLetGoAt = 5000;
    struct Case {
        const char* what;
        std::optional<Process> holder; // none: the test's own process
        bool named;                    // the lock file names the holder
        bool letsGo;                   // the lock goes at kLetGoAt
        bool runs;
        long long endsAt;
        bool ending; // refused, its holder seen being taken down or gone
    };
    const long long shortWait = port::os::kHolderWaitMilliseconds;
    const long long longWait = port::os::kEndingHolderWaitMilliseconds;
    const Case cases[] = {
        {"a zombie", Process::kZombie, true, true, true, kLetGoAt, false},
        {"gone", Process::kGone, true, true, true, kLetGoAt, false},
        {"a zombie that never lets go", Process::kZombie, true, false, false, longWait, true},
        {"stopped", Process::kStopped, true, true, false, shortWait, false},
        {"running", std::nullopt, true, true, false, shortWait, false},
        {"not named", Process::kZombie, false, true, false, shortWait, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const pid_t holder = c.holder ? ProcessThatIs(*c.holder) : getpid();
        ASSERT_GT(holder, 0);
        int held = LockAt(lockFolder, stem);
        ASSERT_GE(held, 0);
        ASSERT_EQ(ftruncate(held, 0), 0);
        const std::string record = c.named ? std::to_string(holder) + "\n" : std::string();
        ASSERT_EQ(pwrite(held, record.data(), record.size(), 0), ssize_t(record.size()));
        FakeWaitClock clock;
        if (c.letsGo) {
            clock.at = kLetGoAt;
            clock.then = [&held] {
                close(held);
                held = -1;
            };
        }
        SingleInstance next;
        next.WaitClockSet(clock.Clock());
        EXPECT_EQ(next.Acquire(data, name), c.runs);
        EXPECT_EQ(next.IsHeld(), c.runs);
        EXPECT_GE(clock.now, c.endsAt);
        EXPECT_LT(clock.now, c.endsAt + 20);
        EXPECT_FALSE(next.ReachedHolder());
        EXPECT_EQ(next.HolderEnding(), c.ending);
        if (c.runs) {
            // The lock file names its new holder.
            std::ifstream file(lockFolder / (stem + ".lock"));
            std::string named;
            EXPECT_TRUE(std::getline(file, named));
            EXPECT_EQ(named, std::to_string(getpid()));
        }
        next.Release();
        if (held >= 0) close(held);
        if (c.holder) {
            if (*c.holder == Process::kStopped) kill(holder, SIGKILL);
            if (*c.holder != Process::kGone) waitpid(holder, nullptr, 0);
        }
    }
}

// Another user holds everything they can: the old abstract names, a runtime
// folder of theirs that the player's variable points at (with the lock and
// socket names in it), and, where the data folder is shared with them, the
// lock's folder in it and even the file beside the store. The player's start
// always runs and they hear nothing; a lock the player holds or held they
// can neither take nor reach. Where only the folder is theirs, the player's
// second start is still kept out by the file beside the store.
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
    enum class Shared { kNo, kTheirFolder, kTheirFolderAndFile };
    struct Case {
        const char* what;
        Shared shared; // a data folder they may write in, whose lock folder (and file) they made first
        // Unset where it depends on the player: root removes another user's
        // file, a player who is no administrator cannot.
        std::optional<bool> guarded;
    };
    const Case cases[] = {
        {"the data folder is the player's", Shared::kNo, true},
        {"the data folder is shared, its lock folder theirs", Shared::kTheirFolder, true},
        {"the data folder is shared, its lock folder and lock file theirs", Shared::kTheirFolderAndFile,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(shared);
        fs::create_directories(shared);
        fs::permissions(shared, fs::perms(01777));
        const fs::path theirRuntime = shared / "run";
        const fs::path sharedData = shared / "data";
        const bool dataShared = c.shared != Shared::kNo;
        const fs::path folder = dataShared ? sharedData : data;
        OtherUser::Holdings holdings;
        holdings.folders = {theirRuntime.string()};
        holdings.abstractNames = {stem, name};
        std::vector<fs::path> places = {theirRuntime};
        if (dataShared) {
            fs::create_directories(sharedData);
            fs::permissions(sharedData, fs::perms(01777));
            holdings.folders.push_back((sharedData / port::os::kInstanceFolderName).string());
            places.push_back(sharedData / port::os::kInstanceFolderName);
        }
        for (const fs::path& place : places) {
            holdings.lockedFiles.push_back((place / (stem + ".lock")).string());
            holdings.sockets.push_back((place / (stem + ".socket")).string());
        }
        if (c.shared == Shared::kTheirFolderAndFile)
            holdings.lockedFiles.push_back(
                (sharedData / ("." + std::string(port::os::kInstanceFolderName) + "-" + stem + ".lock"))
                    .string());
        OtherUser neighbour;
        ASSERT_TRUE(neighbour.Start(holdings)) << neighbour.Failure();

        ScopedEnv runtimeVariable("XDG_RUNTIME_DIR", theirRuntime.c_str());
        SingleInstance player, again;
        EXPECT_TRUE(player.Acquire(folder, name));
        EXPECT_EQ(player.Warning().empty(), !dataShared) << player.Warning();
        // The same user's second start still meets the first where a guard
        // could be had, and runs where none could.
        if (c.guarded) {
            EXPECT_EQ(player.IsHeld(), *c.guarded);
            EXPECT_EQ(again.Acquire(folder, name), !*c.guarded);
        }
        EXPECT_EQ(player.TakeRaiseRequest(), !dataShared);
        EXPECT_EQ(neighbour.Finish(), 0); // no request reached them

        if (!dataShared) {
            const std::string socket = (lockFolder / (stem + ".socket")).string();
            const std::string lock = (lockFolder / (stem + ".lock")).string();
            const std::string beside =
                (data / ("." + std::string(port::os::kInstanceFolderName) + "-" + stem + ".lock")).string();
            EXPECT_EQ(OtherUser::Reach({}, {socket}), 0);
            EXPECT_FALSE(player.TakeRaiseRequest());
            player.Release();
            EXPECT_EQ(OtherUser::Reach({lock, beside}, {}), 0);
            // What a crash leaves behind they cannot take over either.
            EXPECT_TRUE(fs::exists(lock));
        }
    }
}
