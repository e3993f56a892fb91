#include "game/scene/pickableobjectgame.h"

#include "game/scene/pickableobject.h"
#include "game/scene/randomitempool.h"
#include "game/scene/sceneobject.h"
#include "game/scene/sceneobjectmanager.h"
#include "game/gamesettings.h"
#include "game/scene/tutorialmanager.h"
#include "game/scene/tutorialobject.h"
#include "game/settings.h"
#include "helix/hxgetters.h"
#include "helix/hxienginefactory.h"
#include "helix/hxisprite.h"

namespace {
// The scene root is a carrier of the objects' sprites on a blank texture.
constexpr int32_t kSceneRootTextureSide = 2;
} // namespace

CPickableObjectGame::CPickableObjectGame()
    : objects(std::make_unique<hxCSceneObjectManager>(this)),
      randomPool(std::make_unique<hxCRandomItemPool>()) {
    if (hxIEngineFactory* factory = hxEngineFactoryGet())
        sceneRoot = factory->spriteFromTextureCreate(
            factory->textureCreate(kSceneRootTextureSide, kSceneRootTextureSide), 0);
}

CPickableObjectGame::~CPickableObjectGame() {
    randomPool.reset();
    tutorial.reset();
    if (journalPage != 0)
        if (TSettings* settings = game::GetGameSettings()) settings->UnlockJournalPage(journalPage);
    objects->spritesDetach(sceneRoot);
    objects.reset();
}

hxCPickableObject* CPickableObjectGame::FindObjectAt(const hxPoint& point) {
    if (levelCompleting) return nullptr;
    for (auto it = objects->objects.rbegin(); it != objects->objects.rend(); ++it) {
        hxCPickableObject* object = *it;
        if (dynamic_cast<hxCSceneObject*>(object) || dynamic_cast<hxCTutorialObject*>(object)) continue;
        if (!objects->inPlayGet(object)) continue;
        if (object->hitTest(point, kPickAlphaThreshold)) return object;
    }
    return nullptr;
}

void CPickableObjectGame::DetachObject(hxCPickableObject* object) {
    if (!object->sprite) return;
    if (sceneRoot) sceneRoot->childRemove(object->sprite);
    object->attached = false;
}
