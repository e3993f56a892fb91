#pragma once

// The container of a scene window's objects, one per layer in layer order
// (bottom first), with what the scene needs to play: which sub-scene is
// shown and which run of the list belongs to it, which sub-scenes have
// entrances and item lists, and whether the scene is forced empty. Sub-scene
// n runs from the (n+1)-th "Background" object to the next one.
//
// The list owns its objects. An object found in play is taken out of play
// (EraseObject) but stays in the list until the list is emptied: picking,
// the remaining-item search and the hints pass it by, while saving, the
// word list, the inventory, update and post-draw still see it.

#include "game/scene/pickableobject.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <vector>

class hxCMovingObject;
class hxIImage;
class hxIWindowStyle;

class hxCSceneObjectManager {
public:
    using TObjectList = std::deque<hxCPickableObject*>;
    // The per-object test that subSceneAnyMatch is given.
    using TObjectTest = bool (*)(hxCPickableObject* object, bool hogSubScene, int32_t n);
    // Whether a piece would lie within its placement tolerance at a position.
    using TToleranceTest = std::function<bool(hxCPickableObject* object, const hxV3d& position)>;

    explicit hxCSceneObjectManager(CPickableObjectGame* scene);
    ~hxCSceneObjectManager();
    hxCSceneObjectManager(const hxCSceneObjectManager&) = delete;
    hxCSceneObjectManager& operator=(const hxCSceneObjectManager&) = delete;

    void forcedEmptySceneRead(hxIWindowStyle& style);
    void objectsDelete();
    // The object of the layer's tags, appended; null for plain art.
    hxCPickableObject* layerObjectAdd(const hxStr& layerName, uint16_t subScene);
    // Appends an object made elsewhere (untagged art, restored items); the
    // list owns it from now on.
    void objectAppend(hxCPickableObject* object);
    // A moving tile of the match-three board, in sub-scene 0; the caller
    // owns it and the list never sees it.
    static std::unique_ptr<hxCMovingObject> movingObjectAdd(const hxStr& layerName,
                                                            CPickableObjectGame* scene);

    // ---- ranges and sub-scenes
    void subSceneRangeCompute();
    // The position of sub-scene n's background (the list's start for 0).
    size_t subSceneStart(int32_t n) const;
    void entrancesCollect();
    bool listSubSceneContains(const hxCPickableObject* object) const;
    bool entranceFind(int32_t n, const hxStr& act, bool mark);
    bool hogEntranceExists(int32_t n, const hxStr& act);
    void subSceneListUpdate(const hxStr& act);
    bool subSceneAnyMatch(TObjectTest test, int32_t n, const hxStr& act);

    // ---- acts and activation
    void actApply(const hxStr& act);
    void plainItemsReactivate(const hxStr& act);
    void navigationRefresh();
    void sceneObjectsRefresh();
    void inventoryRefresh();
    void activateByName(const std::shared_ptr<hxISprite>& root, const hxStr& text);
    // An object was found: every list mask hears of it (triggerDone).
    void triggersDone(hxCPickableObject* found);
    // The style passes: list-mask triggers, navigation targets and the
    // target acts of plain backgrounds.
    void styleRead(hxIWindowStyle& style);

    // ---- attaching sprites
    void spritesDetach(const std::shared_ptr<hxISprite>& root);
    void rangeSpritesSet(const std::shared_ptr<hxISprite>& root, bool add);
    // Attaches from first up to the next background; answers the number of
    // distinct fixed list items among what attached.
    uint16_t rangeAttach(size_t first, const hxStr& act, const std::shared_ptr<hxISprite>& root, bool force);
    void backgroundShow(hxIImage& image);
    // The file of the picture backgroundShow shows; empty without one.
    hxStr backgroundPictureGet();

    // ---- queries
    hxCPickableObject* firstRemainingFind(CPickableObjectGame* scene, bool plainToo);
    bool attachedHintableRemains();
    // The main scene shows a list of its own and a word of it is still to find.
    bool mainListRemains(const hxStr& act);
    bool toggleActiveRemains();
    int32_t playableCount(bool unfoundOnly);
    hxCPickableObject* objectFindByName(const hxStr& text);
    hxCPickableObject* nextObjectGet(hxCPickableObject* object);
    hxCPickableObject* lastObjectGet();
    // False once the object was erased from play (or is not in the list).
    bool inPlayGet(const hxCPickableObject* object) const;

    // ---- changing the list
    void EraseObject(hxCPickableObject* object);
    void objectMoveToBottom(hxCPickableObject* object);
    void objectMoveToTop(hxCPickableObject* object);
    // Scrambles the pieces of [first, last) by exchanging sprite positions;
    // each piece gets the colour. A piece without an acceptable partner
    // after a bounded number of draws stays where it is.
    void positionsShuffle(size_t first, size_t last, const hxCColour& colour,
                          const TToleranceTest& withinTolerance);
    // The caller owns the objects afterwards; their sprites leave the root.
    void objectsTakeAll(TObjectList& out, const std::shared_ptr<hxISprite>& root);

    // ---- per frame
    void objectsUpdate();
    void objectsPostDraw();

    // ---- state
    void stateWrite(hxStr& text);
    void stateRead(const hxStr& text);
    void stateCopyFrom(const TObjectList& old, bool byPlace, bool withPositions);
    void restoredInventoryCopy(const TObjectList& old);

    std::vector<int32_t> entranceSubScenes;
    std::vector<int32_t> listSubScenes;
    bool forcedEmpty = false;
    bool actEmpty = false;
    bool subSceneHasList = false;
    int32_t currentSubScene = 0;
    size_t rangeBegin = 0;
    size_t rangeEnd = 0;
    TObjectList objects;
    CPickableObjectGame* scene;

private:
    // The first background after position from, or the end.
    size_t nextBackground(size_t from) const;
    void occurrencesRemove(hxCPickableObject* object);

    std::set<const hxCPickableObject*> outOfPlay;
};

// An hxCSceneObject whose display text is "Background".
bool IsBackgroundObject(hxCPickableObject* object);

// Draws bounded by this many partners per piece in positionsShuffle.
constexpr int32_t kShuffleDrawLimit = 64;
