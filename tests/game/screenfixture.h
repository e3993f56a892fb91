#pragma once

#include "engine/sound/soundmanager.h"
#include "engine/ui/modalwindow.h"
#include "game/fade.h"
#include "game/gamesettings.h"
#include "game/options.h"
#include "game/settings.h"
#include "tests/game/memoryprefs.h"
#include "tests/game/scene/levelfixture.h"

#include <memory>
#include <string>

namespace gametest {

// The level fixture with a settings object on a store in memory (one player,
// "Ann", current) and a silent sound manager for the volumes.
class ScreenTest : public scenetest::LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        ZB50::TSoundManagerOptions options;
        options.output = ZB50::TSoundOutput::kManual;
        options.startThread = false;
        sound = std::make_unique<ZB50::TSoundManager>(options);
        prefs = std::make_shared<gametest::MemoryPrefs>();
        prefs->currentUserSet(prefs->AddPlayer("Ann"));
        game::AdoptGameSettings(new CSettings(prefs));
        ZB50::RegisterWindowClass<TOptions>(*manager, "OptionsWindow");
    }
    void TearDown() override {
        game::DeleteGameSettings();
        LevelTest::TearDown();
        sound.reset();
    }

    // The fade modal over the menu, as the fade's starters open it.
    CFade* OpenFade() {
        auto* modal = new ZB50::TModalWindow();
        modal->SetName(CFade::kModalName);
        manager->PushModal(modal);
        EXPECT_TRUE(manager->RunScriptFile(modal, "scripts/fade.lua"));
        return Fade();
    }
    std::string TopName() { return manager->GetTopModal()->GetName().c_str(); }
    std::string CurrentLevel() { return prefs->stringGet("currLev", "<none>", 0).c_str(); }

    std::unique_ptr<ZB50::TSoundManager> sound;
    std::shared_ptr<gametest::MemoryPrefs> prefs;
};

} // namespace gametest
