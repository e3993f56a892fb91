#include "game/gameprogram.h"

#include "engine/platform/platform.h"
#include "engine/ui/windowmanager.h"

namespace game {
namespace {

using namespace ZB50;

TWindowManager* Windows() {
    TPlatform* platform = TPlatform::GetInstance();
    return platform != nullptr ? platform->GetWindowManager() : nullptr;
}

} // namespace

TPlayProgram MakeGameProgram() {
    TPlayProgram program;
    program.name = kProgramName;
    program.init = [](const char*) {
        return TPlatform::GetInstance()->InitDisplay(kDisplayWidth, kDisplayHeight, false, false, 0);
    };
    program.event = [](const TPlatformEvent& event) {
        if (event.type == kEventClose) TPlatform::GetInstance()->Quit(0);
        if (TWindowManager* windows = Windows()) windows->HandleEvent(event);
        return true;
    };
    program.update = [](float elapsedSeconds) {
        if (TWindowManager* windows = Windows()) windows->Update(elapsedSeconds);
    };
    program.draw = [] {
        if (TWindowManager* windows = Windows()) windows->Draw();
    };
    program.shutdown = [] {
        if (TWindowManager* windows = TWindowManager::GetInstance()) windows->DestroyAllWindows();
    };
    return program;
}

} // namespace game
