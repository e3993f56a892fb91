// The engine test host played by a hosting portal: the test holds the host's
// end of the host window and the host runs as a child that inherited the
// game's end, started with "-msn -wnd=<descriptor>".

#include "port/net/hostpeer.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

#if defined(ZBPLAY_PROGRAM)

namespace {

// Generous: the host starts under the sanitizers. Each wait ends as soon as
// the command arrives.
constexpr int kCommandWaitMs = 180000;

// Starts the host once and makes sure it is gone at the end.
class Child {
public:
    ~Child() {
        if (mPid > 0) {
            kill(mPid, SIGKILL);
            int status = 0;
            waitpid(mPid, &status, 0);
        }
    }
    bool Start(const std::vector<std::string>& args, const std::string& dataHome) {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
            if (std::string(*e).rfind("XDG_DATA_HOME=", 0) != 0) env.emplace_back(*e);
        env.push_back("XDG_DATA_HOME=" + dataHome);
        std::vector<char*> argv, envp;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const std::string& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        return posix_spawn(&mPid, args[0].c_str(), nullptr, nullptr, argv.data(), envp.data()) == 0;
    }
    // The exit code, or -1000 when it did not exit normally.
    int Wait() {
        int status = 0;
        while (waitpid(mPid, &status, 0) < 0 && errno == EINTR) {
        }
        mPid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1000;
    }

private:
    pid_t mPid = -1;
};

TEST(ZbplayPortalTest, NewGamePauseResumeAndMenuEndToEnd) {
    const std::filesystem::path work =
        std::filesystem::temp_directory_path() / ("zbplay-portal-" + std::to_string(getpid()));
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);

    port::net::HostPeer host;
    ASSERT_TRUE(host.IsOpen());
    Child game;
    ASSERT_TRUE(game.Start({ZBPLAY_PROGRAM, ZBPLAY_ASSETS, "--headless", "-msn", "-wnd=" + host.GameHandle(),
                            "options=zbplay_portal=1"},
                           (work / "data").string()));
    host.CloseGameEnd();

    auto next = [&host] {
        std::string text;
        EXPECT_TRUE(host.NextCommand(text, kCommandWaitMs)) << "no command came";
        return text;
    };
    // The game is ready; the host resumes it and starts a new game.
    ASSERT_EQ(next(), "SessionReady(\"<data></data>\")");
    host.Notify(5);
    host.Notify(7);
    // The game took the new game from its menu and waits, paused, for the host.
    ASSERT_EQ(next(), "GameReady(\"<data><mode>casual</mode></data>\")");
    host.Notify(6);
    // Resumed, it plays and reports its score.
    const std::string broadcast = next();
    EXPECT_TRUE(std::regex_match(
        broadcast, std::regex(R"(ScoreBroadcast\("<game><score>250</score><time>\d+</time></game>"\))")))
        << broadcast;
    // The host pauses it; the game notices and takes a break.
    host.Notify(4);
    ASSERT_EQ(next(), "GameBreak(\"<data><breakpoint>1</breakpoint></data>\")");
    // Resumed again, it takes the next break, which pauses it once more.
    host.Notify(9);
    ASSERT_EQ(next(), "GameBreak(\"<data><breakpoint>2</breakpoint></data>\")");
    // Resumed and sent to its menu, the game ends and quits.
    host.Notify(10);
    host.Notify(1);
    const std::string submit = next();
    EXPECT_TRUE(std::regex_match(
        submit, std::regex(R"(ScoreSubmit\("<game><score>250</score><time>\d+</time></game>"\))")))
        << submit;
    EXPECT_EQ(next(), "GameEnd(\"<gamedata></gamedata>\")");
    EXPECT_EQ(game.Wait(), 0);
    std::error_code ec;
    std::filesystem::remove_all(work, ec);
}

} // namespace

#endif
