// Start-up and exit cost of the game, on a first start (no player profiles
// yet), headless: the milliseconds from the start of a run to the first drawn
// frame that holds the main menu, and from that frame, where the game is told
// to quit, to the end of its process. The run is a child process, so the exit
// is timed to the last unmapped page. Prints one "name=value" figure per line.
//
//   bench_gamestart [asset folder]
#include "engine/platform/platform.h"
#include "engine/platform/playdriver.h"
#include "engine/ui/screen.h"
#include "engine/ui/windowmanager.h"
#include "game/gameprogram.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

namespace {

// Long enough for a slow machine; the run quits as soon as the menu shows.
constexpr int kMaxFrames = 1200;
constexpr const char* kMenuWindow = "mainMenu";

using Clock = std::chrono::steady_clock;

double Millis(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

bool MenuShown() {
    ZB50::TWindowManager* windows = ZB50::TWindowManager::GetInstance();
    ZB50::TScreen* root = windows != nullptr ? windows->GetRootWindow() : nullptr;
    return root != nullptr && root->FindChild(kMenuWindow, ZB50::kAnyDepth) != nullptr;
}

// What the child tells the parent when the menu shows.
struct MenuReport {
    double startToMenuMs = -1;
    int menuFrame = 0;
    Clock::rep quitAt = 0; // steady clock, shared by both processes
};

// The game as its program runs it, told to quit on the menu's first frame.
[[noreturn]] void RunChild(const char* assets, int reportFd) {
    ZB50::TPlayOptions options;
    options.assetFolder = assets;
    options.headless = true;
    options.frames = kMaxFrames;
    options.seedGiven = true;
    options.seed = 1;

    const Clock::time_point t0 = Clock::now();
    bool reported = false;
    ZB50::TPlayProgram program = game::MakeGameProgram();
    program.endProcessAfterRun = true; // as the game's own program runs it
    program.frameDrawn = [&](int frames) {
        if (reported || !MenuShown()) return;
        reported = true;
        MenuReport report;
        const Clock::time_point now = Clock::now();
        report.startToMenuMs = Millis(now - t0);
        report.menuFrame = frames;
        report.quitAt = now.time_since_epoch().count();
        if (write(reportFd, &report, sizeof report) != ssize_t(sizeof report)) std::_Exit(3);
        if (ZB50::TPlatform* platform = ZB50::TPlatform::GetInstance()) platform->Quit(0);
    };
    ZB50::TPlayDriver driver(program);
    const int rc = driver.Run(options);
    // A program that came back from its run ends as a C++ main does.
    std::exit(rc);
}

} // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::random_device random;
    const fs::path data = fs::temp_directory_path() / ("zb-gamestart-" + std::to_string(random()));
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const char* assets = argc > 1 ? argv[1] : ZB_GAME_ASSETS;

    int fds[2];
    if (pipe(fds) != 0) {
        std::perror("pipe");
        return 1;
    }
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return 1;
    }
    if (child == 0) {
        close(fds[0]);
        RunChild(assets, fds[1]);
    }
    close(fds[1]);
    MenuReport report;
    const bool got = read(fds[0], &report, sizeof report) == ssize_t(sizeof report);
    int status = 0;
    waitpid(child, &status, 0);
    const Clock::time_point ended = Clock::now();
    std::error_code ec;
    fs::remove_all(data, ec);
    if (!got) {
        std::printf("error=no main menu within %d frames (exit status %d)\n", kMaxFrames, status);
        return 1;
    }
    const Clock::time_point quitAt{Clock::duration(report.quitAt)};
    std::printf("start_to_main_menu_ms=%.0f\n", report.startToMenuMs);
    std::printf("main_menu_frame=%d\n", report.menuFrame);
    std::printf("main_menu_to_exit_ms=%.0f\n", Millis(ended - quitAt));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::printf("error=the game ended with status %d\n", status);
        return 1;
    }
    return 0;
}
