// hogame [asset folder] [options]: the game. Without an asset folder it runs
// on the "assets" folder beside the program. The play driver loads the
// settings file, the game adds its own settings and the engine runs the
// game's callbacks; the driver also takes the options the end-to-end tests
// drive the game by (frame count, seed, event script, screenshots; see
// engine/platform/playscript.h).

#include "engine/platform/playdriver.h"
#include "game/gameprogram.h"

int main(int argc, char** argv) {
    ZB50::TPlayProgram program = game::MakeGameProgram();
    program.endProcessAfterRun = true;
    ZB50::TPlayDriver driver(program);
    return driver.Main(argc, argv);
}
