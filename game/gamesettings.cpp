#include "game/gamesettings.h"

#include "game/settings.h"

#include <new>

namespace game {
namespace {

CSettings* gSettings = nullptr;

} // namespace

CSettings* GetGameSettings() {
    return gSettings;
}

void CreateGameSettings() {
    DeleteGameSettings();
    gSettings = new (std::nothrow) CSettings();
}

void DeleteGameSettings() {
    // Emptied first: nothing the destructor reaches may find a half-deleted object.
    CSettings* settings = gSettings;
    gSettings = nullptr;
    delete settings;
}

void AdoptGameSettings(CSettings* settings) {
    DeleteGameSettings();
    gSettings = settings;
}

} // namespace game
