#pragma once

// The window of a scene made of pickable objects: the base of the
// hidden-object scene and of the mini-games. It owns the scene's objects
// through its object manager, the sprite their sprites hang on, the random
// pool of list items and the tutorial gate, and knows the act of the level.

#include "game/scene/gamewindow.h"
#include "helix/hxstr.h"
#include "helix/hxvalues.h"

#include <cstdint>
#include <map>
#include <memory>

class hxCPickableObject;
class hxCRandomItemPool;
class hxCSceneObjectManager;
class hxCTutorialManager;
class hxISprite;

class CPickableObjectGame : public CGameWindow {
public:
    CPickableObjectGame();
    ~CPickableObjectGame() override;

    // The top-most object hit at the point, or null; nothing while the
    // level completes. Backgrounds and tutorial spots never take a click.
    hxCPickableObject* FindObjectAt(const hxPoint& point);
    // The object's sprite leaves the scene's layer.
    void DetachObject(hxCPickableObject* object);

    hxStr act{"ACT1"};
    std::unique_ptr<hxCTutorialManager> tutorial;
    std::unique_ptr<hxCSceneObjectManager> objects;
    int32_t journalPage = 0;
    bool reactivatePlainItems = false;
    bool randomPending = false;
    bool actVisited = true;
    std::unique_ptr<hxCRandomItemPool> randomPool;
    bool rebuildRequested = false;
    hxStr sceneFile;
    // The parent of the sprites of the objects on screen.
    std::shared_ptr<hxISprite> sceneRoot;
    int32_t randomObjectCount = 0;
    std::map<int32_t, hxStr> nextLevelByAct;
};

// The alpha a click must reach on an object's sprite.
constexpr int32_t kPickAlphaThreshold = 1;
