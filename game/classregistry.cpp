#include "game/classregistry.h"

#include "engine/ui/windowmanager.h"
#include "helix/hxctheoramoviewindowqf.h"
#include "helix/tcustomtextedit.h"

namespace game {
namespace {

constexpr TGameWindowClass kGameWindowClasses[] = {
    {"TheoraMovieWindow", &hxCTheoraMovieWindowQF::Create},
    {"TextEdit", &TCustomTextEdit::Create},
};

} // namespace

std::span<const TGameWindowClass> GameWindowClasses() {
    return kGameWindowClasses;
}

void RegisterGameWindowClasses(ZB50::TWindowManager& windows) {
    for (const TGameWindowClass& windowClass : kGameWindowClasses)
        windows.RegisterWindowClass(windowClass.luaName, windowClass.create);
}

} // namespace game
