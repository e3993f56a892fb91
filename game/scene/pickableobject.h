#pragma once

// The scene object: one per tagged layer of a hidden-object scene, with its
// sprite, name, display text, act group, sub-scene, and found, active and
// attached flags. A plain hxCPickableObject is the ordinary listed hidden
// object ("PCK-"); every other kind of layer derives from it and answers the
// same virtual operations, so the scene, the word list, the hint finder and
// the mini-games treat all kinds alike. The scene-object list owns the
// objects and deletes them through the virtual destructor.

#include "helix/hxstr.h"
#include "helix/hxvalues.h"

#include <cstdint>
#include <memory>
#include <vector>

class CPickableObjectGame;
class hxISprite;
class hxITexture;

// 2π as a 32-bit float: a rotation that comes this close to a full turn is
// taken back by one.
constexpr float kFullTurn = 6.2831855f;
constexpr float kFullTurnTolerance = 0.001f;

class hxCPickableObject {
public:
    hxCPickableObject(const hxStr& layerName, CPickableObjectGame* scene, uint16_t subScene);
    hxCPickableObject(const hxCPickableObject&) = delete;
    hxCPickableObject& operator=(const hxCPickableObject&) = delete;

    // Virtual operations, in slot order.
    // True when the layer name holds the class's tag.
    virtual bool tagMatch(const hxStr& layerName);
    // found, attached, active and rotation.
    virtual void stateCopy(const hxCPickableObject& other);
    // Reads this object's record from the saved text and removes it.
    virtual void stateLoad(hxStr& text);
    // Appends this object's record (without its "End ").
    virtual void stateSave(hxStr& text);
    virtual bool hitTest(const hxPoint& point, int32_t alphaThreshold);
    // Hangs the sprite on the layer when the object belongs to the act and
    // the current sub-scene; true when it did.
    virtual bool layerAttach(const std::shared_ptr<hxISprite>& layer, bool force, const hxStr& act);
    // An entry of the hidden-object list.
    virtual bool inListGet();
    virtual void foundSoundPlay();
    virtual ~hxCPickableObject();
    virtual hxStr displayNameGet();
    // An act change may deactivate the object while it is outside the act
    // or already found.
    virtual bool pendingGet();
    virtual bool hintableGet();
    // The player picked the object; true when it counts as found now.
    virtual bool foundHandle(const hxPoint& point);
    virtual bool inCurrentSubSceneGet();
    // Once per frame, before the scene window draws.
    virtual void update();
    // Once per frame, after the scene window draws.
    virtual void postDraw();

    void spriteSet(std::shared_ptr<hxISprite> sprite);
    std::shared_ptr<hxITexture> textureGet();
    // The sprite's position; the object needs a sprite.
    hxV3d posGet();
    void scaleSet(float scale);
    hxCColour colourGet();
    void colourSet(const hxCColour& colour);
    void rotateBy(float angle);
    // A rotation turned by angle, a full turn either way wrapped to none.
    static float RotationTurned(float rotation, float angle);
    bool atHomeGet();
    bool inActGet(const hxStr& act) const;
    // The pick gated by the scene's tutorial: false without a tutorial
    // manager or when it refuses.
    bool TryFind(const hxPoint& point);
    // stateSave, then "End ".
    void recordWrite(hxStr& text);
    void journalTaskAdd();
    // The dynamic class is exactly hxCPickableObject.
    bool isPlainGet() const;
    // An act change: see the list's actApply.
    void actApply(const hxStr& act);

    std::shared_ptr<hxISprite> sprite;
    bool attached = false;
    bool found = false;
    bool active = true;
    float rotation = 0.0f;
    CPickableObjectGame* scene;
    hxV3d homePos;
    uint16_t subScene;
    hxStr actGroup;
    hxStr name;
    hxStr displayName;
    bool startsInactive = false;
};

// ---- helpers on layer names -----------------------------------------------------

// Field n (from 0) of a "-"-separated name; the last field when it has fewer.
hxStr NameFieldGet(int32_t n, const hxStr& name);
// The name after its last "-" (the whole name without one).
hxStr NameTailGet(const hxStr& name);
void ReplaceAll(hxStr& text, const hxStr& from, const hxStr& to);
// With "ACT" in the name: drops everything up to and including the first
// "-" (nothing without a "-").
void ActPrefixStrip(hxStr& name);
// The scene's layered-image path cut before its last "/".
hxStr SceneFolderGet(const CPickableObjectGame& scene);
bool AssetExists(const hxStr& fileName);
// The string table's text for the key (its missing-key text when it has
// none); empty without a table.
hxStr StringTableTextGet(const hxStr& key);
// The first occurrence at or after from of the token as a whole word of the
// saved text: at the start or after a space, and at the end or before a
// space, so "Key" is not found in "Key2" nor "2," in "12,". -1 without one.
int32_t StateTokenFind(const hxStr& text, const hxStr& token, int32_t from = 0);
// Objects renamed since players saved: a saved text's records of a former
// name become records of the object's name now, unless it has records of
// that name already.
hxStr RenamedObjectsApply(const hxStr& stateText);
// The same for the journal's struck tasks ("<tail>Task-" each).
hxStr RenamedTasksApply(const hxStr& tasks);
// The text of a saved record after the first key at or after from, up to the
// next "End" (to the end of the text without one); false without the key.
bool RecordValueGet(const hxStr& text, int32_t from, const hxStr& key, hxStr& value);

// ---- helpers of the scene-object list -----------------------------------------

// The object still asks something of the player in sub-scene n.
bool ObjectPendingTest(hxCPickableObject* object, bool hogSubScene, int32_t n);
// Counted by the list's playableCount.
bool PlayableTest(hxCPickableObject* object, bool unfoundOnly);
// Deactivates the loose plain items of a close-up: a plain object of a
// sub-scene n >= 1 that has an entrance but no item list of its own.
void SubSceneExclude(const std::vector<int32_t>& listSubScenes, const std::vector<int32_t>& entranceSubScenes,
                     hxCPickableObject* object);
// Adds an active entrance's number to the entrance list, and to the item
// list when it is a hidden-object entrance ("SUBH").
void SubSceneEntranceCollect(hxCPickableObject* object, std::vector<int32_t>& entranceSubScenes,
                             std::vector<int32_t>& listSubScenes);
// The first entry whose object shows the same display text as the object.
template <class It, class ObjectOf>
It SameDisplayNameFind(It first, It last, hxCPickableObject* object, ObjectOf of) {
    const hxStr text = object->displayNameGet();
    for (; first != last; ++first)
        if (of(*first)->displayNameGet() == text) return first;
    return last;
}
// The entrance number of an action object's name: the decimal number at the
// first digit of its first field; -1 without a digit.
int32_t EntranceNumberGet(const hxStr& name);
