#pragma once

// The game's window classes by the names its Lua layout scripts call them.
// They are registered in one go, in the table's order; a name registered
// before (the engine's own "TextEdit" among them) then makes the game's class.

#include "engine/platform/tstring.h"
#include "engine/ui/uiservices.h"

#include <span>

namespace ZB50 {
class TWindowManager;
}

namespace game {

struct TGameWindowClass {
    const char* luaName;
    ZB50::TWindowCreator create;
};

std::span<const TGameWindowClass> GameWindowClasses();
void RegisterGameWindowClasses(ZB50::TWindowManager& windows);

} // namespace game
