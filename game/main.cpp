// hogame <asset folder> [options]: the game, run by the play driver, which
// also takes the options its end-to-end tests drive it by (frame count, seed,
// event script, screenshots; see engine/platform/playscript.h).

#include "engine/platform/playdriver.h"
#include "game/gameprogram.h"

int main(int argc, char** argv) {
    ZB50::TPlayDriver driver(game::MakeGameProgram());
    return driver.Main(argc, argv);
}
