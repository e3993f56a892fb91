// Start-up cost of the game: the milliseconds from the start of a run to the
// first drawn frame that holds the main menu, on a first start (no player
// profiles yet), headless. Prints one "name=value" figure per line.
//
//   bench_gamestart [asset folder]
#include "engine/platform/platform.h"
#include "engine/platform/playdriver.h"
#include "engine/ui/screen.h"
#include "engine/ui/windowmanager.h"
#include "game/gameprogram.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

namespace {

// Long enough for a slow machine; the run quits as soon as the menu shows.
constexpr int kMaxFrames = 1200;
constexpr const char* kMenuWindow = "mainMenu";

double Since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

bool MenuShown() {
    ZB50::TWindowManager* windows = ZB50::TWindowManager::GetInstance();
    ZB50::TScreen* root = windows != nullptr ? windows->GetRootWindow() : nullptr;
    return root != nullptr && root->FindChild(kMenuWindow, ZB50::kAnyDepth) != nullptr;
}

} // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::random_device random;
    const fs::path data = fs::temp_directory_path() / ("zb-gamestart-" + std::to_string(random()));
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);

    ZB50::TPlayOptions options;
    options.assetFolder = argc > 1 ? argv[1] : ZB_GAME_ASSETS;
    options.headless = true;
    options.frames = kMaxFrames;
    options.seedGiven = true;
    options.seed = 1;

    double menuMs = -1;
    int menuFrame = 0;
    const auto t0 = std::chrono::steady_clock::now();
    ZB50::TPlayProgram program = game::MakeGameProgram();
    program.frameDrawn = [&](int frames) {
        if (menuMs >= 0 || !MenuShown()) return;
        menuMs = Since(t0);
        menuFrame = frames;
        if (ZB50::TPlatform* platform = ZB50::TPlatform::GetInstance()) platform->Quit(0);
    };
    ZB50::TPlayDriver driver(program);
    const int rc = driver.Run(options);
    std::error_code ec;
    fs::remove_all(data, ec);
    if (menuMs < 0) {
        std::printf("error=no main menu within %d frames (exit %d)\n", kMaxFrames, rc);
        return 1;
    }
    std::printf("start_to_main_menu_ms=%.0f\n", menuMs);
    std::printf("main_menu_frame=%d\n", menuFrame);
    return 0;
}
