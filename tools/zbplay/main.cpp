// zbplay: the engine test host. Runs the engine without the game: a 1024x768
// window, the asset folder's "scripts/mainloop.lua" through the window script,
// and the window manager in the game callbacks. Headless runs for tests take
// a frame count, a random seed, a script of input events and screenshots
// (engine/platform/playdriver.h).

#include "engine/platform/playdriver.h"
#include "tools/zbplay/zbplayprogram.h"

int main(int argc, char** argv) {
    ZB50::TPlayDriver driver(zbplay::MakeProgram());
    return driver.Main(argc, argv);
}
